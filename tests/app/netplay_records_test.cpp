#include "core/command_ids.h"
#include "hub_support.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"

using hubtest::HubTest;

namespace {

std::string Record(const std::string& path, const std::string& total, const std::string& percent,
                   const std::string& state, const std::string& active, const std::string& task,
                   const std::vector<std::string>& segments, const std::string& speed = "2048",
                   const std::string& cause = "") {
  std::string r = path + "\n" + total + "\n0\n0\n" + percent + "\n" + speed + "\n3\n" + state + "\n" + active + "\n" + task + "\n";
  for (const auto& s : segments) r += s + "\n";
  if (!cause.empty()) r += cause + "\n";
  return platform::Utf8ToGb18030(r);
}

class NetPlay : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    dir = theApp.m_strDownloaderDataDir;
    frame->m_nStaleRecordTicks = -1;
  }
  void Put(int n, const std::string& text) { qmtest::WriteFile(dir + std::to_string(n) + ".data", text); }
  std::string dir;
};

}  // namespace

TEST_F(NetPlay, RecordIsReadOnlyWhileALaterOneExists) {
  Put(7, Record("/c/课程.mp4", "600000", "45.67", "1", "1", "t-1", {"5000", "5000", "9000"}));
  frame->UpdateDownloadProgress();
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_DOWNLOAD), "速度:0000 KB/s 进度:0000%");
  EXPECT_TRUE(platform::FileExists(dir + "7.data"));

  Put(8, Record("/c/课程.mp4", "600000", "50.00", "1", "1", "t-1", {"9000", "600001"}));
  frame->UpdateDownloadProgress();
  EXPECT_FALSE(platform::FileExists(dir + "7.data"));
  EXPECT_TRUE(platform::FileExists(dir + "8.data"));
  EXPECT_EQ(frame->m_strDlFilePath, "/c/课程.mp4");
  EXPECT_EQ(theApp.m_nDownloadFileSize, 600000u);
  EXPECT_EQ(theApp.m_nDownloadPercent, 45);
  EXPECT_EQ(frame->m_nReadyBytes, 5000u);
  EXPECT_EQ(frame->m_strDlTaskId, "t-1");
  EXPECT_EQ(theApp.m_nDownloadKind, 1);
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_DOWNLOAD), "速度:2 KB/s 进度:45.67%");
  EXPECT_EQ(theApp.m_strDownloadText, "速度:2 KB/s 进度:45.67%");
}

TEST_F(NetPlay, RecordFieldsTable) {
  struct {
    std::vector<std::string> segments;
    const char* percent;
    std::uint64_t ready;
    int percentNumber;
  } cases[] = {
      {{"5000", "5000", "9000"}, "9.5", 5000, 9},
      {{"9000", "5000"}, "45.67", 0, 45},
      {{"9000"}, "99.99", 0, 99},
      {{}, "100", 0, 100},  // "100" is a hundred, not ten
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    Put(n, Record("/c/a.mp3", "1000", c.percent, "1", "1", "t", c.segments));
    Put(n + 1, Record("/c/a.mp3", "1000", "0", "1", "1", "t", {}));
    theApp.m_strPlayingDownload = "true";
    frame->UpdateDownloadProgress();
    EXPECT_EQ(frame->m_nReadyBytes, c.ready);
    EXPECT_EQ(theApp.m_nDownloadPercent, c.percentNumber);
    // Only a whole file ends the watch: 97 % that then fails must still be reported.
    EXPECT_EQ(theApp.m_strPlayingDownload.empty(), c.percentNumber == 100);
    platform::RemoveFile(dir + std::to_string(n + 1) + ".data");
    n += 2;
  }
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_DOWNLOAD), "速度:0 KB/s 进度:100%");
}

// A percent field that is not decimal text from 0 to 100 is a record still being written: it
// stays for the next heartbeat and changes nothing it has not yet finished.
TEST_F(NetPlay, PercentThatIsNotAWholeNumberUpTo100LeavesTheRecordForLater) {
  theApp.m_nDownloadPercent = 33;
  for (const char* percent : {"nan", "inf", "-inf", "1e30", "101", "-1", "", "4x.5", "0x10"}) {
    SCOPED_TRACE(percent);
    Put(1, Record("/c/a.mp3", "1000", percent, "1", "1", "t", {}));
    Put(2, Record("/c/a.mp3", "1000", "0", "1", "1", "t", {}));
    frame->UpdateDownloadProgress();
    EXPECT_EQ(theApp.m_nDownloadPercent, 33);
    EXPECT_TRUE(platform::FileExists(dir + "1.data"));
  }
}

