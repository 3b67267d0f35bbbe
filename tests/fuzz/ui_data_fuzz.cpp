// UI.data, the reader's look and options kept between runs: whatever the file holds, the
// frame reads settings it can use, and what it then saves reads back the same.
#include <tuple>

#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "fuzz_support.h"
#include "platform/text_codec.h"

namespace {

// Writes the input over the app's settings file, has the frame load it, and checks the fields of
// theApp that result. Input of at least 16 lines goes on to a round trip: a snapshot of the fields
// is taken, they are saved, cleared and loaded again, and the second snapshot must equal the
// first. theApp outlives each run, so the fields are cleared before both loads; otherwise a value
// left from earlier could pass for one that was read.
auto Settings() {
  const CQuillmereApp& a = theApp;
  return std::make_tuple(a.m_strFontName, a.m_nFontSize, a.m_crText, a.m_crBack, a.m_strDictMode, a.m_strSkipBlank,
                         a.m_strShowChinese, a.m_strDisplayMode, a.m_nVolume, a.m_strAutoPlayExample,
                         a.m_strAssLineOrder, a.m_strAssColorName, a.m_strAssFontSize, a.m_strClickReadMode);
}

void ClearSettings() {
  CQuillmereApp& a = theApp;
  a.m_strFontName.clear();
  a.m_nFontSize = 0;
  a.m_crText = a.m_crBack = 0;
  for (std::string* s : {&a.m_strDictMode, &a.m_strSkipBlank, &a.m_strShowChinese, &a.m_strDisplayMode,
                         &a.m_strAutoPlayExample, &a.m_strAssLineOrder, &a.m_strAssColorName, &a.m_strAssFontSize,
                         &a.m_strClickReadMode})
    s->clear();
  a.m_nVolume = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qmfuzz::Frame();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CMainFrame& frame = qmfuzz::Frame();
  CQuillmereApp& a = theApp;
  qmfuzz::WriteBytes(a.m_strUiSettingsFile, input);
  ClearSettings();
  frame.LoadUISettings();

  // The reader always gets a face and a size it can show.
  FUZZ_CHECK(a.m_strFontName.size() > 1 && platform::IsValidUtf8(a.m_strFontName));
  FUZZ_CHECK(a.m_nFontSize >= 12 && a.m_nFontSize <= 50);
  // Shorter input has to give only a usable font name and size; the stricter checks and the round
  // trip are skipped.
  const bool complete = subtitles::SplitLines(input).size() >= 16;
  if (!complete) return 0;
  FUZZ_CHECK(a.m_nVolume >= 0 && a.m_nVolume <= 100);
  FUZZ_CHECK(a.m_strDictMode == "OnWordHome" || a.m_strDictMode == "OnWordWeb");
  FUZZ_CHECK(a.m_strDisplayMode == "script" || a.m_strDisplayMode == "para" || a.m_strDisplayMode == "engchn");
  FUZZ_CHECK(a.m_strAssLineOrder == "engchn" || a.m_strAssLineOrder == "chneng");
  FUZZ_CHECK(a.m_strClickReadMode == "Pause" || a.m_strClickReadMode == "Continue");
  for (const std::string* s : {&a.m_strSkipBlank, &a.m_strShowChinese, &a.m_strAutoPlayExample, &a.m_strAssColorName})
    FUZZ_CHECK(platform::IsValidUtf8(*s));

  // The tuple holds copies, so clearing theApp below leaves this snapshot intact.
  const auto loaded = Settings();
  frame.SaveUISettings();
  // Without this, a field the second load fails to set would keep its old value and still compare
  // equal.
  ClearSettings();
  frame.LoadUISettings();
  FUZZ_CHECK(Settings() == loaded);
  return 0;
}
