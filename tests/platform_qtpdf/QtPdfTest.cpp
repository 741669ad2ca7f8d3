// Qt's PDF writer behind the page canvas needs a QGuiApplication for its fonts: a program without one (the
// batch command line) gets one for the rest of the process with the first PDF, and keeps it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <optional>
#include <string>

#include "platform/pdf/PageCanvas.h"

namespace quorvel::pdf {
namespace {

std::optional<std::string> onePage(std::string& reason) {
    return renderPdf({595.276, 841.89, "公示名单"},
                     [](PageCanvas& canvas) {
                         canvas.text(40, 40, 500, "公示名单", 16, true, Align::Centre);
                         canvas.endPage();
                     },
                     reason);
}

TEST(QtPdf, aProgramWithoutAGuiApplicationGetsOneWithItsFirstPdfAndKeepsIt) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "this test's program makes none itself";
    std::string reason;
    const std::optional<std::string> first = onePage(reason);
    ASSERT_TRUE(first) << reason;
    EXPECT_TRUE(first->starts_with("%PDF"));
    QCoreApplication* const application = QCoreApplication::instance();
    ASSERT_NE(qobject_cast<QGuiApplication*>(application), nullptr);
#ifndef _WIN32
    // Without QT_QPA_PLATFORM, a program on Linux draws on the offscreen platform: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
    }
#endif
    const std::optional<std::string> second = onePage(reason);
    ASSERT_TRUE(second) << reason;
    EXPECT_EQ(QCoreApplication::instance(), application);
}

}  // namespace
}  // namespace quorvel::pdf
