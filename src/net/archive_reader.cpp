/*
 * Reads ZIP archives through minizip from a path, an open descriptor or a memory block. Opening
 * builds an UnzipArchive whose ArchiveFile serves minizip through the In callbacks; FetchEntry
 * then moves to an entry and builds its record, and EntryStream delivers the plain bytes that
 * extraction writes to a file, a descriptor or memory. An archive has a single minizip position
 * and at most one open entry, so work on another entry first ends a piecewise extraction. Results
 * are also kept per thread for the message function.
 */
#include "net/archive_reader.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "net/zip_crypto.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace {

// The calling thread's last result, as errno is: unpacking workers run at once (the playing
// media's fetch beside a batch fetch) and each reads back only its own.
thread_local ArchiveResult g_lastRead = 0;

ArchiveResult Done(ArchiveResult r) {
  g_lastRead = r;
  return r;
}

// What minizip reads through: an open descriptor (from its initial offset) or a memory block.
struct ArchiveFile {
  bool isHandle = false;
  bool canSeek = false;
  int fd = -1;
  // Set by a failed read and not cleared again; InError reports it to minizip.
  bool readError = false;
  // The archive begins here, so a descriptor may stand in the middle of a larger file when it is
  // handed over.
  off_t initialOffset = 0;
  // True for files opened by path; a caller's descriptor stays the caller's to close.
  bool mustClose = false;
  // Not a copy: the block must outlive the archive handle.
  const unsigned char* memory = nullptr;
  std::uint64_t memoryLength = 0;
  std::uint64_t memoryPosition = 0;
};

// The "file name" given to unzOpen2_64 is really the ArchiveFile's address; returning it makes it
// the stream argument of the other callbacks.
voidpf ZCALLBACK InOpen(voidpf, const void* source, int) { return const_cast<void*>(source); }

uLong ZCALLBACK InRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<ArchiveFile*>(stream);
  if (f->isHandle) {
    std::size_t got = 0;
    // One read may bring less than asked. Going on until size is reached makes a short count mean
    // the end of the file or an error.
    while (got < size) {
      const ssize_t r = ::read(f->fd, static_cast<char*>(buf) + got, size - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        f->readError = true;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return static_cast<uLong>(got);
  }
  // A seek may have left the position past the end; without this test the subtraction below would
  // wrap to a huge length.
  if (f->memoryPosition >= f->memoryLength) return 0;
  std::uint64_t n = f->memoryLength - f->memoryPosition;
  if (n > size) n = size;
  std::memcpy(buf, f->memory + f->memoryPosition, n);
  f->memoryPosition += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK InWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK InTell(voidpf, voidpf stream) {
  auto* f = static_cast<ArchiveFile*>(stream);
  if (!f->isHandle) return f->memoryPosition;
  if (!f->canSeek) return 0;
  const off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  // Positions are relative to the archive's start: with an initial offset of 100, descriptor
  // position 150 is reported as 50. InSeek adds the offset back.
  return pos < f->initialOffset ? 0 : static_cast<ZPOS64_T>(pos - f->initialOffset);
}

long ZCALLBACK InSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<ArchiveFile*>(stream);
  if (f->isHandle) {
    if (!f->canSeek) return 29;
    off_t r = -1;
    switch (origin) {
      // Only SEEK_SET needs the initial offset; the current position and the end of the file are
      // the same places whichever start is used.
      case ZLIB_FILEFUNC_SEEK_SET: r = ::lseek(f->fd, f->initialOffset + static_cast<off_t>(offset), SEEK_SET); break;
      case ZLIB_FILEFUNC_SEEK_CUR: r = ::lseek(f->fd, static_cast<off_t>(offset), SEEK_CUR); break;
      case ZLIB_FILEFUNC_SEEK_END: r = ::lseek(f->fd, static_cast<off_t>(offset), SEEK_END); break;
      default: return 19;
    }
    return r < 0 ? -1 : 0;
  }
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: f->memoryPosition = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: f->memoryPosition += offset; break;
    // The position isn't checked against the length here; InRead answers 0 bytes when it lies
    // beyond the end.
    case ZLIB_FILEFUNC_SEEK_END: f->memoryPosition = f->memoryLength + offset; break;
    default: return 19;
  }
  return 0;
}

int ZCALLBACK InClose(voidpf, voidpf stream) {
  auto* f = static_cast<ArchiveFile*>(stream);
  if (f->isHandle && f->mustClose && f->fd >= 0) {
    ::close(f->fd);
    // Marks the descriptor as closed, so the archive's destructor doesn't close the number a
    // second time.
    f->fd = -1;
  }
  return 0;
}

int ZCALLBACK InError(voidpf, voidpf stream) { return static_cast<ArchiveFile*>(stream)->readError ? 1 : 0; }

