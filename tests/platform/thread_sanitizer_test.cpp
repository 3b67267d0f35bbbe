// The ThreadSanitizer build's own check: under the project's list of ignored reports, a race
// between a worker thread and code the UI thread's event loop runs is reported, and a hand-off
// marked as such (a queued call, a window message) is not. Each case runs the small program
// tests/platform/tsan_probe.cpp in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "common/run_program.h"
#include "common/test_support.h"

#ifdef QM_TSAN_PROBE

TEST(ThreadSanitizer, SeesRacesWithTheEventLoopAndNotMarkedHandOffs) {
  struct Case {
    const char* kind;
    bool reported;
  };
  const Case cases[] = {
      {"race", true},
      {"unmarked-call", true},  // Qt's queue orders nothing the sanitizer can see
      {"queued-call", false},
      {"window-message", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string outPath = qmtest::MakeTempDir("probe") + "out.txt";
    const int code = qmtest::RunProgram(QM_TSAN_PROBE, {c.kind}, outPath,
                                        {"TSAN_OPTIONS=suppressions=" QM_SOURCE_DIR "/tests/tsan.supp:halt_on_error=1:exitcode=66"});
    const std::string out = qmtest::ReadFile(outPath);
    if (c.reported) {
      EXPECT_EQ(code, 66) << out;
      EXPECT_NE(out.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << out;
      EXPECT_NE(out.find("g_sharedCount"), std::string::npos) << out;
    } else {
      EXPECT_EQ(code, 0) << out;
      EXPECT_EQ(out.find("ThreadSanitizer"), std::string::npos) << out;
    }
  }
}

#endif
