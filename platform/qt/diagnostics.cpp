#include "platform/qt/diagnostics.h"

#include "diagnostics/debug.h"

#include <cstring>

namespace {
constexpr const char* categoryName = "tessadex";
}

// Debug messages are off unless the filter below turns them on, so a binary that
// never routes the category stays quiet.
Q_LOGGING_CATEGORY(tessadexDiagnostics, categoryName, QtInfoMsg)

namespace tessadex::qt {
namespace {

QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

// By name: the filter runs while Qt registers categories, when asking for the
// category itself would wait on that registration.
bool isDiagnostics(const char* category) { return category && std::strcmp(category, categoryName) == 0; }

void filter(QLoggingCategory* category) {
    if (previousFilter) previousFilter(category);
    if (isDiagnostics(category->categoryName())) category->setEnabled(QtDebugMsg, Debug::enabled());
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isDiagnostics(context.category))
        Debug::write(message.toStdString());
    else if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void routeDiagnostics() {
    // Once only: a second install would find itself as the previous handler.
    static const bool routed = [] {
        previousHandler = qInstallMessageHandler(handle);
        previousFilter = QLoggingCategory::installFilter(filter);
        return true;
    }();
    (void)routed;
}

} // namespace tessadex::qt
