#include "subtitles/ass_writer.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/queued_call.h"
#include "platform/text_codec.h"

namespace subtitles {
namespace {

struct AssColour {
  const char* name;
  const char* value;
};
constexpr AssColour kColours[] = {
    {"WeakYellow", "&H004EEE94"}, {"WeakZhiSe", "&H00FF6A6A"}, {"WeakGray", "&H00C6E2FF"},
    {"Green", "&H007FFF00"},      {"QingSe", "&H00EEE685"},    {"Yellow", "&H0063B8FF"},
    {"HighGreen", "&H00458B00"},  {"GoldYellow", "&H0000BFFF"}, {"Pink", "&H00CD69C9"},
};

constexpr const char* kScriptHeader =
    "[Script Info]\nTitle:OrvelSoft\nOriginal Script:OrvelSoft\nSynch Point:1\nScriptType:v4.00+\n"
    "Collisions:Normal\nTimer:100.0000\n\n[V4+ Styles]\n";
constexpr const char* kStyleFormat =
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";
constexpr const char* kEventsHeader =
    "[Events]\nFormat: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\n";
constexpr const char* kDialogueHead = "Dialogue: 0,";
constexpr const char* kDialogueStyle = ",*Default,NTP,0000,0000,0000,,";

std::string StyleLine(const std::string& colourName, long long fontSize) {
  std::string primary = "&H00FFFFFF", secondary = "&HF0000000";
  if (colourName != "White") {
    const char* value = "&H0000BFFF";  // GoldYellow for an unknown name
    for (const AssColour& c : kColours)
      if (colourName == c.name) value = c.value;
    primary = secondary = value;
  }
  return "Style: Default,微软雅黑," + std::to_string(fontSize) + "," + primary + "," + secondary +
         ",&H00000000,&H00FFFF,0,0,0,0,100,100,0,0.00,1,1,0,2,5,5,5,134\n\n";
}

std::string OverlayText(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  bool plain = true;  // most lines hold none of what the steps below change
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '*' || c == '<' || c == '0' || c == '\\') plain = false;
    s.push_back(c);
  }
  if (plain) return s;
  if (platform::Contains(s, "*")) s = platform::ReplaceAll(s, "*", "'");
  for (const char* markup : {"<i>", "</i>", "0000,,", "0000,", "\\N"})
    if (platform::Contains(s, markup)) s = platform::ReplaceAll(s, markup, "");
  return s;
}

// Text with "\n" line ends to the file's CR LF.
void AppendCrLf(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
}

std::string NumberedPath(const std::string& templatePath, int n) {
  // Only the file's own extension takes the number, never a dot of a folder.
  return platform::ReplaceExtension(templatePath, std::to_string(n) + ".ass");
}

}  // namespace

