#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <filesystem>

#include "hub_support.h"
#include "platform/message_box.h"
#include "platform/player_presence.h"
#include "platform/text_codec.h"
#include "player/netaddressdlg.h"

using hubtest::HubTest;

namespace {

// Plays the downloader's part: takes the command when the marker is there.
std::string TakeCommand() {
  const CQuillmereApp& a = theApp;
  if (!platform::FileExists(a.m_strDownloaderCommandMark)) return "<none>";
  std::string text = platform::Gb18030ToUtf8(qmtest::ReadFile(a.m_strDownloaderCommandFile));
  platform::RemoveFile(a.m_strDownloaderCommandFile);
  platform::RemoveFile(a.m_strDownloaderCommandMark);
  return text;
}

}  // namespace

TEST_F(HubTest, ExchangeSendsOneLinePerMarkerCycleInOrder) {
  frame->SendCommandToDownloader("StopAllDownloadTask: ");
  frame->SendCommandToDownloader("OrvelSoftDlAndPlay:    http://h/课程.mp4    /c    vavevivez.or4");
  frame->WriteDownloaderCommand();
  // Nothing more goes out while the downloader has not taken the first line.
  frame->WriteDownloaderCommand();
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strDownloaderCommandFile), "StopAllDownloadTask: ");
  EXPECT_EQ(TakeCommand(), "StopAllDownloadTask: ");
  frame->WriteDownloaderCommand();
  // The file holds the line in the ANSI code page.
  EXPECT_EQ(qmtest::ReadFile(theApp.m_strDownloaderCommandFile),
            platform::Utf8ToGb18030("OrvelSoftDlAndPlay:    http://h/课程.mp4    /c    vavevivez.or4"));
  EXPECT_EQ(TakeCommand(), "OrvelSoftDlAndPlay:    http://h/课程.mp4    /c    vavevivez.or4");
  // With every line sent, one empty command goes out and the queue is emptied.
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "");
  EXPECT_TRUE(frame->m_arrDownloaderQueue.empty());
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "<none>");
}

TEST_F(HubTest, ALineThatCannotBeWrittenStaysQueued) {
  // The exchange folder is missing (a file stands in its place): nothing can be written.
  std::string folder = platform::FolderOf(theApp.m_strDownloaderCommandFile);
  folder.pop_back();  // the trailing '/'
  std::filesystem::remove_all(folder);
  qmtest::WriteFile(folder, "not a folder");
  frame->m_arrDownloaderQueue = {"ShowOrvelSoftDownloader: "};
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "<none>");
  EXPECT_EQ(frame->m_arrDownloaderQueue, std::vector<std::string>{"ShowOrvelSoftDownloader: "});

  // Once the folder is back, the line goes out.
  platform::RemoveFile(folder);
  platform::MakeDirectories(folder);
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "ShowOrvelSoftDownloader: ");
}

TEST_F(HubTest, ADownloaderThatCannotStartIsReportedAndTheLineWaits) {
  theApp.m_strDownloaderExe = home + "Downloader/missing";
  frame->SendCommandToDownloader("ShowOrvelSoftDownloader: ");
  EXPECT_EQ(theApp.m_strMsgText, "下载程序无法启动！请检查软件的Downloader文件夹。");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(frame->m_arrDownloaderQueue, std::vector<std::string>{"ShowOrvelSoftDownloader: "});
}

TEST_F(HubTest, StaleCommandFilesAreClearedWhenTheDownloaderIsStarted) {
  qmtest::WriteFile(theApp.m_strDownloaderCommandFile, "old");
  qmtest::WriteFile(theApp.m_strDownloaderCommandMark, "");
  frame->SendCommandToDownloader("ShowOrvelSoftDownloader: ");
  EXPECT_FALSE(platform::FileExists(theApp.m_strDownloaderCommandMark));
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "ShowOrvelSoftDownloader: ");
}

// A line the frame wrote that no downloader took (the downloader ended first) goes out again
// when the downloader is started anew, before the new line; nothing is lost.
TEST_F(HubTest, ALineTheDownloaderNeverTookGoesOutAgainWhenItIsStartedAnew) {
  frame->SendCommandToDownloader("StopAllDownloadTask: ");
  frame->WriteDownloaderCommand();
  ASSERT_TRUE(platform::FileExists(theApp.m_strDownloaderCommandMark));
  frame->SendCommandToDownloader("ShowOrvelSoftDownloader: ");
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "StopAllDownloadTask: ");
  frame->WriteDownloaderCommand();
  EXPECT_EQ(TakeCommand(), "ShowOrvelSoftDownloader: ");
}

