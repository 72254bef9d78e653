#pragma once
// Installing a verified update on a Debian system: the package is written to a
// private temporary folder and handed to `pkexec apt-get install` through an
// argument vector (never a shell); the folder is removed when the tool ends.

#include "platform/updates.h"

#include <QStringList>

#include <filesystem>

namespace tessadex::qt {

class PackageInstaller : public platform::PackageInstaller {
public:
    // `command`: the package tool and its arguments, the package's path appended.
    // `program`: this program's file; `dpkgInfo`: dpkg's records of installed files.
    explicit PackageInstaller(QStringList command = {QStringLiteral("pkexec"), QStringLiteral("apt-get"),
                                                     QStringLiteral("install"), QStringLiteral("--yes")},
                              std::filesystem::path program = {}, std::filesystem::path dpkgInfo = "/var/lib/dpkg/info",
                              std::filesystem::path osRelease = "/etc/os-release");

    // Runs in the package's place of /usr/bin and dpkg lists the file as Tessadex's.
    bool installedFromPackage() const override;
    std::optional<std::string> systemRelease() const override;
    void install(const std::string& package, const std::string& version,
                 std::function<void(std::optional<std::string>)> done) override;

private:
    QStringList command_;
    std::filesystem::path program_;
    std::filesystem::path dpkgInfo_;
    std::filesystem::path osRelease_;
};

} // namespace tessadex::qt
