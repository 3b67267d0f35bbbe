// The whole program on a real X server, started on a fresh program folder with a silent
// audio output, for the tests that play media through the frame.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTabBar>
#include <QTest>
#include <string>

#include "app/mainfrm.h"
#include "common/test_support.h"
#include "core/quillmere.h"
#include "platform/ribbon.h"
#include "player/media_fixture.h"
#include "player/purewmpdialog.h"
#include "player/vlcplayer.h"

namespace x11test {

// Starts the program; the frame, or null after a failed assertion. `home` receives the
// program folder.
inline CMainFrame* StartProgram(std::string* home) {
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  EXPECT_TRUE(qmtest::GetTestMedia().ok);
  if (QGuiApplication::platformName() != "xcb" || !qmtest::GetTestMedia().ok) return nullptr;
  qmtest::ResetApp();
  *home = qmtest::UseFreshProgramFolder();
  CVlcPlayer::ProcessOptions() = {"--aout=alsa", "--alsa-audio-device=null"};
  DestroyPureWmpDialog();
  EXPECT_TRUE(theApp.InitInstance({}));
  CMainFrame* frame = GetMainFrame();
  if (frame) theApp.m_strLanguageCode = "0000";
  return frame;
}

// Selects the ribbon tab of that name, as a click on it does.
inline void SelectTab(CMainFrame* frame, const char* name) {
  platform::RibbonBar* r = frame->m_wndRibbonBar;
  for (int i = 0; i < r->GetCategoryCount(); ++i)
    if (r->GetCategoryName(i) == name) {
      r->TabBar()->setCurrentIndex(i);
      return;
    }
  ADD_FAILURE() << "no tab " << name;
}

// Clicks the ribbon tab of that name with the mouse, as the learner does; false when the tab
// is not on screen to be clicked.
inline bool ClickTab(CMainFrame* frame, const char* name) {
  platform::RibbonBar* r = frame->m_wndRibbonBar;
  QTabBar* tabs = r->TabBar();
  for (int i = 0; i < r->GetCategoryCount(); ++i)
    if (r->GetCategoryName(i) == name) {
      if (!tabs->isTabVisible(i)) return false;
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
      return tabs->currentIndex() == i;
    }
  return false;
}

// Ends what StartProgram started.
inline void StopProgram() {
  theApp.ExitInstance();
  DestroyPureWmpDialog();
  CVlcPlayer::ProcessOptions().clear();
}

}  // namespace x11test
