// The archive writer: the zip tools and our reader take what it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "net/archive_reader.h"
#include "net/archive_writer.h"
#include "net/net_support.h"
#include "platform/paths.h"

namespace {

using nettest::Quote;
using nettest::RunCmd;
using nettest::Shell;

// Builds exactly n bytes of repeatable text. Each line ends with the length reached so far modulo
// 977, so neighbouring lines differ: the first reads "the quick brown fox 0" and the second, 22
// bytes later, "the quick brown fox 22". The final resize cuts the last line wherever n falls.
std::string Text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "the quick brown fox " + std::to_string(s.size() % 977) + "\n";
  s.resize(n);
  return s;
}

// Both bytes go through unsigned char because plain char may be signed, and a byte of 0x80 or more
// would then spread ones over the upper bits. The bytes 17 0B give 0x0B17, which is 2839. The
// caller must make sure that at + 1 lies inside b.
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// The upper half is widened to 32 unsigned bits before the shift, as shifting a promoted int by 16
// could run into its sign bit.
std::uint32_t Le32(const std::string& b, std::size_t at) { return Le16(b, at) | (std::uint32_t{Le16(b, at + 2)} << 16); }

// The members initialise in the order they are declared, so dir must stay ahead of file. Names are
// appended to dir without a separator, so it has to end with one.
struct ArchiveWriterTest : ::testing::Test {
  std::string dir = qmtest::MakeTempDir("zipw");
  // 70000 bytes are more than a 16-bit count can hold and more than deflate's 32 KB window.
  std::string body = Text(70000);
  std::string file = dir + "lesson.script";
  void SetUp() override { qmtest::WriteFile(file, body); }

  // Writes five entries whose order the tests rely on: the folder is index 2 and the entry added
  // by handle is index 4. The checks are EXPECT because a function that returns a value cannot use
  // ASSERT.
  std::string MakeArchive(const std::string& name, const char* password) {
    const std::string path = dir + name;
    ArchiveHandle w = CreateArchive(path.c_str(), password);
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(IsWriteArchive(w));
    EXPECT_EQ(AddFileToArchive(w, "course\\lesson.script", file.c_str()), 0u);
    EXPECT_EQ(AddMemoryToArchive(w, "notes.txt", "hello\n", 6), 0u);
    EXPECT_EQ(AddFolderToArchive(w, "a\\b"), 0u);
    // This is the same compressible text as elsewhere, so when the record check finds it stored,
    // the name's ending decided that, upper case included.
    EXPECT_EQ(AddMemoryToArchive(w, "X.ZIP", body.data(), 5000), 0u);
    const int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_EQ(AddHandleToArchive(w, "by-handle.script", fd), 0u);
    ::close(fd);
    // The path is returned after the close, so callers read a finished archive.
    EXPECT_EQ(CloseWriteArchive(w), 0u);
    return path;
  }
};

