// The archive reader on archives made at test time by the zip tool and by our writer,
// including hostile ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "net/archive_reader.h"
#include "net/archive_writer.h"
#include "net/net_support.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace {

using nettest::Quote;
using nettest::RunCmd;

// Exercises the archive reader through its handle functions: open from a file, memory or
// descriptor, list, find, extract, close. The fixture builds a source folder that the zip tool
// packs in a fixed order, so tests can address entries by index; a derived fixture packs chosen
// names and bytes with the project's writer and edits the result. Failures are read back through
// the last result, which is kept per thread and separately for reading and writing. This helper
// makes repeatable text whose lines carry their own offset, so misplaced pieces show up in a
// comparison.
std::string Text(std::size_t n, char seed) {
  std::string s;
  while (s.size() < n) s += std::string("line ") + seed + " " + std::to_string(s.size()) + " of the course text\n";
  // The loop stops at a line end at or past n, so the surplus is cut.
  s.resize(n);
  return s;
}

// Paths are relative to dir and sorted, because the iterator gives no fixed order. A link is
// marked "@": symlink_status looks at the link itself, not at what it points to.
std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.push_back(e.path().string().substr(dir.size()) + (std::filesystem::is_symlink(e.symlink_status()) ? "@" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

struct ArchiveReaderTest : ::testing::Test {
  // src and out are built from dir, so dir has to stay declared before them.
  std::string dir = qmtest::MakeTempDir("unzip");
  std::string src = dir + "src/";
  std::string out = dir + "out/";
  // Longer than the 7000-byte buffer used below, so extracting it to memory takes several calls.
  std::string body = Text(50000, 'a');
  std::string small = "tiny\n";

  void SetUp() override {
    qmtest::WriteFile(src + "a.script", body);
    qmtest::WriteFile(src + "small.txt", small);
    // Made read-only below, to show up in the listed attributes and to check that the unpacked
    // copy is writable all the same.
    qmtest::WriteFile(src + "ro.txt", "read only\n");
    ::chmod((src + "ro.txt").c_str(), 0444);
    qmtest::WriteFile(src + "sub/inner.txt", "inner\n");
    // Has to follow the write, which would set the time anew.
    RunCmd("touch -d @1600000000 " + Quote(src + "a.script"));
    std::filesystem::create_directories(out);
  }
  void TearDown() override {
    ::chmod((src + "ro.txt").c_str(), 0644);
  }
  // zip run inside the source folder.
  std::string Zip(const std::string& name, const std::string& args) {
    const std::string path = dir + name;
    // The order of names fixes the indexes: 0 a.script, 1 small.txt, 2 ro.txt, 3 sub/, 4
    // sub/inner.txt. -X leaves out the extra file attributes. A failing zip is reported, but the
    // path is still returned.
    EXPECT_EQ(RunCmd("cd " + Quote(src) + " && zip -q -X " + args + " " + Quote(path) + " a.script small.txt ro.txt sub sub/inner.txt"), 0);
    return path;
  }
};

TEST_F(ArchiveReaderTest, ListsAndExtractsWhatZipWroteDeflatedOrStored) {
  // -0 makes zip store the entries without compressing them.
  for (const char* args : {"", "-0"}) {
    SCOPED_TRACE(args);
    // Gives p9.zip and p0.zip. One shared name would make zip update the first archive instead of
    // writing a new one.
    const std::string zip = Zip(std::string("p") + (args[0] ? "0" : "9") + ".zip", args);
    ArchiveHandle h = OpenArchive(zip.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsReadArchive(h));
    ArchiveEntry e;
    // Index -1 asks about the archive itself: the record's index field then holds the number of
    // entries and the name is empty.
    ASSERT_EQ(GetArchiveEntry(h, -1, &e), 0u);
    EXPECT_EQ(e.index, 5);
    EXPECT_EQ(e.name[0], '\0');

    struct Row {
      const char* name;
      std::uint32_t attributes;
      const std::string* bytes;
    };
    // Bytes are given where the size is checked too. Against the plain 0x20, the read-only file
    // adds 0x01 and the folder 0x10.
    const Row rows[] = {{"a.script", 0x20, &body}, {"small.txt", 0x20, &small}, {"ro.txt", 0x21, nullptr},
                        {"sub/", 0x30, nullptr},   {"sub/inner.txt", 0x20, nullptr}};
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(GetArchiveEntry(h, i, &e), 0u);
      EXPECT_EQ(e.index, i);
      EXPECT_STREQ(e.name, rows[i].name);
      EXPECT_EQ(e.attributes, rows[i].attributes) << rows[i].name;
      if (rows[i].bytes) {
        EXPECT_EQ(e.uncompressedSize, static_cast<std::int32_t>(rows[i].bytes->size()));
      }
    }
    // The loop left e on the last entry, so entry 0 is read again.
    ASSERT_EQ(GetArchiveEntry(h, 0, &e), 0u);
    // With -X the time comes from the entry's DOS time field, which counts in steps of two
    // seconds; an even second such as this one survives exactly.
    EXPECT_EQ(e.modificationTime, archive::UnixTimeToFileTime(1600000000));

    // Applies to relative targets; the absolute one further down is used as given.
    SetExtractBaseDir(h, out.c_str());
    ASSERT_EQ(ExtractEntry(h, 0, "x/y/a.script"), 0u);  // relative: below the base, folders made
    EXPECT_EQ(qmtest::ReadFile(out + "x/y/a.script"), body);
    struct stat st {};
    ASSERT_EQ(::stat((out + "x/y/a.script").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    ASSERT_EQ(ExtractEntry(h, 2, (out + "ro.txt").c_str()), 0u);  // absolute
    EXPECT_EQ(::access((out + "ro.txt").c_str(), W_OK), 0);       // unpacked files stay writable
    ASSERT_EQ(ExtractEntry(h, 3, "made/folder"), 0u);              // a folder entry makes the folder only
    EXPECT_TRUE(platform::DirectoryExists(out + "made/folder"));
    // Valid indexes run from 0 to 4. The -1 that GetArchiveEntry accepts is refused here.
    EXPECT_EQ(ExtractEntry(h, 5, "z"), archive::kBadArguments);
    EXPECT_EQ(ExtractEntry(h, -1, "z"), archive::kBadArguments);
    EXPECT_EQ(CloseArchive(h), 0u);
    // Empties the target folder so the stored round cannot pass on files left by the deflated one.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
  }
}

TEST_F(ArchiveReaderTest, MemoryAndDescriptorInputsAndPiecewiseMemoryExtraction) {
  const std::string zip = Zip("m.zip", "");
  const std::string bytes = qmtest::ReadFile(zip);

  ArchiveHandle m = OpenArchiveInMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
  ASSERT_NE(m, nullptr);
  std::string got;
  std::vector<char> piece(7000);
  ArchiveResult r;
  int calls = 0;
  // kMoreData means the buffer was filled and more remains. With 50000 bytes and a 7000-byte
  // buffer, seven calls give 49000 bytes and the eighth returns 0 with the last 1000.
  while ((r = ExtractEntryToMemory(m, 0, piece.data(), static_cast<std::uint32_t>(piece.size()))) == archive::kMoreData) {
    got.append(piece.data(), piece.size());
    ++calls;
  }
  ASSERT_EQ(r, 0u);
  // The final call does not say how many bytes it wrote, so the rest is worked out from the known
  // size: 50000 - 49000 = 1000.
  got.append(piece.data(), body.size() - got.size());
  EXPECT_EQ(got, body);
  EXPECT_EQ(calls, static_cast<int>(body.size() / piece.size()));
  // An entry that fits gives 0 at once; another operation in between ends the piecewise one.
  ASSERT_EQ(ExtractEntryToMemory(m, 0, piece.data(), 100), archive::kMoreData);
  // small.txt is not the entry begun above, so its own first bytes must arrive, not the next piece
  // of a.script.
  ASSERT_EQ(ExtractEntryToMemory(m, 1, piece.data(), static_cast<std::uint32_t>(piece.size())), 0u);
  EXPECT_EQ(std::string(piece.data(), small.size()), small);
  EXPECT_EQ(CloseArchive(m), 0u);

  // The archive may begin part-way into a descriptor.
  const std::string prefixed = dir + "prefixed.bin";
  qmtest::WriteFile(prefixed, std::string(1234, 'J') + bytes);
  const int fd = ::open(prefixed.c_str(), O_RDONLY);
  // The reader takes the descriptor's current position as the archive's start, so offsets inside
  // the archive count from 1234.
  ASSERT_GE(::lseek(fd, 1234, SEEK_SET), 0);
  ArchiveHandle hd = OpenArchiveOnHandle(fd, nullptr);
  ASSERT_NE(hd, nullptr);
  // Neither 0 nor -1, so the check below proves that a failed search writes the index.
  std::int32_t index = -5;
  ArchiveEntry e;
  // The third argument turns on matching without regard to case; the stored name is in lower case.
  EXPECT_EQ(FindArchiveEntry(hd, "SUB/INNER.TXT", false, &index, &e), archive::kNotFound);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(e.index, -1);
  ASSERT_EQ(FindArchiveEntry(hd, "SUB/INNER.TXT", true, &index, &e), 0u);
  EXPECT_EQ(index, 4);
  EXPECT_STREQ(e.name, "sub/inner.txt");
  const std::string copy = dir + "copy.txt";
  const int ofd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The output descriptor belongs to the caller, who closes it.
  EXPECT_EQ(ExtractEntryToHandle(hd, index, ofd), 0u);
  ::close(ofd);
  EXPECT_EQ(qmtest::ReadFile(copy), "inner\n");
  EXPECT_EQ(CloseArchive(hd), 0u);
  // F_GETFD fails with -1 on a closed descriptor.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // the caller's descriptor stays open
  ::close(fd);

  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  // A zip's directory stands at its end, so reading it needs seeking, which a pipe cannot do.
  EXPECT_EQ(OpenArchiveOnHandle(pipefd[0], nullptr), nullptr);
  EXPECT_EQ(archive::LastReadResult(), archive::kUnseekable);
  ::close(pipefd[0]);
  ::close(pipefd[1]);
}

TEST_F(ArchiveReaderTest, PasswordsAreChecked) {
  const std::string zip = Zip("enc.zip", "-e -P secret");
  struct Case {
    const char* password;
    ArchiveResult result;
  };
  for (Case c : {Case{nullptr, archive::kPassword}, Case{"wrong", archive::kPassword}, Case{"secret", 0u}}) {
    SCOPED_TRACE(c.password ? c.password : "(none)");
    ArchiveHandle h = OpenArchive(zip.c_str(), c.password);
    // Opening succeeds even with a wrong or absent password; the password is judged when an entry
    // is extracted.
    ASSERT_NE(h, nullptr);
    const std::string target = out + "enc.script";
    EXPECT_EQ(ExtractEntry(h, 0, target.c_str()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(qmtest::ReadFile(target), body);
    } else {
      // A refused password must not leave an empty or partial target behind.
      EXPECT_FALSE(platform::PathExists(target));
      char msg[10];
      // Code 1 stands for the last read result. The return value is the full length, 25, although
      // the ten-byte buffer takes nine characters and the terminator.
      EXPECT_EQ(FormatReadArchiveMessage(1, msg, sizeof msg), std::strlen("Correct password required"));
      EXPECT_STREQ(msg, "Correct p");
    }
    // Larger than the 50000-byte entry, so the right password gives 0 and not kMoreData.
    std::vector<char> buf(100000);
    EXPECT_EQ(ExtractEntryToMemory(h, 0, buf.data(), static_cast<std::uint32_t>(buf.size())), c.result);
    CloseArchive(h);
    platform::RemoveFile(target);
  }
}

TEST_F(ArchiveReaderTest, EmptyForeignAndTruncatedArchivesAndBadHandles) {
  const std::string emptied = dir + "empty.zip";
  EXPECT_EQ(CloseWriteArchive(CreateArchive(emptied.c_str(), nullptr)), 0u);
  ArchiveHandle h = OpenArchive(emptied.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ArchiveEntry e;
  EXPECT_EQ(GetArchiveEntry(h, -1, &e), 0u);
  // An archive without entries opens normally with a count of 0, which makes even index 0 out of
  // range.
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(GetArchiveEntry(h, 0, &e), archive::kBadArguments);
  CloseArchive(h);

  const std::string text = dir + "notes.txt";
  qmtest::WriteFile(text, Text(3000, 'n'));
  const std::string full = qmtest::ReadFile(Zip("whole.zip", ""));
  const std::string truncated = dir + "truncated.zip";
  // Cutting off the second half loses the directory at the end, without which the entries cannot
  // be listed.
  qmtest::WriteFile(truncated, full.substr(0, full.size() / 2));
  // Plain text, a cut archive, a missing file and a folder all give the same result, so callers
  // cannot tell them apart by the code.
  for (const std::string& bad : {text, truncated, dir + "missing.zip", dir}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(OpenArchive(bad.c_str(), nullptr), nullptr);
    EXPECT_EQ(archive::LastReadResult(), archive::kCannotOpen);
  }
  char msg[64];
  EXPECT_EQ(FormatReadArchiveMessage(1, msg, sizeof msg), std::strlen("Couldn't create/open file"));
  EXPECT_STREQ(msg, "Couldn't create/open file");

  // A null handle: the record's index, name and size are cleared first.
  e.index = 7;
  e.uncompressedSize = 9;
  std::strcpy(e.name, "left");
  EXPECT_EQ(GetArchiveEntry(nullptr, 0, &e), archive::kBadArguments);
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(e.name[0], '\0');
  EXPECT_EQ(e.uncompressedSize, 0);
  EXPECT_EQ(ExtractEntry(nullptr, 0, "x"), archive::kBadArguments);
  EXPECT_EQ(CloseReadArchive(nullptr), archive::kBadArguments);
  EXPECT_EQ(CloseArchive(nullptr), archive::kBadArguments);
  EXPECT_FALSE(IsReadArchive(nullptr));
  // A writer's handle is valid but of the other kind: the reader's functions answer kMixed and
  // leave it open, while CloseArchive takes both kinds.
  ArchiveHandle w = CreateArchiveInMemory(nullptr, 4096, nullptr);
  EXPECT_EQ(GetArchiveEntry(w, -1, &e), archive::kMixed);
  EXPECT_EQ(ExtractEntry(w, 0, "x"), archive::kMixed);
  EXPECT_EQ(CloseReadArchive(w), archive::kMixed);
  EXPECT_EQ(CloseArchive(w), 0u);

  // With no buffer the call just reports the length the text would need.
  EXPECT_EQ(FormatReadArchiveMessage(0x12345, nullptr, 0), std::strlen("unknown zip result code"));
  EXPECT_EQ(FormatReadArchiveMessage(0x700, msg, sizeof msg), std::strlen("Zipfile is corrupt or not a zipfile"));
}

// Two workers unpack at once (the playing media's fetch beside a batch fetch): each reads back
// its own last result and message, whatever the other did in between, on both sides.
TEST_F(ArchiveReaderTest, TwoThreadsUnpackingAtOnceEachKeepTheirOwnLastResult) {
  const std::string zip = Zip("both.zip", "");
  // Puts the threads in a fixed order: the good worker finishes and sets 1, the bad one then fails
  // on both sides and sets 2, and after that the good worker reads its results back.
  std::atomic<int> stage{0};
  auto waitFor = [&](int s) {
    while (stage.load() < s) std::this_thread::yield();
  };
  // Each thread unpacks the whole archive into its own folder and notes what it read back.
  auto unpackAll = [&](const std::string& into) {
    ArchiveHandle h = OpenArchive(zip.c_str(), nullptr);
    if (!h) return false;
    SetExtractBaseDir(h, into.c_str());
    // Keeps the entry count for the loop condition, which is why each entry gets a record of its
    // own.
    ArchiveEntry e;
    bool ok = GetArchiveEntry(h, -1, &e) == archive::kOk;
    for (int i = 0; ok && i < e.index; ++i) {
      ArchiveEntry entry;
      ok = GetArchiveEntry(h, i, &entry) == archive::kOk && ExtractEntry(h, i, entry.name) == archive::kOk;
    }
    // CloseArchive stands first, so the handle is closed even when an entry failed.
    return CloseArchive(h) == archive::kOk && ok;
  };
  // The workers just note what they saw; the checks run on the main thread after both joins.
  struct Seen {
    bool unpacked = false;
    ArchiveResult read = 0, write = 0;
    std::string message;
  };
  Seen good, bad;
  std::thread goodWorker([&] {
    good.unpacked = unpackAll(out + "good/");
    // Leaves kMemorySize as this thread's write result, distinct from both success and the
    // kCannotOpen that the other thread will cause.
    CreateArchiveInMemory(nullptr, 0, nullptr);  // the writing side's last result: no memory size
    stage = 1;
    waitFor(2);  // the other thread has failed on both sides since
    good.read = archive::LastReadResult();
    good.write = archive::LastWriteResult();
    char msg[64];
    FormatReadArchiveMessage(1, msg, sizeof msg);
    good.message = msg;
  });
  std::thread badWorker([&] {
    bad.unpacked = unpackAll(out + "bad/");
    waitFor(1);
    OpenArchive((dir + "missing.zip").c_str(), nullptr);
    // Fails because the folder does not exist, which sets the write side's result; the line before
    // sets the read side's.
    CreateArchive((dir + "no/such/dir/x.zip").c_str(), nullptr);
    stage = 2;
    bad.read = archive::LastReadResult();
    bad.write = archive::LastWriteResult();
    char msg[64];
    FormatReadArchiveMessage(1, msg, sizeof msg);
    bad.message = msg;
  });
  goodWorker.join();
  badWorker.join();
  EXPECT_TRUE(good.unpacked);
  EXPECT_TRUE(bad.unpacked);
  EXPECT_EQ(qmtest::ReadFile(out + "good/a.script"), body);
  EXPECT_EQ(qmtest::ReadFile(out + "bad/sub/inner.txt"), "inner\n");
  EXPECT_EQ(good.read, archive::kOk);
  EXPECT_EQ(good.write, archive::kMemorySize);
  EXPECT_EQ(good.message, archive::ResultText(archive::kOk));
  EXPECT_EQ(bad.read, archive::kCannotOpen);
  EXPECT_EQ(bad.write, archive::kCannotOpen);
  EXPECT_EQ(bad.message, "Couldn't create/open file");
}

TEST(ArchiveNames, CleaningTable) {
  // Drive prefixes and leading slashes go, "." is dropped and ".." removes the part before it,
  // with either separator. In "a/./../../b" the first ".." cancels "a" and the second has nothing
  // left to cancel, so "../b" remains.
  const std::pair<const char*, const char*> rows[] = {
      {"D:\\x\\y.script", "x\\y.script"}, {"C:\\a\\b.txt", "a\\b.txt"}, {"a\\..\\b", "b"},
      {"x/../y/z", "y/z"},                {"/abs/p", "abs/p"},           {"//\\abs", "abs"},
      {"a/./../../b", "../b"},            {"../x", "../x"},              {"..\\x", "..\\x"},
      {"p/q/r.txt", "p/q/r.txt"},         {"a/..\\b/../c", "c"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(archive::CleanEntryName(in), want) << in;
  std::string r;
  // A name that still starts with ".." after cleaning is refused. One that stays below the base is
  // accepted and its backslashes become slashes.
  EXPECT_FALSE(archive::ResolveRelativeTarget("../x", &r));
  EXPECT_FALSE(archive::ResolveRelativeTarget("..\\x", &r));
  EXPECT_FALSE(archive::ResolveRelativeTarget("a/./../../b", &r));
  EXPECT_TRUE(archive::ResolveRelativeTarget("a/./../b\\c", &r));
  EXPECT_EQ(r, "b/c");
}

// Archives a hostile sender could make: nothing may land outside the base, no link is made,
// no partial file stays.
struct HostileArchiveTest : ArchiveReaderTest {
  // Our writer's archive of (name, bytes) entries; '#' in a name becomes a backslash.
  std::string Write(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = dir + name;
    ArchiveHandle w = CreateArchive(path.c_str(), nullptr);
    for (const auto& [n, b] : entries)
      EXPECT_EQ(AddMemoryToArchive(w, n.c_str(), b.data(), static_cast<std::uint32_t>(b.size())), 0u) << n;
    EXPECT_EQ(CloseWriteArchive(w), 0u);
    std::string bytes = qmtest::ReadFile(path);
    // The '#' is swapped in the finished bytes, so the backslash reaches the archive without
    // passing through the writer. The length stays the same, so the offsets in the headers still
    // hold.
    for (const auto& entry : entries) {
      if (entry.first.find('#') == std::string::npos) continue;
      std::string stored = entry.first;
      for (char& c : stored)
        if (c == '#') c = '\\';
      // The name stands in both the entry's own header and the directory, so each occurrence is
      // replaced. The search ends because a replaced name no longer matches.
      for (std::size_t at = bytes.find(entry.first); at != std::string::npos; at = bytes.find(entry.first, at))
        bytes.replace(at, stored.size(), stored);
    }
    qmtest::WriteFile(path, bytes);
    return path;
  }
  // Extracts every entry to its stored name below out/, as a package's unpacking does.
  std::vector<ArchiveResult> ExtractAll(const std::string& zip) {
    std::vector<ArchiveResult> codes;
    ArchiveHandle h = OpenArchive(zip.c_str(), nullptr);
    EXPECT_NE(h, nullptr);
    // EXPECT_NE does not stop the function, so a null handle is turned away here.
    if (!h) return codes;
    SetExtractBaseDir(h, out.c_str());
    ArchiveEntry e;
    GetArchiveEntry(h, -1, &e);
    // Copied out because e is overwritten inside the loop.
    const int n = e.index;
    for (int i = 0; i < n; ++i) {
      GetArchiveEntry(h, i, &e);
      codes.push_back(ExtractEntry(h, i, e.name));
    }
    CloseArchive(h);
    return codes;
  }
};

TEST_F(HostileArchiveTest, EscapingNamesAreRefusedAndAbsoluteOnesStayInside) {
  // The folder exists beforehand, so "inside/../../y" would also resolve on disk and has to be
  // refused by its name.
  std::filesystem::create_directories(out + "inside");
  const std::string zip = Write("escape.zip", {{"../x", "1"},
                                               {"inside/../../y", "2"},
                                               {"a/./../../b", "3"},
                                               {"..#w", "4"},
                                               {"/abs/x", "5"},
                                               {"ok/file.txt", "6"}});
  // "inside/../../y" cleans to "../y", which still leaves the base.
  EXPECT_EQ(ExtractAll(zip), (std::vector<ArchiveResult>{archive::kBadArguments, archive::kBadArguments,
                                                        archive::kBadArguments, archive::kBadArguments, 0u, 0u}));
  // "/abs/x" loses its leading slash and lands below the base.
  EXPECT_EQ(ListTree(out), (std::vector<std::string>{"abs", "abs/x", "inside", "ok", "ok/file.txt"}));
  // out lies directly in dir, so a name climbing one level would have landed here.
  EXPECT_FALSE(platform::PathExists(dir + "y"));
  EXPECT_FALSE(platform::PathExists(dir + "x"));
  EXPECT_FALSE(platform::PathExists(dir + "b"));
  EXPECT_FALSE(platform::PathExists(dir + "w"));
}

TEST_F(HostileArchiveTest, LinksAreNeverMadeAndALinkAtTheTargetIsReplaced) {
  const std::string secret = dir + "secret.txt";
  qmtest::WriteFile(secret, "keep");
  ASSERT_EQ(::symlink(secret.c_str(), (src + "lnk").c_str()), 0);
  const std::string zip = dir + "link.zip";
  // -y packs the link itself, not the file it points to.
  ASSERT_EQ(RunCmd("cd " + Quote(src) + " && zip -q -y " + Quote(zip) + " lnk small.txt"), 0);
  // The refused link does not stop the next entry from being unpacked.
  EXPECT_EQ(ExtractAll(zip), (std::vector<ArchiveResult>{archive::kBadArguments, 0u}));
  EXPECT_FALSE(platform::PathExists(out + "lnk"));

  // A link standing where the target goes is replaced by the file, not written through.
  platform::RemoveFile(out + "small.txt");
  ASSERT_EQ(::symlink(secret.c_str(), (out + "small.txt").c_str()), 0);
  EXPECT_EQ(ExtractAll(zip), (std::vector<ArchiveResult>{archive::kBadArguments, 0u}));
  // Writing through the link would have changed this file.
  EXPECT_EQ(qmtest::ReadFile(secret), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(out + "small.txt"));
  EXPECT_EQ(qmtest::ReadFile(out + "small.txt"), small);
}

TEST_F(HostileArchiveTest, DuplicatesReplaceAtomicallyAndFindAnswersTheFirst) {
  const std::string zip = Write("dup.zip", {{"dup.txt", "first"}, {"dup.txt", "second"}});
  EXPECT_EQ(ExtractAll(zip), (std::vector<ArchiveResult>{0u, 0u}));
  // Entries are unpacked in index order, so the later duplicate wins on disk, while the search
  // below answers index 0.
  EXPECT_EQ(qmtest::ReadFile(out + "dup.txt"), "second");
  // A temporary file left beside the target would show up in this list.
  EXPECT_EQ(ListTree(out), (std::vector<std::string>{"dup.txt"}));
  ArchiveHandle h = OpenArchive(zip.c_str(), nullptr);
  std::int32_t index = -1;
  // The record pointer may be null when just the index is wanted.
  EXPECT_EQ(FindArchiveEntry(h, "dup.txt", false, &index, nullptr), 0u);
  EXPECT_EQ(index, 0);
  CloseArchive(h);
}

// A package made by a common Windows tool stores its names in the code page (GB18030) without
// the UTF-8 flag; such names, and UTF-8 ones, come out as text and are found by it.
TEST_F(HostileArchiveTest, CodePageAndUtf8NamesReadAsText) {
  const std::string gb = platform::Utf8ToGb18030("第一课.script");
  // Pins the raw bytes, so the test really stores a name that is not UTF-8.
  ASSERT_EQ(gb, "\xb5\xda\xd2\xbb\xbf\xce.script");
  const std::string zip = Write("names.zip", {{gb, "lesson"}, {"中文/课文.script", "text"}});
  ArchiveHandle h = OpenArchive(zip.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  ArchiveEntry e;
  ASSERT_EQ(GetArchiveEntry(h, 0, &e), 0u);
  EXPECT_STREQ(e.name, "第一课.script");
  ASSERT_EQ(GetArchiveEntry(h, 1, &e), 0u);
  EXPECT_STREQ(e.name, "中文/课文.script");
  // The entry is found by its readable name and by the raw code page bytes; the record gives the
  // readable one both times.
  for (const std::string& wanted : {std::string("第一课.script"), gb}) {
    std::int32_t index = -1;
    EXPECT_EQ(FindArchiveEntry(h, wanted.c_str(), false, &index, &e), 0u);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(e.name, "第一课.script");
  }
  std::int32_t index = -1;
  // Ignoring case matches the extension, while the Chinese characters compare as they are.
  EXPECT_EQ(FindArchiveEntry(h, "中文/课文.SCRIPT", true, &index, nullptr), 0u);
  EXPECT_EQ(index, 1);
  CloseArchive(h);
}

TEST_F(HostileArchiveTest, ASizePatchedSmallerOrAFlippedByteLeavesNoFile) {
  const std::string stored = Text(3000, 's');
  const std::string packed = Text(60000, 'p');
  for (const char* name : {"stored.zip", "packed.txt"}) {
    SCOPED_TRACE(name);
    // The entry's extension decides how the writer packs it, so the two rounds cover stored and
    // deflated data.
    const bool isStored = std::string(name) == "stored.zip";
    const std::string entry = isStored ? "data.zip" : "data.txt";  // ".zip" names are stored
    const std::string& bytes = isStored ? stored : packed;
    const std::string zip = Write(std::string("h_") + name + ".zip", {{entry, bytes}});
    std::string raw = qmtest::ReadFile(zip);
    // Declared size smaller in both headers: the entry may not inflate past it.
    std::string smaller = raw;
    const std::size_t central = smaller.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The single entry's local header starts at byte 0, with the uncompressed size at offset 22;
    // the directory record has it at 24. Both must agree on the new size, 1000. The memcpy relies
    // on a little-endian machine, as zip fields are.
    for (std::size_t at : {std::size_t{22}, central + 24}) {
      const std::uint32_t v = 1000;
      std::memcpy(&smaller[at], &v, 4);
    }
    if (isStored) {  // a stored entry's compressed size is its size
      for (std::size_t at : {std::size_t{18}, central + 20}) {
        const std::uint32_t v = 1000;
        std::memcpy(&smaller[at], &v, 4);
      }
    }
    qmtest::WriteFile(zip, smaller);
    for (ArchiveResult r : ExtractAll(zip)) EXPECT_NE(r, 0u);
    // Also needed by the second half, which checks the same folder for leftovers.
    EXPECT_TRUE(ListTree(out).empty());
    // One byte of the data flipped: the CRC catches it.
    std::string flipped = raw;
    // Starts from the unpatched bytes. A local header is 30 bytes and the name follows, so with
    // the 8-character name this hits byte 30 + 8 + 17 + 100 = 155. XOR with a nonzero value is
    // sure to change it.
    flipped[30 + entry.size() + 17 + 100] ^= 0x5A;
    qmtest::WriteFile(zip, flipped);
    const auto codes = ExtractAll(zip);
    ASSERT_EQ(codes.size(), 1u);
    // Damaged data gives the same code whether the entry was stored or deflated.
    EXPECT_EQ(codes[0], archive::kFlation);
    EXPECT_TRUE(ListTree(out).empty());
  }
}

}  // namespace
