#include <gtest/gtest.h>

#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <thread>

#include "app/command_ids.h"
#include "app/mainfrm.h"
#include "app/quillmere.h"
#include "app/quillmeredoc.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "player/purewmpdialog.h"

TEST(Startup, InitPathsWritesPathsAndStartValuesBelowTheProgramFolder) {
  qmtest::ResetApp();
  std::string home = qmtest::UseFreshProgramFolder() + "程序/";
  setenv("QUILLMERE_HOME", home.c_str(), 1);
  CMainFrame frame;
  frame.InitPaths();

  const CQuillmereApp& a = theApp;
  EXPECT_EQ(a.m_strAppDir, home);
  EXPECT_EQ(frame.m_strAppFolder, home);
  EXPECT_EQ(a.m_strUserDataDb, home + "AppData/UserData/UserData.script");
  EXPECT_EQ(a.m_strRecordWav, home + "AppData/Temp/record.wav");  // one temp folder
  EXPECT_EQ(a.m_strCacheDir, home + "CacheFolder");
  EXPECT_EQ(a.m_strDownloaderDataDir, home + "AppData/DataExchange/DownloaderData/");
  EXPECT_EQ(frame.m_strFirstStartFile, home + "AppData/Temp/firstupstartup.data");
  EXPECT_TRUE(platform::DirectoryExists(home + "AppData/CommandExchange/Player2Downloader"));
  EXPECT_TRUE(platform::DirectoryExists(home + "AppData/Temp/Script"));

  EXPECT_EQ(a.m_strLanguageCode, "*********");
  EXPECT_EQ(a.m_strLatinText, "");
  EXPECT_EQ(a.m_strCourseType, "drama");
  EXPECT_EQ(a.m_strPlaylistSortKey, "");
  EXPECT_EQ(a.m_strDisplayMode, "script");
  EXPECT_EQ(a.m_nCurrentLine, -1);
  EXPECT_EQ(a.m_nLineCount, 0);
  EXPECT_TRUE(a.m_aLines.empty());
  EXPECT_EQ(a.m_nMediaLength, 1);
  EXPECT_EQ(a.m_nVolume, 75);
  EXPECT_EQ(a.m_nSubtitleMode, 25);
  EXPECT_EQ(a.m_nLinesPerPage, 15);
  EXPECT_EQ(a.m_nReaderFormatSerial, 1);
  EXPECT_EQ(a.m_nBilingualFormatSerial, 0);
  EXPECT_EQ(a.m_crAlertWarning, 0x1299FFu);
  EXPECT_EQ(a.m_strPanTable, "PanAdressTable");
  EXPECT_EQ(frame.m_strRibbonExpanded, "true");
  EXPECT_FLOAT_EQ(frame.m_fRate, 1.0f);
  EXPECT_TRUE(frame.IsTimerRunning(5000));
  EXPECT_TRUE(frame.IsTimerRunning(2400));
  EXPECT_TRUE(frame.IsTimerRunning(2500));
}

TEST(Startup, TheInstallationSuppliesTheLearningLanguage) {
  struct Case {
    const char* file;
    const char* code;
    const char* latin;
  } cases[] = {{"0000", "0000", "true"}, {"0100\n", "0100", ""}, {"9999", "*********", ""}, {nullptr, "*********", ""}};
  for (const auto& c : cases) {
    qmtest::ResetApp();
    std::string home = qmtest::UseFreshProgramFolder();
    if (c.file) qmtest::WriteFile(home + CMainFrame::kLanguageFile, c.file);
    CMainFrame frame;
    frame.InitPaths();
    frame.ApplyInstalledLanguage();
    EXPECT_EQ(theApp.m_strLanguageCode, c.code) << (c.file ? c.file : "none");
    EXPECT_EQ(theApp.m_strLatinText, c.latin);
  }
}

TEST(Startup, StartsAndShutsDownWithTheDocumentTitleAndDesktopRegistration) {
  qmtest::ResetApp();
  qmtest::UseFreshProgramFolder();
  ASSERT_TRUE(theApp.InitInstance({}));
  ASSERT_NE(GetMainFrame(), nullptr);
  const QPointer<QDialog> secondPlayer = theApp.m_pPureWmpDlg;
  EXPECT_FALSE(secondPlayer.isNull());
  EXPECT_EQ(theApp.GetDocument()->GetTitle(), "未载入文件");
  EXPECT_EQ(GetMainFrame()->windowTitle().toStdString(), "未载入文件 - 国际Halvren学习软件");
  EXPECT_TRUE(GetMainFrame()->isVisible());
  std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  EXPECT_TRUE(platform::FileExists(data + "/mime/packages/quillmere.xml"));
  EXPECT_TRUE(platform::FileExists(data + "/applications/quillmere.desktop"));

  // Ctrl+O offers the document filter; the chosen file only names the document. Ctrl+N
  // gives the title back and leaves the shared state alone.
  CMainFrame* frame = GetMainFrame();
  std::string filter, chosen = qmtest::MakeTempDir("doc") + "lesson.Quillmere";
  platform::SetFileChooserHook([&](const std::string& f) {
    filter = f;
    return chosen;
  });
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(filter, "Quillmere Files (*.Quillmere)");
  EXPECT_EQ(frame->windowTitle().toStdString(), "lesson.Quillmere - 国际Halvren学习软件");
  EXPECT_EQ(theApp.RecentFiles().front(), chosen);
  chosen.clear();  // cancelled
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(theApp.GetDocument()->GetTitle(), "lesson.Quillmere");
  theApp.m_strMediaFile = "/m/talk.mp4";
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_NEW));
  EXPECT_EQ(frame->windowTitle().toStdString(), "未载入文件 - 国际Halvren学习软件");
  EXPECT_EQ(theApp.m_strMediaFile, "/m/talk.mp4");
  platform::SetFileChooserHook(nullptr);

  EXPECT_EQ(theApp.ExitInstance(), 0);
  EXPECT_EQ(GetMainFrame(), nullptr);
  // The second player window goes too, and its media engine with it.
  EXPECT_TRUE(secondPlayer.isNull());
  EXPECT_EQ(theApp.m_pPureWmpDlg, nullptr);
}

TEST(Startup, RecentFileListKeepsFourNewestFirst) {
  theApp.Profile().remove("Recent File List");
  for (const char* f : {"/a.Quillmere", "/b.Quillmere", "/c.Quillmere", "/d.Quillmere", "/e.Quillmere", "/c.Quillmere"})
    theApp.AddToRecentFileList(f);
  EXPECT_EQ(theApp.RecentFiles(),
            (std::vector<std::string>{"/c.Quillmere", "/e.Quillmere", "/d.Quillmere", "/b.Quillmere"}));
}

TEST(UserMessages, KindsSecondsAndPostsFromOtherThreads) {
  qmtest::ResetApp();
  theApp.PostUserMessage("保存成功！", "msg", 3000);
  EXPECT_EQ(theApp.m_nMsgKind, 3);
  EXPECT_EQ(theApp.m_nMsgSeconds, 3);
  theApp.PostUserMessage("保存失败！", "error", 5000);  // replaces the one not yet shown
  EXPECT_EQ(theApp.m_strMsgText, "保存失败！");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  std::thread worker([] { theApp.PostUserMessageCode(2, "更新", 7); });
  worker.join();
  EXPECT_EQ(theApp.m_nMsgKind, 1);  // not yet: the UI thread takes it over
  qmtest::ProcessEvents();
  EXPECT_EQ(theApp.m_strMsgText, "更新");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
  EXPECT_EQ(theApp.m_nMsgSeconds, 7);
}
