#include "task_file.h"

#include <fcntl.h>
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

bool IsBusy(const std::vector<std::string>& busy, const std::string& path) {
  return std::find(busy.begin(), busy.end(), path) != busy.end();
}

}  // namespace

std::string PartialPathOf(const std::string& folder, const std::string& name) {
  return platform::JoinPath(folder, name) + std::string(kPartialSuffix);
}

std::optional<FoundPartial> FindResumablePartial(const std::string& folder, const std::string& name,
                                                 const std::string& address, const std::vector<std::string>& busy) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const std::string whole = platform::JoinPath(folder, NumberedName(name, n));
    const std::string partial = whole + std::string(kPartialSuffix);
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
    const std::string partial = whole + std::string(kPartialSuffix);
    if (IsBusy(busy, partial) || (!replacing && platform::PathExists(whole))) continue;
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *path = partial;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool WriteResumeNote(int fd, const ResumeNote& note) {
  const std::string text = FormatResumeNote(note);
  return ::fsetxattr(fd, kNoteAttribute, text.data(), text.size(), 0) == 0;
}

std::optional<ResumeNote> ReadResumeNote(const std::string& path) {
  char buffer[8192];
  const ssize_t n = ::getxattr(path.c_str(), kNoteAttribute, buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  return ParseResumeNote(std::string_view(buffer, static_cast<std::size_t>(n)));
}

std::string PlaceComplete(const std::string& partial, const std::string& name,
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
    // The note told a later download where to go on; the whole file needs none.
    ::removexattr(target.c_str(), kNoteAttribute);
    if (placed) placed(target);
    if (linked) ::unlink(partial.c_str());
    return target;
  }
  errno = EEXIST;
  return {};
}

bool ReplaceWithComplete(const std::string& partial, const std::string& target) {
  ::removexattr(partial.c_str(), kNoteAttribute);
  return ::rename(partial.c_str(), target.c_str()) == 0;
}

}  // namespace qmdl
