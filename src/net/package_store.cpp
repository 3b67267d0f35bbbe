#include "net/package_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "core/quillmere.h"
#include "net/archive_reader.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/course_copy.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void Collect(const std::string& folder, std::vector<std::string>& out) {
  for (const auto& e : platform::ListDirectory(folder)) {
    const std::string path = platform::JoinPath(folder, e.name);
    if (e.isDirectory) {
      Collect(path, out);
    } else if (path.find(".data", 1) != std::string::npos) {
      out.push_back(path);
    }
  }
}

bool Through(const SubtitlePackageStore::PutGate& gate, const std::function<bool()>& put) {
  return gate ? gate(put) : put();
}

// Whether the job behind the gate has been cancelled: the gate no longer runs what it is given.
std::function<bool()> CancelledOf(const SubtitlePackageStore::PutGate& gate) {
  if (!gate) return {};
  return [&gate] { return !gate([] { return true; }); };
}

// Store files may come from anyone: opened defensively, with room for a whole package in a row.
platform::ForeignGuard StoreGuard(const std::function<bool()>& cancelled) {
  platform::ForeignGuard guard;
  guard.maxLength = static_cast<int>(archive::kMaxPackageBytes + (1u << 20));
  guard.cancelled = cancelled;
  return guard;
}

// The same for a write into the main store, held to the limits of every write into a file
// someone else wrote.
platform::ForeignGuard StoreWriteGuard() {
  platform::ForeignGuard guard = platform::ForeignWriteGuard();
  guard.maxLength = StoreGuard({}).maxLength;
  return guard;
}

// ---- The file an unpacking fills ----------------------------------------------------------

std::atomic<bool> g_useUnnamed{true};

bool HaveProcFd() {
  static const bool have = ::access("/proc/self/fd", X_OK) == 0;
  return have;
}

// Hidden named files still being filled, removed when the program ends (an unpacking on a
// worker may still be under way then). Never destroyed: workers may outlive static objects.
struct NamedFiles {
  std::mutex mutex;
  std::set<std::string> paths;
};

NamedFiles& Named() {
  static NamedFiles* named = [] {
    auto* n = new NamedFiles;
    std::atexit([] {
      NamedFiles& f = Named();
      std::lock_guard<std::mutex> lock(f.mutex);
      for (const auto& p : f.paths) ::unlink(p.c_str());
      f.paths.clear();
    });
    return n;
  }();
  return *named;
}

// The start of the hidden name of a file filling the target of that name: ".qm-", eight hex
// digits of a hash of the name, "-" (six random characters follow). Short, so that it fits
// beside a name of the longest length a folder takes.
std::string HiddenPrefixOf(const std::string& name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", hash);
  return std::string(".qm-") + digits + "-";
}

bool EndsInSixLettersOrDigits(const std::string& entry, std::size_t from) {
  if (entry.size() != from + 6) return false;
  for (std::size_t i = from; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return true;
}

// The hidden name of a file filling target; also the longer one of earlier versions of the
// program ("." + name + "." + six characters).
bool IsHiddenFileOf(const std::string& entry, const std::string& name) {
  const std::string prefix = HiddenPrefixOf(name);
  if (entry.compare(0, prefix.size(), prefix) == 0 && EndsInSixLettersOrDigits(entry, prefix.size())) return true;
  const std::string head = "." + name + ".";
  return entry.compare(0, head.size(), head) == 0 && EndsInSixLettersOrDigits(entry, head.size());
}

// Removes the hidden files beside target that unpackings left when they were killed (or by
// earlier versions of the program). A file in use is locked by its unpacking and stays.
void ClearLeftovers(const std::string& folder, const std::string& name) {
  for (const auto& e : platform::ListDirectory(folder.empty() ? "." : folder)) {
    if (e.isDirectory || !IsHiddenFileOf(e.name, name)) continue;
    const std::string path = folder + e.name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

// A file without a name (O_TMPFILE) in the target's folder, which vanishes with its
// descriptor whatever ends the program, and gets the target's name once complete. Where the
// file system has none, a hidden named file beside the target, locked while in use.
class UnpackFile {
 public:
  UnpackFile(const std::string& folder, const std::string& name) {
    const std::string dir = folder.empty() ? "." : folder;
    if (g_useUnnamed && HaveProcFd()) fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd_ >= 0) return;
    // A cleaner that took the file before it was locked has removed it: take another.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      std::string path;
      const int fd = platform::CreateShortNamedFile(folder, HiddenPrefixOf(name), 0600, &path);
      if (fd < 0) return;
      struct stat st {};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
        fd_ = fd;
        path_ = path;
        NamedFiles& n = Named();
        std::lock_guard<std::mutex> lock(n.mutex);
        n.paths.insert(path_);
      } else {
        ::close(fd);
      }
    }
  }
  ~UnpackFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    Forget();
    if (fd_ >= 0) ::close(fd_);
  }
  UnpackFile(const UnpackFile&) = delete;
  UnpackFile& operator=(const UnpackFile&) = delete;

  int Fd() const { return fd_; }
  // Gives the complete file the target's name. An existing target is never replaced: false
  // with errno EEXIST.
  bool PlaceAt(const std::string& target) {
    if (path_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    bool linked = false;
    if (!platform::PlaceUnlessThere(path_, target, &linked)) return false;
    // A file system without a second name for a file (FAT, exFAT): the hidden file itself
    // has taken the target's name.
    if (!linked) Forget();
    return true;
  }

 private:
  // The hidden name is no longer the unpacking's to remove.
  void Forget() {
    if (path_.empty()) return;
    NamedFiles& n = Named();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.paths.erase(path_);
    path_.clear();
  }

  int fd_ = -1;
  std::string path_;  // the hidden name, "" for an unnamed file or once placed by its name
};