// The plain bytes of the current entry. minizip inflates entries without encryption; the
// system's minizip is built without decryption, so encrypted entries are read raw here,
// decrypted, inflated and checked against their CRC.
class EntryStream {
 public:
  EntryStream(unzFile uf, const unz_file_info64& info) : uf_(uf), info_(info), encrypted_(info.flag & 1) {}
  ~EntryStream() { Abandon(); }
  bool Encrypted() const { return encrypted_; }

  // Prepares the entry minizip stands on. A plain entry is left to minizip; an encrypted one is
  // opened raw, its 12-byte header is decrypted and checked, and an inflater is set up if the data
  // is deflated. On failure the object may hold an open entry, which Abandon releases.
  ArchiveResult Open(const std::optional<std::string>& password) {
    if (!encrypted_) {
      if (unzOpenCurrentFile(uf_) != UNZ_OK) return archive::kCorrupt;
      open_ = true;
      return archive::kOk;
    }
    if (!password) return archive::kPassword;
    if (info_.compression_method != 0 && info_.compression_method != Z_DEFLATED) return archive::kCorrupt;
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(uf_, &method, &level, 1) != UNZ_OK) return archive::kCorrupt;
    open_ = true;
    // Fresh keys for this entry: the key state moves on with each decrypted byte, so bytes must
    // pass through it once and in stored order.
    keys_.emplace(*password);
    unsigned char header[12];
    if (unzReadCurrentFile(uf_, header, 12) != 12) return archive::kPassword;
    unsigned char last = 0;
    // Only the last byte is compared, but all twelve must be decrypted to bring the keys to where
    // the data begins.
    for (unsigned char c : header) last = keys_->Decrypt(c);
    // The check byte: the CRC's high byte, or the DOS time's when sizes follow the data.
    const unsigned char expected = (info_.flag & 8) ? static_cast<unsigned char>((info_.dosDate >> 8) & 0xFF)
                                                    : static_cast<unsigned char>(info_.crc >> 24);
    // One byte lets about 1 wrong password in 256 through; such a password shows up later as an
    // inflate error or in the CRC test of Close.
    if (last != expected) return archive::kPassword;
    if (info_.compression_method == Z_DEFLATED) {
      // Negative window bits select raw deflate data, since ZIP entries carry no zlib header or
      // trailer.
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return archive::kFlation;
      zOpen_ = true;
      in_.resize(16384);
    }
    return archive::kOk;
  }

  // Bytes read (> 0), 0 at the end, -1 on a data error.
  int Read(unsigned char* buf, unsigned n) {
    if (!encrypted_) return unzReadCurrentFile(uf_, buf, n);
    // Cannot wrap: n is capped to what is left below, so produced_ never passes the declared size.
    const std::uint64_t left = info_.uncompressed_size - produced_;
    if (left == 0 || streamEnd_) return 0;
    if (n > left) n = static_cast<unsigned>(left);
    int got = 0;
    if (info_.compression_method == 0) {
      got = unzReadCurrentFile(uf_, buf, n);
      if (got < 0) return -1;
      for (int i = 0; i < got; ++i) buf[i] = keys_->Decrypt(buf[i]);
    } else {
      z_.next_out = buf;
      z_.avail_out = n;
      while (z_.avail_out > 0 && !streamEnd_) {
        // New input is fetched only when the old is used up, because the refill overwrites in_
        // from its start.
        if (z_.avail_in == 0) {
          const int raw = unzReadCurrentFile(uf_, in_.data(), static_cast<unsigned>(in_.size()));
          if (raw < 0) return -1;
          if (raw == 0) {
            // Output already made in this call is returned first; the next call makes none and
            // reports the error.
            if (z_.avail_out < n) break;
            return -1;  // the data ended before the stream did
          }
          for (int i = 0; i < raw; ++i) in_[static_cast<std::size_t>(i)] = keys_->Decrypt(in_[static_cast<std::size_t>(i)]);
          z_.next_in = in_.data();
          z_.avail_in = static_cast<uInt>(raw);
        }
        // Z_BUF_ERROR with no input left only means that inflate wants more, so the loop refills;
        // any other failure is a data error.
        const int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
          streamEnd_ = true;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_in == 0)) {
          return -1;
        }
      }
      got = static_cast<int>(n - z_.avail_out);
    }
    // The CRC is defined over the plain bytes, so it is taken after decryption and inflation.
    crc_ = static_cast<std::uint32_t>(crc32(crc_, buf, static_cast<uInt>(got)));
    produced_ += static_cast<std::uint64_t>(got);
    return got;
  }

  // For an encrypted entry the count decides, not the end of the deflate stream: a stream that
  // ends before the declared size is not at its end.
  bool AtEnd() {
    if (!encrypted_) return unzeof(uf_) != 0;
    return produced_ == info_.uncompressed_size;
  }

  // Ends the entry; a CRC that doesn't match the bytes read is a data error.
  ArchiveResult Close() {
    if (!open_) return archive::kOk;
    // Asked before the entry is closed, as unzeof needs an open entry.
    const bool atEnd = AtEnd();
    const int closed = unzCloseCurrentFile(uf_);
    open_ = false;
    if (zOpen_) inflateEnd(&z_);
    zOpen_ = false;
    // minizip compares the CRC of a plain entry itself when it has been read to its end, and the
    // close reports a mismatch.
    if (!encrypted_) return closed == UNZ_OK ? archive::kOk : archive::kFlation;
    // Raw reading skips minizip's CRC test, so it is made here. A mismatch is reported as a
    // password error because a wrong password that passed the check byte ends the same way.
    return atEnd && crc_ == info_.crc ? archive::kOk : archive::kPassword;
  }
  // Releases the entry without judging its data. The flags make it harmless after Close or a
  // second call, which the destructor relies on.
  void Abandon() {
    if (open_) unzCloseCurrentFile(uf_);
    open_ = false;
    if (zOpen_) inflateEnd(&z_);
    zOpen_ = false;
  }

 private:
  unzFile uf_;
  unz_file_info64 info_;
  bool encrypted_;
  bool open_ = false;
  bool zOpen_ = false;
  bool streamEnd_ = false;
  z_stream z_{};
  std::optional<archive::ZipKeys> keys_;
  std::vector<unsigned char> in_;
  std::uint32_t crc_ = 0;
  std::uint64_t produced_ = 0;
};

