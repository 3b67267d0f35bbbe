// WAVE files: the writer's header byte by byte and as other programs read it; the reader on
// files of other programs' shapes, damaged headers and cut-off data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fault_support.h"
#include "common/test_support.h"
#include "practice/wavefile.h"

namespace {

// Reads four bytes, low byte first. Each goes through uint8_t because char may be signed and would
// smear its sign over the higher bytes; the top one is widened before the shift so that it cannot
// run into an int's sign bit. There is no bounds check, so at + 3 must lie inside b.
std::uint32_t U32(const std::string& b, size_t at) {
  return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t U16(const std::string& b, size_t at) {
  return static_cast<std::uint16_t>(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
// The inverse of U32: 44100 is 0xAC44 and gives the bytes 44 AC 00 00 in hex.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}
std::string Le16(std::uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// Trailing newlines and spaces are cut so that a tool's one-line answer compares equal to a plain
// literal. A command that cannot run gives an empty string, which fails the comparison instead of
// skipping it.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The pattern starts 3, 10, 17 and, 7 being odd, takes all 256 values before it repeats. A stretch
// lost or shifted therefore shows unless its length is a multiple of 256.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
  return s;
}

// A fmt chunk of `fmtSize` bytes body (PCM 8000 Hz, 8 bits, mono) with any extra chunks
// before the data chunk.
std::string WaveBytes(uint32_t fmtSize, const std::string& beforeData, const std::string& data,
                      uint32_t dataSizeField) {
  // fmtSize must be at least 16, or the unsigned subtraction wraps. 18 appends two zero bytes, the
  // longer form of the chunk that some programs write.
  std::string fmt = "fmt " + Le32(fmtSize) + Le16(1) + Le16(1) + Le32(8000) + Le32(8000) + Le16(1) +
                    Le16(8) + std::string(fmtSize - 16, '\0');
  // dataSizeField is written as given, whatever the length of data, so a test can promise more
  // bytes than the file holds.
  std::string body = "WAVE" + fmt + beforeData + "data" + Le32(dataSizeField) + data;
  // The RIFF size counts what follows it: with a 16-byte fmt body and 501 data bytes, 4 + 24 + 8 +
  // 501 = 537.
  return "RIFF" + Le32(uint32_t(body.size())) + body;
}

std::string ReadAll(CWaveReader& r, uint32_t chunk = 1000) {
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    // Read takes the room in the buffer through n and leaves the number of bytes delivered there,
    // so n is set anew each round; 0 marks the end of the data.
    uint32_t n = chunk;
    r.Read(buf.data(), n);
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

}  // namespace

TEST(WaveWriter, HeaderIsExactBeforeAndAfterClose) {
  std::string dir = qmtest::MakeTempDir("wave");
  struct Case {
    const char* name;
    size_t bytes;   // written in two calls
    bool close;
    // Expected size fields at offsets 4 and 40. The first is the data size plus 36, the 44-byte
    // header without its first eight bytes. The unclosed take still shows 36 and 0 although 5000
    // bytes were written.
    uint32_t riff, data;
  } cases[] = {
      {"take.wav", 17640 * 3 + 10, true, 36 + 17640 * 3 + 10, 17640 * 3 + 10},
      {"empty.wav", 0, true, 36, 0},
      {"unclosed.wav", 5000, false, 36, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + c.name;
    std::string data = Bytes(c.bytes);
    {
      auto* w = new CWaveWriter(path, 44100, 16, 2);
      // The rest is taken by subtraction so that an odd count loses no byte. Both are named
      // variables because Write hands its count back through the argument.
      int32_t half = int32_t(c.bytes / 2), rest = int32_t(c.bytes - c.bytes / 2);
      if (half) w->Write(data.data(), half);
      if (rest) w->Write(data.data() + c.bytes / 2, rest);
      if (c.close) {
        w->Close();
        w->Close();  // a second close finds the file closed
        delete w;
      } else {
        // Never closed: what lies on disk while the take still runs.
        std::fflush(nullptr);
        std::string b = qmtest::ReadFile(path);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(U32(b, 4), c.riff);
        EXPECT_EQ(U32(b, 40), c.data);
        // The file has to be read before this delete: the destructor finishes the header just as
        // Close does, and the sizes of a running take would be gone.
        delete w;
        continue;
      }
    }
    std::string b = qmtest::ReadFile(path);
    ASSERT_EQ(b.size(), 44 + c.bytes);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(b, 4), c.riff);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(b, 16), 16u);
    EXPECT_EQ(U16(b, 20), 1);
    EXPECT_EQ(U16(b, 22), 2);
    EXPECT_EQ(U32(b, 24), 44100u);
    // 44100 frames of 4 bytes each, a frame being 2 channels of 16 bits.
    EXPECT_EQ(U32(b, 28), 176400u);
    EXPECT_EQ(U16(b, 32), 4);
    EXPECT_EQ(U16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(U32(b, 40), c.data);
    EXPECT_EQ(b.substr(44), data);
  }
}

TEST(WaveWriter, OtherProgramsReadTheTake) {
  std::string path = qmtest::MakeTempDir("wave") + "take.wav";
  {
    // No Close here: leaving the scope must complete the sizes before the other programs open the
    // file.
    CWaveWriter w(path, 44100, 16, 2);
    std::string data = Bytes(176400 / 2);  // half a second
    int32_t n = int32_t(data.size());
    w.Write(data.data(), n);
  }
  EXPECT_EQ(Shell("soxi -r '" + path + "'"), "44100");
  EXPECT_EQ(Shell("soxi -b '" + path + "'"), "16");
  EXPECT_EQ(Shell("soxi -c '" + path + "'"), "2");
  // 88200 bytes at 4 bytes a frame are 22050 frames, half a second at 44100 Hz.
  EXPECT_EQ(Shell("soxi -s '" + path + "'"), "22050");
  EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                "-of csv=p=0 '" + path + "'"),
            "pcm_s16le,44100,2");
  EXPECT_EQ(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"),
            "0.500000");
}

TEST(WaveWriter, SeekToStartEmptiesTheFileOtherSeeksDoNothing) {
  std::string path = qmtest::MakeTempDir("wave") + "seek.wav";
  CWaveWriter w(path, 11025, 8, 1);
  std::string data = Bytes(300);
  int32_t n = 300;
  w.Write(data.data(), n);
  // Seek returns false even for the call below that does empty the file, so DataBytes and the file
  // tell what happened, not the result.
  EXPECT_FALSE(w.Seek(10, true));
  EXPECT_FALSE(w.Seek(0, false));
  EXPECT_FALSE(w.Seek(-5, false));
  EXPECT_EQ(w.DataBytes(), 300u);
  EXPECT_FALSE(w.Seek(0, true));
  EXPECT_EQ(w.DataBytes(), 0u);
  // The writer is still open here, so the emptied file with its fresh header must already be on
  // disk, not waiting for Close.
  std::string b = qmtest::ReadFile(path);
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(U32(b, 4), 36u);
  EXPECT_EQ(U32(b, 40), 0u);
  EXPECT_EQ(U32(b, 24), 11025u);
  n = 20;
  w.Write(data.data(), n);
  w.Close();
  b = qmtest::ReadFile(path);
  // Writing goes on right behind the header after the reset: 44 + 20 bytes in the file, 36 + 20 in
  // the RIFF size.
  EXPECT_EQ(b.size(), 64u);
  EXPECT_EQ(U32(b, 4), 56u);
  EXPECT_EQ(U32(b, 40), 20u);
}

// A full disk: a header that cannot be written is a writer that cannot be made; data that
// cannot be written is not counted, and the writer says it failed.
TEST(WaveWriter, AFullDiskIsAFailedTake) {
  // /dev/full opens normally and refuses every write for lack of space, so it is the header, not
  // the open, that fails.
  EXPECT_THROW(CWaveWriter("/dev/full", 44100, 16, 2), WaveErrors::FileOperation);

  // The eight buffers below need 141120 bytes and the disk has 65536, so at most three whole ones
  // fit and the failure comes in mid-take.
  qmtest::FullDisk disk(64 * 1024);
  const std::string path = disk.Folder() + "record.wav";
  std::unique_ptr<CWaveWriter> w;
  std::int32_t n = 0;
  std::string read;
  ASSERT_TRUE(disk.Within([&] {
    w = std::make_unique<CWaveWriter>(path, 44100, 16, 2);
    EXPECT_FALSE(w->Failed());
    const std::string data = Bytes(17640);
    for (int i = 0; i < 8; ++i) {
      n = std::int32_t(data.size());
      w->Write(data.data(), n);
    }
    w->Close();
    read = qmtest::ReadFile(path);
  }));
  EXPECT_TRUE(w->Failed());
  // n holds what the eighth Write reported: a call that cannot store its whole buffer must lower
  // the count.
  EXPECT_LT(n, 17640);
  EXPECT_LT(w->DataBytes(), 8u * 17640);
  ASSERT_GE(read.size(), 44u);
  EXPECT_EQ(U32(read, 40), w->DataBytes());  // the header claims no byte that is not there
}

// A take cut off by kill -9 keeps the header it began with (sizes 36 and 0): what was
// recorded after it is served all the same, as the closed take's header would have said.
TEST(WaveReader, ATakeNeverClosedServesEveryRecordedByte) {
  const std::string dir = qmtest::MakeTempDir("wave");
  const std::string data = Bytes(9000);
  // Ends just before the data size field, which each case appends with its own value.
  const std::string header = "RIFF" + Le32(36) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(8000) +
                             Le16(1) + Le16(8) + "data";
  struct Case {
    const char* what;
    std::uint32_t dataSize;
    std::string file;
    std::string served;
  } cases[] = {
      {"never closed", 0, header + Le32(0) + data, data},
      {"sizes of a shorter take", 1000, header + Le32(1000) + data, data},
      {"closed, nothing recorded", 0, header + Le32(0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::WriteFile(dir + "t.wav", c.file);
    CWaveReader r(dir + "t.wav");
    // The size comes from the bytes present after the header, not from the field: 9000 for a field
    // of 0 and of 1000 alike.
    EXPECT_EQ(r.DataSize(), c.served.size());
    EXPECT_EQ(ReadAll(r), c.served);
  }
}

TEST(WaveFiles, UnopenablePathsThrowFileOperation) {
  std::string dir = qmtest::MakeTempDir("wave");
  EXPECT_THROW(CWaveWriter(dir + "no/such/folder/x.wav", 44100, 16, 2), WaveErrors::FileOperation);
  // The folder itself as the path: it exists but cannot be opened for writing.
  EXPECT_THROW(CWaveWriter(dir, 44100, 16, 2), WaveErrors::FileOperation);
  EXPECT_THROW(CWaveReader(dir + "missing.wav"), WaveErrors::FileOperation);
}

TEST(WaveReader, FindsTheDataAndThrowsTheClassOfABadHeader) {
  std::string dir = qmtest::MakeTempDir("wave");
  std::string data = Bytes(501);
  // In this file "WAVE" stands at 8, "fmt " at 12 and "data" at 36; the damaged cases cut and
  // replace at these offsets.
  std::string good = WaveBytes(16, "", data, 501);
  // Its size 14 is "INFO", "ICMT", a 4-byte length and two characters. The last 'd' makes the file
  // read "ddata", which a letter-by-letter search misses if it drops the second 'd' after the
  // first mismatch.
  std::string list = "LIST" + Le32(14) + "INFOICMT" + Le32(2) + "xd";  // ends in a 'd'
  struct Case {
    const char* name;
    std::string bytes;
    int expect;  // 0 reads `data`; 1 riff, 2 wave, 3 fmt, 4 data
  } cases[] = {
      {"canonical", good, 0},
      {"fmt18", WaveBytes(18, "", data, 501), 0},
      {"list", WaveBytes(16, list, data, 501), 0},
      {"fmt18+list", WaveBytes(18, list, data, 501), 0},
      {"bad riff", "RIFX" + good.substr(4), 1},
      {"short", "RIF", 1},
      {"bad wave", good.substr(0, 8) + "AVI " + good.substr(12), 2},
      {"bad fmt", good.substr(0, 12) + "junk" + good.substr(16), 3},
      {"no data", good.substr(0, 36) + "list" + Le32(4) + "abcd", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "f.wav";
    qmtest::WriteFile(path, c.bytes);
    int got = 0;
    std::string read;
    try {
      CWaveReader r(path);
      uint32_t rate = 0;
      uint16_t bits = 0, ch = 0;
      r.GetFormat(rate, bits, ch);
      EXPECT_EQ(rate, 8000u);
      EXPECT_EQ(bits, 8);
      EXPECT_EQ(ch, 1);
      // 501 bytes in pieces of 100 end with a read of a single byte.
      read = ReadAll(r, 100);
    } catch (WaveErrors::RiffDoesntMatch) {
      got = 1;
    } catch (WaveErrors::WaveDoesntMatch) {
      got = 2;
    } catch (WaveErrors::FmtDoesntMatch) {
      got = 3;
    } catch (WaveErrors::DataDoesntMatch) {
      got = 4;
    }
    EXPECT_EQ(got, c.expect);
    if (c.expect == 0) {
      EXPECT_EQ(read, data);
    }
  }
}

TEST(WaveReader, CutShortFileGivesWhatItHoldsAndSeeksClamp) {
  std::string path = qmtest::MakeTempDir("wave") + "cut.wav";
  std::string data = Bytes(1000);
  // The header promises 4000 bytes; only 1000 are there.
  qmtest::WriteFile(path, WaveBytes(16, "", data, 4000));
  CWaveReader r(path);
  EXPECT_EQ(r.DataSize(), 1000u);
  std::vector<char> buf(5000);
  uint32_t n = 5000;
  r.Read(buf.data(), n);
  ASSERT_EQ(n, 1000u);
  EXPECT_EQ(std::string(buf.data(), n), data);
  n = 10;
  r.Read(buf.data(), n);
  EXPECT_EQ(n, 0u);

  // The rows run in order on one reader, each relative seek starting where the row before ended:
  // 300 leaves 700, then -100 leaves 800. A target before the start stops at the start when
  // relative, but -1 from the start lands at the end.
  struct Seek {
    int32_t offset;
    bool fromStart;
    uint32_t remaining;  // afterwards
  } seeks[] = {
      {100, true, 900},   {5000, true, 0},   {-1, true, 0},   {0, true, 1000},
      {-50, false, 1000}, {300, false, 700}, {-100, false, 800}, {2000, false, 0},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(std::to_string(s.offset) + (s.fromStart ? " from start" : " relative"));
    EXPECT_TRUE(r.Seek(s.offset, s.fromStart));
    EXPECT_EQ(r.Remaining(), s.remaining);
    if (s.remaining) {
      n = 1;
      r.Read(buf.data(), n);
      ASSERT_EQ(n, 1u);
      // The byte read shows that the file position agrees with Remaining: 900 left means position
      // 100.
      EXPECT_EQ(buf[0], data[1000 - s.remaining]);
      // Takes back the byte just read; otherwise the -100 row would start from 301 and leave 799.
      r.Seek(-1, false);
    }
  }
  r.Close();
  // A closed reader refuses even a seek to the start, and a read gives 0 bytes.
  EXPECT_FALSE(r.Seek(0, true));
  n = 10;
  r.Read(buf.data(), n);
  EXPECT_EQ(n, 0u);
}

TEST(WaveReader, ReadsWhatTheWriterWrote) {
  std::string path = qmtest::MakeTempDir("wave") + "round.wav";
  // An odd count, so the last 16-bit sample is incomplete; the stray byte must still come back.
  std::string data = Bytes(17640 + 5);
  {
    CWaveWriter w(path, 22050, 16, 1);
    int32_t n = int32_t(data.size());
    w.Write(data.data(), n);
  }
  CWaveReader r(path);
  uint32_t rate = 0;
  uint16_t bits = 0, ch = 0;
  r.GetFormat(rate, bits, ch);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(ch, 1);
  EXPECT_EQ(ReadAll(r, 4096), data);
}
