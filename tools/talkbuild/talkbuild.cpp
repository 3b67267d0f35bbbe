// qm_talkbuild TALKS_DIR PROGRAM_DIR CACHE_DIR
// Builds the shipped talk catalogue from data/talks/*.talk: for each talk, every English line
// is read by espeak-ng (its spoken form where the line gives one), the readings are joined
// (with a short pause between lines) and
// encoded by ffmpeg into Playlist/<name>.mp3, and the course database Playlist/<name>.script
// gets each line's real times. The catalogue AppData/BasicDict/TALKINFO.script lists them.
// Readings and encodings are kept in CACHE_DIR under a key of their text and of this tool's
// version, so a rebuild with unchanged texts runs no synthesiser and no encoder. The word
// table of each course database records where every word stands, in GB18030 bytes of its line.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "subtitles/course_copy.h"

namespace fs = std::filesystem;

namespace {

// Raised whenever the readings or their encoding change, so cached outputs are remade.
constexpr const char* kToolVersion = "talkbuild-1 espeak en-us s150 gap400 mp3-48k";
constexpr int kGapMs = 400;

struct Line {
  std::string eng, chn;
  // What the synthesiser reads: the English text, or the line's own spoken form where the
  // synthesiser would misread the text (a year's decade, a Roman numeral).
  std::string spoken;
};
struct Talk {
  std::map<std::string, std::string> head;
  std::vector<Line> lines;
};

std::string Trim(const std::string& s) { return platform::TrimAscii(s); }

bool ReadTalk(const fs::path& file, Talk* talk) {
  std::ifstream in(file);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!body) {
      if (Trim(line) == "---") {
        body = true;
        continue;
      }
      auto colon = line.find(':');
      if (colon != std::string::npos) talk->head[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
      continue;
    }
    if (Trim(line).empty()) continue;
    auto bar = line.find(" | ");
    if (bar == std::string::npos) {
      std::fprintf(stderr, "qm_talkbuild: %s: a line without ' | '\n", file.c_str());
      return false;
    }
    Line l{Trim(line.substr(0, bar)), Trim(line.substr(bar + 3)), ""};
    auto spoken = l.chn.find(" | ");
    if (spoken != std::string::npos) {
      l.spoken = Trim(l.chn.substr(spoken + 3));
      l.chn = Trim(l.chn.substr(0, spoken));
    }
    if (l.spoken.empty()) l.spoken = l.eng;
    talk->lines.push_back(std::move(l));
  }
  for (const char* k : {"id", "category", "name", "speaker", "title", "titlechn", "event", "eventchn"})
    if (talk->head[k].empty()) {
      std::fprintf(stderr, "qm_talkbuild: %s: no %s\n", file.c_str(), k);
      return false;
    }
  return !talk->lines.empty();
}