namespace {

// FormatAssTime appended to out.
void AppendAssTime(std::string& out, std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t hours = ms / 3600000;
  const std::int64_t rest = ms / 1000 - hours * 3600;
  out += std::to_string(hours);
  // Written digit by digit: a 100,000-line lesson has 600,000 of these fields.
  const auto two = [&out](std::int64_t v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  out.push_back(':');
  two(rest / 60);
  out.push_back(':');
  two(rest % 60);
  out.push_back('.');
  two(ms % 1000 / 10);
}

}  // namespace

std::string FormatAssTime(std::int64_t ms) {
  std::string out;
  AppendAssTime(out, ms);
  return out;
}

std::string OverlayFileForMode(int subtitleMode) {
  const CQuillmereApp& a = theApp;
  switch (subtitleMode) {
    case 25: return a.m_strAssFileBoth;
    case 26: return a.m_strAssFileEng;
    case 27: return a.m_strAssFileChn;
    default: return {};
  }
}

namespace {

// Lines kept back to back in one buffer: the copy the window's thread makes of a lesson's
// text is one allocation, not one a line.
class PackedLines {
 public:
  explicit PackedLines(const StringArray& lines) {
    std::size_t total = 0;
    for (const std::string& line : lines) total += line.size();
    bytes_.reserve(total);
    ends_.reserve(lines.size());
    for (const std::string& line : lines) {
      bytes_ += line;
      ends_.push_back(bytes_.size());
    }
  }
  std::size_t size() const { return ends_.size(); }
  std::size_t bytes() const { return bytes_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// What one write needs, copied on the window's thread when it is asked for: the line table,
// the offset and the learner's choices may change while the worker writes.
struct OverlayRequest {
  int ask = 0;     // the ask's number, in the order asked
  int serial = 0;  // the files' number
  std::string both, eng, chn;
  std::string colourName;
  long long fontSize = 0;
  bool engFirst = true;
  std::vector<std::int64_t> times;  // start and end of each line, offset included
  PackedLines foreign;
  PackedLines chinese;

  OverlayRequest(int askNumber, int fileNumber)
      : ask(askNumber), serial(fileNumber), foreign(theApp.m_arrForeignLines), chinese(theApp.m_arrChineseLines) {
    const CQuillmereApp& a = theApp;
    both = NumberedPath(a.m_strAssTemplateBoth, serial);
    eng = NumberedPath(a.m_strAssTemplateEng, serial);
    chn = NumberedPath(a.m_strAssTemplateChn, serial);
    colourName = a.m_strAssColorName;
    fontSize = platform::ParseLeadingInt(a.m_strAssFontSize) + 4;
    engFirst = a.m_strAssLineOrder == "engchn";
    const std::size_t timed = std::min(foreign.size(), a.m_aLines.size());
    times.reserve(2 * timed);
    for (std::size_t i = 0; i < timed; ++i) {
      times.push_back(static_cast<std::int64_t>(a.m_aLines[i].starttime) + a.m_nSubtitleOffset);
      times.push_back(static_cast<std::int64_t>(a.m_aLines[i].endtime) + a.m_nSubtitleOffset);
    }
  }
};

// The three files' texts: UTF-8 without byte-order mark, CR LF line ends.
struct OverlayTexts {
  std::string both, eng, chn;
};

OverlayTexts BuildTexts(const OverlayRequest& r) {
  std::string head;
  AppendCrLf(head, kScriptHeader);
  AppendCrLf(head, kStyleFormat);
  AppendCrLf(head, StyleLine(r.colourName, r.fontSize));
  AppendCrLf(head, kEventsHeader);
  OverlayTexts t{head, head, head};
  // Beside its text, a line's times and style take some 70 bytes in each file.
  const std::size_t frame = head.size() + 80 * r.foreign.size();
  t.both.reserve(frame + r.foreign.bytes() + r.chinese.bytes());
  t.eng.reserve(frame + r.foreign.bytes());
  t.chn.reserve(frame + r.chinese.bytes());
  const std::size_t timed = r.times.size() / 2;
  std::string prefix;
  for (std::size_t i = 0; i < r.foreign.size(); ++i) {
    const std::int64_t start = i < timed ? r.times[2 * i] : 0, end = i < timed ? r.times[2 * i + 1] : 0;
    prefix.assign(kDialogueHead);
    AppendAssTime(prefix, start);
    prefix += ',';
    AppendAssTime(prefix, end);
    prefix += kDialogueStyle;
    const std::string fgn = OverlayText(r.foreign[i]);
    const std::string zh = i < r.chinese.size() ? OverlayText(r.chinese[i]) : std::string();
    t.both += prefix;
    t.both += r.engFirst ? fgn : zh;
    t.both += "\\N ";
    t.both += r.engFirst ? zh : fgn;
    t.both += "\r\n";
    t.eng += prefix;
    t.eng += fgn;
    t.eng += "\r\n";
    t.chn += prefix;
    t.chn += zh;
    t.chn += "\r\n";
  }
  return t;
}

// Builds and writes the three files, each through a temporary file renamed into place, so the
// player never reads half a file. On a failure none of the three is left.
bool WriteOverlayFiles(const OverlayRequest& r) {
  const OverlayTexts t = BuildTexts(r);
  platform::MakeDirectories(platform::FolderOf(r.both));
  bool ok = platform::WriteFileAtomic(r.both, t.both);
  ok = ok && platform::WriteFileAtomic(r.eng, t.eng);
  ok = ok && platform::WriteFileAtomic(r.chn, t.chn);
  if (!ok)
    for (const std::string* path : {&r.both, &r.eng, &r.chn}) platform::RemoveFile(*path);
  return ok;
}

// How a write ended, handed back to the window's thread.
struct OverlayReport {
  int ask = 0;
  int serial = 0;
  std::string both, eng, chn;
  bool written = false;  // the files are there (not dropped before the write began, not failed)
  bool failed = false;
};

std::mutex g_hookMutex;
std::function<void()> g_writeHook;

void Reported(const OverlayReport& report);

// The thread the overlay files are written and removed on. One write at a time: an ask made
// while another waits replaces it (the newest state wins). Old files are removed before the
// next write begins. It ends with the application (a child of it): its thread is joined before
// Qt goes, a write under way finished and its files removed, since no one will show them.
class OverlayWorker : public QObject {
 public:
  explicit OverlayWorker(QObject* parent) : QObject(parent), thread_([this] { Run(); }) {}
  ~OverlayWorker() override;
  void Write(std::unique_ptr<OverlayRequest> request) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(next_, request);
    }
    wake_.notify_one();
    // `request` now holds the one replaced, if any: its copy of the lesson goes outside the lock.
  }
  void Remove(std::vector<std::string> paths) {
    if (paths.empty()) return;
    removing_ += static_cast<int>(paths.size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::string& path : paths) removals_.push_back(std::move(path));
    }
    wake_.notify_one();
  }
  // No write asked for up to `ask` is wanted any more.
  void Drop(int ask) { dropped_ = ask; }
  bool Removing() const { return removing_ > 0; }

