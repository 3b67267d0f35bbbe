#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <vector>

#include "app/mainfrm.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/web_library.h"
#include "platform/window_system.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

namespace qmfuzz {

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  abort();
}

const std::string& TempDir() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& dir = *[] {
    auto* d = new std::string(std::filesystem::temp_directory_path().string() + "/quillmere-fuzz-" +
                              std::to_string(getpid()) + "/");
    std::filesystem::remove_all(*d);
    std::filesystem::create_directories(*d);
    // A crash leaves the small folder behind; a clean exit removes it.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(TempDir(), ec);
    });
    return d;
  }();
  return dir;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Answers what the frame asks of the media engine and does nothing.
class QuietPlayer : public IFramePlayer {
 public:
  int GetState() override { return 0; }
  int GetTime() override { return 0; }
  bool GetFullscreen() override { return false; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  bool OpenFile(const std::string&) override { return false; }
  void SetTime(int) override {}
  void MediaPlay() override {}
  void MediaPause() override {}
  void Backward10s() override {}
  void Forward10s() override {}
  void PlayPrevious() override {}
  void PlayNext() override {}
  void ShowPlayerWindow() override {}
  void HideControls() override {}
  long long GetLength() override { return 0; }
  void SetVolume(int) override {}
  void SetSubtitleTrack(int) override {}
  void SetAudioTrack(int) override {}
  void SetSubtitleFile(const std::string&) override {}
  void ShowSubtitleMode(int) override {}
};

// No web page is opened while fuzzing.
struct FuzzFrame : CMainFrame {
  void NavigateMiniPopup(const std::string&) override {}
  void ShowMiniPopupNotFound(const std::string&) override {}
};

}  // namespace

void EnsureApplication() {
  // Never destroyed: the frame built on it lives to the end of the run.
  static QApplication* app = nullptr;
  if (app) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::string dir = TempDir() + var;
    std::filesystem::create_directories(dir);
    setenv(var, dir.c_str(), 1);
  }
  std::string home = TempDir() + "home/";
  std::filesystem::create_directories(home);
  setenv("QUILLMERE_HOME", home.c_str(), 1);
  static int argc = 1;
  static char name[] = "quillmere-fuzz";
  static char* argv[] = {name, nullptr};
  // As the program sets it up (offscreen, as set above), with the web views' library of the
  // built program folder.
  platform::WebLibrary::UseProgramFolder(QM_PROGRAM_DIR);
  platform::PrepareWindowSystem();
  app = new QApplication(argc, argv);
  // A message box would wait for a click that never comes.
  platform::SetMessageBoxAnswerer([](const std::string&, const std::string&, int) { return platform::IDOK; });
}

CMainFrame& Frame() {
  static QuietPlayer player;
  static CMainFrame* frame = [] {
    EnsureApplication();
    auto* f = new FuzzFrame();
    if (!f->OnCreate()) Fail("the frame could not be created", __FILE__, __LINE__);
    f->SetPlayer(&player);
    theApp.m_pMainWnd = f;
    f->KillAllTimers();
    return f;
  }();
  return *frame;
}

void FreshSubtitleState(const std::string& language) {
  theApp.ResetState();
  CQuillmereApp& a = theApp;
  const std::string& dir = TempDir();
  a.m_strAppDir = dir;
  a.m_strBlankScript = dir + "Blank.script";
  a.m_strAssTemplateBoth = dir + "Both.ass";
  a.m_strAssTemplateEng = dir + "Eng.ass";
  a.m_strAssTemplateChn = dir + "Chn.ass";
  a.m_strAssLineOrder = "engchn";
  a.m_strAssColorName = "White";
  a.m_strAssFontSize = "16";
  a.m_strLanguageCode = language;
  a.m_nCurrentLine = -1;
}

std::size_t LineBound(std::string_view bytes) {
  std::size_t ends = 0;
  for (char c : bytes)
    if (c == '\n' || c == '\r') ++ends;
  return ends + 1;
}

