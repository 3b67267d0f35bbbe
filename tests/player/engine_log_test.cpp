// The media engine is quiet on the terminal unless QUILLMERE_ENGINE_LOG asks for its messages:
// a player whose media cannot be opened, in a process of its own (the variable is read once a
// process), prints nothing of the engine's by default, and its errors when asked.
#include <gtest/gtest.h>

#include <vlc/vlc.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_support.h"
#include "media_fixture.h"
#include "player/engine_log.h"
#include "player/vlcplayer.h"

namespace {

constexpr const char* kChildMark = "QM_ENGINE_LOG_CHILD";

}  // namespace

TEST(EngineLog, WhatTheVariableAsksFor) {
  const struct {
    const char* value;
    std::optional<int> level;
    std::vector<std::string> options;
  } cases[] = {
      {nullptr, std::nullopt, {"--quiet"}},
      {"", std::nullopt, {"--quiet"}},
      {" 0 ", std::nullopt, {"--quiet"}},
      {"Off", std::nullopt, {"--quiet"}},
      {"1", LIBVLC_ERROR, {"--verbose=0"}},
      {"error", LIBVLC_ERROR, {"--verbose=0"}},
      {"WARNING", LIBVLC_WARNING, {"--verbose=1"}},
      {"info", LIBVLC_NOTICE, {"--verbose=2"}},
      {"debug", LIBVLC_DEBUG, {"--verbose=2"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.value ? c.value : "(unset)";
    EXPECT_EQ(player::EngineLogLevel(c.value), c.level) << name;
    EXPECT_EQ(player::EngineLogOptions(player::EngineLogLevel(c.value)), c.options) << name;
  }
}

// Run by the test below in a process of its own: an address the engine cannot open.
TEST(EngineLogChild, AnAddressThatCannotBeOpened) {
  if (!std::getenv(kChildMark)) GTEST_SKIP() << "run by EngineLog.TheEngineIsQuietUnlessAsked";
  CVlcPlayer player(qmtest::kQuietEngine);
  ASSERT_TRUE(player.OpenLocation("http://127.0.0.1:1/lesson.mp4", ":network-caching=100"));
  player.Play();
  EXPECT_TRUE(qmtest::WaitFor([&] { return player.GetState() == kVlcError || player.GetState() == kVlcEnded; }));
}

TEST(EngineLog, TheEngineIsQuietUnlessAsked) {
  if (std::getenv(kChildMark)) GTEST_SKIP();
  const struct {
    const char* value;
    bool printed;
  } cases[] = {{"", false}, {"error", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("QUILLMERE_ENGINE_LOG=") + c.value);
    const std::string output = qmtest::MakeTempDir("engine-log") + "output.txt";
    const int code = qmtest::RunProgram("/proc/self/exe", {"--gtest_filter=EngineLogChild.*"}, output,
                                        {std::string(kChildMark) + "=1", std::string(player::kEngineLogVariable) + "=" + c.value});
    const std::string text = qmtest::ReadFile(output);
    ASSERT_EQ(code, 0) << text;
    ASSERT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    // The engine's messages through its log, its own console's ("[00007f...] main ..."), and
    // its decoder library's ("[h264 @ 0x...]").
    if (c.printed) {
      EXPECT_NE(text.find("media engine ("), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("media engine ("), std::string::npos) << text;
      EXPECT_EQ(text.find("] main "), std::string::npos) << text;
      EXPECT_EQ(text.find(" @ 0x"), std::string::npos) << text;
    }
  }
}