// Only the record folder itself holds records: a stray file below it is not one.
TEST_F(NetPlay, StrayFileInASubFolderDoesNotStopProgress) {
  qmtest::WriteFile(dir + "old/5.data", "stray");
  Put(12, Record("/c/a.mp4", "1000", "10.00", "1", "1", "t", {"100", "1001"}));
  Put(13, Record("/c/a.mp4", "1000", "20.00", "1", "1", "t", {"200", "1001"}));
  EXPECT_EQ(frame->FindDownloaderDataFile(), dir + "12.data");
  frame->UpdateDownloadProgress();
  EXPECT_EQ(frame->m_nReadyBytes, 100u);
  EXPECT_TRUE(platform::FileExists(dir + "old/5.data"));
}

TEST_F(NetPlay, FirstRecordsAfterAStartAreDiscardedUnread) {
  frame->m_nStaleRecordTicks = 3;
  for (int i = 1; i <= 5; ++i) Put(i, Record("/c/a.mp4", "1000", "10.00", "1", "1", "t", {"100", "1001"}));
  for (int i = 0; i < 4; ++i) frame->UpdateDownloadProgress();
  EXPECT_EQ(frame->m_nStaleRecordTicks, -1);
  EXPECT_TRUE(frame->m_strDlTaskId.empty());
  EXPECT_FALSE(platform::FileExists(dir + "4.data"));
  Put(6, Record("/c/a.mp4", "1000", "10.00", "1", "1", "t", {"100", "1001"}));
  frame->UpdateDownloadProgress();
  EXPECT_EQ(frame->m_strDlTaskId, "t");
}

TEST_F(NetPlay, CanPlayToTable) {
  player.length = 60000;
  theApp.m_nMediaLength = 60000;
  theApp.m_nDownloadFileSize = 600000;
  frame->m_nReadyBytes = 0;
  struct {
    int playerTime;
    long long t;
    const char* field4;
    std::uint64_t ready;
    bool expected;
  } cases[] = {
      {2000, 30000, "1", 0, true},        // the first 3 s always play
      {30000, 50000, "1", 0, true},       // the last 15 s always play
      {30000, 30000, "1", 0, false},
      {30000, 30000, "100", 0, true},
      {30000, 30000, "50", 310000, true},  // 300000 needed + 10000 margin
      {30000, 30000, "50", 309999, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    player.time = c.playerTime;
    theApp.m_strDlField4 = c.field4;
    frame->m_nReadyBytes = c.ready;
    EXPECT_EQ(frame->CanPlayTo(c.t), c.expected);
  }
  theApp.m_nMediaLength = 10000;
  EXPECT_EQ(frame->GetBufferMargin(), 20971520u);
}

// Ready bytes below the mark of the stall (a restarted download) are no progress: the
// buffering stays at 0 instead of wrapping to 100 and restarting playback.
TEST_F(NetPlay, BufferingPercentIsSignedAndFlooredAtZero) {
  theApp.m_nMediaLength = 60000;
  theApp.m_nDownloadFileSize = 600000;
  frame->m_nReadyBytesAtStall = 50000;
  frame->m_nReadyBytes = 20000;
  frame->SetTimer(1500, 1000);
  frame->OnBufferingTick();
  EXPECT_EQ(frame->m_nBufferPercent, 0);
  EXPECT_TRUE(frame->IsTimerRunning(1500));
  EXPECT_EQ(frame->restarts, 0);
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "缓冲:0%");
  frame->m_nReadyBytes = 55000;
  frame->OnBufferingTick();
  EXPECT_EQ(frame->m_nBufferPercent, 50);
  frame->m_nReadyBytes = 70000;
  frame->OnBufferingTick();
  EXPECT_FALSE(frame->IsTimerRunning(1500));
  EXPECT_EQ(frame->restarts, 1);
}

