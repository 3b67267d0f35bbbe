// Path and file helpers. Paths are UTF-8 and use '/'. An extension is the text from the last
// '.' of the file name (after the last '/'), never a dot of a folder such as ~/.cache.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Text after the last '/', the whole text when there is none.
std::string FileNameOf(std::string_view path);
// Text up to and including the last '/', empty when there is none.
std::string FolderOf(std::string_view path);
// Extension of the file name including its '.', as written; empty when the file name has
// no '.' after its first character.
std::string ExtensionOf(std::string_view path);
// The path with the extension of its file name replaced by newExt (which includes its '.');
// a file name without an extension gets newExt appended.
std::string ReplaceExtension(std::string_view path, std::string_view newExt);
// Joins a folder and a name with exactly one '/' between them.
std::string JoinPath(std::string_view folder, std::string_view name);
// The folder with a trailing '/'.
std::string WithTrailingSlash(std::string_view folder);

bool FileExists(const std::string& path);       // a regular file (or link to one)
bool DirectoryExists(const std::string& path);
bool PathExists(const std::string& path);
bool MakeDirectories(const std::string& path);  // like mkdir -p; true when it exists after
bool RemoveFile(const std::string& path);       // true when the file is gone afterwards
// Size of a regular file, nullopt when it does not exist or cannot be read.
std::optional<std::uint64_t> FileSize(const std::string& path);
// Which file a path names now (its device and inode): a file put in its place since (a
// rename, a copy over a removed one) is another. nullopt when there is none.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);
// Cuts an open file at `end` after it was written over from the start. A file cut to nothing
// before it is written, or cut where it already ends, fails on some FAT drivers (the first
// loses the clusters written next, the second is refused), so only a longer file is cut.
bool CutFileAt(int fd, std::uint64_t end);

std::optional<std::string> ReadFileBytes(const std::string& path);
// The rest of an open file from where it stands; nullopt on a read error.
std::optional<std::string> ReadAll(int fd);
// Writes all of bytes at the file's position, through short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes);
// Writes to a temporary file beside the target and renames it into place, so a crash or a
// full disk never leaves a truncated file: every write, the sync and the close are checked,
// and on failure the temporary file goes and an existing target stays as it was. What was set
// on an existing file stays: a symbolic link is written through to its file (the link stays a
// link), the file keeps its permissions and, where this user can give it, its owner and group.
// A file with hard links, another owner, or in a folder this user cannot write is written in
// place, room reserved first (so a full disk still leaves it whole) or, on a file system that
// reserves nothing, only when it shows room for all of the new content; every step checked.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);
// Copies a file in the same way; false when the source cannot be read or the copy written.
bool CopyFileAtomic(const std::string& from, const std::string& to);
// Through the temporary file tempPath (on the same file system) and a plain rename, for a
// folder where another program takes every file it finds, even a half-written one.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, const std::string& tempPath);

// Creates a new file named prefix + six random letters and digits in folder (ending in '/', or
// empty for the current folder), open read-write, with mode less the umask: a short name, so
// it fits beside a name of any length. -1 with errno on failure; *path gets its path.
int CreateShortNamedFile(const std::string& folder, const std::string& prefix, mode_t mode, std::string* path);

// Gives the file `from` the name `to` unless something is there already (false with errno
// EEXIST), never replacing it: as a second name of the file where the file system has them
// (*linked true: `from` stays until the caller removes it, so that the file is found by one
// name or the other throughout), else by a rename that never replaces (FAT, exFAT).
bool PlaceUnlessThere(const std::string& from, const std::string& to, bool* linked);

struct DirEntry {
  std::string name;
  bool isDirectory = false;
};
// Entries of a folder (no "." and ".."), sorted by name.
std::vector<DirEntry> ListDirectory(const std::string& folder);

// The program folder with a trailing '/': $QUILLMERE_HOME when set, else the folder of the
// running executable.
std::string ProgramFolder();
// Full path of the running executable.
std::string ExecutablePath();

}  // namespace platform