 private:
  void Run() {
    for (;;) {
      std::unique_ptr<OverlayRequest> request;
      std::vector<std::string> gone;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || next_ || !removals_.empty(); });
        if (stop_) return;
        gone.swap(removals_);
        request = std::move(next_);
      }
      for (const std::string& path : gone) platform::RemoveFile(path);
      removing_ -= static_cast<int>(gone.size());
      if (!request) continue;
      OverlayReport report{request->ask, request->serial, request->both, request->eng, request->chn};
      // Dropped while it waited: its files would only be removed again.
      if (request->ask > dropped_.load()) {
        std::function<void()> hook;
        {
          std::lock_guard<std::mutex> lock(g_hookMutex);
          hook = g_writeHook;
        }
        if (hook) hook();
        report.written = WriteOverlayFiles(*request);
        report.failed = !report.written;
      }
      request.reset();  // the copy of the lesson goes before the report is handled
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
          if (report.written)
            for (const std::string* path : {&report.both, &report.eng, &report.chn}) platform::RemoveFile(*path);
          return;
        }
      }
      platform::QueueCall(this, [report = std::move(report)] { Reported(report); });
    }
  }

  std::atomic<int> dropped_{0};
  std::atomic<int> removing_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<OverlayRequest> next_;
  std::vector<std::string> removals_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the members it uses are made
};

OverlayWorker* Worker(bool make) {
  static QPointer<OverlayWorker> worker;
  if (!worker && make && QCoreApplication::instance()) worker = new OverlayWorker(QCoreApplication::instance());
  return worker;
}

// The window's thread: the asks not yet reported, in ask order, each with what runs once
// files at least as new as it are published (a wait of WhenOverlayWritten has no files of
// its own: serial 0).
struct Waiting {
  int ask;
  int serial;
  std::function<void(bool ok)> written;
};
int g_ask = 0;
int g_dropped = 0;  // every ask up to this one was dropped
std::deque<Waiting> g_waiting;

OverlayWorker::~OverlayWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  g_waiting.clear();  // the program ends: nothing is handed to a player any more
}

void RemoveFiles(std::vector<std::string> paths) {
  if (paths.empty()) return;
  if (OverlayWorker* w = Worker(true)) {
    w->Remove(std::move(paths));
  } else {
    for (const std::string& path : paths) platform::RemoveFile(path);
  }
}

