// Subtitle packages: the key of a large media, unpacking a package, store look-ups among many
// packages and a large download, each beside the system tool doing the same.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/quillmere.h"
#include "net/archive_writer.h"
#include "net/fingerprint.h"
#include "net/package_store.h"
#include "net/updatedlg.h"
#include "platform/database.h"
#include "platform/paths.h"

namespace {

// Fixtures are built on first use, inside one temporary folder, and kept in function-local
// statics, so benchmarks that share one pay for it once. CourseDatabase makes the bytes that go
// into the packages, and the archive writer wraps them as files or as blobs in a store. Each
// benchmark then loops over one project call or one shell command. The shell figures therefore
// include starting a shell and the tool itself. Targets are deleted within the loops where a pass
// has to write its file anew.
char g_benchDir[] = "/tmp/quillmere-net-bench-XXXXXX";

// The static initializer runs once: mkdtemp replaces the X's in g_benchDir in place, and the exit
// handler removes the whole folder. If the folder cannot be made, files go straight into /tmp/ and
// no removal is registered.
std::string TempFolder() {
  static bool made = [] {
    if (!mkdtemp(g_benchDir)) return false;
    std::atexit([] { std::filesystem::remove_all(g_benchDir); });
    return true;
  }();
  return made ? std::string(g_benchDir) + "/" : std::string("/tmp/");
}

void Shell(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

// A linear congruential generator whose unsigned arithmetic wraps, so a seed gives the same bytes
// on every run. The top byte is taken because the low bits of such a generator repeat quickly.
// Seed 3 steps to 3310558080, whose top byte is 0xC5.
std::string Noise(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return s;
}

// The bytes of a course database of about n bytes: lines of text that compress as subtitles
// do (a package holds nothing else that is unpacked).
std::string CourseDatabase(std::size_t n) {
  const std::string path = TempFolder() + "course-" + std::to_string(n) + ".db";
  {
    // This inner scope closes the database before its file is read back below.
    auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
    db->Exec(
        "create table tablename (linecnt integer, starttime integer, endtime integer, fgnstartpos integer,"
        " fgntxtlen integer, chnstartpos integer, chntxtlen integer, fgntxt text, chntxt text);");
    // One transaction for all rows spares a commit per row.
    db->Transaction([&] {
      std::size_t made = 0;
      for (long long i = 0; made < n; ++i) {
        const std::string line = "line " + std::to_string(i) + " the speaker says something about learning " +
                                 std::to_string(i * 7 % 1000) + "\n";
        db->Exec("insert into tablename values (?, ?, ?, 0, 0, 0, 0, ?, '');", {i, i * 2000, i * 2000 + 1500, line});
        // The 24 roughly stands for a row's other columns. With n = 100 the first row counts 51 +
        // 24 = 75 and the second brings it to 150, so two rows are made. The real file is larger,
        // since the database adds its own structure.
        made += line.size() + 24;
      }
      return true;
    });
  }
  std::string bytes = *platform::ReadFileBytes(path);
  // The name depends only on n, so a file left here would make "create table" fail on the next
  // call with the same size.
  platform::RemoveFile(path);
  return bytes;
}

const std::string& SparseMedia() {
  static const std::string path = [] {
    const std::string p = TempFolder() + "big.mkv";
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string head = Noise(1000, 3);
    // Only the first 1000 bytes are written; ftruncate extends the file to 4 GiB as a hole that
    // takes no disk blocks where the file system supports it. The LL keeps the shift from
    // overflowing an int.
    if (::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) || ::ftruncate(fd, 4LL << 30) != 0)
      std::fprintf(stderr, "cannot make the sparse media\n");
    ::close(fd);
    return p;
  }();
  return path;
}

void BM_KeyOfFourGigabyteMedia(benchmark::State& state) {
  CFileSha1 sha;
  const std::string dir = TempFolder();
  for (auto _ : state) benchmark::DoNotOptimize(sha.HashFileHead(SparseMedia(), dir + "h.data", dir + "w.data"));
}
BENCHMARK(BM_KeyOfFourGigabyteMedia)->Unit(benchmark::kMicrosecond);

void BM_KeyOfFourGigabyteMedia_HeadSha1sum(benchmark::State& state) {
  // Building the command also creates the media, so that work stays outside the timed loop.
  const std::string cmd = "head -c 1000 " + SparseMedia() + " | sha1sum > /dev/null";
  for (auto _ : state) Shell(cmd);
}
BENCHMARK(BM_KeyOfFourGigabyteMedia_HeadSha1sum)->Unit(benchmark::kMicrosecond);

// Packs a database of about 5 MiB as the single entry course.script. The file is a zip archive
// despite its .jpg name, which is why unzip can open it too.
const std::string& FiveMegabytePackage() {
  static const std::string path = [] {
    const std::string p = TempFolder() + "course.jpg";
    const std::string text = CourseDatabase(5 << 20);
    ArchiveHandle w = CreateArchive(p.c_str(), nullptr);
    AddMemoryToArchive(w, "course.script", text.data(), static_cast<std::uint32_t>(text.size()));
    CloseWriteArchive(w);
    return p;
  }();
  return path;
}

void BM_UnpackFiveMegabytePackage(benchmark::State& state) {
  const std::string target = TempFolder() + "unpacked/course.script";
  platform::MakeDirectories(TempFolder() + "unpacked");
  for (auto _ : state) {
    // Removing the last result makes each pass create the file again; the removal is part of the
    // measured time.
    platform::RemoveFile(target);
    SubtitlePackageStore::UnpackPackage(FiveMegabytePackage(), target);
  }
}
BENCHMARK(BM_UnpackFiveMegabytePackage)->Unit(benchmark::kMillisecond);

void BM_UnpackFiveMegabytePackage_Unzip(benchmark::State& state) {
  // -o overwrites without asking, as a prompt would stall the second pass, and -qq keeps the
  // output quiet.
  const std::string cmd = "unzip -o -qq " + FiveMegabytePackage() + " -d " + TempFolder() + "unzipped";
  for (auto _ : state) Shell(cmd);
}
BENCHMARK(BM_UnpackFiveMegabytePackage_Unzip)->Unit(benchmark::kMillisecond);

// A main store of 10,000 packages of 40 KB and one media whose key is the last one saved.
struct BigStore {
  std::string subs = TempFolder() + "SubTitles/";
  // Members are initialized in declaration order, so subs has to stay above main.
  std::string main = subs + "OrvelSoftSub.data";
  std::string media = TempFolder() + "media/talk.mp4";
  std::string key;
  BigStore() {
    platform::MakeDirectories(subs);
    platform::MakeDirectories(TempFolder() + "media");
    auto db = platform::Database::Open(main, platform::DbOpen::ReadWriteCreate);
    db->Exec(SubtitlePackageStore::kCreateTable);
    // The package is built once and the same bytes go into every row; only the keys differ.
    const std::string package = [] {
      const std::string script = CourseDatabase(40 << 10);
      // Room for the script at its full size, plus 4096 bytes for the archive's own records.
      std::vector<char> region(script.size() + 4096);
      ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
      AddMemoryToArchive(w, "x.script", script.data(), static_cast<std::uint32_t>(script.size()));
      void* block = nullptr;
      std::uint32_t length = 0;
      GetArchiveMemory(w, &block, &length);
      // Copied while the writer is still open and region is alive, because block is only a pointer
      // into memory this string does not own.
      std::string bytes(static_cast<char*>(block), length);
      CloseWriteArchive(w);
      return bytes;
    }();
    std::FILE* f = std::fopen(media.c_str(), "wb");
    const std::string head = Noise(1000, 77);
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
    // The key comes from the media's real head, through the same function the first benchmark
    // times.
    key = CFileSha1().HashFileHead(media, TempFolder() + "h.data", TempFolder() + "w.data");
    db->Transaction([&] {
      // 9999 rows keyed by the hashes of "0" to "9998", then the wanted one, make 10,000. A scan
      // in insertion order meets the wanted key last.
      for (int i = 0; i < 9999; ++i) {
        const std::string k = CFileSha1::HashBytes(std::to_string(i));
        db->Exec("insert into tablename values(?, ?);", {k, platform::SqlBlob{package}});
      }
      db->Exec("insert into tablename values(?, ?);", {key, platform::SqlBlob{package}});
      return true;
    });
  }
};

BigStore& Store() {
  static BigStore store;
  return store;
}

void BM_StoreHasKeyAmongTenThousandPackages(benchmark::State& state) {
  // Taking the reference here builds the store before timing starts.
  BigStore& s = Store();
  SubtitlePackageStore store(s.subs, s.main);
  for (auto _ : state) benchmark::DoNotOptimize(store.HasKey(s.key));
}
BENCHMARK(BM_StoreHasKeyAmongTenThousandPackages)->Unit(benchmark::kMillisecond);

void BM_LoadSubtitlesFromStoreAmongTenThousandPackages(benchmark::State& state) {
  BigStore& s = Store();
  SubtitlePackageStore store(s.subs, s.main);
  const std::string script = platform::ReplaceExtension(s.media, ".script");
  std::string target;
  for (auto _ : state) {
    // talk.script beside the media is removed so that every pass has to unpack it again.
    platform::RemoveFile(script);
    benchmark::DoNotOptimize(store.Load(s.media, s.key, TempFolder() + "tmpjpg.jpg", &target));
  }
}
BENCHMARK(BM_LoadSubtitlesFromStoreAmongTenThousandPackages)->Unit(benchmark::kMillisecond);

// A store holding one package of 256 tiny entries, its course database first (about 30 KB in
// all): a look-up walks the entries once, whichever end it starts from.
struct TinyEntryStore {
  std::string subs = TempFolder() + "TinySubTitles/";
  std::string main = subs + "OrvelSoftSub.data";
  std::string media = TempFolder() + "tiny/talk.mp4";
  // Forty characters, the length of a SHA-1 in hex. Save and Load are both handed this key, so it
  // need not match the media's content.
  std::string key = std::string(40, 'e');
  TinyEntryStore() {
    platform::MakeDirectories(subs);
    platform::MakeDirectories(TempFolder() + "tiny");
    const std::string script = CourseDatabase(100);
    // Allows 200 bytes for each of 256 entries, for its name, headers and four bytes of data, on
    // top of the script and 4096 spare bytes.
    std::vector<char> region(script.size() + 256 * 200 + 4096);
    ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
    AddMemoryToArchive(w, "talk.script", script.data(), static_cast<std::uint32_t>(script.size()));
    // Starts at 1 because talk.script is already the first entry: 1 + 255 = 256.
    for (int i = 1; i < 256; ++i) {
      const std::string name = "note" + std::to_string(i) + ".txt";
      AddMemoryToArchive(w, name.c_str(), "tiny", 4);
    }
    void* block = nullptr;
    std::uint32_t length = 0;
    GetArchiveMemory(w, &block, &length);
    const std::string package(static_cast<char*>(block), length);
    CloseWriteArchive(w);
    std::fprintf(stderr, "package of 256 entries: %zu bytes\n", package.size());
    platform::WriteFileAtomic(TempFolder() + "tiny/package.jpg", package);
    // Save takes a path, hence the package file written just before.
    SubtitlePackageStore(subs, main).Save(key, TempFolder() + "tiny/package.jpg");
    std::FILE* f = std::fopen(media.c_str(), "wb");
    std::fputs("media", f);
    std::fclose(f);
  }
};

void BM_LoadFromStoreTinyEntriesDatabaseFirst(benchmark::State& state) {
  static TinyEntryStore s;
  SubtitlePackageStore store(s.subs, s.main);
  const std::string script = platform::ReplaceExtension(s.media, ".script");
  std::string target;
  for (auto _ : state) {
    platform::RemoveFile(script);
    benchmark::DoNotOptimize(store.Load(s.media, s.key, TempFolder() + "tiny/tmpjpg.jpg", &target));
  }
  // The last pass deleted the script before loading, so its presence now shows that this load
  // unpacked it.
  if (!platform::FileExists(script)) state.SkipWithError("the package did not unpack");
}
BENCHMARK(BM_LoadFromStoreTinyEntriesDatabaseFirst)->Unit(benchmark::kMillisecond);

// 256 MB from a server on 127.0.0.1.
struct BigServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string body = Noise(256u << 20, 5);
  BigServer() {
    server.Get("/big.jpg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Sends at most 1 MiB a call; the library calls again with a
                                 // higher offset until the announced size is reached, 256 calls
                                 // for the whole body.
                                 sink.write(body.data() + offset, std::min<std::size_t>(length, 1 << 20));
                                 return true;
                               });
    });
    // Binding before the thread starts makes the port, picked by the system, known to Url(). The
    // constructor then waits until the server runs, so no request comes too early.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~BigServer() {
    // Stopping ends the listening call so that join can return; destroying a thread still joinable
    // would terminate the process. The body outlives the thread that reads it.
    server.stop();
    thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.jpg"; }
};

BigServer& Server() {
  static BigServer s;
  return s;
}

void BM_Download256Megabytes(benchmark::State& state) {
  FetchJob job;
  // Url() starts the server, before the timed loop. The cancel flag stays false and the progress
  // callback does nothing, leaving the transfer and its writing to be measured.
  job.url = Server().Url();
  job.packageFile = TempFolder() + "big.jpg";
  std::atomic<bool> cancel{false};
  for (auto _ : state)
    CUpdateDlg::RunFetch(job, false, NetTimeouts{}, cancel, [](const std::string&, std::int64_t, std::int64_t) {});
}
BENCHMARK(BM_Download256Megabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Download256Megabytes_Curl(benchmark::State& state) {
  const std::string cmd = "curl -s -o " + TempFolder() + "curl.jpg " + Server().Url();
  for (auto _ : state) Shell(cmd);
}
BENCHMARK(BM_Download256Megabytes_Curl)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
