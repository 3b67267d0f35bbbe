// Download-and-play from end to end: the address strip, the real downloader program started
// by the frame, a local HTTP server, and a scripted player that follows the frame's commands.
#include <httplib.h>

#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/mycaptionbar.h"
#include "core/command_ids.h"
#include "hub_support.h"
#include "platform/statusbar.h"
#include "player/netaddressdlg.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Serves /talk.mp3 in small pieces; it holds back everything past a gate until it is opened
// (but for a byte every half second: the downloader gives a transfer up after 30 s of less
// than a byte a second, and a slow machine may take longer to bring the player there), and
// can be stopped in the middle of a response.
class GatedServer {
 public:
  GatedServer(std::string media, std::size_t gate) : m_media(std::move(media)), m_gate(gate) {
    m_server.Get("/talk.mp3", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(m_media.size(), "audio/mpeg",
                               [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (!m_open && offset >= m_gate) {
                                   for (int i = 0; i < 25 && !m_open; ++i) {
                                     if (m_stopping) return false;
                                     std::this_thread::sleep_for(20ms);
                                   }
                                   if (m_stopping) return false;
                                   if (!m_open) {
                                     sink.write(m_media.data() + offset, 1);
                                     return true;
                                   }
                                 }
                                 if (m_stopping) return false;
                                 std::size_t n = std::min<std::size_t>(8192, length);
                                 if (!m_open) n = std::min(n, m_gate - offset);
                                 sink.write(m_media.data() + offset, n);
                                 std::this_thread::sleep_for(10ms);
                                 return true;
                               });
    });
    m_server.Get("/missing.mp3", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~GatedServer() { Stop(); }
  void Open() { m_open = true; }
  void Stop() {
    if (!m_thread.joinable()) return;
    m_stopping = true;
    m_server.stop();
    m_thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int Port() const { return m_port; }

 private:
  std::string m_media;
  std::size_t m_gate;
  httplib::Server m_server;
  int m_port = -1;
  std::thread m_thread;
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_stopping{false};
};

class NetPlayDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    media = home + "source/talk.mp3";
    platform::MakeDirectories(home + "source");
    std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=60 -b:a 32k '" + media + "'";
    if (std::system(cmd.c_str()) != 0 || !platform::FileExists(media)) GTEST_SKIP() << "ffmpeg cannot make the media";
    bytes = qmtest::ReadFile(media);
    // The frame starts this folder's own downloader.
    const std::string exe = home + "Downloader/OrvelSoftDownloader";
    platform::MakeDirectories(home + "Downloader");
    std::filesystem::copy_file(QM_PROGRAM_DIR "/Downloader/OrvelSoftDownloader", exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    frame = std::make_unique<hubtest::HubFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->SetPlayer(&player);
    theApp.m_pMainWnd = frame.get();
    // The media starts at once with the blank course database.
    qmtest::WriteFile(theApp.m_strBlankScript, "blank");
  }
  void TearDown() override {
    StopOurDownloader();
    if (theApp.m_pMainWnd == frame.get()) theApp.m_pMainWnd = nullptr;
    frame.reset();
  }
  void StopOurDownloader() {
    if (!frame) return;  // skipped before the frame existed: nothing was started
    qmtest::EndProcesses([&] { return frame->OwnDownloaderProcesses(); });
  }
  // Runs the frame's event loop; the scripted player's clock runs at `speed` while it plays,
  // and the play command's state change is mirrored as the frame's play command makes it.
  // Like a real engine it cannot play past the part of the cached file that has arrived: a
  // frame that misses a shortfall sees the clock stop, however slowly its timers run.
  bool RunUntil(const std::function<bool()>& done, int seconds) {
    auto last = Clock::now();
    return qmtest::RunUntil(
        [&] {
          const auto now = Clock::now();
          if (player.state == 3) {
            player.time +=
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() * speed);
            if (player.length > 0 && !bytes.empty() && player.Called("OpenFile " + Partial())) {
              const auto arrived =
                  static_cast<long long>(platform::FileSize(Partial()).value_or(platform::FileSize(Cached()).value_or(0)));
              player.time = static_cast<int>(
                  std::min<long long>(player.time, arrived * player.length / static_cast<long long>(bytes.size())));
            }
          }
          last = now;
          CQuillmereApp& a = theApp;
          if (player.state == 3 && a.m_strPlayState != "OnPlay" && a.m_strPlayState != "OnBuffering") {
            a.m_strPlayState = "OnPlay";
            if (!frame->IsTimerRunning(300)) frame->SetTimer(300, 1000);
          }
          return done();
        },
        seconds * 1000);
  }
  void Confirm(const std::string& address) {
    theApp.m_strNetPlayMailbox = "OnOpenNetmedia:";
    ASSERT_TRUE(RunUntil([&] { return frame->m_dlgNetAddress->isVisible(); }, 5));
    frame->m_dlgNetAddress->m_editAddress->setText(QString::fromStdString(address));
    frame->m_dlgNetAddress->OnConfirm();
  }
  std::string Cached() const { return theApp.m_strCacheDir + "/talk.mp3"; }
  // The file the download writes until the media is whole.
  std::string Partial() const { return Cached() + ".downloading"; }
  // The learner is told the download failed (before the file played: "下载失败！...", while it
  // plays: "下载未完成：..."), in those words.
  bool Failed(const char* status = "下载失败", const char* said = "下载失败！") const {
    return frame->m_wndStatusBar->Text(ID_STATUS_STATE) == status &&
           frame->m_wndCaptionBar->Text().startsWith(QString::fromUtf8(said));
  }
  void ExpectNothingWaiting() {
    for (int id : {1400, 1500}) EXPECT_FALSE(frame->IsTimerRunning(id)) << id;
    EXPECT_TRUE(theApp.m_strPlayingDownload.empty());
    EXPECT_NE(theApp.m_strPlayState, "OnBuffering");
  }

