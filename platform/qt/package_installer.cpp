/*
 * Tells whether the running program is the packaged one, reads the system's major release, and
 * hands a package given as bytes to an external tool. install() writes the bytes to a temporary
 * folder, starts the tool and returns; the outcome comes later through `done`, empty for success,
 * else a reason. Early failures are queued and the process reports by signals, so a
 * QCoreApplication with a running event loop is needed.
 */
#include "platform/qt/package_installer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace tessadex::qt {

namespace {

constexpr const char* installedProgram = "/usr/bin/tessadex";

} // namespace

PackageInstaller::PackageInstaller(QStringList command, std::filesystem::path program, std::filesystem::path dpkgInfo,
                                   std::filesystem::path osRelease)
    : command_(std::move(command)), program_(std::move(program)), dpkgInfo_(std::move(dpkgInfo)),
      osRelease_(std::move(osRelease)) {}

bool PackageInstaller::installedFromPackage() const {
    std::error_code error;
    const auto program =
        program_.empty() ? std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()) : program_;
    // Symbolic links are resolved first, so a link to the installed program counts as it. On an
    // error canonical() returns an empty path, which differs too and gives false.
    if (std::filesystem::canonical(program, error) != installedProgram) return false;
    // A list that can't be opened yields no lines, and the answer is false.
    std::ifstream list(dpkgInfo_ / "tessadex.list");
    for (std::string line; std::getline(list, line);)
        if (line == installedProgram) return true;
    return false;
}

std::optional<std::string> PackageInstaller::systemRelease() const {
    // VERSION_ID="12": the major release only, the feed's minimum system is compared with it.
    std::ifstream file(osRelease_);
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string value = line.substr(11);
        std::erase(value, '"');
        // VERSION_ID="22.04" becomes 22.04 without its quotes, then 22; without a dot the whole
        // value stays. At most nine digits pass, so the number fits a 32-bit int. A value that
        // fails the test is passed over and the search goes on.
        value = value.substr(0, value.find('.'));
        if (!value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos)
            return value;
    }
    return std::nullopt;
}

void PackageInstaller::install(const std::string& package, const std::string& version,
                               std::function<void(std::optional<std::string>)> done) {
    // Queued, so that `done` doesn't run inside install(). It moves `done` away, which is why each
    // use returns at once.
    const auto fail = [&done](std::string why) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), why] { done(why); }, Qt::QueuedConnection);
    };
    // Readable by its owner only, and removed with the process below.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) return fail("no private temporary folder: " + folder->errorString().toStdString());
    const QString path = folder->filePath(QStringLiteral("tessadex_%1_amd64.deb").arg(QString::fromStdString(version)));
    QFile file(path);
    // The flush brings out write errors, such as a full disk, before the tool is started on a
    // truncated package.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(package.data(), static_cast<qint64>(package.size())) != static_cast<qint64>(package.size()) ||
        !file.flush())
        return fail("the package could not be written: " + file.errorString().toStdString());
    file.close();
    auto* process = new QProcess(QCoreApplication::instance());
    // Both handlers share the folder, which keeps it on disk after install() returns, until the
    // tool has ended. They are connected before start() so that no early signal is missed.
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder, done](int status, QProcess::ExitStatus exit) {
                         process->deleteLater();
                         folder->remove();
                         if (exit == QProcess::NormalExit && status == 0) return done(std::nullopt);
                         // pkexec's own statuses: the user declined, or could not be asked.
                         if (status == 126) return done("the authorisation was declined.");
                         if (status == 127) return done("the authorisation could not be asked for.");
                         done("it ended with status " + std::to_string(status) + ".");
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, folder, done](QProcess::ProcessError error) {
        // A process that failed to start sends no finished signal, so it is reported here. A crash
        // sends both signals and is left to the handler above, so `done` is called once.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        folder->remove();
        done("it could not be started.");
    });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The command must hold at least the program's name. The path goes last as an argument of its
    // own, so spaces in it need no quoting.
    process->start(command_.front(), command_.mid(1) << path);
}

} // namespace tessadex::qt
