// The web views' shared GL context waits, unmade, until the first web page asks for it (the
// test program defers it before its application exists, as the program does).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

#include "common/test_support.h"
#include "platform/shared_gl.h"
#include "platform/web_library.h"
#include "platform/window_system.h"

TEST(SharedGlContext, IsQtsShareContextAndIsMadeOnceWhenAsked) {
  ASSERT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  QOpenGLContext* share = QOpenGLContext::globalShareContext();
  ASSERT_NE(share, nullptr) << "the web engine would make its own at start-up";
  EXPECT_FALSE(platform::IsSharedGlContextMade());
  EXPECT_FALSE(share->isValid()) << "no GL driver loaded before a web page";

  const bool made = platform::MakeSharedGlContext();  // offscreen there is no GL: false then
  if (platform::IsSoftwareWebRendering()) {
    // Without a GPU the web views draw in software: no GL context, ever.
    EXPECT_FALSE(made);
    EXPECT_FALSE(platform::IsSharedGlContextMade());
    EXPECT_FALSE(share->isValid());
  } else {
    EXPECT_TRUE(platform::IsSharedGlContextMade());
    EXPECT_EQ(share->isValid(), made);
    EXPECT_EQ(platform::MakeSharedGlContext(), made) << "once";
  }
  EXPECT_EQ(QOpenGLContext::globalShareContext(), share);
}

// The test program prepares its window system as the program does: where there is no GPU
// (offscreen, a virtual X server) web views and Qt Quick draw in software, from the moment the
// web library is loaded (it sets Qt Quick up before its first view).
TEST(SharedGlContext, WithoutAGpuWebViewsDrawInSoftware) {
  if (platform::HasGpuRendering()) GTEST_SKIP() << "this machine renders GL on a GPU";
  EXPECT_TRUE(platform::IsSoftwareWebRendering());
  QObject context;
  bool loaded = false;
  platform::WebLibrary::Program().WithEngine(&context, [&](platform::WebEngine* engine) { loaded = engine != nullptr; });
  ASSERT_TRUE(qmtest::RunUntil([&] { return loaded; }, 60000)) << platform::WebLibrary::Program().Problem();
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software")) << static_cast<int>(QQuickWindow::graphicsApi());
}