TEST_F(NetPlay, MonitorHandsTheFileOverAtOneFiftieth) {
  theApp.m_bRestartAllowed = 0;
  Put(1, Record(theApp.m_strCacheDir + "/a.mp4", "500000", "1.00", "1", "1", "t-9", {"5000", "500001"}));
  Put(2, Record(theApp.m_strCacheDir + "/a.mp4", "500000", "2.00", "1", "1", "t-9", {"10000", "500001"}));
  Put(3, Record(theApp.m_strCacheDir + "/a.mp4", "500000", "2.00", "1", "1", "t-9", {"10000", "500001"}));
  frame->SetTimer(1400, 1000);
  frame->UpdateDownloadProgress();
  frame->OnDownloadMonitorTick();
  EXPECT_TRUE(frame->m_bTaskSwitched);
  EXPECT_EQ(theApp.m_strPlayingDownload, "true");
  EXPECT_EQ(frame->m_arrDownloaderQueue, std::vector<std::string>{"Delete0N1DownloaderTask: "});
  EXPECT_TRUE(frame->IsTimerRunning(1700));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "缓冲:50%");
  EXPECT_TRUE(theApp.m_strNetPlayMailbox.empty());
  frame->UpdateDownloadProgress();
  frame->OnDownloadMonitorTick();
  EXPECT_FALSE(frame->IsTimerRunning(1400));
  EXPECT_EQ(theApp.m_strNetPlayMailbox, "OrvelEnglishPlayNetFile:");
  EXPECT_EQ(frame->m_strPlayedTaskId, "t-9");
  EXPECT_EQ(theApp.m_strMediaFile, theApp.m_strCacheDir + "/a.mp4");
}

// A download that is not a media is left to the downloader, and the learner is told.
TEST_F(NetPlay, MonitorLeavesADownloadThatIsNotAMedia) {
  Put(1, Record(theApp.m_strCacheDir + "/pack.zip", "500000", "1.00", "1", "1", "t-3", {"5000", "500001"}));
  Put(2, Record(theApp.m_strCacheDir + "/pack.zip", "500000", "1.00", "1", "1", "t-3", {"5000", "500001"}));
  frame->SetTimer(1400, 1000);
  frame->UpdateDownloadProgress();
  frame->OnDownloadMonitorTick();
  EXPECT_FALSE(frame->IsTimerRunning(1400));
  EXPECT_FALSE(frame->m_bTaskSwitched);
  EXPECT_TRUE(theApp.m_strNetPlayMailbox.empty());
  EXPECT_EQ(theApp.m_strMsgText, "下载的文件不是音视频文件，只下载不播放。");
  EXPECT_EQ(theApp.m_nMsgKind, 2);
}

// A failed task has no size: the monitor says so and stops instead of waiting for ever.
TEST_F(NetPlay, FailedDownloadIsReportedOnceAndStopsTheWatch) {
  Put(1, Record(theApp.m_strCacheDir + "/a.mp4", "0", "0.00", "4", "0", "t-5", {"0", "1"}));
  Put(2, Record(theApp.m_strCacheDir + "/a.mp4", "0", "0.00", "4", "0", "t-5", {"0", "1"}));
  frame->SetTimer(1400, 1000);
  frame->UpdateDownloadProgress();
  frame->OnDownloadMonitorTick();
  EXPECT_FALSE(frame->IsTimerRunning(1400));
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_TRUE(platform::StartsWith(theApp.m_strMsgText, "下载失败！"));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "下载失败");
}

TEST_F(NetPlay, StalledDownloadEntersBufferingFromTheHeartbeat) {
  theApp.m_strPlayingDownload = "true";
  theApp.m_strPlayState = "OnPlay";
  player.state = 3;
  player.time = 12000;
  frame->OnHeartbeat();  // the position moved since the last heartbeat
  for (int i = 0; i < 9; ++i) frame->OnHeartbeat();
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  frame->OnHeartbeat();  // the tenth heartbeat without movement
  EXPECT_EQ(theApp.m_strPlayState, "OnBuffering");
  EXPECT_TRUE(player.Called("EnginePause"));
  EXPECT_TRUE(frame->IsTimerRunning(1500));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "正在缓冲...");
}

