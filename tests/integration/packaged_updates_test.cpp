// Updates on Linux: the two settings kept in a small file, nothing else.

#include "platform/qt/packaged_updates.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessadex::qt {
namespace {

// Checks that two update settings survive in a JSON file, using a simulated desktop's file
// service. A controller made by the updates object reads and writes the settings, while the
// helpers look at or replace the same file behind its back. Tests that plant a file do so before
// they create the controller that reads it.
class PackagedUpdatesTest : public testing::Test {
protected:
    sim::SimDesktop desktop;
    // Declared after desktop because it is built from desktop.files.
    PackagedUpdates updates{desktop.files};

    nlohmann::json onDisk() const {
        // A missing file gives a null value and malformed text a discarded one; with exceptions
        // off, neither throws, and a comparison with the expected object fails.
        const auto file = desktop.files.read(updates.settingsFile());
        return file.data ? nlohmann::json::parse(*file.data, nullptr, false) : nlohmann::json();
    }
    void write(const std::string& text) {
        // The folder has to exist before the file is written. Both calls return something that
        // tests false on success.
        ASSERT_FALSE(desktop.files.createFolder(updates.settingsFile().parent_path()));
        ASSERT_FALSE(desktop.files.writeAtomically(updates.settingsFile(), text));
    }
};

TEST_F(PackagedUpdatesTest, TheFileLivesInTheConfigurationFolder) {
    EXPECT_EQ(updates.settingsFile(), *desktop.files.applicationSupportFolder() / "Tessadex" / "updates.json");
}

TEST_F(PackagedUpdatesTest, NothingHappensOnItsOwnUntilTheUserSaysSo) {
    const auto controller = updates.createStandardController(true);
    EXPECT_FALSE(controller->automaticallyChecksForUpdates());
    EXPECT_FALSE(controller->automaticallyDownloadsUpdates());
    EXPECT_FALSE(desktop.files.exists(updates.settingsFile())) << "reading writes nothing";
}

TEST_F(PackagedUpdatesTest, SettingsAreWrittenAtOnceAndReadBackByTheNextController) {
    {
        const auto controller = updates.createStandardController(true);
        controller->setAutomaticallyChecksForUpdates(true);
        // Setting one value writes both, the untouched one as false.
        EXPECT_EQ(onDisk(),
                  (nlohmann::json{{"automaticallyChecksForUpdates", true}, {"automaticallyDownloadsUpdates", false}}));
        controller->setAutomaticallyDownloadsUpdates(true);
    }
    const auto next = updates.createStandardController(true);
    EXPECT_TRUE(next->automaticallyChecksForUpdates());
    EXPECT_TRUE(next->automaticallyDownloadsUpdates());
}

TEST_F(PackagedUpdatesTest, AnythingButABooleanReadsAsOff) {
    // Nothing is converted: 1 and "yes" do not count as true. A wrong shape or broken text must
    // read as off, not throw.
    const std::pair<const char*, std::string> rows[] = {
        {"numbers and text", R"({"automaticallyChecksForUpdates": 1, "automaticallyDownloadsUpdates": "yes"})"},
        {"not an object", "[true, true]"},
        {"not JSON", "{automaticallyChecksForUpdates: true"},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        write(text);
        const auto controller = updates.createStandardController(true);
        EXPECT_FALSE(controller->automaticallyChecksForUpdates());
        EXPECT_FALSE(controller->automaticallyDownloadsUpdates());
    }
}

TEST_F(PackagedUpdatesTest, ACheckSaysWhereUpdatesComeFrom) {
    // Only fragments are matched, so the rest of the sentence can change.
    EXPECT_NE(PackagedUpdates::checkMessage().find("package manager"), std::string::npos);
    EXPECT_NE(PackagedUpdates::checkMessage().find("never downloads"), std::string::npos);
}

} // namespace
} // namespace tessadex::qt