// The stored package of a store whose rows the piecewise read cannot address (a table
// without row ids): read whole.
std::optional<std::string> ReadWholePackage(platform::Database& db, const std::string& key) {
  auto t = db.Query("select DATA from tablename where strkeyword = ?;", {Lower(key)});
  if (!t || t->RowCount() == 0 || !t->Cell(0, 0)) return std::nullopt;
  return *t->Cell(0, 0);
}

// ---- Unpacking ----------------------------------------------------------------------------

SubtitlePackageStore::Unpack UnpackArchive(ArchiveHandle h, const std::string& target,
                                           const SubtitlePackageStore::PutGate& gate) {
  using Unpack = SubtitlePackageStore::Unpack;
  ArchiveEntry e;
  GetArchiveEntry(h, -1, &e);
  const int count = e.index;
  if (count < 1 || count > SubtitlePackageStore::kMaxPackageEntries) {
    CloseArchive(h);
    return Unpack::Broken;
  }
  const std::string folder = platform::FolderOf(target);
  const std::string name = platform::FileNameOf(target);
  ClearLeftovers(folder, name);
  // Each candidate entry goes into one file of our own, never to the target itself: a
  // directory entry writes nothing there, and only a course database is put in place.
  UnpackFile file(folder, name);
  const int fd = file.Fd();
  if (fd < 0) {
    CloseArchive(h);
    return Unpack::Failed;
  }
  bool found = false;
  bool diskFailed = false;
  // One walk from the first entry forward: the reader moves on to the next entry at each step.
  for (int index = 0; index < count && !found && !diskFailed; ++index) {
    // Each entry is written over the last one's bytes and the file then cut at its end.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      diskFailed = true;
      break;
    }
    // An entry larger than any lesson's file (the reader holds it to the size it declares) is
    // no lesson and is not unpacked at all.
    ArchiveEntry entry;
    if (GetArchiveEntry(h, index, &entry) == archive::kOk &&
        static_cast<std::uint32_t>(entry.uncompressedSize) > subtitles::kMaxCourseFileBytes)
      continue;
    ArchiveResult r = ExtractEntryToHandle(h, index, fd);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (r == archive::kOk && (end < 0 || !platform::CutFileAt(fd, static_cast<std::uint64_t>(end))))
      r = archive::kWriteError;
    if (r == archive::kWriteError) diskFailed = true;  // ours, not the package's fault
    if (r != archive::kOk) continue;
    // What is placed is the program's own copy of the lesson, never the package's file.
    const subtitles::CourseCopy copy = subtitles::CopyCourseDatabaseInPlace(fd, CancelledOf(gate));
    found = copy == subtitles::CourseCopy::Done;
    if (copy == subtitles::CourseCopy::WriteFailed || copy == subtitles::CourseCopy::Cancelled) diskFailed = true;
    if (copy == subtitles::CourseCopy::TooLarge) break;  // a lesson too large is no lesson
  }
  CloseArchive(h);
  if (!found) return diskFailed ? Unpack::Failed : Unpack::Broken;
  // Readable by all as any file the learner makes; a file system that keeps no modes (FAT)
  // refuses, which is no fault of the package.
  ::fchmod(fd, 0644);
  if (::fsync(fd) != 0) return Unpack::Failed;
  ::rmdir(target.c_str());  // an empty folder an earlier unpacking left at the target
  bool tried = false;
  int error = 0;
  const bool placed = Through(gate, [&] {
    tried = true;
    const bool put = file.PlaceAt(target);
    error = put ? 0 : errno;
    return put;
  });
  if (placed) return Unpack::Done;
  // Another unpacking of the same media got there first: its file stays, and is used.
  if (tried && error == EEXIST) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return Unpack::Done;
  }
  return Unpack::Failed;
}