void CheckLineTable(std::string_view input, const subtitles::SubtitleLoadResult& result, bool textFile) {
  const CQuillmereApp& a = theApp;
  const std::size_t n = a.m_aLines.size();
  FUZZ_CHECK(a.m_arrForeignLines.size() == n);
  FUZZ_CHECK(a.m_arrChineseLines.size() == n);
  FUZZ_CHECK(a.m_nLineShift.size() == n);
  // A course database's lesson keeps each line's stored bytes; a text file's keeps none.
  FUZZ_CHECK(a.m_arrForeignStored.size() == (textFile ? 0 : n));
  FUZZ_CHECK(a.m_nLineCount >= 0 && static_cast<std::size_t>(a.m_nLineCount) == n);
  for (std::size_t i = 0; i < n; ++i) {
    FUZZ_CHECK(platform::IsValidUtf8(a.m_arrForeignLines[i]));
    FUZZ_CHECK(platform::IsValidUtf8(a.m_arrChineseLines[i]));
  }
  // A reader that ran replaces the view's whole text: a lesson, or "No Subtitle!" (nothing
  // usable, or the file refused), never what the view showed before.
  FUZZ_CHECK(!result.readerRan || result.showText);
  FUZZ_CHECK(!result.noSubtitle || result.viewText == subtitles::kNoSubtitleText);
  if (result.showText) {
    FUZZ_CHECK(platform::IsValidUtf8(result.viewText));
    FUZZ_CHECK(!result.viewText.empty());
  }
  if (!textFile) return;
  FUZZ_CHECK(n <= LineBound(input));
  for (std::size_t i = 0; i < n; ++i) {
    const auto& line = a.m_aLines[i];
    FUZZ_CHECK(line.linecnt == static_cast<std::int32_t>(i));
    FUZZ_CHECK(line.starttime >= 0);
    FUZZ_CHECK(line.endtime >= 0);
    const std::string& f = a.m_arrForeignLines[i];
    // The view keeps exactly one text line per subtitle line.
    FUZZ_CHECK(!f.empty() && f.back() == '\n' && f.find('\n') == f.size() - 1);
    FUZZ_CHECK(f.find('\r') == std::string::npos);
  }
  if (result.showText && !result.noSubtitle) {
    std::size_t viewBreaks = 0;
    for (char c : result.viewText) viewBreaks += c == '\n';
    FUZZ_CHECK(viewBreaks < n);
  }
}

namespace {

struct LoadedTable {
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> lines;
  StringArray foreign, chinese;
  bool operator==(const LoadedTable&) const = default;
};

LoadedTable LoadSubtitleBytes(std::string_view bytes, const std::string& ext, const char* language) {
  const std::string path = TempDir() + "lesson" + ext;
  WriteBytes(path, bytes);
  FreshSubtitleState(language);
  theApp.m_strDataFile = path;
  const subtitles::SubtitleLoadResult result = subtitles::LoadSubtitlesIntoLineTable(path);
  FUZZ_CHECK(result.readerRan);
  CheckLineTable(bytes, result, true);
  LoadedTable t;
  for (const auto& l : theApp.m_aLines) t.lines.emplace_back(l.linecnt, l.starttime, l.endtime);
  t.foreign = theApp.m_arrForeignLines;
  t.chinese = theApp.m_arrChineseLines;
  return t;
}

std::string Utf16Form(std::string_view utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String()) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

}  // namespace

void FuzzSubtitleFile(std::string_view input, const std::string& ext) {
  // Line ends written as LF only, in an 8-bit text (a UTF-16 file has its line ends in pairs).
  const bool plainLf = input.find('\r') == std::string_view::npos && !platform::StartsWith(input, "\xFF\xFE") &&
                       !platform::StartsWith(input, "\xFE\xFF");
  // Read as UTF-8 (not GB18030, not UTF-16), without a mark the UTF-16 form would keep.
  const bool utf8 = platform::LooksLikeUtf8Text(input) && !platform::StartsWith(input, "\xEF\xBB\xBF");
  for (const char* language : {"0000", "0100"}) {
    const LoadedTable table = LoadSubtitleBytes(input, ext, language);
    if (plainLf) {
      FUZZ_CHECK(LoadSubtitleBytes(platform::ReplaceAll(input, "\n", "\r\n"), ext, language) == table);
      FUZZ_CHECK(LoadSubtitleBytes(platform::ReplaceAll(input, "\n", "\r"), ext, language) == table);
    }
    if (utf8) {
      FUZZ_CHECK(LoadSubtitleBytes(Utf16Form(input, false), ext, language) == table);
      FUZZ_CHECK(LoadSubtitleBytes(Utf16Form(input, true), ext, language) == table);
    }
  }
}

std::uint64_t ByteReader::Number(int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    std::uint8_t b = 0;
    if (!data_.empty()) {
      b = static_cast<std::uint8_t>(data_.front());
      data_.remove_prefix(1);
    }
    v |= static_cast<std::uint64_t>(b) << (8 * i);
  }
  return v;
}

std::string ByteReader::Text(std::size_t maxLength, std::string_view alphabet) {
  std::size_t length = static_cast<std::size_t>(Number(1)) % (maxLength + 1);
  std::string s;
  for (std::size_t i = 0; i < length && !data_.empty(); ++i)
    s.push_back(alphabet[static_cast<std::uint8_t>(Number(1)) % alphabet.size()]);
  return s;
}

bool OpensAsCourseDatabase(const std::string& path) {
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  if (!db || subtitles::CheckLessonTable(*db, "tablename") != subtitles::LessonTable::Plain) return false;
  // Nothing but the program's own lesson tables: no view, trigger or index of anyone else's.
  auto objects = db->Query("select type, name from sqlite_master;");
  if (!objects) return false;
  for (std::size_t i = 0; i < objects->RowCount(); ++i) {
    const std::string name = objects->Text(i, 1);
    if (objects->Text(i, 0) != "table" || (name != "tablename" && name != "wordlist" && name != "phaselist"))
      return false;
  }
  return db->Query("select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,chntxtlen,"
                   "cast(fgntxt as text),cast(chntxt as text) from tablename ;")
      .has_value();
}

}  // namespace qmfuzz
