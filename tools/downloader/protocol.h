// The downloader's side of the exchange with the player: the command lines it takes, the
// file names it derives, and the progress records it writes. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmdl {

// Command words, exactly as the player writes them.
inline constexpr std::string_view kDownloadAndPlay = "OrvelSoftDlAndPlay:";
inline constexpr std::string_view kStopAll = "StopAllDownloadTask:";
inline constexpr std::string_view kDeleteOldTasks = "Delete0N1DownloaderTask:";
inline constexpr std::string_view kRestart = "RestartOrvelSoftDownloader:";
inline constexpr std::string_view kShowWindow = "ShowOrvelSoftDownloader:";
inline constexpr std::string_view kUpdate = "OrvelSoftUpdate:";
// Clipboard entries of talk downloads: this word, the address, two blanks.
inline constexpr std::string_view kClipboardEntry = "OrvelSoftDL:";
// Fields of the download line are separated by exactly this.
inline constexpr std::string_view kFieldSeparator = "    ";
// Reply lines start with this word.
inline constexpr std::string_view kReply = "OrvelSoftDownloaderReply:";

enum class CommandKind { Empty, DownloadAndPlay, StopAll, DeleteOldTasks, Restart, ShowWindow, Update, Refused };

struct Command {
  CommandKind kind = CommandKind::Empty;
  std::string address;      // DownloadAndPlay
  std::string cacheFolder;  // DownloadAndPlay, as written (no trailing '/' needed)
  std::string placeholder;  // DownloadAndPlay: the fourth field, a stand-in name
  std::string reason;       // Refused: why, in a few words
};

// Parses one command text (UTF-8). Text with only white space is Empty; an unknown word, a
// download line whose fields are not exactly address, cache folder and name, or whose
// address holds white space or is not http(s), is Refused with a reason.
Command ParseCommand(std::string text);

// True for an http:// or https:// address with a host and no white space or control bytes.
bool IsAcceptableAddress(std::string_view address);

// %XX sequences decoded (invalid ones kept as written); '+' is left as it is.
std::string PercentDecode(std::string_view text);

// A name usable as a single file name in the cache folder: the text after the last '/' or
// '\', without control bytes, not "." or ".."; empty when nothing usable is left. Names that
// are not valid UTF-8 are read as GB18030.
std::string SanitizeFileName(std::string name);

// The media name an address names: the last segment of its path (query and fragment
// dropped), percent-decoded and sanitised; empty when the path ends in '/'. With
// requireExtension, also empty when the segment has no extension (such addresses are
// download scripts whose real name comes from the server's Content-Disposition).
std::string NameFromAddress(std::string_view address, bool requireExtension = true);

// The file name of a Content-Disposition header value: filename*=UTF-8''... preferred over
// filename="..." or filename=...; sanitised; empty when absent.
std::string NameFromContentDisposition(std::string_view value);

// Content-Range of a response: "bytes first-last/total" or "bytes */total" (416).
struct ContentRange {
  std::optional<std::uint64_t> first;  // absent for "*"
  std::optional<std::uint64_t> total;  // absent for "/*"
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// Percent text of a progress record: two decimals, truncated, "99.99" at most while the file
// is not complete, and exactly "100" once it is. An unknown total reads "0.00".
std::string FormatPercent(std::uint64_t done, std::uint64_t total, bool complete);

// Task states as the record's line 8 gives them.
enum class TaskState { Queued = 0, Downloading = 1, Completed = 2, Stopped = 3, Failed = 4, Retrying = 5 };

struct RecordFields {
  std::string path;              // full path of the file (UTF-8)
  std::uint64_t total = 0;       // total size in bytes, 0 while unknown
  std::uint64_t done = 0;        // bytes in the file, contiguous from its start
  bool complete = false;
  std::uint64_t speed = 0;       // bytes per second
  std::uint64_t elapsedSeconds = 0;
  TaskState state = TaskState::Queued;
  bool active = false;           // bytes are arriving
  std::string taskId;
};

// The text of one progress record (UTF-8; the writer stores it as GB18030), one value per
// line, '\n' after each:
//   1 path   2 total size   3 bytes done   4 bytes left (0 while the size is unknown)
//   5 percent (FormatPercent)   6 speed in bytes per second   7 seconds since the task began
//   8 task state (TaskState)   9 activity (1 receiving, 0 not)   10 task id
//   11 bytes ready from the start of the file   12 end mark: max(total, done) + 1
// Lines 11 and 12 form the segment list: the first line of it that is lower than the next
// gives the ready bytes.
std::string FormatRecord(const RecordFields& fields);

// Addresses of the "OrvelSoftDL:" entries in a clipboard text, in order; entries whose
// address is not acceptable are skipped.
std::vector<std::string> ParseClipboardEntries(std::string_view text);

// Where the update command fetches the update description from: the update host and port of
// the program folder's Hosts.ini and the learning-language code the player wrote into
// AppData/CommonData/PrdID.data. Empty when either is missing.
std::string UpdateDescriptionUrl(const std::string& programFolder);

}  // namespace qmdl
