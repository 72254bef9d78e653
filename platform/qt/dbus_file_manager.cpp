/*
 * Asks the desktop's file manager, in one blocking call over the session bus, to show the given
 * files; a missing bus or an error answer is logged as a debug message and turned into false.
 */
#include "platform/qt/dbus_file_manager.h"

#include "platform/qt/diagnostics.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace tessadex::qt {

namespace {
constexpr int answerTimeout = 3000; // ms; a file manager started by the bus answers after it starts
}

bool DBusFileManager::showItems(const std::vector<std::filesystem::path>& files) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(tessadexDiagnostics, "file manager: no session bus");
        return false;
    }
    // Full encoding turns a space in a path into %20.
    QStringList uris;
    for (const auto& file : files)
        uris << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Blocks the calling thread; running out of time also comes back as an error message, so the
    // check below covers it.
    const QDBusMessage answer = bus.call(call, QDBus::Block, answerTimeout);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        qCDebug(tessadexDiagnostics, "file manager: %s", qPrintable(answer.errorMessage()));
        return false;
    }
    return true;
}

} // namespace tessadex::qt