// A player that cannot take its presence lock (a folder stands where the lock file goes) says
// so: its downloader cannot tell when it has ended.
TEST_F(HubTest, APresenceLockThatCannotBeTakenIsReported) {
  EXPECT_TRUE(theApp.m_strMsgText.empty()) << theApp.m_strMsgText;
  theApp.m_pMainWnd = nullptr;
  frame.reset();
  const std::string lock = platform::PlayerPresenceFile(home);
  ASSERT_TRUE(platform::RemoveFile(lock));
  ASSERT_TRUE(platform::MakeDirectories(lock));
  frame = std::make_unique<hubtest::HubFrame>();
  ASSERT_TRUE(frame->OnCreate());
  theApp.m_pMainWnd = frame.get();
  frame->KillAllTimers();
  EXPECT_EQ(theApp.m_strMsgText,
            "无法锁定播放器运行标记（" + lock + "），播放器关闭后下载程序不会自动退出。");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
}

TEST_F(HubTest, ReplyIsReadAndRemovedAndARefusalEndsTheWatch) {
  qmtest::WriteFile(theApp.m_strDownloaderReplyFile, "OrvelSoftDownloaderReply: accepted: 1-1\nsecond line");
  frame->ReadDownloaderCommand();
  EXPECT_EQ(frame->m_strDownloaderReply, "OrvelSoftDownloaderReply: accepted: 1-1");
  EXPECT_FALSE(platform::FileExists(theApp.m_strDownloaderReplyFile));

  frame->SetTimer(1400, 1000);
  qmtest::WriteFile(theApp.m_strDownloaderReplyFile, "OrvelSoftDownloaderReply: refused: not http");
  frame->ReadDownloaderCommand();
  EXPECT_FALSE(frame->IsTimerRunning(1400));
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_TRUE(platform::StartsWith(theApp.m_strMsgText, "下载失败！"));
}

TEST_F(HubTest, MailboxesActOnExactKeywordsOnly) {
  theApp.m_strNetPlayMailbox = "OnOpenNetmedia: ";  // a blank after the keyword
  theApp.m_strCommandMailbox = "OrvelSoftPlayerPause:";
  theApp.m_arrFetchList = {"a.mp4", "b.mp4"};
  theApp.m_strSubtitleMailbox = "OrvelEnglishGetNetSubtitles:";
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_strNetPlayMailbox, "OnOpenNetmedia: ");
  EXPECT_TRUE(frame->m_dlgNetAddress->isHidden());
  EXPECT_TRUE(theApp.m_strCommandMailbox.empty());
  EXPECT_EQ(player.calls, std::vector<std::string>{"Pause"});
  EXPECT_TRUE(theApp.m_strSubtitleMailbox.empty());
  EXPECT_EQ(theApp.m_strMsgText, "有2个视频需要获取字幕......");
  EXPECT_TRUE(frame->IsTimerRunning(3300));

  theApp.m_strNetPlayMailbox = "OnOpenNetmedia:";
  frame->PollCommandMailboxes();
  EXPECT_TRUE(theApp.m_strNetPlayMailbox.empty());
  EXPECT_FALSE(frame->m_dlgNetAddress->isHidden());
  EXPECT_EQ(frame->m_dlgNetAddress->width(), theApp.m_nScreenCx / 2 + 50);
}

TEST_F(HubTest, WordButtonsWalkTheHistoryAndEncodeTheWord) {
  qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:1"}, {"JapaneseDictHost", "http://127.0.0.1:2"}});
  theApp.m_arrLookupHistory = {"first", "café 日本", "last"};
  theApp.m_strLatinText = "true";
  theApp.m_nLookupHistoryIndex = 0;
  theApp.m_strWordMailbox = "OnBnClickedButtonPreword:";  // at the first: wraps to the last
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 2);
  EXPECT_TRUE(theApp.m_strWordMailbox.empty());
  theApp.m_strWordMailbox = "OnBnClickedButtonNextword:";  // at the last: wraps to the first
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 0);
  theApp.m_strWordMailbox = "OnBnClickedButtonNextword:";
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_nLookupHistoryIndex, 1);
  ASSERT_EQ(frame->popupUrls.size(), 3u);
  EXPECT_TRUE(platform::EndsWith(frame->popupUrls[2], "/s?wd=caf%C3%A9%20%E6%97%A5%E6%9C%AC")) << frame->popupUrls[2];
  theApp.m_strLatinText.clear();
  theApp.m_strWordMailbox = "OnBnClickedButtonPreword:";
  frame->PollCommandMailboxes();
  EXPECT_EQ(frame->popupUrls.back(), "http://127.0.0.1:2/jp/jc/first");
  // Without an online dictionary a missed word says so instead of keeping the last page.
  qmtest::WriteHosts({});
  theApp.m_strWordMailbox = "OnBnClickedButtonPreword:";
  frame->PollCommandMailboxes();
  EXPECT_EQ(frame->popupUrls.back(), "not found: last");
}

