/*
 * Keeps two update switches in a JSON file and answers a check with a message box. A controller
 * loads the file once when it is made, serves reads from memory, and writes both switches back at
 * each change. A file that is missing, malformed or of another shape leaves both off. The
 * FileService is held by reference here and in the controllers, so it must outlive them.
 */
#include "platform/qt/packaged_updates.h"

#include "platform/qt/diagnostics.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <nlohmann/json.hpp>

namespace tessadex::qt {

namespace {

constexpr const char* checksKey = "automaticallyChecksForUpdates";
constexpr const char* downloadsKey = "automaticallyDownloadsUpdates";

// A Boolean setting; anything else in its place reads as off.
bool flag(const nlohmann::json& values, const char* key) {
    // The type is tested before get<bool>(), which throws on another type: "yes" or 1 reads as
    // off.
    const auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

class Controller : public platform::UpdaterController {
public:
    Controller(platform::FileService& files, std::filesystem::path file) : files_(files), file_(std::move(file)) {
        // Missing or unreadable settings read as off: nothing happens on its own.
        const auto read = files_.read(file_);
        if (!read.data) return;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object and ends the loading below.
        const auto values = nlohmann::json::parse(*read.data, nullptr, false);
        if (!values.is_object()) return;
        checks_ = flag(values, checksKey);
        downloads_ = flag(values, downloadsKey);
    }

    void checkForUpdates() override {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tessadex"),
                                    QString::fromStdString(PackagedUpdates::checkMessage()));
        // The box has no parent and show() returns at once, so it frees itself when the user
        // closes it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    bool automaticallyChecksForUpdates() const override { return checks_; }
    void setAutomaticallyChecksForUpdates(bool on) override {
        // Memory changes first: if saving fails, the choice still holds until the program ends.
        checks_ = on;
        save();
    }
    bool automaticallyDownloadsUpdates() const override { return downloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override {
        downloads_ = on;
        save();
    }

private:
    void save() {
        // The file is written whole from these two values, so other keys found in it are lost.
        const nlohmann::json values{{checksKey, checks_}, {downloadsKey, downloads_}};
        // The folder may not exist yet; the file is written only once that step succeeds.
        platform::FileError error = files_.createFolder(file_.parent_path());
        if (!error) error = files_.writeAtomically(file_, values.dump(2) + "\n");
        if (error) qCDebug(tessadexDiagnostics, "update settings not saved: %s", error->c_str());
    }

    platform::FileService& files_;
    std::filesystem::path file_;
    bool checks_ = false;
    bool downloads_ = false;
};

} // namespace

std::unique_ptr<platform::UpdaterController> PackagedUpdates::createStandardController(bool) {
    // There is no updater to start: the package manager does that work.
    return std::make_unique<Controller>(files_, settingsFile());
}

std::filesystem::path PackagedUpdates::settingsFile() const {
    // Without an application support folder, a home of /home/user gives
    // /home/user/.config/Tessadex/updates.json.
    const auto folder = files_.applicationSupportFolder().value_or(files_.homeFolder() / ".config");
    return folder / "Tessadex" / "updates.json";
}

std::string PackagedUpdates::checkMessage() {
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    return "Tessadex " + version +
           " is updated by your distribution's package manager, together with the rest of the system. "
           "It never downloads anything itself.";
}

} // namespace tessadex::qt