// A failed download names what went wrong, as the downloader's record gives it: before its file
// was handed to the player ("下载失败！..."), and of the file being played ("下载未完成：...").
// A played file that then runs out stops there and says so again, instead of buffering for
// bytes that will not come.
TEST_F(NetPlay, AFailedDownloadNamesItsCause) {
  struct Case {
    const char* cause;
    const char* before;
    const char* played;
  } cases[] = {
      {"disk-full", "下载失败！磁盘空间已满。", "下载未完成：磁盘空间已满。"},
      {"not-found", "下载失败！服务器上没有这个文件。", "下载未完成：服务器上没有这个文件。"},
      {"broken-off", "下载失败！服务器中断了传输。", "下载未完成：服务器中断了传输。"},
      {"stalled", "下载失败！服务器停止了响应。", "下载未完成：服务器停止了响应。"},
      {"no-connection", "下载失败！无法连接服务器，请检查网络地址和网络连接。", "下载未完成：无法连接服务器。"},
      {"http-403", "下载失败！服务器拒绝了请求（HTTP 403）。", "下载未完成：服务器拒绝了请求（HTTP 403）。"},
      {"", "下载失败！请检查网络地址和网络连接。", "下载未完成：请检查网络地址和网络连接。"},
      {"http-9999", "下载失败！请检查网络地址和网络连接。", "下载未完成：请检查网络地址和网络连接。"},
  };
  const std::string partial = theApp.m_strCacheDir + "/a.mp4.downloading";
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::string before = "t-b" + std::to_string(n);
    const std::string played = "t-p" + std::to_string(n);
    // Before the file was handed over.
    frame->m_strPlayedTaskId = "t-earlier";
    frame->SetTimer(1400, 1000);
    Put(n, Record(partial, "0", "0.00", "4", "0", before, {"0", "1"}, "0", c.cause));
    Put(n + 1, Record(partial, "0", "0.00", "4", "0", before, {"0", "1"}, "0", c.cause));
    frame->UpdateDownloadProgress();
    frame->OnDownloadMonitorTick();
    EXPECT_FALSE(frame->IsTimerRunning(1400));
    EXPECT_EQ(theApp.m_strMsgText, c.before);
    EXPECT_EQ(theApp.m_nMsgKind, 1);
    EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "下载失败");
    platform::RemoveFile(dir + std::to_string(n + 1) + ".data");

    // The file being played.
    frame->m_strPlayedTaskId = played;
    frame->m_strPlayedDownloadPath = partial;
    theApp.m_strMediaFile = partial;
    theApp.m_strPlayingDownload = "true";
    theApp.m_strPlayState = "OnPlay";
    player.state = 3;
    player.time = 20000;
    Put(n + 2, Record(partial, "9000", "44.44", "4", "0", played, {"4000", "9001"}, "0", c.cause));
    Put(n + 3, Record(partial, "9000", "44.44", "4", "0", played, {"4000", "9001"}, "0", c.cause));
    frame->UpdateDownloadProgress();
    EXPECT_TRUE(theApp.m_strPlayingDownload.empty());
    EXPECT_EQ(theApp.m_strMsgText, c.played);
    EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "下载未完成");
    theApp.m_strMsgText.clear();
    platform::RemoveFile(dir + std::to_string(n + 3) + ".data");
    // What arrived plays; where it ends, the player stops and says why.
    player.calls.clear();
    for (int i = 0; i < 11; ++i) frame->OnHeartbeat();
    EXPECT_TRUE(player.Called("EnginePause"));
    EXPECT_EQ(theApp.m_strPlayState, "OnPause");
    EXPECT_FALSE(frame->IsTimerRunning(3600)) << "waits for bytes that will not come";
    EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "下载未完成");
    n += 4;
  }
}

// A transfer that broke off or stalled is tried again by the downloader: the learner, who sees
// "速度:0000 KB/s", is told so once each time it happens, with what happened.
TEST_F(NetPlay, ARetriedTransferIsSaidOnceEachTime) {
  const std::string path = theApp.m_strCacheDir + "/a.mp4.downloading";
  struct Step {
    const char* state;
    const char* cause;
    const char* said;  // nullptr: nothing
  } steps[] = {
      {"1", "", nullptr},
      {"5", "stalled", "服务器停止了响应，正在重新连接......"},
      {"5", "stalled", nullptr},
      {"1", "", nullptr},
      {"5", "broken-off", "服务器中断了传输，正在重新连接......"},
      {"1", "", nullptr},
      {"5", "", "网络连接中断，正在重新连接......"},
  };
  frame->SetTimer(1400, 1000);
  int n = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(n);
    theApp.m_strMsgText.clear();
    Put(n, Record(path, "9000", "10.00", step.state, "0", "t-r", {"900", "9001"}, "0", step.cause));
    Put(n + 1, Record(path, "9000", "10.00", "1", "0", "t-r", {"900", "9001"}));
    frame->UpdateDownloadProgress();
    EXPECT_EQ(theApp.m_strMsgText, step.said ? step.said : "");
    if (step.said) {
      EXPECT_EQ(theApp.m_nMsgKind, 2);
    }
    platform::RemoveFile(dir + std::to_string(n + 1) + ".data");
    ++n;
  }
  // Nobody waits for that download: nothing is said.
  frame->KillTimer(1400);
  theApp.m_strMsgText.clear();
  Put(n, Record(path, "9000", "10.00", "1", "0", "t-r", {"900", "9001"}));
  Put(n + 1, Record(path, "9000", "10.00", "5", "0", "t-r", {"900", "9001"}, "0", "stalled"));
  Put(n + 2, Record(path, "9000", "10.00", "5", "0", "t-r", {"900", "9001"}, "0", "stalled"));
  frame->UpdateDownloadProgress();
  frame->UpdateDownloadProgress();
  EXPECT_EQ(theApp.m_strMsgText, "");
}