// Writes the package file through a file of its own beside it, put in place through the gate.
bool WritePackageFile(const std::string& packageFile, const std::string& bytes,
                      const SubtitlePackageStore::PutGate& gate) {
  platform::MakeDirectories(platform::FolderOf(packageFile));
  std::string temp = packageFile + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = platform::WriteAll(fd, bytes);
  ::fchmod(fd, 0644);  // as any file the learner makes, where the file system keeps modes
  if (::close(fd) != 0) ok = false;
  ok = ok && Through(gate, [&] { return ::rename(temp.c_str(), packageFile.c_str()) == 0; });
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::string BatchPackageFile(const std::string& singlePackageFile) {
  return platform::FolderOf(singlePackageFile) + "tmpbatchjpg.jpg";
}

SubtitlePackageStore::SubtitlePackageStore(std::string subtitleDir, std::string mainStore)
    : subtitleDir_(std::move(subtitleDir)), mainStore_(std::move(mainStore)) {}

std::vector<std::string> SubtitlePackageStore::StoreFiles() const {
  std::vector<std::string> out;
  if (!subtitleDir_.empty()) Collect(subtitleDir_, out);
  return out;
}

bool SubtitlePackageStore::StoreHolds(const std::string& storePath, const std::string& key) {
  auto db = platform::Database::OpenForeign(storePath, platform::DbOpen::ReadWrite, StoreGuard({}));
  if (!db) return false;
  auto t = db->Query("select 1 from tablename where strkeyword = ? limit 1;", {Lower(key)});
  return t && t->RowCount() > 0;
}

bool SubtitlePackageStore::HasKey(const std::string& key) const {
  for (const auto& store : StoreFiles())
    if (StoreHolds(store, key)) return true;
  return false;
}

std::optional<std::string> SubtitlePackageStore::ReadPackage(const std::string& storePath, const std::string& key,
                                                             const std::function<bool()>& cancelled) {
  auto db = platform::Database::OpenForeign(storePath, platform::DbOpen::ReadWrite, StoreGuard(cancelled));
  if (!db) return std::nullopt;
  auto t = db->Query("select rowid, length(DATA) from tablename where strkeyword = ?;", {Lower(key)});
  if (!t || t->RowCount() == 0 || !t->Cell(0, 1)) return ReadWholePackage(*db, key);
  // A package is read in pieces, so that a cancelled look-up stops within one piece.
  sqlite3_blob* blob = nullptr;
  const long long rowid = platform::ParseLeadingInt(t->Text(0, 0));
  if (sqlite3_blob_open(db->Handle(), "main", "tablename", "DATA", rowid, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return ReadWholePackage(*db, key);
  }
  std::string bytes(static_cast<std::size_t>(sqlite3_blob_bytes(blob)), '\0');
  constexpr int kPiece = 64 * 1024;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size(); done += kPiece) {
    const int n = static_cast<int>(std::min<std::size_t>(kPiece, bytes.size() - done));
    ok = !(cancelled && cancelled()) && sqlite3_blob_read(blob, bytes.data() + done, n, static_cast<int>(done)) == SQLITE_OK;
  }
  sqlite3_blob_close(blob);
  if (!ok) return std::nullopt;
  return bytes;
}

bool SubtitlePackageStore::ExtractFromStore(const std::string& storePath, const std::string& key,
                                            const std::string& packageFile) {
  const auto bytes = ReadPackage(storePath, key);
  return bytes && platform::WriteFileAtomic(packageFile, *bytes);
}

bool SubtitlePackageStore::Save(const std::string& key, const std::string& packageFile) const {
  const auto bytes = platform::ReadFileBytes(packageFile);
  if (!bytes || key.empty()) return false;
  platform::MakeDirectories(platform::FolderOf(mainStore_));
  // A damaged main store is moved aside (OrvelSoftSub.corrupt) and made afresh, once.
  auto moveAside = [this] { return !platform::SetAsideDamagedDatabase(mainStore_).empty(); };
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool existed = platform::FileExists(mainStore_);
    auto db = platform::Database::OpenForeign(
        mainStore_, existed ? platform::DbOpen::ReadWrite : platform::DbOpen::ReadWriteCreate, StoreWriteGuard());
    if (!db) {
      if (existed && attempt == 0 && platform::IsDamagedDatabase(mainStore_, StoreGuard({})) && moveAside()) continue;
      return false;
    }
    if (!existed || !db->TableExists("tablename")) db->Exec(kCreateTable);
    db->Exec("insert into tablename values(?, ?);", {Lower(key), platform::SqlBlob{*bytes}});
    const int code = db->LastCode() & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
      db.reset();
      if (attempt == 0 && moveAside()) continue;
      return false;
    }
    break;
  }
  return StoreHolds(mainStore_, key);
}

