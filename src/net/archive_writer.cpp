#include "net/archive_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/zip_crypto.h"

namespace archive {

const DeflateLevel kDeflateLevels[10] = {
    {0, 0, 0, 0},      {4, 4, 8, 4},       {4, 5, 16, 8},       {4, 6, 32, 32},     {4, 4, 16, 16},
    {8, 16, 32, 32},   {8, 16, 128, 128},  {8, 32, 128, 256},   {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

std::uint16_t DeflateLevelFlags(int level) {
  if (level <= 2) return 4;
  if (level > 7) return 2;
  return 0;
}

}  // namespace archive

namespace {

// The calling thread's last result (see the reading side).
thread_local ArchiveResult g_lastWrite = 0;

ArchiveResult Done(ArchiveResult r) {
  g_lastWrite = r;
  return r;
}

struct CentralRecord {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t headerOffset = 0;
  std::uint32_t modificationTime = 0;
};

void Put16(std::vector<unsigned char>& v, std::uint32_t x) {
  v.push_back(static_cast<unsigned char>(x & 0xFF));
  v.push_back(static_cast<unsigned char>((x >> 8) & 0xFF));
}
void Put32(std::vector<unsigned char>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

struct ZipWriter {
  std::optional<std::string> password;
  bool hasOutput = false;
  bool toMemory = false;
  int fd = -1;
  bool mustClose = false;
  bool canSeek = false;
  off_t initialOffset = 0;
  unsigned char* memory = nullptr;
  std::uint64_t memorySize = 0;
  bool mapped = false;
  std::uint64_t position = 0;  // relative to the initial offset
  std::uint64_t end = 0;       // bytes of the archive written so far
  ArchiveResult error = 0;
  bool finished = false;
  ArchiveResult finishResult = 0;
  std::vector<CentralRecord> records;
  std::optional<z_stream> deflater;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(16384);
  std::vector<unsigned char> scratch;
  std::optional<archive::ZipKeys> keys;  // while an encrypted entry is written

  // Source of the entry being added.
  int sourceFd = -1;
  bool sourceOwned = false;
  const unsigned char* sourceMemory = nullptr;
  std::uint64_t sourceMemoryLength = 0;
  std::uint64_t sourceMemoryPosition = 0;
  std::int64_t sourceLength = -1;
  std::uint64_t sourceRead = 0;
  std::uint32_t sourceCrc = 0;

  ~ZipWriter() {
    if (deflater) deflateEnd(&*deflater);
  }

  bool Write(const unsigned char* p, std::size_t n) {
    if (error) return false;
    if (toMemory) {
      if (position + n >= memorySize) {  // the region's last byte is never used
        error = archive::kMemorySize;
        return false;
      }
      std::memcpy(memory + position, p, n);
    } else {
      std::size_t left = n;
      const unsigned char* q = p;
      while (left > 0) {
        const ssize_t w = ::write(fd, q, left);
        if (w < 0) {
          if (errno == EINTR) continue;
          error = archive::kWriteError;
          return false;
        }
        q += w;
        left -= static_cast<std::size_t>(w);
      }
    }
    position += n;
    if (position > end) end = position;
    return true;
  }
  bool Write(const std::vector<unsigned char>& v) { return Write(v.data(), v.size()); }
  // Encrypts (for an encrypted entry) and writes entry data.
  bool WriteData(const unsigned char* p, std::size_t n) {
    if (!keys) return Write(p, n);
    if (scratch.size() < n) scratch.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) scratch[i] = keys->Encrypt(p[i]);
    return Write(scratch.data(), n);
  }
  bool Seek(std::uint64_t pos) {
    if (toMemory) {
      if (pos >= memorySize) return false;
      position = pos;
      return true;
    }
    if (!canSeek || ::lseek(fd, initialOffset + static_cast<off_t>(pos), SEEK_SET) < 0) return false;
    position = pos;
    return true;
  }
  // Reads up to n bytes of the source; -1 on a read error.
  long ReadSource(unsigned char* p, std::size_t n) {
    long got = 0;
    if (sourceFd >= 0) {
      if (sourceLength >= 0) {
        const std::uint64_t left = static_cast<std::uint64_t>(sourceLength) - sourceRead;
        if (left < n) n = static_cast<std::size_t>(left);
      }
      while (static_cast<std::size_t>(got) < n) {
        const ssize_t r = ::read(sourceFd, p + got, n - static_cast<std::size_t>(got));
        if (r < 0) {
          if (errno == EINTR) continue;
          return -1;
        }
        if (r == 0) break;
        got += r;
      }
    } else {
      const std::uint64_t left = sourceMemoryLength - sourceMemoryPosition;
      const std::size_t k = left < n ? static_cast<std::size_t>(left) : n;
      if (k) std::memcpy(p, sourceMemory + sourceMemoryPosition, k);
      sourceMemoryPosition += k;
      got = static_cast<long>(k);
    }
    sourceCrc = static_cast<std::uint32_t>(crc32(sourceCrc, p, static_cast<uInt>(got)));
    sourceRead += static_cast<std::uint64_t>(got);
    return got;
  }
  void CloseSource() {
    if (sourceOwned && sourceFd >= 0) ::close(sourceFd);
    sourceFd = -1;
    sourceOwned = false;
    sourceMemory = nullptr;
    sourceMemoryLength = sourceMemoryPosition = 0;
  }
};

ZipWriter* WriterOf(ArchiveHandle h, ArchiveResult* error) {
  if (!h) {
    *error = archive::kBadArguments;
    return nullptr;
  }
  if (h->kind == archive::kReadKind) {
    *error = archive::kMixed;
    return nullptr;
  }
  if (h->kind != archive::kWriteKind || !h->object) {
    *error = archive::kBadArguments;
    return nullptr;
  }
  return static_cast<ZipWriter*>(h->object);
}

ArchiveHandle CreateArchiveCommon(void* target, std::uint32_t size, int targetKind, const char* password) {
  auto* w = new ZipWriter;
  if (password && *password) w->password = std::string(password);
  auto fail = [&](ArchiveResult code) -> ArchiveHandle {
    if (w->mustClose && w->fd >= 0) ::close(w->fd);
    delete w;
    g_lastWrite = code;
    return nullptr;
  };
  if (w->hasOutput) return fail(archive::kNotInitialised);
  switch (targetKind) {
    case 1: {
      w->fd = static_cast<int>(reinterpret_cast<std::intptr_t>(target));
      const off_t pos = ::lseek(w->fd, 0, SEEK_CUR);
      w->canSeek = pos >= 0;
      w->initialOffset = pos >= 0 ? pos : 0;
      break;
    }
    case 2:
      if (!target) return fail(archive::kBadArguments);
      w->fd = ::open(static_cast<const char*>(target), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (w->fd < 0) return fail(archive::kCannotOpen);
      w->mustClose = w->canSeek = true;
      break;
    case 3:
      if (size == 0) return fail(archive::kMemorySize);
      w->toMemory = w->canSeek = true;
      w->memorySize = size;
      if (target) {
        w->memory = static_cast<unsigned char*>(target);
      } else {
        void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return fail(archive::kNoMemory);
        w->memory = static_cast<unsigned char*>(m);
        w->mapped = true;
      }
      break;
    default: return fail(archive::kBadArguments);
  }
  w->hasOutput = true;
  g_lastWrite = archive::kOk;
  return new ArchiveHandleRecord{archive::kWriteKind, w};
}

bool NameStartsWithDot(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  return name[0] == '.';
}

bool StoredExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* s : {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"})
    if (ext == s) return true;
  return false;
}

// The owner-may-execute bit of a file that carries the executable signature the format knows.
bool LooksExecutable(int fd, std::int64_t length) {
  if (length <= 40) return false;
  unsigned char head[40];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  if ((head[0] | (head[1] << 8)) != 0x54AD) return false;
  const std::uint32_t at = (head[36] | (head[37] << 8) | (head[38] << 16) | (static_cast<std::uint32_t>(head[39]) << 24)) + 52u;
  if (static_cast<std::int64_t>(at) + 4 > length) return false;
  unsigned char sig[4];
  if (::pread(fd, sig, 4, at) != 4) return false;
  const std::uint32_t v = sig[0] | (sig[1] << 8) | (sig[2] << 16) | (static_cast<std::uint32_t>(sig[3]) << 24);
  return v == 0x5A4D || v == 0x454E || v == 0x454C || v == 0x4550;
}

std::vector<unsigned char> LocalHeader(const CentralRecord& r, std::uint16_t flags, std::uint32_t crc,
                                       std::uint32_t csize, std::uint32_t usize, std::uint32_t mtime,
                                       std::uint32_t atime, std::uint32_t ctime) {
  std::vector<unsigned char> v;
  Put32(v, 0x04034B50);
  Put16(v, 20);
  Put16(v, flags);
  Put16(v, r.method);
  Put16(v, r.dosTime);
  Put16(v, r.dosDate);
  Put32(v, crc);
  Put32(v, csize);
  Put32(v, usize);
  Put16(v, static_cast<std::uint32_t>(r.name.size()));
  Put16(v, 17);
  v.insert(v.end(), r.name.begin(), r.name.end());
  v.push_back('U');
  v.push_back('T');
  Put16(v, 13);
  v.push_back(7);
  Put32(v, mtime);
  Put32(v, atime);
  Put32(v, ctime);
  return v;
}

ArchiveResult AddToArchiveCommon(ArchiveHandle h, const char* name, const void* source, std::int64_t length,
                                 int sourceKind) {
  ArchiveResult err = 0;
  ZipWriter* w = WriterOf(h, &err);
  if (!w) return err;
  if (w->error) return archive::kPreviousError;
  if (w->finished) return archive::kEnded;
  if (!name || !*name) return archive::kBadArguments;
  CentralRecord r;
  r.name = name;
  for (char& c : r.name)
    if (c == '\\') c = '/';
  const bool folder = sourceKind == 4;
  if (folder && r.name.back() != '/') r.name += '/';
  if (r.name.size() > 0xFFFF) return archive::kBadArguments;
  r.method = (folder || StoredExtension(r.name)) ? 0 : 8;

  // The source, its attributes and times.
  w->CloseSource();
  w->sourceLength = -1;
  w->sourceRead = 0;
  w->sourceCrc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  std::time_t now = std::time(nullptr);
  std::int64_t mtime = now, atime = now, ctime = now;
  std::uint32_t attributes = 0x80000000u;
  // A source file whose name begins with a point is a hidden one here.
  const bool hiddenSource = sourceKind == 2 && source &&
                            NameStartsWithDot(static_cast<const char*>(source));
  auto fromStat = [&](int fd) -> bool {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const bool ro = !(st.st_mode & S_IWUSR);
    attributes = (ro ? 0x01u : 0) | 0x20u | (hiddenSource ? 0x02u : 0);
    if (S_ISDIR(st.st_mode)) attributes |= 0x10u;
    attributes |= S_ISDIR(st.st_mode) ? 0x40000000u : 0x80000000u;
    attributes |= 0x01000000u;
    if (!ro) attributes |= 0x00800000u;
    if (LooksExecutable(fd, st.st_size)) attributes |= 0x00400000u;
    mtime = st.st_mtim.tv_sec;
    atime = st.st_atim.tv_sec;
    ctime = st.st_ctim.tv_sec;
    w->sourceLength = st.st_size;
    return true;
  };
  switch (sourceKind) {
    case 1: {
      const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(source));
      if (fd < 0) return archive::kBadArguments;
      w->sourceFd = fd;
      if (::lseek(fd, 0, SEEK_CUR) >= 0) {
        if (!fromStat(fd)) return archive::kBadArguments;
        ::lseek(fd, 0, SEEK_SET);
      } else {
        w->sourceLength = length;  // -1 when unknown
      }
      break;
    }
    case 2: {
      if (!source) return archive::kBadArguments;
      const int fd = ::open(static_cast<const char*>(source), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return archive::kCannotOpen;
      w->sourceFd = fd;
      w->sourceOwned = true;
      if (!fromStat(fd)) {
        w->CloseSource();
        return archive::kCannotOpen;
      }
      break;
    }
    case 3:
      if (!source && length > 0) return archive::kBadArguments;
      w->sourceMemory = static_cast<const unsigned char*>(source);
      w->sourceMemoryLength = static_cast<std::uint64_t>(length);
      w->sourceLength = length;
      break;
    case 4:
      attributes = 0x41C00010u;
      w->sourceLength = 0;
      break;
    default: return archive::kBadArguments;
  }
  r.externalAttributes = attributes;
  r.modificationTime = static_cast<std::uint32_t>(mtime);
  std::tm lt{};
  const std::time_t mt = static_cast<std::time_t>(mtime);
  localtime_r(&mt, &lt);
  const int year = lt.tm_year + 1900 < 1980 ? 1980 : lt.tm_year + 1900;
  r.dosDate = static_cast<std::uint16_t>((year - 1980) * 512 + (lt.tm_mon + 1) * 32 + lt.tm_mday);
  r.dosTime = static_cast<std::uint16_t>(lt.tm_hour * 2048 + lt.tm_min * 32 + lt.tm_sec / 2);

  const bool encrypted = w->password && !folder;
  // Names beyond ASCII are UTF-8 here; without the flag other tools would read them in
  // their own code page.
  std::uint16_t flags = 8 | (encrypted ? 1 : 0) | (archive::NeedsUtf8NameFlag(r.name) ? archive::kUtf8NameFlag : 0);
  const std::uint32_t announcedCompressed =
      (r.method == 0 && w->sourceLength >= 0) ? static_cast<std::uint32_t>(w->sourceLength) + (encrypted ? 12 : 0) : 0;
  const std::uint32_t announcedSize = w->sourceLength >= 0 ? static_cast<std::uint32_t>(w->sourceLength) : 0xFFFFFFFFu;
  r.headerOffset = static_cast<std::uint32_t>(w->end + static_cast<std::uint64_t>(w->initialOffset));
  const std::uint64_t headerPos = w->end;
  if (w->position != w->end && !w->Seek(w->end)) {
    w->CloseSource();
    return archive::kUnseekable;
  }
  if (!w->Write(LocalHeader(r, flags, 0, announcedCompressed, announcedSize, static_cast<std::uint32_t>(mtime),
                            static_cast<std::uint32_t>(atime), static_cast<std::uint32_t>(ctime)))) {
    w->CloseSource();
    return archive::kWriteError;
  }
  const std::uint64_t dataStart = w->end;

  if (encrypted) {
    w->keys.emplace(*w->password);
    std::random_device rd;
    unsigned char header[12];
    for (unsigned char& b : header) b = static_cast<unsigned char>((rd() >> 7) & 0xFF);
    header[11] = static_cast<unsigned char>(r.dosTime >> 8);
    if (!w->WriteData(header, 12)) {
      w->keys.reset();
      w->CloseSource();
      return archive::kWriteError;
    }
  }

  bool dataOk = true;
  bool flationFailed = false;
  std::uint16_t levelFlags = 0;
  if (!folder && r.method == 0) {
    for (;;) {
      const long n = w->ReadSource(w->buffer.data(), w->buffer.size());
      if (n < 0) {
        dataOk = false;
        break;
      }
      if (n == 0) break;
      if (!w->WriteData(w->buffer.data(), static_cast<std::size_t>(n))) {
        dataOk = false;
        break;
      }
    }
  } else if (!folder) {
    const archive::DeflateLevel& lv = archive::kDeflateLevels[archive::kDeflateLevel];
    levelFlags = archive::DeflateLevelFlags(archive::kDeflateLevel);
    if (!w->deflater) {
      w->deflater.emplace();
      std::memset(&*w->deflater, 0, sizeof(z_stream));
      if (deflateInit2(&*w->deflater, archive::kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        w->deflater.reset();
        flationFailed = true;
      }
    } else if (deflateReset(&*w->deflater) != Z_OK) {
      flationFailed = true;
    }
    if (!flationFailed && deflateTune(&*w->deflater, lv.goodLength, lv.lazy, lv.niceLength, lv.chain) != Z_OK)
      flationFailed = true;
    std::vector<unsigned char> in(16384);
    z_stream& z = *w->deflater;
    bool eof = false;
    while (!flationFailed && dataOk) {
      const long n = eof ? 0 : w->ReadSource(in.data(), in.size());
      if (n < 0) {
        dataOk = false;
        break;
      }
      if (n == 0) eof = true;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      int rc = Z_OK;
      do {
        z.next_out = w->buffer.data();
        z.avail_out = static_cast<uInt>(w->buffer.size());
        rc = deflate(&z, eof ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
          flationFailed = true;
          break;
        }
        const std::size_t produced = w->buffer.size() - z.avail_out;
        if (produced && !w->WriteData(w->buffer.data(), produced)) {
          dataOk = false;
          break;
        }
      } while (z.avail_out == 0);
      if (eof) {
        if (rc != Z_STREAM_END && !flationFailed && dataOk) flationFailed = true;
        break;
      }
    }
  }
  w->keys.reset();
  w->CloseSource();
  r.uncompressedSize = static_cast<std::uint32_t>(w->sourceRead);
  r.crc = w->sourceCrc;
  if (w->error) return w->error;
  if (flationFailed) return archive::kFlation;
  if (!dataOk) return archive::kWriteError;

  r.compressedSize = static_cast<std::uint32_t>(w->end - dataStart);
  r.flags = static_cast<std::uint16_t>(flags | levelFlags);
  if (!w->canSeek || encrypted) {
    if (r.method == 0 && !folder && r.compressedSize != announcedCompressed) return archive::kChangedMind;
    std::vector<unsigned char> d;
    Put32(d, 0x08074B50);
    Put32(d, r.crc);
    Put32(d, r.compressedSize);
    Put32(d, r.uncompressedSize);
    if (!w->Write(d)) return archive::kWriteError;
  } else {
    flags = static_cast<std::uint16_t>(flags & ~8u);
    r.flags = static_cast<std::uint16_t>(flags | levelFlags);
    const std::uint64_t endPos = w->end;
    if (!w->Seek(headerPos)) return archive::kUnseekable;
    if (!w->Write(LocalHeader(r, flags, r.crc, r.compressedSize, r.uncompressedSize, static_cast<std::uint32_t>(mtime),
                              static_cast<std::uint32_t>(atime), static_cast<std::uint32_t>(ctime))))
      return archive::kWriteError;
    if (!w->Seek(endPos)) return archive::kUnseekable;
  }
  w->records.push_back(std::move(r));
  return archive::kOk;
}

ArchiveResult Finish(ZipWriter* w) {
  if (w->finished) return w->finishResult;
  w->finished = true;
  ArchiveResult result = archive::kOk;
  if (w->position != w->end && !w->Seek(w->end)) result = archive::kWriteError;
  const std::uint64_t directoryStart = w->end;
  for (const CentralRecord& r : w->records) {
    if (result != archive::kOk) break;
    std::vector<unsigned char> v;
    Put32(v, 0x02014B50);
    Put16(v, 2839);
    Put16(v, 20);
    Put16(v, r.flags);
    Put16(v, r.method);
    Put16(v, r.dosTime);
    Put16(v, r.dosDate);
    Put32(v, r.crc);
    Put32(v, r.compressedSize);
    Put32(v, r.uncompressedSize);
    Put16(v, static_cast<std::uint32_t>(r.name.size()));
    Put16(v, 9);
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, 0);
    Put32(v, r.externalAttributes);
    Put32(v, r.headerOffset);
    v.insert(v.end(), r.name.begin(), r.name.end());
    v.push_back('U');
    v.push_back('T');
    Put16(v, 5);
    v.push_back(7);
    Put32(v, r.modificationTime);
    if (!w->Write(v)) result = archive::kWriteError;
  }
  if (result == archive::kOk) {
    std::vector<unsigned char> e;
    Put32(e, 0x06054B50);
    Put16(e, 0);
    Put16(e, 0);
    Put16(e, static_cast<std::uint32_t>(w->records.size()));
    Put16(e, static_cast<std::uint32_t>(w->records.size()));
    Put32(e, static_cast<std::uint32_t>(w->end - directoryStart));
    Put32(e, static_cast<std::uint32_t>(directoryStart + static_cast<std::uint64_t>(w->initialOffset)));
    Put16(e, 0);
    if (!w->Write(e)) result = archive::kWriteError;
  }
  w->records.clear();
  w->finishResult = result;
  return result;
}

}  // namespace

namespace archive {
ArchiveResult LastWriteResult() { return g_lastWrite; }
}  // namespace archive

ArchiveHandle CreateArchive(const char* fileName, const char* password) {
  return CreateArchiveCommon(const_cast<char*>(fileName), 0, 2, password);
}
ArchiveHandle CreateArchiveOnHandle(int fd, const char* password) {
  return CreateArchiveCommon(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), 0, 1, password);
}
ArchiveHandle CreateArchiveInMemory(void* block, std::uint32_t size, const char* password) {
  return CreateArchiveCommon(block, size, 3, password);
}

ArchiveResult AddFileToArchive(ArchiveHandle h, const char* name, const char* sourceFile) {
  return Done(AddToArchiveCommon(h, name, sourceFile, -1, 2));
}
ArchiveResult AddMemoryToArchive(ArchiveHandle h, const char* name, const void* block, std::uint32_t length) {
  return Done(AddToArchiveCommon(h, name, block, length, 3));
}
ArchiveResult AddHandleToArchive(ArchiveHandle h, const char* name, int fd) {
  return Done(AddToArchiveCommon(h, name, reinterpret_cast<const void*>(static_cast<std::intptr_t>(fd)), -1, 1));
}
ArchiveResult AddHandleToArchiveSized(ArchiveHandle h, const char* name, int fd, std::uint32_t length) {
  return Done(AddToArchiveCommon(h, name, reinterpret_cast<const void*>(static_cast<std::intptr_t>(fd)), length, 1));
}
ArchiveResult AddFolderToArchive(ArchiveHandle h, const char* name) {
  return Done(AddToArchiveCommon(h, name, "", 0, 4));
}

ArchiveResult GetArchiveMemory(ArchiveHandle h, void** block, std::uint32_t* length) {
  ArchiveResult err = 0;
  ZipWriter* w = WriterOf(h, &err);
  if (!w) {
    if (!h) {
      if (block) *block = nullptr;
      if (length) *length = 0;
    }
    return Done(err);
  }
  if (!w->toMemory) return Done(archive::kNotMemory);
  Finish(w);
  if (block) *block = w->memory;
  if (length) *length = static_cast<std::uint32_t>(w->end);
  return Done(archive::kOk);
}

ArchiveResult CloseWriteArchive(ArchiveHandle h) {
  ArchiveResult err = 0;
  ZipWriter* w = WriterOf(h, &err);
  if (!w) return Done(err);
  const ArchiveResult result = Finish(w);
  if (w->mapped) ::munmap(w->memory, w->memorySize);
  if (w->mustClose && w->fd >= 0) ::close(w->fd);
  delete w;
  delete h;
  return Done(result);
}

bool IsWriteArchive(ArchiveHandle h) { return h && h->kind == archive::kWriteKind; }

std::size_t FormatWriteArchiveMessage(ArchiveResult code, char* buffer, std::size_t length) {
  if (code == 1) code = g_lastWrite;
  const char* text = code == archive::kPassword ? "unknown zip result code" : archive::ResultText(code);
  return archive::CopyMessage(text, buffer, length);
}