std::string Key(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a, stable between builds
  for (unsigned char c : std::string(kToolVersion) + "\x1f" + text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

pid_t Start(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A program whose output becomes `out` once it succeeds (it writes `tmp` meanwhile); `input`,
// when set, is removed then.
struct Job {
  std::vector<std::string> argv;
  fs::path tmp, out, input;
};

// Runs the jobs a few at once: starting the synthesiser or the encoder costs more than most
// of the work each one does.
bool RunJobs(const std::vector<Job>& jobs) {
  constexpr std::size_t kAtOnce = 4;
  std::map<pid_t, const Job*> running;
  bool ok = true;
  auto waitOne = [&] {
    int status = 0;
    const pid_t pid = wait(&status);
    auto it = running.find(pid);
    if (it == running.end()) return false;
    const Job& job = *it->second;
    running.erase(it);
    if (Succeeded(status)) {
      fs::rename(job.tmp, job.out);
      if (!job.input.empty()) fs::remove(job.input);
    } else {
      std::fprintf(stderr, "qm_talkbuild: %s failed making %s\n", job.argv[0].c_str(), job.out.c_str());
      ok = false;
    }
    return true;
  };
  for (const Job& job : jobs) {
    while (running.size() >= kAtOnce && waitOne()) {
    }
    const pid_t pid = Start(job.argv);
    if (pid < 0) {
      ok = false;
      break;
    }
    running[pid] = &job;
  }
  while (!running.empty() && waitOne()) {
  }
  return ok && running.empty();
}

struct Pcm {
  int rate = 0, channels = 0, bits = 0;
  std::string data;
};

bool ReadWav(const fs::path& file, Pcm* pcm) {
  std::ifstream in(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                      static_cast<unsigned char>(b[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
  };
  auto u16 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
  };
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    std::size_t size = u32(at + 4);
    if (id == "fmt " && at + 24 <= b.size()) {
      pcm->channels = u16(at + 10);
      pcm->rate = static_cast<int>(u32(at + 12));
      pcm->bits = u16(at + 22);
    } else if (id == "data") {
      size = std::min(size, b.size() - at - 8);  // a streamed header may overstate it
      pcm->data = b.substr(at + 8, size);
      return pcm->rate > 0 && pcm->bits == 16;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xff);
}
void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8 & 0xff);
}

bool WriteWav(const fs::path& file, const Pcm& pcm) {
  std::string h = "RIFF";
  Put32(h, static_cast<std::uint32_t>(36 + pcm.data.size()));
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, pcm.channels);
  Put32(h, static_cast<std::uint32_t>(pcm.rate));
  Put32(h, static_cast<std::uint32_t>(pcm.rate * pcm.channels * 2));
  Put16(h, pcm.channels * 2);
  Put16(h, 16);
  h += "data";
  Put32(h, static_cast<std::uint32_t>(pcm.data.size()));
  std::ofstream out(file, std::ios::binary);
  out << h << pcm.data;
  return static_cast<bool>(out);
}

fs::path ReadingPath(const fs::path& cache, const std::string& text) {
  return cache / ("line-" + Key(text) + ".wav");
}

// The synthesiser's jobs for the lines whose reading the cache lacks.
std::vector<Job> ReadingJobs(const fs::path& cache, const std::vector<std::string>& texts) {
  std::vector<Job> jobs;
  std::set<std::string> seen;
  for (const auto& text : texts) {
    const fs::path wav = ReadingPath(cache, text);
    if (!seen.insert(text).second || fs::exists(wav)) continue;
    const std::string key = Key(text);
    const fs::path txt = cache / ("line-" + key + ".txt");
    std::ofstream(txt) << text;
    const fs::path tmp = cache / ("line-" + key + ".tmp.wav");
    jobs.push_back({{"espeak-ng", "-v", "en-us", "-s", "150", "-f", txt.string(), "-w", tmp.string()}, tmp, wav, {}});
  }
  return jobs;
}

// Stored text: an apostrophe as "*", ending with its own line break.
std::string Stored(const std::string& text) { return platform::ReplaceAll(text, "'", "*") + "\n"; }

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const fs::path& file) {
    fs::remove(file);
    sqlite3_open(file.c_str(), &db);
  }
  ~Db() { sqlite3_close(db); }
  bool Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "qm_talkbuild: %s\n", err ? err : "sql error");
      sqlite3_free(err);
      return false;
    }
    return true;
  }
  // Text values are bound as GB18030, the code page every database of the program keeps.
  bool Insert(const std::string& sql, const std::vector<std::string>& values, const std::vector<bool>& numeric) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i < numeric.size() && numeric[i]) {
        sqlite3_bind_int64(st, static_cast<int>(i + 1), std::stoll(values[i]));
      } else {
        std::string gb = platform::Utf8ToGb18030(values[i]);
        sqlite3_bind_text(st, static_cast<int>(i + 1), gb.data(), static_cast<int>(gb.size()), SQLITE_TRANSIENT);
      }
    }
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return ok;
  }
};

std::vector<std::pair<std::string, std::size_t>> Words(const std::string& text) {
  std::vector<std::pair<std::string, std::size_t>> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '\'')) ++i;
    // The letters of a number ("1950s") are no word.
    const bool afterDigit = start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]));
    if (i > start && !afterDigit) {
      std::string w = text.substr(start, i - start);
      for (auto& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Occurrences count GB18030 bytes, as the reader counts its stored lines: a dash or a
      // quotation mark before the word is two bytes there, three in UTF-8.
      words.emplace_back(w, platform::Gb18030Length(std::string_view(text).substr(0, start)));
    }
  }
  return words;
}

// A talk's reading: where each line lies in it, its length and its encoding in the cache.
struct Reading {
  std::vector<long long> starts, ends;
  int seconds = 0;
  fs::path mp3;
};

// Joins the talk's line readings; when the cache lacks their encoding, the joined reading is
// written beside it and the encoder's job added.
bool JoinReadings(const Talk& t, const fs::path& cache, Reading* r, std::vector<Job>* encodes) {
  Pcm all;
  std::string allKey;
  for (const auto& l : t.lines) {
    Pcm p;
    if (!ReadWav(ReadingPath(cache, l.spoken), &p)) return false;
    if (all.rate == 0) {
      all.rate = p.rate;
      all.channels = p.channels;
      all.bits = 16;
    }
    if (p.rate != all.rate || p.channels != all.channels) return false;
    const std::size_t frame = static_cast<std::size_t>(all.channels) * 2;
    all.data.append(static_cast<std::size_t>(all.rate) * kGapMs / 1000 * frame, '\0');
    const long long start = static_cast<long long>(all.data.size() / frame) * 1000 / all.rate;
    all.data += p.data;
    const long long end = static_cast<long long>(all.data.size() / frame) * 1000 / all.rate;
    r->starts.push_back(start);
    r->ends.push_back(end);
    allKey += l.spoken + "\x1e";
  }
  const std::size_t frame = static_cast<std::size_t>(all.channels) * 2;
  all.data.append(static_cast<std::size_t>(all.rate) * kGapMs / 1000 * frame, '\0');
  r->seconds = static_cast<int>((all.data.size() / frame + all.rate / 2) / all.rate);

  r->mp3 = cache / ("talk-" + Key(allKey) + ".mp3");
  if (fs::exists(r->mp3)) return true;
  const fs::path wav = cache / ("talk-" + Key(allKey) + ".wav");
  const fs::path tmp = cache / ("talk-" + Key(allKey) + ".tmp.mp3");
  if (!WriteWav(wav, all)) return false;
  encodes->push_back(
      {{"ffmpeg", "-y", "-loglevel", "error", "-i", wav.string(), "-codec:a", "libmp3lame", "-b:a", "48k", tmp.string()},
       tmp,
       r->mp3,
       wav});
  return true;
}