bool SubtitlePackageStore::RemoveFromMainStore(const std::string& key) const {
  auto db = platform::Database::OpenForeign(mainStore_, platform::DbOpen::ReadWrite, StoreWriteGuard());
  return db && db->Exec("delete from tablename where strkeyword = ?;", {Lower(key)});
}

void SubtitlePackageStore::UseUnnamedFiles(bool use) { g_useUnnamed = use; }

SubtitlePackageStore::Unpack SubtitlePackageStore::UnpackPackage(const std::string& packageFile,
                                                                 const std::string& target, const PutGate& gate) {
  if (platform::FileExists(target)) return Unpack::Done;  // an existing .script stays and is used
  return UnpackArchive(OpenArchive(packageFile.c_str(), nullptr), target, gate);
}

SubtitlePackageStore::Found SubtitlePackageStore::Look(const std::string& mediaPath, const std::string& key,
                                                       const std::string& target, const std::string& packageFile,
                                                       const PutGate& gate) const {
  Found found;
  if (key.empty()) return found;
  const auto cancelled = CancelledOf(gate);
  for (const auto& store : StoreFiles()) {
    if (cancelled && cancelled()) break;  // a cancelled look-up stops at once
    const auto package = ReadPackage(store, key, cancelled);
    if (cancelled && cancelled()) break;
    if (!package) continue;
    // Kept in the package file as it was stored; unpacked from the bytes in hand, which a
    // later look-up writing the same file cannot change.
    WritePackageFile(packageFile, *package, gate);
    if (!platform::FileExists(mediaPath)) {
      found.mediaMissing = true;
      return found;
    }
    Unpack r = Unpack::Done;
    if (!platform::FileExists(target)) {
      const auto length = static_cast<std::uint32_t>(package->size());
      r = length == package->size() ? UnpackArchive(OpenArchiveInMemory(package->data(), length, nullptr), target, gate)
                                    : Unpack::Broken;
    }
    if (r == Unpack::Done) {
      found.key = key;
      found.target = target;
      return found;
    }
    if (r == Unpack::Broken) {
      found.brokenPackage = true;
      Through(gate, [&] { return platform::RemoveFile(packageFile); });
      if (store == mainStore_) RemoveFromMainStore(key);
    }
  }
  return found;
}

void SubtitlePackageStore::Report(const Found& found) {
  CQuillmereApp& a = theApp;
  if (found.brokenPackage) a.PostUserMessageCode(1, "字幕库文件已经破损！", 10);
  if (found.mediaMissing) a.PostUserMessageCode(1, "视频文件不存在！", 5);
}

std::string SubtitlePackageStore::Load(const std::string& mediaPath, const std::string& key,
                                       const std::string& packageFile, std::string* target) const {
  const Found found = Look(mediaPath, key, theApp.ScriptPathForMedia(mediaPath), packageFile);
  Report(found);
  if (target) *target = found.target;
  return found.key;
}
