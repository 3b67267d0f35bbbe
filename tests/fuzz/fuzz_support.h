// Shared pieces of the fuzz targets: a check that holds in every build, a private temporary
// folder, the Qt application and program folder the frame targets need, and the properties
// every subtitle import must keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "subtitles/line_table.h"

// Stops the run when a property does not hold: libFuzzer keeps the input as a finding and the
// replay test fails. Unlike assert() it is active in release builds too.
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::qmfuzz::Fail(#cond, __FILE__, __LINE__))

class CMainFrame;
class IFramePlayer;

namespace qmfuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);

// A private temporary folder of this process, with a trailing '/' (made on first use).
const std::string& TempDir();
void WriteBytes(const std::string& path, std::string_view bytes);

// An offscreen QApplication and a fresh program folder (QUILLMERE_HOME), made once.
void EnsureApplication();
// The main frame on that program folder, created once with a player that only answers; its
// timers are stopped (the targets step what they need themselves).
CMainFrame& Frame();

// Resets theApp and sets what the subtitle import needs (paths below the temporary folder
// and the language code "0000" English or "0100" Japanese).
void FreshSubtitleState(const std::string& language);

// The most lines a text can hold: one more than its line ends (LF or CR bytes).
std::size_t LineBound(std::string_view bytes);

// Properties of the line table after an import: table arrays in step, the count the view
// uses, valid UTF-8 everywhere. For a text file also: no more lines than the text can hold,
// times never negative, each line numbered by its index, and one text line per subtitle line.
void CheckLineTable(std::string_view input, const subtitles::SubtitleLoadResult& result, bool textFile);

// A subtitle file as a learner brings it: the bytes go through the subtitle loader as a file
// with extension `ext` (".srt", ".ass", ".lrc"), read by the English and then the Japanese
// reader, the line table checked each time. The same text saved with other line ends
// (CRLF, CR) or, for a file read as UTF-8, as UTF-16 (LE and BE, with the mark) must give the
// same lines.
void FuzzSubtitleFile(std::string_view input, const std::string& ext);

// Whether the file opens as a course database through the defensive connection the readers
// use, holds nothing but the program's own lesson tables (plain ones), and its lesson table's
// rows read whole. What an unpacking puts beside a media must.
bool OpensAsCourseDatabase(const std::string& path);

// Reads little-endian numbers and short strings off the front of fuzz data (empty data reads
// as zeros), for targets that build structured input.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  std::uint64_t Number(int bytes);
  // Up to maxLength bytes, each mapped into `alphabet`.
  std::string Text(std::size_t maxLength, std::string_view alphabet);
  std::string_view Rest() const { return data_; }

 private:
  std::string_view data_;
};

}  // namespace qmfuzz