// The downloader asks for the rest of a file again only when it has stalled: while bytes
// arrive, neither the hand-over's 5 % step nor buffering breaks the transfer off.
TEST_F(NetPlay, TheDownloaderIsRestartedOnlyWhenTheTransferHasStalled) {
  for (const char* active : {"1", "0"}) {
    SCOPED_TRACE(active);
    const bool stalled = std::string(active) == "0";
    frame->m_arrDownloaderQueue.clear();
    theApp.m_bRestartAllowed = 1;
    frame->m_bTaskSwitched = true;
    frame->m_strPlayedTaskId.clear();
    Put(1, Record(theApp.m_strCacheDir + "/a.mp4", "500000", "6.00", "1", active, "t-s", {"6000", "500001"}));
    Put(2, Record(theApp.m_strCacheDir + "/a.mp4", "500000", "6.00", "1", active, "t-s", {"6000", "500001"}));
    frame->SetTimer(1400, 1000);
    frame->UpdateDownloadProgress();
    frame->OnDownloadMonitorTick();
    const auto& queue = frame->m_arrDownloaderQueue;
    EXPECT_EQ(std::count(queue.begin(), queue.end(), "RestartOrvelSoftDownloader: "), stalled ? 1 : 0);

    frame->m_arrDownloaderQueue.clear();
    theApp.m_bRestartAllowed = 1;
    theApp.m_nMediaLength = 60000;
    frame->m_nReadyBytesAtStall = 6000;
    frame->SetTimer(1500, 1000);
    frame->OnBufferingTick();
    EXPECT_EQ(std::count(queue.begin(), queue.end(), "RestartOrvelSoftDownloader: "), stalled ? 1 : 0);
    platform::RemoveFile(dir + "2.data");
  }
}

// The played download takes the media's own name once whole: the player follows it, also when
// the file is needed again before the record that names it came in turn, and so does the play
// history the learner reopens it from.
TEST_F(NetPlay, ThePlayedDownloadIsFollowedToItsOwnName) {
  const std::string partial = theApp.m_strCacheDir + "/a.mp3.downloading";
  const std::string whole = theApp.m_strCacheDir + "/a.mp3";
  frame->m_strPlayedTaskId = "t-f";
  frame->m_strPlayedDownloadPath = partial;
  theApp.m_strMediaFile = partial;
  theApp.m_strMediaName = "a.mp3.downloading";
  theApp.m_arrLocalPlaylist = {partial};
  theApp.m_strPlayingDownload = "true";
  // Played while it downloaded: the history holds it by the name it had then, after an older entry.
  ASSERT_TRUE(theApp.SaveKeyRecord(theApp.m_strHistoryTable, "older.mp4", theApp.m_strCacheDir + "/older.mp4"));
  ASSERT_TRUE(theApp.SaveKeyRecord(theApp.m_strHistoryTable, "a.mp3.downloading", partial));
  qmtest::WriteFile(whole, "whole");
  Put(1, Record(partial, "5", "80.00", "1", "1", "t-f", {"4", "6"}));
  Put(2, Record(whole, "5", "100", "2", "0", "t-f", {"5", "6"}));
  // The file is opened again before record 2 has been read in turn.
  frame->ReopenCurrentMedia();
  EXPECT_TRUE(player.Called("OpenFile " + whole));
  EXPECT_EQ(theApp.m_strMediaFile, whole);
  EXPECT_EQ(theApp.m_strMediaName, "a.mp3");
  EXPECT_EQ(theApp.m_arrLocalPlaylist, std::vector<std::string>{whole});
  theApp.LoadKeyTable(theApp.m_strHistoryTable, "");
  const std::vector<std::string>& rows = theApp.m_arrHistoryRows;
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], "older.mp4");
  EXPECT_EQ(rows[6], "a.mp3");
  EXPECT_EQ(rows[7], whole);
  // An unfinished download's lesson is the one of the media it becomes.
  EXPECT_EQ(theApp.ScriptPathForMedia(partial), theApp.m_strCacheDir + "/a.script");
  EXPECT_EQ(theApp.GetMediaKind(theApp.MediaPathOfUnfinished(partial)), 2);
}
