// Qt code's diagnostics: its logging category follows the program's diagnostics
// switch (on in every test binary) and writes the same lines to standard error.

#include "platform/qt/diagnostics.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace tessadex::qt {
namespace {

TEST(DiagnosticsCategory, QtCodeWritesTheProgramsDiagnosticLines) {
    routeDiagnostics();
    routeDiagnostics(); // a second call changes nothing
    ASSERT_TRUE(tessadexDiagnostics().isDebugEnabled()) << "on with TESSADEX_DEBUG";

    testing::internal::CaptureStderr();
    qCDebug(tessadexDiagnostics, "the X server has gone away: %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Tessadex] the X server has gone away: 1\n");
}

TEST(DiagnosticsCategory, OtherCategoriesKeepQtsHandling) {
    routeDiagnostics();
    const QLoggingCategory other("tessadex.elsewhere");
    testing::internal::CaptureStderr();
    qCWarning(other, "not ours");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("not ours"), std::string::npos);
    EXPECT_EQ(written.find("[Tessadex]"), std::string::npos);
}

} // namespace
} // namespace tessadex::qt