// The state behind a reading handle. minizip keeps the address of input, so the object must stay
// where it was allocated while uf is open.
struct UnzipArchive {
  unzFile uf = nullptr;
  ArchiveFile input;
  std::int32_t entryCount = 0;
  // -1 means the position is unknown and makes MoveTo start again at the first entry.
  std::int32_t current = -1;     // minizip's current entry
  std::int32_t inProgress = -1;  // the entry open for piecewise extraction into memory
  std::unique_ptr<EntryStream> stream;
  // The record fetched last, so that asking for the same index again needs no reading.
  ArchiveEntry kept;
  std::int32_t keptIndex = -1;
  std::optional<std::string> password;
  std::vector<unsigned char> buffer;  // obtained at the first extraction
  // Kept with a separator at its end, because targets are simply appended to it.
  std::string baseDir;
  std::uint64_t bytesWritten = 0;  // by every extraction of this archive

  ~UnzipArchive() {
    // The stream works on uf and so has to go first. unzClose closes an owned descriptor through
    // InClose; the other branch serves archives that have no uf, such as one without entries.
    EndInProgress();
    if (uf) unzClose(uf);
    else if (input.mustClose && input.fd >= 0) ::close(input.fd);
  }
  void EndInProgress() {
    stream.reset();
    inProgress = -1;
  }
};

// What one entry is, beyond its public record.
struct EntryFacts {
  unz_file_info64 info{};
  bool isLink = false;
  bool isDirectory = false;
  bool encrypted = false;
};

// Checks a handle and gives its archive, or null with the reason: kMixed for a writing handle,
// kBadArguments for a null or unknown one. It leaves the last result alone, so callers pass the
// error through Done.
UnzipArchive* ReaderOf(ArchiveHandle h, ArchiveResult* error) {
  if (!h) {
    *error = archive::kBadArguments;
    return nullptr;
  }
  if (h->kind == archive::kWriteKind) {
    *error = archive::kMixed;
    return nullptr;
  }
  if (h->kind != archive::kReadKind || !h->object) {
    *error = archive::kBadArguments;
    return nullptr;
  }
  return static_cast<UnzipArchive*>(h->object);
}

// The walk goes forward only. From entry 5, entry 7 takes two steps, while entry 3 means returning
// to the first and taking three. A failed step leaves the position unknown.
bool MoveTo(UnzipArchive* a, std::int32_t index) {
  if (a->current < 0 || index < a->current) {
    if (unzGoToFirstFile(a->uf) != UNZ_OK) return false;
    a->current = 0;
  }
  while (a->current < index) {
    if (unzGoToNextFile(a->uf) != UNZ_OK) {
      a->current = -1;
      return false;
    }
    ++a->current;
  }
  return true;
}