// Puts the talk's media and course database into the program's play folder.
bool WriteTalk(const Talk& t, const Reading& r, const fs::path& playlist) {
  const std::string name = t.head.at("name");
  const std::vector<long long>& starts = r.starts;
  const std::vector<long long>& ends = r.ends;
  fs::copy_file(r.mp3, playlist / (name + ".mp3"), fs::copy_options::overwrite_existing);

  Db db(playlist / (name + ".script"));
  if (!db.Exec(subtitles::kLessonSchema)) return false;
  std::map<std::string, std::string> occurrences;
  std::vector<std::string> order;
  long long fgnPos = 0, chnPos = 0;
  db.Exec("begin;");
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    const std::string fgn = Stored(t.lines[i].eng), chn = Stored(t.lines[i].chn);
    const long long fgnLen = static_cast<long long>(platform::Utf8CodePointCount(fgn));
    const long long chnLen = static_cast<long long>(platform::Utf8CodePointCount(chn));
    db.Insert("insert into tablename values (?,?,?,?,?,?,?,?,?);",
              {std::to_string(i + 1), std::to_string(starts[i]), std::to_string(ends[i]), std::to_string(fgnPos),
               std::to_string(fgnLen), std::to_string(chnPos), std::to_string(chnLen), fgn, chn},
              {true, true, true, true, true, true, true, false, false});
    fgnPos += fgnLen;
    chnPos += chnLen;
    for (const auto& [w, at] : Words(t.lines[i].eng)) {
      const std::string word = platform::ReplaceAll(w, "'", "*");
      if (!occurrences.count(word)) order.push_back(word);
      occurrences[word] += "(" + word + ":" + std::to_string(i) + ":" + std::to_string(at) + ")";
    }
  }
  for (const auto& w : order) db.Insert("insert into wordlist values (?,?);", {w, occurrences[w]}, {});
  return db.Exec("commit;");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qm_talkbuild TALKS_DIR PROGRAM_DIR CACHE_DIR\n");
    return 2;
  }
  const fs::path talksDir = argv[1], programDir = argv[2], cache = argv[3];
  fs::create_directories(cache);
  const fs::path playlist = programDir / "Playlist";
  const fs::path basic = programDir / "AppData" / "BasicDict";
  fs::create_directories(playlist);
  fs::create_directories(basic);

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(talksDir))
    if (e.path().extension() == ".talk") files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::vector<Talk> talks(files.size());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!ReadTalk(files[i], &talks[i])) return 1;
    for (const auto& l : talks[i].lines) texts.push_back(l.spoken);
  }
  if (!RunJobs(ReadingJobs(cache, texts))) return 1;
  std::vector<Reading> readings(talks.size());
  std::vector<Job> encodes;
  for (std::size_t i = 0; i < talks.size(); ++i)
    if (!JoinReadings(talks[i], cache, &readings[i], &encodes)) return 1;
  if (!RunJobs(encodes)) return 1;

  const fs::path catalogueTmp = basic / "TALKINFO.script.tmp";
  {
    Db db(catalogueTmp);
    if (!db.Exec("create table tablename (id integer primary key, categoryid integer, duration integer, speaker text,"
                 " title text, titlechn text, event text, eventchn text, vedioname text, speakerchn text,"
                 " summary text, speakerinfo text, wordfrq integer);"
                 "create table famousid (strfamousid text);"))
      return 1;
    for (std::size_t i = 0; i < talks.size(); ++i) {
      if (!WriteTalk(talks[i], readings[i], playlist)) return 1;
      const int seconds = readings[i].seconds;
      auto& h = talks[i].head;
      auto st = [](const std::string& s) { return platform::ReplaceAll(s, "'", "*"); };
      if (!db.Insert("insert into tablename values (?,?,?,?,?,?,?,?,?,?,?,?,?);",
                     {h["id"], h["category"], std::to_string(seconds), st(h["speaker"]), st(h["title"]),
                      st(h["titlechn"]), st(h["event"]), st(h["eventchn"]), h["name"] + ".mp4", st(h["speakerchn"]),
                      st(h["summary"]), st(h["speakerinfo"]), "0"},
                     {true, true, true, false, false, false, false, false, false, false, false, false, true}))
        return 1;
      if (h["famous"] == "yes") db.Insert("insert into famousid values (?);", {h["id"]}, {});
    }
  }
  fs::rename(catalogueTmp, basic / "TALKINFO.script");
  return 0;
}
