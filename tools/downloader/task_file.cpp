#include "task_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace qmdl {
namespace {

constexpr const char* kNoteAttribute = "user.quillmere.download";
// The note a whole file keeps: its resume note, then the file's modification time in
// nanoseconds on a line of its own.
constexpr const char* kWholeAttribute = "user.quillmere.whole";

std::optional<std::string> ReadAttribute(const std::string& path, const char* attribute) {
  char buffer[kMaxResumeNoteBytes];
  const ssize_t n = ::getxattr(path.c_str(), attribute, buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The note file's text, read only while it is a plain file no larger than a note can be:
// whatever else stands at its name (a folder, a link, a pipe, a huge file) is no note.
std::optional<std::string> ReadNoteFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxResumeNoteBytes) {
    char buffer[kMaxResumeNoteBytes + 1];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      const ssize_t r = ::read(fd, buffer + got, sizeof buffer - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got <= kMaxResumeNoteBytes) text = std::string(buffer, got);
  }
  ::close(fd);
  return text;
}

std::uint64_t ModifiedNanoseconds(const struct stat& st) {
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

bool IsBusy(const std::vector<std::string>& busy, const std::string& path) {
  return std::find(busy.begin(), busy.end(), path) != busy.end();
}

}  // namespace

std::string PartialPathOf(const std::string& whole) { return whole + std::string(kPartialSuffix); }

std::optional<FoundPartial> FindResumablePartial(const std::string& folder, const std::string& name,
                                                 const std::string& address, const std::vector<std::string>& busy) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const std::string whole = platform::JoinPath(folder, NumberedName(name, n));
    const std::string partial = PartialPathOf(whole);
    if (platform::PathExists(partial)) {
      if (IsBusy(busy, partial)) continue;
      if (auto note = ReadResumeNote(partial); note && note->address == address) return FoundPartial{partial, *note};
    } else if (!platform::PathExists(whole)) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

int CreatePartial(const std::string& folder, const std::string& name, bool replacing,
                  const std::vector<std::string>& busy, std::string* path) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const std::string whole = platform::JoinPath(folder, NumberedName(name, n));
    const std::string partial = PartialPathOf(whole);
    if (IsBusy(busy, partial) || (!replacing && platform::PathExists(whole))) continue;
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // A note file left beside a name that was free is an old one: it never names this file.
      ::unlink(NoteFileOf(partial).c_str());
      *path = partial;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::string NoteFileOf(const std::string& partial) { return partial + std::string(kNoteFileSuffix); }

bool WriteResumeNote(const std::string& partial, int fd, const ResumeNote& note) {
  const std::string text = FormatResumeNote(note);
  const std::string noteFile = NoteFileOf(partial);
  if (::fsetxattr(fd, kNoteAttribute, text.data(), text.size(), 0) == 0) {
    ::unlink(noteFile.c_str());
    return true;
  }
  // No extended attributes here: the note goes into a file of its own, written whole or not at
  // all. Whatever stands at its name that is not a plain file goes first, never written through.
  struct stat st {};
  if (::lstat(noteFile.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ::unlink(noteFile.c_str());
  return platform::WriteFileAtomic(noteFile, text);
}

void DropResumeNote(const std::string& partial, int fd) {
  ::fremovexattr(fd, kNoteAttribute);
  ::unlink(NoteFileOf(partial).c_str());
}

std::optional<ResumeNote> ReadResumeNote(const std::string& partial) {
  if (auto text = ReadAttribute(partial, kNoteAttribute)) return ParseResumeNote(*text);
  if (auto text = ReadNoteFile(NoteFileOf(partial))) return ParseResumeNote(*text);
  return std::nullopt;
}

void RemovePartial(const std::string& partial) {
  platform::RemoveFile(partial);
  ::unlink(NoteFileOf(partial).c_str());
}

std::optional<FoundWhole> FindWholeOfAddress(const std::string& folder, const std::string& name,
                                             const std::string& address) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const std::string whole = platform::JoinPath(folder, NumberedName(name, n));
    struct stat st {};
    if (::stat(whole.c_str(), &st) != 0) {
      if (!platform::PathExists(PartialPathOf(whole))) return std::nullopt;
      continue;
    }
    const auto text = ReadAttribute(whole, kWholeAttribute);
    if (!text || text->size() < 2 || text->back() != '\n' || !S_ISREG(st.st_mode)) continue;
    const std::size_t cut = text->rfind('\n', text->size() - 2);
    if (cut == std::string::npos) continue;
    const auto note = ParseResumeNote(std::string_view(*text).substr(0, cut + 1));
    const std::string stamp = text->substr(cut + 1, text->size() - cut - 2);
    if (!note || note->address != address || note->total != static_cast<std::uint64_t>(st.st_size) ||
        stamp != std::to_string(ModifiedNanoseconds(st)))
      continue;
    return FoundWhole{whole, *note};
  }
  return std::nullopt;
}

std::string PlaceComplete(const std::string& partial, const std::string& name, const ResumeNote& note,
                          const std::function<void(const std::string&)>& placed) {
  const std::string folder = platform::FolderOf(partial);
  std::string own = partial.substr(0, partial.size() - kPartialSuffix.size());
  for (unsigned n = 0; n <= kMaxNumberedNames; ++n) {
    // The name it was made for first, then the numbered ones in order.
    const std::string target = n == 0 ? own : platform::JoinPath(folder, NumberedName(name, n - 1));
    if (n > 0 && target == own) continue;
    bool linked = false;
    if (!platform::PlaceUnlessThere(partial, target, &linked)) {
      if (errno == EEXIST) continue;
      return {};
    }
    // The note told a later download where to go on; the whole file keeps which body it holds.
    ::removexattr(target.c_str(), kNoteAttribute);
    struct stat st {};
    if (!note.validators.Empty() && ::stat(target.c_str(), &st) == 0) {
      const std::string text = FormatResumeNote(note) + std::to_string(ModifiedNanoseconds(st)) + "\n";
      ::setxattr(target.c_str(), kWholeAttribute, text.data(), text.size(), 0);
    }
    if (placed) placed(target);
    if (linked) ::unlink(partial.c_str());
    ::unlink(NoteFileOf(partial).c_str());
    return target;
  }
  errno = EEXIST;
  return {};
}

bool ReplaceWithComplete(const std::string& partial, const std::string& target) {
  ::removexattr(partial.c_str(), kNoteAttribute);
  if (::rename(partial.c_str(), target.c_str()) != 0) return false;
  ::unlink(NoteFileOf(partial).c_str());
  return true;
}

}  // namespace qmdl