// Forgets the published files and removes them; the template names are never written, so
// never removed either.
void ForgetPublished() {
  CQuillmereApp& a = theApp;
  std::vector<std::string> gone;
  for (std::string* path : {&a.m_strAssFileBoth, &a.m_strAssFileEng, &a.m_strAssFileChn}) {
    if (!path->empty() && *path != a.m_strAssTemplateBoth && *path != a.m_strAssTemplateEng &&
        *path != a.m_strAssTemplateChn)
      gone.push_back(*path);
    path->clear();
  }
  RemoveFiles(std::move(gone));
}

void Publish(const OverlayReport& r) {
  CQuillmereApp& a = theApp;
  const std::string previous[] = {a.m_strAssFileBoth, a.m_strAssFileEng, a.m_strAssFileChn};
  a.m_strAssFileBoth = r.both;
  a.m_strAssFileEng = r.eng;
  a.m_strAssFileChn = r.chn;
  // Every rewrite gets new numbers (the player reloads a file by its name); the files of the
  // write before are no longer shown, so they go instead of piling up in the temp folder.
  std::vector<std::string> gone;
  for (const std::string& old : previous)
    if (!old.empty() && old != r.both && old != r.eng && old != r.chn) gone.push_back(old);
  RemoveFiles(std::move(gone));
}

void Reported(const OverlayReport& report) {
  const bool dropped = report.ask <= g_dropped;
  if (dropped) {
    // Dropped while it was written: its files go, never shown.
    if (report.written) RemoveFiles({report.both, report.eng, report.chn});
  } else if (report.written) {
    Publish(report);
  } else if (report.failed) {
    // The files published before are older than the lesson the learner has now: none is
    // left to be handed to the player in its place.
    ForgetPublished();
    theApp.PostUserMessage("写入字幕文件失败！", "error", 5000);
  }
  // An ask the drop came after hears that nothing was published for it, even where a later
  // write's files now are: they are another lesson's, handed over by that write's own asks.
  while (!g_waiting.empty() && g_waiting.front().ask <= report.ask) {
    Waiting w = std::move(g_waiting.front());
    g_waiting.pop_front();
    if (w.written) w.written(report.written && !dropped && w.ask > g_dropped);
  }
}

// The next file number not taken by a write still to report. The number starts again at each
// media: a write of the media before may still be under way with the number a new one would
// take, and its files may yet be removed (dropped), so the new write takes the next number.
int NextSerial() {
  CQuillmereApp& a = theApp;
  for (;;) {
    const int n = ++a.m_nAssSerial;
    if (std::none_of(g_waiting.begin(), g_waiting.end(), [n](const Waiting& w) { return w.serial == n; })) return n;
  }
}

}  // namespace

void WriteAssSubtitles(std::function<void(bool ok)> written) {
  const int ask = ++g_ask;
  const int serial = NextSerial();
  auto request = std::make_unique<OverlayRequest>(ask, serial);
  g_waiting.push_back(Waiting{ask, serial, std::move(written)});
  if (OverlayWorker* w = Worker(true)) {
    w->Write(std::move(request));
    return;
  }
  // No application: no thread to hand back to.
  OverlayReport report{ask, serial, request->both, request->eng, request->chn};
  report.written = WriteOverlayFiles(*request);
  report.failed = !report.written;
  Reported(report);
}

void WhenOverlayWritten(std::function<void()> then) {
  if (g_waiting.empty()) {
    if (then) then();
    return;
  }
  g_waiting.push_back(Waiting{g_ask, 0, [then = std::move(then)](bool) {
                                if (then) then();
                              }});
}

bool OverlayWriteUnderWay() { return !g_waiting.empty(); }

bool OverlayFilesSettled() {
  const OverlayWorker* w = Worker(false);
  return g_waiting.empty() && !(w && w->Removing());
}

void DropOverlayFiles() {
  g_dropped = g_ask;
  if (OverlayWorker* w = Worker(false)) w->Drop(g_ask);
  ForgetPublished();
}

void SetOverlayWriteHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_writeHook = std::move(hook);
}
}  // namespace subtitles