// The download is handed to the player by the exact name of the downloaded file.
TEST_F(HubTest, NetPlayPicksTheDownloadedFileByExactName) {
  qmtest::WriteFile(theApp.m_strCacheDir + "/mytalk.mp4", "x");
  qmtest::WriteFile(theApp.m_strCacheDir + "/talk.mp4", "x");
  qmtest::WriteFile(theApp.m_strCacheDir + "/notes.txt", "x");
  theApp.m_strMediaFile = theApp.m_strCacheDir + "/talk.mp4";
  theApp.m_strNetPlayMailbox = "OrvelEnglishPlayNetFile:";
  theApp.m_strCommandMailbox = "OrvelSoftPlayerPause:";
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_arrLocalPlaylist.size(), 2u);
  EXPECT_EQ(theApp.m_nLocalPlayIndex, 1);
  EXPECT_EQ(theApp.m_strFetchMediaFile, theApp.m_strCacheDir + "/talk.mp4");
  EXPECT_EQ(theApp.m_strPlayingDownload, "true");
  EXPECT_TRUE(frame->IsTimerRunning(2300));
  EXPECT_TRUE(theApp.m_strCommandMailbox.empty());

  // No file of that name: reported, the index stays, and the rest of the pass waits.
  theApp.m_strMediaFile = theApp.m_strCacheDir + "/alk.mp4";
  theApp.m_strNetPlayMailbox = "OrvelEnglishPlayNetFile:";
  theApp.m_strCommandMailbox = "OrvelSoftPlayerPause:";
  frame->KillTimer(2300);
  frame->PollCommandMailboxes();
  EXPECT_EQ(theApp.m_strMsgText, "播放文件不存在！");
  EXPECT_EQ(theApp.m_nLocalPlayIndex, 1);
  EXPECT_FALSE(frame->IsTimerRunning(2300));
  EXPECT_EQ(theApp.m_strCommandMailbox, "OrvelSoftPlayerPause:");
}

TEST_F(HubTest, AddressStripChecksTheAddressAndPostsTheLine) {
  std::vector<std::string> boxes;
  platform::SetMessageBoxAnswerer([&](const std::string& text, const std::string&, int) {
    boxes.push_back(text);
    return platform::IDOK;
  });
  CInputNetAdressDlg* strip = frame->m_dlgNetAddress;
  struct {
    const char* address;
    const char* box;   // nullptr: accepted
    const char* sent;  // the address the downloader's line carries
  } cases[] = {
      {"HTTP://h/a.mp4", "非法网络地址！", nullptr},
      {"see http://h/a.mp4", "非法网络地址！", nullptr},
      {"http://[h/a.mp4", "非法网络地址！", nullptr},
      // Blanks and other characters a browser encodes go as it sends them; escapes stay.
      {"http://h/my talk.mp4", nullptr, "http://h/my%20talk.mp4"},
      {"http://h/课程 1.mp4?a=b c", nullptr, "http://h/%E8%AF%BE%E7%A8%8B%201.mp4?a=b%20c"},
      {"http://h/a%20b%zz.mp4", nullptr, "http://h/a%20b%25zz.mp4"},
      {"  http://h/a.mp4  ", nullptr, "http://h/a.mp4"},
  };
  theApp.m_strPlayWhileDownload = "true";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    boxes.clear();
    theApp.m_strDownloadCommand.clear();
    frame->m_arrDownloaderQueue.clear();
    strip->ShowAt(theApp.m_nScreenCx, 100);
    strip->m_editAddress->setText(QString::fromUtf8(c.address));
    // Enter in the edit confirms, as the button does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(strip->m_editAddress, &enter);
    if (c.box) {
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
      EXPECT_FALSE(strip->isHidden());
      EXPECT_TRUE(theApp.m_strDownloadCommand.empty());
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(strip->isHidden());
      const std::string line =
          std::string("OrvelSoftDlAndPlay:    ") + c.sent + "    " + theApp.m_strCacheDir + "    vavevivez.or4";
      EXPECT_EQ(theApp.m_strDownloadCommand, line);
      qmtest::ProcessEvents();  // the posted trigger reaches the frame
      EXPECT_EQ(frame->m_arrDownloaderQueue, (std::vector<std::string>{"StopAllDownloadTask: ", line}));
    }
  }
  platform::SetMessageBoxAnswerer({});
}

// The count-down runs while the strip shows, and only then.
TEST_F(HubTest, AddressStripHidesAfterSixIdleSeconds) {
  CInputNetAdressDlg* strip = frame->m_dlgNetAddress;
  EXPECT_FALSE(strip->IsTimerRunning(100));
  strip->ShowAt(theApp.m_nScreenCx, 10);
  EXPECT_TRUE(strip->IsLifeTimer(100));
  for (int i = 0; i < 5; ++i) strip->OnTimer(100);
  EXPECT_FALSE(strip->isHidden());
  // A mouse move over the strip starts the count again.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(strip->m_editAddress, &move);
  for (int i = 0; i < 5; ++i) strip->OnTimer(100);
  EXPECT_FALSE(strip->isHidden());
  strip->OnTimer(100);
  EXPECT_TRUE(strip->isHidden());
  EXPECT_FALSE(strip->IsTimerRunning(100));
  // Discarded by hand, it stops counting at its next tick.
  strip->ShowAt(theApp.m_nScreenCx, 10);
  strip->OnDiscard();
  strip->OnTimer(100);
  EXPECT_FALSE(strip->IsTimerRunning(100));
}