TEST_F(ArchiveWriterTest, UnzipAndOurReaderTakeItsArchivesWithAndWithoutPassword) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would not deduce.
  for (const char* password : {static_cast<const char*>(nullptr), "pa55"}) {
    SCOPED_TRACE(password ? password : "(none)");
    const std::string zip = MakeArchive(password ? "enc.zip" : "plain.zip", password);
    const std::string pw = password ? std::string(" -P ") + password : "";
    EXPECT_EQ(RunCmd("unzip -t" + pw + " " + Quote(zip)), 0);
    EXPECT_EQ(Shell("unzip -p" + pw + " " + Quote(zip) + " course/lesson.script"), body);

    ArchiveHandle h = OpenArchive(zip.c_str(), password);
    ASSERT_NE(h, nullptr);
    ArchiveEntry e;
    // Index -1 asks about the archive as a whole, and index then carries the number of entries.
    ASSERT_EQ(GetArchiveEntry(h, -1, &e), 0u);
    EXPECT_EQ(e.index, 5);
    // The folder went in as "a\b": the separator is turned round and a closing slash marks it as a
    // folder. 0x10 is the DOS directory bit.
    ASSERT_EQ(GetArchiveEntry(h, 2, &e), 0u);
    EXPECT_STREQ(e.name, "a/b/");
    EXPECT_EQ(e.attributes, 0x10u);
    std::vector<char> buf(body.size());
    ASSERT_EQ(ExtractEntryToMemory(h, 4, buf.data(), static_cast<std::uint32_t>(buf.size())), 0u);
    EXPECT_EQ(std::string(buf.data(), buf.size()), body);
    CloseArchive(h);

    // The records: the folder row, the stored X.ZIP row, data descriptors only with a password.
    const std::string raw = qmtest::ReadFile(zip);
    std::size_t c = raw.find("PK\x01\x02");
    int row = 0;
    for (; c != std::string::npos; c = raw.find("PK\x01\x02", c + 4), ++row) {
      // Offsets count from the signature of a central directory header: flags at 8, method at 10,
      // name length at 28 and the name itself at 46.
      const std::uint16_t flags = Le16(raw, c + 8), method = Le16(raw, c + 10);
      const std::string name = raw.substr(c + 46, Le16(raw, c + 28));
      EXPECT_EQ(Le16(raw, c + 4), 2839);
      // Sizes follow the data only where the header cannot be rewritten: encrypted entries.
      EXPECT_EQ((flags & 8) != 0, password != nullptr && name != "a/b/") << name;
      if (name == "a/b/") {
        EXPECT_EQ(method, 0);
        EXPECT_EQ(Le32(raw, c + 24), 0u);
        // The upper half, 0x41C0, is the Unix mode: a directory with permissions 0700. The low
        // byte repeats the DOS directory bit.
        EXPECT_EQ(Le32(raw, c + 38), 0x41C00010u);
        EXPECT_EQ(flags & 1, 0);
      } else {
        EXPECT_EQ(method, name == "X.ZIP" ? 0 : 8) << name;
        EXPECT_EQ(flags & 1, password ? 1 : 0) << name;
        // The level bits belong to deflated data, so stored entries are left out. The value 2 is
        // what DeflateLevelFlags gives for level 8 in the last test.
        if (method == 8) {
          EXPECT_EQ(flags & 2, 2) << name;
        }
      }
    }
    // Without this count, a search that found no header would pass, since the checks inside the
    // loop would not run.
    EXPECT_EQ(row, 5);
    EXPECT_EQ(raw.find("PK\x07\x08") != std::string::npos, password != nullptr);
  }
}