std::uint32_t Le32(const unsigned char* p) {
  // Each byte is widened before it is shifted, so the top one can't run into an int's sign bit.
  // Bytes 50 4B 05 06 give 0x06054B50.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The current entry's directory record and its whole stored name as the program's text
// (a name in the code page is read whole before it is decoded, so no character is split).
ArchiveResult CurrentEntryName(UnzipArchive* a, unz_file_info64* info, std::string* name) {
  // The first call yields the name's length, the second fetches the name into a buffer of that
  // size; the extra byte keeps a NUL at the end.
  if (unzGetCurrentFileInfo64(a->uf, info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return archive::kCorrupt;
  std::vector<char> raw(info->size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(a->uf, info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return archive::kCorrupt;
  // A NUL inside the stored bytes ends the name, as it always has.
  *name = archive::DecodeEntryName(std::string(raw.data()));
  return archive::kOk;
}

// The longest start of a UTF-8 text of at most `limit` bytes that ends on a character.
std::string CutAtCharacter(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte dropped; while it is a continuation byte, the cut lies inside a
  // character. With "ab" and a three-byte character, limit 4 steps back over bytes 4 and 3 and
  // cuts at 2.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The first entry whose stored name, read as FetchEntry reads it, is the wanted name (given
// in UTF-8 or in the code page), exactly or ignoring the case of ASCII letters; -1 when none.
// minizip is left on that entry.
std::int32_t LocateEntry(UnzipArchive* a, const std::string& wanted, bool ignoreCase) {
  // The comparison uses names before CleanEntryName: an entry stored as "/a.srt" is found under
  // that name, though its record says "a.srt".
  const std::string name = archive::DecodeEntryName(wanted);
  const std::string folded = ignoreCase ? platform::AsciiLower(name) : name;
  // Until the walk has begun the position counts as unknown. An archive without entries has no uf
  // and ends here with -1.
  a->current = -1;
  if (!a->uf || unzGoToFirstFile(a->uf) != UNZ_OK) return -1;
  for (std::int32_t i = 0;; ++i) {
    a->current = i;
    unz_file_info64 info{};
    std::string stored;
    // An entry whose name can't be read is passed over; the search goes on.
    if (CurrentEntryName(a, &info, &stored) == archive::kOk &&
        (ignoreCase ? platform::AsciiLower(stored) : stored) == folded)
      return i;
    if (unzGoToNextFile(a->uf) != UNZ_OK) {
      a->current = -1;
      return -1;
    }
  }
}

// Moves to the entry and reads its record (name cleaned, attributes, times, sizes).
ArchiveResult FetchEntry(UnzipArchive* a, std::int32_t index, ArchiveEntry* rec, EntryFacts* facts) {
  if (!MoveTo(a, index)) return archive::kCorrupt;
  EntryFacts local;
  EntryFacts& f = facts ? *facts : local;
  std::string rawName;
  if (ArchiveResult r = CurrentEntryName(a, &f.info, &rawName)) return r;

  // The local header must agree with the directory; then its extra field is read whole.
  int method = 0, level = 0;
  // Opened raw because only the local header is wanted and nothing is inflated. Each way out below
  // closes the entry again before it returns.
  if (unzOpenCurrentFile2(a->uf, &method, &level, 1) != UNZ_OK) return archive::kCorrupt;
  std::vector<unsigned char> extra;
  // A null buffer asks for the extra field's size.
  const int extraSize = unzGetLocalExtrafield(a->uf, nullptr, 0);
  if (extraSize < 0) {
    unzCloseCurrentFile(a->uf);
    return archive::kReadError;
  }
  if (extraSize > 0) {
    extra.resize(static_cast<std::size_t>(extraSize));
    const int got = unzGetLocalExtrafield(a->uf, extra.data(), static_cast<unsigned>(extraSize));
    if (got != extraSize) {
      unzCloseCurrentFile(a->uf);
      return archive::kReadError;
    }
  }
  unzCloseCurrentFile(a->uf);

  ArchiveEntry r;
  r.index = index;
  // The whole name is cleaned before it is cut to the record's field, so what cleaning removes
  // takes no room from the rest.
  const std::string clean = archive::CleanEntryName(rawName);
  std::strncpy(r.name, CutAtCharacter(clean, sizeof r.name - 1).c_str(), sizeof r.name - 1);

  const std::uint32_t ext = static_cast<std::uint32_t>(f.info.external_fa);
  // The high byte of the version field names the system that made the entry, which decides how its
  // external attributes are read.
  const unsigned host = static_cast<unsigned>((f.info.version >> 8) & 0xFF);
  bool dir = false, ro = false, hidden = false, system = false, arch = true;
  // For these hosts the low byte holds DOS attribute bits. For the others the upper 16 bits are
  // read as a Unix mode.
  if (host == 0 || host == 7 || host == 11 || host == 14) {
    ro = ext & 0x01;
    hidden = ext & 0x02;
    system = ext & 0x04;
    dir = ext & 0x10;
    arch = ext & 0x20;
  } else {
    const std::uint32_t mode = ext >> 16;
    // The mode's directory bit, 040000, moved up by 16. The next line tests the owner's write bit,
    // 0200, in the same way: mode 0100644 gives 0x81A40000, a writable file that is no directory.
    dir = ext & 0x40000000u;
    ro = !(ext & 0x00800000u);
    f.isLink = (mode & 0170000u) == 0120000u;
  }
  // Whatever the host, the record carries DOS attribute bits: a read-only file with the archive
  // bit becomes 0x21.
  r.attributes = (dir ? 0x10u : 0) | (arch ? 0x20u : 0) | (hidden ? 0x02u : 0) | (ro ? 0x01u : 0) | (system ? 0x04u : 0);
  // A name ending in a separator also marks a directory, for archives whose attributes don't say
  // so.
  f.isDirectory = dir || (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\'));
  f.encrypted = f.info.flag & 1;

  const auto dosDate = static_cast<std::uint16_t>(f.info.dosDate >> 16);
  const auto dosTime = static_cast<std::uint16_t>(f.info.dosDate & 0xFFFF);
  r.accessTime = r.creationTime = r.modificationTime = archive::DosDateTimeToFileTime(dosDate, dosTime);
  // The extended timestamp block, when there is one, replaces the times it carries.
  std::size_t pos = 0;
  // Blocks follow one another as a two-byte tag, a size and the data. Five bytes are the four of
  // that head and the flags byte read below.
  while (extra.size() >= 5 && pos + 5 <= extra.size()) {
    const unsigned tag = extra[pos] | (extra[pos + 1] << 8);
    const std::size_t size = extra[pos + 2];  // only the low byte counts
    if (tag == 0x5455) {
      const unsigned char flags = extra[pos + 4];
      std::size_t p = pos + 5;
      std::int64_t* slots[3] = {&r.modificationTime, &r.accessTime, &r.creationTime};
      for (int bit = 0; bit < 3; ++bit) {
        // Times that are present are packed without gaps, so p moves only for a set bit: flags 3
        // put the modification time at pos + 5 and the access time at pos + 9, while flags 2 put
        // the access time at pos + 5.
        if (!(flags & (1 << bit))) continue;
        // A block cut short leaves the remaining times at their DOS value.
        if (p + 4 > extra.size()) break;
        *slots[bit] = archive::UnixTimeToFileTime(static_cast<std::int64_t>(Le32(&extra[p])));
        p += 4;
      }
      break;
    }
    pos += 4 + size;
  }
  // The record's sizes have 32 bits; extraction checks its limits against the 64-bit sizes in
  // EntryFacts.
  r.compressedSize = static_cast<std::int32_t>(f.info.compressed_size);
  r.uncompressedSize = static_cast<std::int32_t>(f.info.uncompressed_size);
  *rec = r;
  a->kept = r;
  a->keptIndex = index;
  return archive::kOk;
}

// Opens the current entry's data.
ArchiveResult OpenEntryData(UnzipArchive* a, const EntryFacts& f) {
  // Relies on FetchEntry having just put minizip on the entry that f describes. If Open fails the
  // stream is dropped, so no half-open entry remains in the archive.
  a->stream = std::make_unique<EntryStream>(a->uf, f.info);
  const ArchiveResult r = a->stream->Open(a->password);
  if (r != archive::kOk) a->stream.reset();
  return r;
}

// Inflates the open entry into fd; the entry is ended (and its CRC checked) on every way out.
ArchiveResult CopyEntryData(UnzipArchive* a, const EntryFacts& f, int fd) {
  if (a->buffer.empty()) a->buffer.resize(16384);
  // With encryption, damaged data can't be told from a wrong password, so both are reported as a
  // password error.
  const ArchiveResult dataError = f.encrypted ? archive::kPassword : archive::kFlation;
  std::uint64_t total = 0;
  ArchiveResult result = archive::kOk;
  for (;;) {
    const int r = a->stream->Read(a->buffer.data(), static_cast<unsigned>(a->buffer.size()));
    if (r < 0) {
      result = dataError;
      break;
    }
    if (r == 0) {
      // No more bytes before the declared end means that the data is incomplete.
      if (!a->stream->AtEnd()) result = dataError;
      break;
    }
    total += static_cast<std::uint64_t>(r);
    // Tested before writing, so neither limit is passed on disk. The first is the entry's declared
    // size, the second the total for the whole archive: after 200 MiB, a 60 MiB entry fails once
    // its next piece would take it past 56 MiB.
    if (total > f.info.uncompressed_size || a->bytesWritten + static_cast<std::uint64_t>(r) > archive::kMaxPackageBytes) {
      result = archive::kFlation;
      break;
    }
    const std::string_view piece(reinterpret_cast<const char*>(a->buffer.data()), static_cast<std::size_t>(r));
    if (!platform::WriteAll(fd, piece)) {
      result = archive::kWriteError;
      break;
    }
    a->bytesWritten += static_cast<std::uint64_t>(r);
  }
  const ArchiveResult closed = a->stream->Close();  // CRC mismatch among others
  a->stream.reset();
  // An earlier error is kept, since closing an entry that was left midway may report a failure of
  // its own.
  if (result == archive::kOk) result = closed;
  return result;
}

std::string ToSlashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Extracts one entry to the descriptor fd (targetKind 1) or to the path target (2). The path way
// makes missing folders, writes a temporary file and renames it; the descriptor is only written to
// and stays open.
ArchiveResult ExtractEntryCommon(ArchiveHandle h, std::int32_t index, const char* target, int fd, int targetKind) {
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  a->EndInProgress();
  if (index < 0 || index >= a->entryCount) return Done(archive::kBadArguments);
  if (targetKind == 2 && (!target || !*target)) return Done(archive::kBadArguments);
  ArchiveEntry rec;
  EntryFacts facts;
  if (ArchiveResult r = FetchEntry(a, index, &rec, &facts)) return Done(r);
  if (facts.isLink) return Done(archive::kBadArguments);  // no link is ever made

  if (targetKind == 1) {
    // A directory has no data, so for a descriptor it succeeds with nothing written.
    if (facts.isDirectory) return Done(archive::kOk);
    if (ArchiveResult r = OpenEntryData(a, facts)) return Done(r);
    return Done(CopyEntryData(a, facts, fd));
  }

  // The target path: absolute as given, or below the base directory without leaving it.
  std::string path = ToSlashes(target);
  std::string full;
  if (!path.empty() && path[0] == '/') {
    full = path;
  } else {
    std::string resolved;
    if (!archive::ResolveRelativeTarget(path, &resolved)) return Done(archive::kBadArguments);
    full = a->baseDir + resolved;
  }
  if (facts.isDirectory) {
    return Done(EnsureDirectory(nullptr, full) ? archive::kOk : archive::kCannotOpen);
  }
  while (!full.empty() && full.back() == '/') full.pop_back();
  const std::size_t cut = full.find_last_of('/');
  // The folder keeps its slash: "/a/b.srt" splits into "/a/" and "b.srt".
  const std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
  if (name.empty()) return Done(archive::kBadArguments);
  if (!folder.empty() && !EnsureDirectory(nullptr, folder)) return Done(archive::kCannotOpen);

  // Written beside the target under a short name (so a target name of any length works) and
  // renamed into place: a failure leaves nothing, and a link standing at the target is
  // replaced rather than followed.
  if (ArchiveResult r = OpenEntryData(a, facts)) return Done(r);
  std::string temp;
  // Being in the target's folder keeps the rename within one directory. Mode 0600 keeps the
  // unfinished file private until it is complete.
  const int out = platform::CreateShortNamedFile(folder, ".qm-", 0600, &temp);
  if (out < 0) {
    a->stream.reset();
    return Done(archive::kCannotOpen);
  }
  ArchiveResult r = CopyEntryData(a, facts, out);
  if (r == archive::kOk) {
    // Writable whatever the stored read-only bit: the program keeps writing into what it unpacks.
    ::fchmod(out, 0644);
    // Set after the last write, which would otherwise replace the modification time with the
    // present. Parts of a second are dropped.
    const struct timespec times[2] = {
        {static_cast<time_t>(archive::FileTimeToUnixTime(rec.accessTime)), 0},
        {static_cast<time_t>(archive::FileTimeToUnixTime(rec.modificationTime)), 0}};
    ::futimens(out, times);
  }
  // close may report a write that failed late, so its answer is awaited before the file takes the
  // target's place.
  if (::close(out) != 0 && r == archive::kOk) r = archive::kWriteError;
  if (r == archive::kOk && ::rename(temp.c_str(), full.c_str()) != 0) r = archive::kCannotOpen;
  // After a successful rename the temporary name no longer exists, so only failures remove it.
  if (r != archive::kOk) ::unlink(temp.c_str());
  return Done(r);
}

// An input that holds nothing but an end record of no entries (and its comment).
bool IsBareEmptyArchive(ArchiveFile* in) {
  // minizip's failed attempt has moved the position, so reading starts again at the archive's
  // beginning.
  if (InSeek(nullptr, in, 0, ZLIB_FILEFUNC_SEEK_SET) != 0) return false;
  unsigned char rec[22];
  if (InRead(nullptr, in, rec, sizeof rec) != sizeof rec) return false;
  if (Le32(rec) != 0x06054B50u) return false;
  const unsigned entries = rec[8] | (rec[9] << 8), total = rec[10] | (rec[11] << 8);
  const unsigned comment = rec[20] | (rec[21] << 8);
  // One byte more than the comment is asked for, so data after it shows: with an empty comment, 1
  // byte is requested and exactly 0 must come.
  std::vector<unsigned char> rest(comment + 1u);
  const uLong more = InRead(nullptr, in, rest.data(), static_cast<uLong>(rest.size()));
  return entries == 0 && total == 0 && more == comment;
}

// inputKind says what source is: 1 a descriptor carried in the pointer, 2 a path, 3 a memory block
// of the given length. The result is a handle that CloseReadArchive must free, or null with the
// reason in the thread's last result.
ArchiveHandle OpenArchiveCommon(const void* source, std::uint64_t length, int inputKind, const char* password) {
  auto* a = new UnzipArchive;
  if (password) a->password = std::string(password);
  // Taken once at opening, so a later change of the working directory doesn't move where relative
  // targets go.
  char cwd[4096];
  a->baseDir = ::getcwd(cwd, sizeof cwd) ? cwd : "";
  if (a->baseDir.empty() || (a->baseDir.back() != '/' && a->baseDir.back() != '\\')) a->baseDir += '/';

  // Deleting the archive also closes a file that was opened by path, provided in.mustClose is
  // already set.
  auto fail = [&](ArchiveResult code) -> ArchiveHandle {
    delete a;
    g_lastRead = code;
    return nullptr;
  };
  ArchiveFile& in = a->input;
  switch (inputKind) {
    case 1: {
      const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(source));
      // Gives the archive's start and tests for seeking at once: a pipe fails here, and the ZIP
      // directory at the end could not be reached in it.
      const off_t pos = ::lseek(fd, 0, SEEK_CUR);
      if (pos < 0) return fail(archive::kUnseekable);
      in.isHandle = in.canSeek = true;
      in.fd = fd;
      in.initialOffset = pos;
      break;
    }
    case 2: {
      if (!source) return fail(archive::kBadArguments);
      const int fd = ::open(static_cast<const char*>(source), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return fail(archive::kCannotOpen);
      struct stat st {};
      // open also succeeds on a directory when reading, so the type has to be checked apart.
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(archive::kCannotOpen);
      }
      in.isHandle = in.canSeek = in.mustClose = true;
      in.fd = fd;
      break;
    }
    case 3:
      // A null block of length 0 passes this test, but then yields no end record and fails as
      // kCannotOpen.
      if (!source && length > 0) return fail(archive::kBadArguments);
      in.memory = static_cast<const unsigned char*>(source);
      in.memoryLength = length;
      break;
    default: return fail(archive::kBadArguments);
  }
  zlib_filefunc64_def io{};
  io.zopen64_file = InOpen;
  io.zread_file = InRead;
  io.zwrite_file = InWrite;
  io.ztell64_file = InTell;
  io.zseek64_file = InSeek;
  io.zclose_file = InClose;
  io.zerror_file = InError;
  // minizip closes its input when it gives up; the input stays ours until the end.
  const bool mustClose = in.mustClose;
  in.mustClose = false;
  a->uf = unzOpen2_64(&a->input, &io);
  in.mustClose = mustClose;
  if (in.isHandle && in.fd < 0) return fail(archive::kCannotOpen);
  if (!a->uf) {
    // minizip misses an end record that stands at the very start, which is what an archive
    // without entries is: such an archive opens with a count of 0.
    if (!IsBareEmptyArchive(&a->input)) return fail(archive::kCannotOpen);
    a->entryCount = 0;
    g_lastRead = archive::kOk;
    return new ArchiveHandleRecord{archive::kReadKind, a};
  }
  unz_global_info64 gi{};
  if (unzGetGlobalInfo64(a->uf, &gi) != UNZ_OK) return fail(archive::kCannotOpen);
  // Indexes are 32-bit signed, so entries beyond that range are not counted.
  a->entryCount = gi.number_entry > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(gi.number_entry);
  a->current = 0;  // minizip stands on the first entry after opening
  g_lastRead = archive::kOk;
  return new ArchiveHandleRecord{archive::kReadKind, a};
}

}  // namespace

namespace archive {

ArchiveResult LastReadResult() { return g_lastRead; }

// Strips drive prefixes, leading separators and everything up to a step upwards, starting over
// after each cut because it may expose another. "C:\a/../b.srt" becomes "\a/../b.srt", then
// "a/../b.srt", then "b.srt". Each turn shortens the name, so the loop ends.
std::string CleanEntryName(std::string name) {
  static const char* const kSteps[] = {"\\..\\", "\\../", "/../", "/..\\"};
  for (;;) {
    if (name.size() >= 2 && name[1] == ':') {
      name.erase(0, 2);
      continue;
    }
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
      name.erase(0, 1);
      continue;
    }
    bool cut = false;
    for (const char* step : kSteps) {
      const std::size_t p = name.find(step);
      if (p != std::string::npos) {
        name.erase(0, p + 4);
        cut = true;
        break;
      }
    }
    if (!cut) return name;
  }
}

// Works on the text alone, without looking at the disk. "a/../b//c/" gives "b/c/", while
// "a/../../x" is refused because its second ".." has nothing left to remove. On refusal resolved
// is left as it was.
bool ResolveRelativeTarget(const std::string& relative, std::string* resolved) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  const std::string s = ToSlashes(relative);
  while (start <= s.size()) {
    std::size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    const std::string part = s.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // Texts such as "", "." or "a/.." name nothing below the base and are refused.
  if (parts.empty()) return false;
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  if (!s.empty() && s.back() == '/') out += '/';
  *resolved = out;
  return true;
}

}  // namespace archive

ArchiveHandle OpenArchive(const char* fileName, const char* password) {
  return OpenArchiveCommon(fileName, 0, 2, password);
}

// The archive begins at the descriptor's current position. Reading moves that position, so the
// caller must not read or seek on it while the handle is open.
ArchiveHandle OpenArchiveOnHandle(int fd, const char* password) {
  return OpenArchiveCommon(reinterpret_cast<const void*>(static_cast<std::intptr_t>(fd)), 0, 1, password);
}

// The block is used in place and must stay unchanged until the handle is closed.
ArchiveHandle OpenArchiveInMemory(const void* block, std::uint32_t length, const char* password) {
  return OpenArchiveCommon(block, length, 3, password);
}

// Index -1 asks for the number of entries, which is returned in entry->index.
ArchiveResult GetArchiveEntry(ArchiveHandle h, std::int32_t index, ArchiveEntry* entry) {
  // Cleared before any check, so a failed call doesn't leave an older entry's name and size
  // behind.
  if (entry) {
    entry->index = 0;
    entry->name[0] = '\0';
    entry->uncompressedSize = 0;
  }
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  if (!entry || index < -1 || index >= a->entryCount) return Done(archive::kBadArguments);
  a->EndInProgress();
  // Answered from the kept record without moving minizip; the test for -1 matters because
  // keptIndex is -1 before the first fetch.
  if (index != -1 && index == a->keptIndex) {
    *entry = a->kept;
    return Done(archive::kOk);
  }
  if (index == -1) {
    *entry = ArchiveEntry{};
    entry->index = a->entryCount;
    return Done(archive::kOk);
  }
  return Done(FetchEntry(a, index, entry, nullptr));
}

ArchiveResult FindArchiveEntry(ArchiveHandle h, const char* name, bool ignoreCase, std::int32_t* index,
                               ArchiveEntry* entry) {
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  if (!name) return Done(archive::kBadArguments);
  a->EndInProgress();
  const std::int32_t found = LocateEntry(a, name, ignoreCase);
  if (found < 0) {
    if (index) *index = -1;
    if (entry) {
      *entry = ArchiveEntry{};
      entry->index = -1;
    }
    return Done(archive::kNotFound);
  }
  if (index) *index = found;
  // minizip already stands on the found entry, so a fetch needs no further walk.
  if (entry) return GetArchiveEntry(h, found, entry);
  return Done(archive::kOk);
}

ArchiveResult ExtractEntry(ArchiveHandle h, std::int32_t index, const char* targetPath) {
  return ExtractEntryCommon(h, index, targetPath, -1, 2);
}

ArchiveResult ExtractEntryToHandle(ArchiveHandle h, std::int32_t index, int fd) {
  return ExtractEntryCommon(h, index, nullptr, fd, 1);
}

// Called repeatedly with the same index, it continues where it stopped: a 100-byte entry and a
// 40-byte buffer give kMoreData twice, then kOk with the last 20 bytes. A call after that starts
// at the beginning again.
ArchiveResult ExtractEntryToMemory(ArchiveHandle h, std::int32_t index, void* buffer, std::uint32_t length) {
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  if (!buffer || length == 0) return Done(archive::kBadArguments);
  // The second test is for index -1, which would otherwise match the idle value and use a stream
  // that isn't there.
  if (index != a->inProgress || a->inProgress < 0) {
    a->EndInProgress();
    if (index < 0 || index >= a->entryCount) return Done(archive::kBadArguments);
    ArchiveEntry rec;
    EntryFacts facts;
    if (ArchiveResult r = FetchEntry(a, index, &rec, &facts)) return Done(r);
    if (facts.isLink) return Done(archive::kBadArguments);
    if (ArchiveResult r = OpenEntryData(a, facts)) return Done(r);
    a->inProgress = index;
  }
  const ArchiveResult dataError = a->stream->Encrypted() ? archive::kPassword : archive::kFlation;
  const int r = a->stream->Read(static_cast<unsigned char*>(buffer), length);
  if (r < 0) {
    a->EndInProgress();
    return Done(dataError);
  }
  if (r > 0 && !a->stream->AtEnd()) return Done(archive::kMoreData);
  // Kept before Close, after which the stream can no longer answer for a plain entry.
  const bool atEnd = a->stream->AtEnd();
  const ArchiveResult closed = a->stream->Close();
  a->EndInProgress();
  if (!atEnd) return Done(dataError);
  return Done(closed);
}

ArchiveResult SetExtractBaseDir(ArchiveHandle h, const char* directory) {
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  if (!directory) return Done(archive::kBadArguments);
  // The directory isn't checked or created here; an extraction makes what is missing.
  a->baseDir = directory;
  if (a->baseDir.empty() || (a->baseDir.back() != '/' && a->baseDir.back() != '\\')) a->baseDir += '/';
  return Done(archive::kOk);
}

ArchiveResult CloseReadArchive(ArchiveHandle h) {
  ArchiveResult err = 0;
  UnzipArchive* a = ReaderOf(h, &err);
  if (!a) return Done(err);
  a->EndInProgress();
  // An archive without entries has no uf, so its input is closed directly.
  const int closed = a->uf ? unzClose(a->uf) : (InClose(nullptr, &a->input), UNZ_OK);
  // Keeps the destructor from closing it a second time.
  a->uf = nullptr;
  delete a;
  delete h;
  return Done(closed == UNZ_OK ? archive::kOk : archive::kCorrupt);
}

bool IsReadArchive(ArchiveHandle h) { return h && h->kind == archive::kReadKind; }

std::size_t FormatReadArchiveMessage(ArchiveResult code, char* buffer, std::size_t length) {
  // Code 1 is no result of its own: it asks for this thread's last one, so the call must come from
  // the thread that saw the failure.
  if (code == 1) code = g_lastRead;
  return archive::CopyMessage(archive::ResultText(code), buffer, length);
}
