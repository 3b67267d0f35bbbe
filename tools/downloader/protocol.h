// The downloader's side of the exchange with the player: the command lines it takes, the
// file names it derives, and the progress records it writes. Pure functions, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>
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

// An unfinished download carries this after the name it will have ("talk.mp4.downloading"):
// the player plays such a file as one still downloading, and lists no file of that ending as
// a finished lesson. The file takes its own name only once it holds the whole body.
inline constexpr std::string_view kPartialSuffix = ".downloading";
// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The n-th name a further file of the same name gets, as file managers give it: "talk.mp4",
// "talk (1).mp4", "talk (2).mp4"; a name without an extension takes " (n)" at its end.
std::string NumberedName(std::string_view name, unsigned n);

// The name cut, where it is longer than maxBytes, at the end of its stem (never inside a
// UTF-8 character), so that its extension stays.
std::string FitFileName(std::string name, std::size_t maxBytes);

// What tells one body of an address from another: the server's strong entity tag (quotes
// included) and its Last-Modified date, each empty when the server gave none it can be held to.
struct Validators {
  std::string etag;
  std::string lastModified;
  bool Empty() const { return etag.empty() && lastModified.empty(); }
};
// The entity tag of an ETag header value when it is a strong one of printable ASCII; empty for
// a weak tag (it promises an equivalent body, not the same bytes) or anything malformed.
std::string StrongETag(std::string_view value);
// A Last-Modified value fit to be sent back in If-Range: printable ASCII, at most 100 bytes;
// empty otherwise.
std::string DateValue(std::string_view value);
// The If-Range value for a body with these validators: the entity tag, else the date.
std::string IfRangeValue(const Validators& v);
// True when a validator both name differs.
bool ValidatorsDisagree(const Validators& ours, const Validators& theirs);
// Whether a whole answer is the body a whole file holds (`ours`, `ourTotal` bytes): every
// validator both name is the same and one at least is, and its length (-1: not sent) is the file's.
bool ProvesSameBody(const Validators& ours, std::uint64_t ourTotal, const Validators& theirs, long long length);

// The largest note read: a real one (an address, a size and two validators) is far smaller.
inline constexpr std::size_t kMaxResumeNoteBytes = 8192;

// The note an unfinished file carries (in an extended attribute) so that a later download of
// the same address can go on with it: the address, the body's size (0 while unknown) and its
// validators.
struct ResumeNote {
  std::string address;
  std::uint64_t total = 0;
  Validators validators;
};
std::string FormatResumeNote(const ResumeNote& note);
// The note read back; nullopt unless it is one FormatResumeNote writes, with an acceptable
// address and at least one validator (without one nothing could prove the body the same).
std::optional<ResumeNote> ParseResumeNote(std::string_view text);

// A server's answer to a request for a body of which `held` bytes already lie in the file.
struct Answer {
  long status = 0;
  std::string contentRange;   // the header's value, as sent
  long long contentLength = -1;  // -1 when not sent
  Validators validators;       // the answer's own
};
// Where the answer's body goes.
enum class Placement {
  Refuse,       // no body for this file (an error status): nothing is written
  FromStart,    // the whole body, into a new (or empty) file
  Append,       // the rest of the held body, proven the same: it goes on after the held bytes
  SkipHeld,     // the whole body again, proven the same: the held bytes are passed over
  CompareHeld,  // the whole body again, nothing proves it the same: the held bytes are compared
                // as they come (another byte means another body), then it goes on after them
  Anew,         // not the held body, or not the part asked for: it is fetched again into a new file
  Whole,        // nothing past the held bytes (416): the held file is the whole body
};
struct Judgement {
  Placement placement = Placement::Refuse;
  std::uint64_t total = 0;  // the body's size, 0 while unknown
};
// Judges an answer. `ours` and `ourTotal` are what is known of the held body; a range is asked
// for (with If-Range) only when `ours` is not empty, so a 206 is proof only with a range that
// starts at `held`, a size that agrees and validators that do not disagree.
Judgement JudgeAnswer(std::uint64_t held, const Validators& ours, std::uint64_t ourTotal, const Answer& answer);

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
  std::string cause;             // why the task failed or is being tried again (FailureCause)
};

// Why a task failed, as the record's line 13 names it; the player words it for the learner.
namespace cause {
inline constexpr std::string_view kDiskFull = "disk-full";        // no room left for the file
inline constexpr std::string_view kCannotWrite = "cannot-write";  // the file could not be made or written
inline constexpr std::string_view kNotFound = "not-found";        // HTTP 404 or 410
inline constexpr std::string_view kHttpPrefix = "http-";          // another HTTP status: "http-403"
inline constexpr std::string_view kBrokenOff = "broken-off";      // the server broke the transfer off
inline constexpr std::string_view kStalled = "stalled";           // the server stopped sending
inline constexpr std::string_view kNoConnection = "no-connection";  // the server could not be reached
inline constexpr std::string_view kChanged = "changed";           // the body kept changing between attempts
}  // namespace cause

// The text of one progress record (UTF-8; the writer stores it as GB18030), one value per
// line, '\n' after each:
//   1 path   2 total size   3 bytes done   4 bytes left (0 while the size is unknown)
//   5 percent (FormatPercent)   6 speed in bytes per second   7 seconds since the task began
//   8 task state (TaskState)   9 activity (1 receiving, 0 not)   10 task id
//   11 bytes ready from the start of the file   12 end mark: max(total, done) + 1
//   13 the cause (empty while there is none)
// Lines 11 and 12 form the segment list: the first line of it that is lower than the next
// gives the ready bytes, so a reader of the list never reaches line 13.
// Line 1 is the file that holds the bytes: the unfinished file while the task runs, the
// media's own name once it is whole.
std::string FormatRecord(const RecordFields& fields);

// Addresses of the "OrvelSoftDL:" entries in a clipboard text, in order; entries whose
// address is not acceptable are skipped.
std::vector<std::string> ParseClipboardEntries(std::string_view text);

// Where the update command fetches the update description from: the update host and port of
// the program folder's Hosts.ini and the learning-language code the player wrote into
// AppData/CommonData/PrdID.data. Empty when either is missing.
std::string UpdateDescriptionUrl(const std::string& programFolder);

}  // namespace qmdl