  std::string home, media, bytes;
  hubtest::ScriptedPlayer player;
  std::unique_ptr<hubtest::HubFrame> frame;
  double speed = 10.0;
};

}  // namespace

TEST_F(NetPlayDownload, PlaysWhileDownloadingBuffersAndCompletes) {
  GatedServer server(bytes, bytes.size() * 30 / 100);
  player.length = 60000;
  Confirm(server.Url("/talk.mp3"));
  EXPECT_TRUE(frame->m_dlgNetAddress->isHidden());

  // The player gets the cached file while most of it is still to come.
  ASSERT_TRUE(RunUntil([&] { return player.Called("OpenFile " + Partial()); }, 40)) << theApp.m_strDownloadText;
  EXPECT_LT(platform::FileSize(Partial()).value_or(0), bytes.size());
  EXPECT_FALSE(platform::PathExists(Cached())) << "a half file under the media's name";
  EXPECT_EQ(theApp.m_strPlayingDownload, "true");

  // It plays faster than the download comes and runs short.
  ASSERT_TRUE(RunUntil([&] { return theApp.m_strPlayState == "OnBuffering"; }, 30))
      << "player at " << player.time << " ms, state " << theApp.m_strPlayState << ", ready " << frame->m_nReadyBytes
      << " of " << theApp.m_nDownloadFileSize << " bytes, " << theApp.m_strDownloadText;
  EXPECT_TRUE(frame->IsTimerRunning(1500));
  const int stalledAt = player.time;
  EXPECT_GT(stalledAt, 3000);
  EXPECT_LT(stalledAt, 45000);

  // The rest arrives: buffering reaches 100 % and playback goes on where it stopped.
  frame->afterRestart = [&] {
    if (theApp.m_strPlayState == "OnPlay") return;  // the reopen did it
    player.OpenFile(theApp.m_strMediaFile);
    player.SetTime(theApp.m_nPausedTime);
    player.MediaPlay();
    theApp.m_strPlayState = "OnPlay";
  };
  server.Open();
  ASSERT_TRUE(RunUntil([&] { return frame->restarts > 0; }, 30));
  speed = 1.0;
  EXPECT_EQ(theApp.m_strPlayState, "OnPlay");
  ASSERT_TRUE(RunUntil([&] { return theApp.m_strDownloadText == "速度:0 KB/s 进度:100%"; }, 30));
  EXPECT_TRUE(theApp.m_strPlayingDownload.empty());
  EXPECT_EQ(qmtest::ReadFile(Cached()), bytes);
  EXPECT_FALSE(platform::PathExists(Partial()));
  // The player follows the file to the media's own name, and so does the play history.
  EXPECT_EQ(theApp.m_strMediaFile, Cached());
  theApp.LoadKeyTable(theApp.m_strHistoryTable, "");
  EXPECT_EQ(theApp.m_arrHistoryRows, (std::vector<std::string>{"talk.mp3", Cached(), "", "", "", ""}));
  EXPECT_FALSE(frame->IsTimerRunning(1400));
}

TEST_F(NetPlayDownload, MissingFileIsReportedAndNothingWaits) {
  GatedServer server(bytes, bytes.size());
  Confirm(server.Url("/missing.mp3"));
  ASSERT_TRUE(RunUntil([&] { return Failed(); }, 40));
  EXPECT_EQ(frame->m_wndCaptionBar->Text().toStdString(), "下载失败！服务器上没有这个文件。");
  ExpectNothingWaiting();
  EXPECT_FALSE(player.Called("OpenFile " + Cached()));
}

TEST_F(NetPlayDownload, RefusedConnectionIsReportedAndNothingWaits) {
  int port;
  {
    GatedServer gone(bytes, bytes.size());
    port = gone.Port();
  }
  Confirm("http://127.0.0.1:" + std::to_string(port) + "/talk.mp3");
  ASSERT_TRUE(RunUntil([&] { return Failed(); }, 60));
  ExpectNothingWaiting();
}

TEST_F(NetPlayDownload, ServerStoppingMidFileIsReportedAndPlaybackIsNotLeftBuffering) {
  auto server = std::make_unique<GatedServer>(bytes, bytes.size() * 30 / 100);
  Confirm(server->Url("/talk.mp3"));
  ASSERT_TRUE(RunUntil([&] { return player.Called("OpenFile " + Partial()); }, 40));
  server->Stop();
  ASSERT_TRUE(RunUntil([&] { return Failed("下载未完成", "下载未完成："); }, 60)) << theApp.m_strPlayState;
  ExpectNothingWaiting();
  // What arrived stays in the unfinished file; nothing stands under the media's name.
  EXPECT_FALSE(platform::PathExists(Cached()));
  EXPECT_GT(platform::FileSize(Partial()).value_or(0), 0u);
}