// Names beyond ASCII carry the UTF-8 flag, so the zip tools list them right; ASCII names and
// bytes that are not UTF-8 (a caller's code-page name) go without it.
TEST_F(ArchiveWriterTest, NamesBeyondAsciiAreMarkedUtf8) {
  const std::string zip = dir + "names.zip";
  // 0xb5 can only continue a UTF-8 sequence, so the name is invalid from its first byte.
  const std::string gb = "\xb5\xda\xd2\xbb\xbf\xce.txt";  // 第一课.txt in the code page
  ArchiveHandle w = CreateArchive(zip.c_str(), nullptr);
  ASSERT_EQ(AddMemoryToArchive(w, "中文/课文.script", "a", 1), 0u);
  ASSERT_EQ(AddFolderToArchive(w, "中文\\单元"), 0u);
  ASSERT_EQ(AddMemoryToArchive(w, "plain.txt", "b", 1), 0u);
  ASSERT_EQ(AddMemoryToArchive(w, gb.c_str(), "c", 1), 0u);
  ASSERT_EQ(CloseWriteArchive(w), 0u);
  const std::string raw = qmtest::ReadFile(zip);
  // The flag of each central and each local header, in order.
  auto flagged = [&](const char* signature, std::size_t flagsAt) {
    std::vector<bool> v;
    for (std::size_t c = raw.find(signature); c != std::string::npos; c = raw.find(signature, c + 4))
      v.push_back((Le16(raw, c + flagsAt) & 0x800) != 0);
    return v;
  };
  // The central header has one more two-byte version field ahead of its flags than the local
  // header, hence 8 here and 6 below.
  EXPECT_EQ(flagged("PK\x01\x02", 8), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(flagged("PK\x03\x04", 6), (std::vector<bool>{true, true, false, false}));
  const std::string listed = Shell("LC_ALL=C.UTF-8 unzip -Z1 " + Quote(zip));
  // The comparison stops at plain.txt, so how the tool prints the code-page name, added last, does
  // not matter.
  EXPECT_EQ(listed.substr(0, listed.find("plain.txt")), "中文/课文.script\n中文/单元/\n");
  EXPECT_NE(Shell("LC_ALL=C.UTF-8 unzip -l " + Quote(zip)).find("中文/课文.script"), std::string::npos);
  const std::string py = Shell("python3 -c 'import sys, zipfile; print(\"|\".join(zipfile.ZipFile(sys.argv[1]).namelist()[:3]))' " +
                               Quote(zip));
  EXPECT_EQ(py, "中文/课文.script|中文/单元/|plain.txt\n");
}

TEST_F(ArchiveWriterTest, DescriptorTargetsUnseekableSourcesAndDosTimes) {
  // An archive written part-way into a descriptor; its offsets count from the file's start.
  const std::string path = dir + "into.bin";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(::write(fd, "PREFIX", 6), 6);
  ArchiveHandle w = CreateArchiveOnHandle(fd, nullptr);
  ASSERT_NE(w, nullptr);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // Eleven bytes fit in the pipe's buffer, so this write does not wait for a reader.
  ASSERT_EQ(::write(p[1], "piped bytes", 11), 11);
  ::close(p[1]);
  // A pipe has no file size to look up, so the caller states it.
  EXPECT_EQ(AddHandleToArchiveSized(w, "piped.txt", p[0], 11), 0u);
  ::close(p[0]);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(RunCmd("touch -d '2021-03-04 10:20:31' " + Quote(file)), 0);
  EXPECT_EQ(AddFileToArchive(w, "ro.script", file.c_str()), 0u);
  EXPECT_EQ(CloseWriteArchive(w), 0u);
  ::close(fd);
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(RunCmd("unzip -t " + Quote(path)), 0);
  EXPECT_EQ(Shell("unzip -p " + Quote(path) + " piped.txt"), "piped bytes");

  const std::string raw = qmtest::ReadFile(path);
  // The last central header belongs to ro.script, the entry added last.
  const std::size_t c = raw.rfind("PK\x01\x02");
  const std::uint16_t time = Le16(raw, c + 12);
  // DOS time packs the hour above bit 11, the minute above bit 5 and half the seconds below:
  // 10:20:31 is stored as 10, 20 and 31 / 2 = 15, so the odd second is lost.
  EXPECT_EQ(time >> 11, 10);
  EXPECT_EQ((time >> 5) & 0x3F, 20);
  EXPECT_EQ(time & 0x1F, 15);
  EXPECT_EQ(Le32(raw, c + 38) & 0xFF, 0x21u);          // read-only and archive
  EXPECT_EQ(Le32(raw, c + 38) & 0x00800000u, 0u);      // the owner may not write
  EXPECT_EQ(raw.find("PK\x07\x08"), std::string::npos);  // a seekable output rewrites headers

  const int rfd = ::open(path.c_str(), O_RDONLY);
  ArchiveHandle h = OpenArchiveOnHandle(rfd, nullptr);
  ASSERT_NE(h, nullptr);
  ArchiveEntry e;
  ASSERT_EQ(GetArchiveEntry(h, 1, &e), 0u);
  EXPECT_EQ(e.attributes, 0x21u);
  CloseArchive(h);
  ::close(rfd);
}

TEST_F(ArchiveWriterTest, AMemoryRegionNeedsOneByteMoreThanTheArchive) {
  // Returns the writer still open over region's own storage, so the vector must not be resized or
  // destroyed until the writer is closed.
  auto build = [&](std::vector<char>& region) {
    ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
    EXPECT_EQ(AddMemoryToArchive(w, "n.txt", body.data(), 300), 0u);
    return w;
  };
  std::vector<char> big(0x400);
  ArchiveHandle w = build(big);
  void* block = nullptr;
  std::uint32_t length = 0;
  // Asking for the memory finishes the archive, yet the handle must still be closed. The block is
  // the caller's own region, not a copy.
  ASSERT_EQ(GetArchiveMemory(w, &block, &length), 0u);
  ASSERT_EQ(block, big.data());
  const std::string archiveBytes(static_cast<char*>(block), length);
  EXPECT_EQ(CloseWriteArchive(w), 0u);
  ArchiveHandle h = OpenArchiveInMemory(archiveBytes.data(), length, nullptr);
  ASSERT_NE(h, nullptr);
  CloseArchive(h);

  std::vector<char> exact(length);
  // The add inside build still succeeds; the shortage shows up at the close, so a caller must
  // check that result too.
  EXPECT_EQ(CloseWriteArchive(build(exact)), archive::kWriteError);
  std::vector<char> oneMore(length + 1);
  w = build(oneMore);
  EXPECT_EQ(CloseWriteArchive(w), 0u);
  // The spare byte is not part of the archive, so the reader gets length and not the region's
  // size.
  h = OpenArchiveInMemory(oneMore.data(), length, nullptr);
  ASSERT_NE(h, nullptr);
  std::vector<char> back(300);
  EXPECT_EQ(ExtractEntryToMemory(h, 0, back.data(), 300), 0u);
  EXPECT_EQ(std::string(back.data(), 300), body.substr(0, 300));
  CloseArchive(h);

  // A region the writer maps itself; a file archive has no memory to give.
  w = CreateArchiveInMemory(nullptr, 4096, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(AddFolderToArchive(w, "f"), 0u);
  ASSERT_EQ(GetArchiveMemory(w, &block, &length), 0u);
  // GetArchiveMemory has already ended the archive, so a later add is refused while the close
  // still succeeds.
  EXPECT_EQ(AddFolderToArchive(w, "g"), archive::kEnded);
  EXPECT_EQ(CloseWriteArchive(w), 0u);
  EXPECT_EQ(CreateArchiveInMemory(nullptr, 0, nullptr), nullptr);
  // A failed create has no handle to ask, so the reason is fetched separately.
  EXPECT_EQ(archive::LastWriteResult(), archive::kMemorySize);
  w = CreateArchive((dir + "f.zip").c_str(), nullptr);
  EXPECT_EQ(GetArchiveMemory(w, &block, &length), archive::kNotMemory);
  EXPECT_EQ(CloseWriteArchive(w), 0u);
}

TEST_F(ArchiveWriterTest, HandleKindsErrorsAndMessages) {
  EXPECT_EQ(CloseWriteArchive(nullptr), archive::kBadArguments);
  // Both outputs start with values other than null and zero, so the checks show that a failing
  // call clears them.
  void* block = reinterpret_cast<void*>(1);
  std::uint32_t length = 9;
  EXPECT_EQ(GetArchiveMemory(nullptr, &block, &length), archive::kBadArguments);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(length, 0u);
  const std::string zip = dir + "r.zip";
  ArchiveHandle w = CreateArchive(zip.c_str(), nullptr);
  EXPECT_EQ(AddFileToArchive(w, "", file.c_str()), archive::kBadArguments);
  // A refused add leaves no entry and the archive stays usable: "m" becomes index 0 and "h" index
  // 1.
  EXPECT_EQ(AddFileToArchive(w, "missing", (dir + "missing").c_str()), archive::kCannotOpen);
  EXPECT_EQ(AddMemoryToArchive(w, "m", "x", 1), 0u);
  qmtest::WriteFile(dir + ".hidden", "h");
  EXPECT_EQ(AddFileToArchive(w, "h", (dir + ".hidden").c_str()), 0u);
  CloseWriteArchive(w);
  ArchiveHandle r = OpenArchive(zip.c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  ArchiveEntry e;
  ASSERT_EQ(GetArchiveEntry(r, 1, &e), 0u);
  EXPECT_EQ(e.attributes, 0x22u);  // a file whose name begins with a point is hidden
  // The write calls refuse a reader's handle and leave it open, so CloseArchive below still
  // returns 0.
  EXPECT_EQ(CloseWriteArchive(r), archive::kMixed);
  EXPECT_EQ(AddFolderToArchive(r, "x"), archive::kMixed);
  EXPECT_EQ(CloseArchive(r), 0u);
  EXPECT_EQ(CreateArchive((dir + "no/such/dir/x.zip").c_str(), nullptr), nullptr);
  EXPECT_EQ(archive::LastWriteResult(), archive::kCannotOpen);

  char msg[10];
  // The result is the full length of 25, whatever fits. A buffer of 10 takes nine characters,
  // "Couldn't " with its space, and the terminator.
  EXPECT_EQ(FormatWriteArchiveMessage(1, msg, sizeof msg), std::strlen("Couldn't create/open file"));
  EXPECT_STREQ(msg, "Couldn't ");
  // A null buffer asks for the length alone. The password code has a text among the reader's
  // messages but not among the writer's.
  EXPECT_EQ(FormatWriteArchiveMessage(archive::kPassword, nullptr, 0), std::strlen("unknown zip result code"));
  EXPECT_EQ(FormatReadArchiveMessage(archive::kPassword, nullptr, 0), std::strlen("Correct password required"));

  // The compressor's level table and the flag bits each level sets.
  EXPECT_EQ(archive::kDeflateLevels[8].goodLength, 32);
  EXPECT_EQ(archive::kDeflateLevels[8].lazy, 128);
  EXPECT_EQ(archive::kDeflateLevels[8].niceLength, 258);
  EXPECT_EQ(archive::kDeflateLevels[8].chain, 1024);
  EXPECT_EQ(archive::kDeflateLevels[9].chain, 4096);
  EXPECT_EQ(archive::DeflateLevelFlags(1), 4);
  EXPECT_EQ(archive::DeflateLevelFlags(5), 0);
  EXPECT_EQ(archive::DeflateLevelFlags(8), 2);
}

}  // namespace
