// The update checks of the frame against an update host on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/hub_support.h"
#include "common/raw_responder.h"
#include "core/command_ids.h"
#include "net/updatedlg.h"
#include "platform/hosts.h"
#include "platform/http.h"

namespace {

struct UpdateCheckTest : hubtest::HubTest {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> status{200};
  std::atomic<int> size{1234};

  void SetUp() override {
    hubtest::HubTest::SetUp();
    server.Get("/update/0000/update.data", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(std::string(static_cast<std::size_t>(size.load()), 'u'), "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    Hosts("127.0.0.1");
    theApp.m_strLanguageCode = "0000";
    qmtest::WriteFile(theApp.m_strUpdateData, std::string(1234, 'l'));
    // A downloader that starts and ends at once stands in for the real one.
    qmtest::WriteFile(theApp.m_strDownloaderExe, "#!/bin/sh\nexit 0\n");
    ::chmod(theApp.m_strDownloaderExe.c_str(), 0755);
  }
  void TearDown() override {
    platform::SetConnectionProbe(nullptr);
    server.stop();
    thread.join();
    hubtest::HubTest::TearDown();
  }
  void Hosts(const std::string& host) {
    qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini",
                      "UpdateHost=" + host + "\nUpdatePort=" + std::to_string(port) + "\n");
  }
  // The manual check as the ribbon command starts it; the text of the message it shows.
  std::string Manual() {
    qmtest::SaidWatch said;
    frame->ExecuteCommand(ID_UPDATE_SOFT);
    EXPECT_TRUE(frame->IsTimerRunning(1800));
    frame->OnManualUpdateTick();
    EXPECT_FALSE(frame->IsTimerRunning(1800));
    return said.WaitForAny(5000);
  }
  bool Queued() const {
    for (const auto& line : frame->m_arrDownloaderQueue)
      if (line == "OrvelSoftUpdate: ") return true;
    return false;
  }
};

TEST_F(UpdateCheckTest, ManualCheckReportsEveryCaseAndQueuesTheUpdateOnADifference) {
  const std::string prd = theApp.m_strProductIdFile;
  EXPECT_EQ(Manual(), "您的软件不需要更新。");
  EXPECT_EQ(qmtest::ReadFile(prd), "0000\r\n");
  EXPECT_FALSE(Queued());

  size = 1300;
  EXPECT_EQ(Manual(), "检测到软件有可更新项，正在更新......");
  EXPECT_TRUE(Queued());
  frame->m_arrDownloaderQueue.clear();

  for (int s : {404, 500}) {
    status = s;
    platform::RemoveFile(prd);
    EXPECT_EQ(Manual(), "无法建立与服务器连接，不能更新！") << s;
    EXPECT_EQ(qmtest::ReadFile(prd), "0000\r\n");  // written even when the request then fails
  }
  status = 302;  // goes on to the sizes (a redirect without a target: its own reply counts)
  size = 1234;
  EXPECT_EQ(Manual(), "您的软件不需要更新。");
  platform::RemoveFile(prd);
  theApp.m_strLanguageCode.clear();
  EXPECT_EQ(Manual(), "获取产品ID失败，不能更新！");
  EXPECT_FALSE(platform::PathExists(prd));
  theApp.m_strLanguageCode = "0000";
  Hosts("");
  platform::SetConnectionProbe([](const std::string&) { return true; });
  EXPECT_EQ(Manual(), "获取服务器IP失败，请稍后再更新！");
  platform::SetConnectionProbe([](const std::string&) { return false; });
  Hosts("127.0.0.1");
  EXPECT_EQ(Manual(), "您的电脑没有联网，不能更新！");
  EXPECT_FALSE(platform::PathExists(prd));
  EXPECT_FALSE(Queued());
}

// A server that never answers, breaks off or is not there: the manual check says it could not
// be reached (the check the learner asked for never ends without a word).
TEST_F(UpdateCheckTest, AManualCheckWhoseServerDoesNotAnswerSaysSo) {
  frame->m_dlgUpdate->m_timeouts.checkMs = 1000;
  qmtest::RawResponder host([](int fd, int index) {
    if (index == 0) {  // stalls with the request read, until the program gives up
      char c;
      while (::recv(fd, &c, 1, 0) > 0) {
      }
    } else if (index == 1) {  // half a head, then the connection is dropped
      qmtest::RawResponder::Send(fd, "HTTP/1.1 200 OK\r\nContent-Le");
    }  // else: dropped without a word
  });
  const std::string prd = theApp.m_strProductIdFile;
  for (const char* what : {"stalls", "breaks off", "drops"}) {
    SCOPED_TRACE(what);
    qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini", "UpdateHost=127.0.0.1\nUpdatePort=" + std::to_string(host.port) + "\n");
    EXPECT_EQ(Manual(), "无法连接到更新服务器，请稍后再更新！");
  }
  EXPECT_EQ(host.Requests(), 3);
  // Nothing listens there at all.
  int closed = 0;
  ::close(qmtest::ListenOnLoopback(&closed));
  qmtest::WriteFile(home + "AppData/CommonData/Hosts.ini", "UpdateHost=127.0.0.1\nUpdatePort=" + std::to_string(closed) + "\n");
  EXPECT_EQ(Manual(), "无法连接到更新服务器，请稍后再更新！");
  EXPECT_FALSE(Queued());
}

TEST_F(UpdateCheckTest, StartupCheckStoresTheAddressAndTellsOfANewVersionOnce) {
  qmtest::SaidWatch said;
  size = 1234;
  frame->OnStartupFinish();
  EXPECT_EQ(theApp.m_strLocalUpdateSize, "1234");
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_strServerIp == "127.0.0.1"; }));
  qmtest::ProcessEvents(300);
  EXPECT_EQ(said.Said(), std::vector<std::string>{});

  size = 99;
  theApp.m_strServerIp.clear();
  frame->m_dlgUpdate->StartUpdateCheck("", "");
  const std::string newVersion = "检测到有新版本软件可用，如果您想更新软件，请点击[配置]页里面的[更新软件]按钮。";
  ASSERT_TRUE(said.WaitFor(newVersion));
  EXPECT_EQ(said.Said(), std::vector<std::string>{newVersion});
  EXPECT_EQ(theApp.m_nMsgKind, 3);

  // Without an update host the address stays empty and nothing is asked.
  Hosts("");
  said.Clear();
  frame->m_dlgUpdate->StartUpdateCheck("", "");
  qmtest::ProcessEvents(500);
  EXPECT_EQ(theApp.m_strServerIp, "");
  EXPECT_EQ(said.Said(), std::vector<std::string>{});
}

}  // namespace

namespace {

// The shipped hosts file names no host; a key's value is read trimmed.
TEST(HostsFile, ShippedEmptyAndReadByKey) {
  const std::string shipped = qmtest::ReadFile(QM_PROGRAM_DIR "/AppData/CommonData/Hosts.ini");
  ASSERT_FALSE(shipped.empty());
  for (const char* key : {"PackageHost", "UpdateHost", "UpdatePort", "ResourceSite"}) {
    const std::string folder = qmtest::MakeTempDir("hosts");
    qmtest::WriteFile(folder + "AppData/CommonData/Hosts.ini", shipped);
    EXPECT_EQ(platform::HostValueIn(folder, key), "") << key;
  }
  const std::string folder = qmtest::MakeTempDir("hosts");
  qmtest::WriteFile(folder + "AppData/CommonData/Hosts.ini", "# PackageHost=no\r\n PackageHost = 127.0.0.1:8080 \r\nUpdateHost=\n");
  EXPECT_EQ(platform::HostValueIn(folder, "PackageHost"), "127.0.0.1:8080");
  EXPECT_EQ(platform::HostValueIn(folder, "UpdateHost"), "");
  EXPECT_EQ(platform::HostValueIn(folder + "none/", "PackageHost"), "");
}

}  // namespace
