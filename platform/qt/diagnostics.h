#pragma once
// Diagnostics from Qt code: qCDebug(tessadexDiagnostics, ...). The category is on
// exactly when the program's diagnostics are, and its lines go out as theirs do.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(tessadexDiagnostics)

namespace tessadex::qt {

// Ties the category to the diagnostics switch and its messages to their output;
// other categories keep Qt's handling. Call before Qt code logs; later calls do nothing.
void routeDiagnostics();

} // namespace tessadex::qt
