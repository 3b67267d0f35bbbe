// The web views' library is loaded by its path in the program folder on a worker thread, and
// answers everyone who waited for it; one that cannot be loaded says why, in Chinese, and is
// never tried again.
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/web_library.h"
#include "platform/web_view.h"

namespace {

// Every answer the library gave, in order.
struct Answers {
  std::vector<platform::WebEngine*> engines;
  void Ask(platform::WebLibrary& library, QObject* context) {
    library.WithEngine(context, [this](platform::WebEngine* e) { engines.push_back(e); });
  }
};

// The path of a library this process has mapped.
std::string MappedLibrary(const std::string& name) {
  const std::string maps = qmtest::ReadFile("/proc/self/maps");
  const auto at = maps.find("/" + name);
  if (at == std::string::npos) return "";
  const auto start = maps.rfind(' ', at) + 1;
  return maps.substr(start, maps.find('\n', at) - start);
}

}  // namespace

TEST(WebLibrary, TheProgramsOwnIsInTheProgramFolderAndLoadsOnAWorker) {
  platform::WebLibrary& library = platform::WebLibrary::Program();
  EXPECT_EQ(library.Path(), platform::JoinPath(QM_PROGRAM_DIR, platform::kWebLibraryFileName));
  QObject context;
  Answers answers;
  answers.Ask(library, &context);
  answers.Ask(library, &context);
  ASSERT_TRUE(qmtest::RunUntil([&] { return answers.engines.size() == 2; }, 60000)) << library.Problem();
  ASSERT_NE(answers.engines[0], nullptr) << library.Problem();
  EXPECT_EQ(answers.engines[1], answers.engines[0]);
  EXPECT_EQ(library.Engine(), answers.engines[0]);
  EXPECT_FALSE(library.HasFailed());
  EXPECT_TRUE(library.Problem().empty());
  // Loaded, it answers at once.
  answers.Ask(library, &context);
  EXPECT_EQ(answers.engines.size(), 3u);
}

TEST(WebLibrary, OneThatCannotBeLoadedSaysWhyAndAnswersEveryoneWithout) {
  const std::string dir = qmtest::MakeTempDir("weblib");
  qmtest::WriteFile(dir + "libquillmere_web.so", "not a library\n");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"no such file", dir + "gone/libquillmere_web.so"},
      {"not a library", dir + "libquillmere_web.so"},
      // A library, but not the web views': it has no entry point of that name.
      {"another library", MappedLibrary("libz.so")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.path.empty());
    platform::WebLibrary library(c.path);
    QObject context;
    Answers answers;
    answers.Ask(library, &context);
    EXPECT_TRUE(answers.engines.empty()) << "answered before the worker was done";
    EXPECT_TRUE(library.IsLoading());
    // A context that goes before the answer hears nothing.
    {
      QObject gone;
      answers.Ask(library, &gone);
    }
    ASSERT_TRUE(qmtest::RunUntil([&] { return !library.IsLoading(); }, 60000));
    qmtest::ProcessEvents(20);
    ASSERT_EQ(answers.engines, std::vector<platform::WebEngine*>{nullptr});
    EXPECT_TRUE(library.HasFailed());
    EXPECT_EQ(library.Engine(), nullptr);
    EXPECT_NE(library.Problem().find("网页组件无法载入"), std::string::npos) << library.Problem();
    EXPECT_NE(library.Problem().find(c.path), std::string::npos) << library.Problem();
    // It is not tried again: a later question is answered at once.
    answers.Ask(library, &context);
    EXPECT_EQ(answers.engines.size(), 2u);
  }
}
