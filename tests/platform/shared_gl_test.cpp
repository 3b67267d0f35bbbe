// The web views' shared GL context waits, unmade, until the first web page asks for it (the
// test program defers it before its application exists, as the program does).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QOpenGLContext>

#include "platform/shared_gl.h"

TEST(SharedGlContext, IsQtsShareContextAndIsMadeOnceWhenAsked) {
  ASSERT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  QOpenGLContext* share = QOpenGLContext::globalShareContext();
  ASSERT_NE(share, nullptr) << "the web engine would make its own at start-up";
  EXPECT_FALSE(platform::IsSharedGlContextMade());
  EXPECT_FALSE(share->isValid()) << "no GL driver loaded before a web page";

  const bool made = platform::MakeSharedGlContext();  // offscreen there is no GL: false then
  EXPECT_TRUE(platform::IsSharedGlContextMade());
  EXPECT_EQ(share->isValid(), made);
  EXPECT_EQ(platform::MakeSharedGlContext(), made) << "once";
  EXPECT_EQ(QOpenGLContext::globalShareContext(), share);
}
