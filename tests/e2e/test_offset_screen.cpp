// Where the windows open when the primary screen does not start at the virtual
// desktop's origin and windows have a frame: Qt's offscreen platform, told so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <fstream>
#include <string>

#include "composer/ComposerWindow.h"
#include "support/WindowUtils.h"
#include "tests/kit/Registered.h"
#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResult.h"

namespace {

constexpr const char* kChildFlag = "PELLOMAR_OFFSET_SCREEN_CHILD";
// The primary screen is the first one by name; it lies right of and below the other.
const QRect kPrimary(1000, 200, 1024, 768);

TEST(OffsetScreen, WindowsOpenCentredOnThePrimaryScreen) {
  if (std::getenv(kChildFlag)) GTEST_SKIP() << "the child runs the checks";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  std::ofstream(config.toStdString()) << R"({"windowFrameMargins": true, "screens": [)"
                                      << R"({"name": "a", "x": 1000, "y": 200, "width": 1024, "height": 768},)"
                                      << R"({"name": "b", "x": 0, "y": 0, "width": 1000, "height": 768}]})";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
  env.insert(QString::fromLatin1(kChildFlag), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OffsetScreenChild.*")});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0) << "the checks on the offset screen failed (output above)";
}

class OffsetScreenChild : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs under the parent's screen set-up";
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kPrimary);
  }
};

TEST_F(OffsetScreenChild, ComposerOpensAtItsOuterSize) {
  TComposerWindow form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(50);
  const QSize outer(520, 420);
  ASSERT_NE(form.frameGeometry().size(), form.size()) << "no frame to take into account";
  EXPECT_EQ(form.frameGeometry(), QRect(kPrimary.topLeft() + CenteredPosition(kPrimary.size(), outer), outer));
  form.hide();
}

TEST_F(OffsetScreenChild, ResultViewerRestoresToItsOuterSizeCentred) {
  QTemporaryDir dir;
  const QString page = dir.filePath(QStringLiteral("answer.htm"));
  std::ofstream(page.toStdString()) << "<html><body>Answer</body></html>";
  QRect normal;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TResultViewer*>(QApplication::activeModalWidget());
    if (!form) return;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_TRUE(form->isMaximized());
    // What the user gets back on restoring it, frame included.
    normal = form->normalGeometry().marginsAdded(form->windowHandle()->frameMargins());
    form->reject();
  });
  ShowWebResult(page.toStdString(), false, "ok", "cancel");
  const QSize outer(620, 420);
  EXPECT_EQ(normal, QRect(kPrimary.topLeft() + CenteredPosition(kPrimary.size(), outer), outer));
}

}  // namespace
