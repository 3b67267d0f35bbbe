// The subtitle-package store: SQLite databases below SubTitles/ that keep every fetched
// package (a ZIP archive holding one media's .script) under its key, the media's fingerprint.
// New packages go into the main store SubTitles/OrvelSoftSub.data; a look-up searches every
// file below SubTitles/ whose path contains ".data", in sorted order, so further stores
// dropped there are found too and only ever read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The batch fetch's own package file, beside the single fetch's.
std::string BatchPackageFile(const std::string& singlePackageFile);

class SubtitlePackageStore {
 public:
  static constexpr const char* kCreateTable = "create table tablename( strkeyword varchar(200) primary key,  DATA blob );";

  SubtitlePackageStore(std::string subtitleDir, std::string mainStore);

  // Every store file of a look-up, in sorted order (sub-folders where they sort).
  std::vector<std::string> StoreFiles() const;
  // Whether the store file holds the key; false when it can't be opened or queried.
  static bool StoreHolds(const std::string& storePath, const std::string& key);
  bool HasKey(const std::string& key) const;
  // The package stored under key; nullopt when the store can't be read or lacks the key, or
  // when `cancelled` says so while it is read. Stores are read defensively (a store is a file
  // someone may have dropped there).
  static std::optional<std::string> ReadPackage(const std::string& storePath, const std::string& key,
                                                const std::function<bool()>& cancelled = {});
  // Writes the package stored under key into packageFile; true only when a row was written.
  static bool ExtractFromStore(const std::string& storePath, const std::string& key, const std::string& packageFile);
  // Saves packageFile under key in the main store, made with its table on the first save. A
  // key already stored keeps its package. A main store SQLite calls corrupt is moved aside
  // (OrvelSoftSub.corrupt) and made afresh. True when the key is stored afterwards.
  bool Save(const std::string& key, const std::string& packageFile) const;
  // Removes key from the main store (a broken package).
  bool RemoveFromMainStore(const std::string& key) const;

  // A package holds one entry; one of more entries than this is refused as broken rather
  // than walked entry by entry.
  static constexpr int kMaxPackageEntries = 256;

  // Done: target holds a course database. Broken: no archive, no entry, too many entries, or
  // no entry that is a course database. Failed: the file could not be made or put in place.
  enum class Unpack { Done, Broken, Failed };
  // Runs put, which puts one finished file of an unpacking in place, unless the unpacking's
  // job has been cancelled since; put's answer, false when it did not run.
  using PutGate = std::function<bool(const std::function<bool()>& put)>;
  // Unpacks a package beside the media into target. The package's first file entry, in
  // archive order, that is a course database is unpacked; one walk over the entries, and the
  // download and the store pick the same. What is placed is the program's own copy of that
  // lesson (subtitles/course_copy.h): only its rows, never its schema; a lesson too large is
  // Broken, and a job cancelled while its lesson is copied stops there (Failed). An existing target is kept and used, never
  // replaced: not at the start, and not when another unpacking puts the media's .script
  // first. The entry is written into a file of our own that has no name until it is complete
  // (or, where the file system lacks such files, a hidden one beside the target that the
  // media's next unpacking or the program's end removes); a failed unpacking leaves nothing.
  static Unpack UnpackPackage(const std::string& packageFile, const std::string& target, const PutGate& gate = {});
  // Where the file system has unnamed files they are used; off, every unpacking takes the
  // hidden named file (tests).
  static void UseUnnamedFiles(bool use);

  // What a look-up found. Nothing of it has been shown: Report shows it.
  struct Found {
    std::string key;             // the key when the media's .script was made (or was there), else ""
    std::string target;          // that .script, "" when nothing was unpacked
    bool brokenPackage = false;  // a stored package was broken (removed from the main store)
    bool mediaMissing = false;   // the media was gone before its package could be unpacked
  };
  // The look-up of a media, on any thread: the first store (in order) whose package unpacks
  // into target, the media's .script. The package is written to packageFile, then unpacked;
  // a broken one is removed from the main store and the search goes on.
  Found Look(const std::string& mediaPath, const std::string& key, const std::string& target,
             const std::string& packageFile, const PutGate& gate = {}) const;
  // Shows what a look-up found (user-interface thread): "字幕库文件已经破损！" for a broken
  // package, "视频文件不存在！" for a media gone.
  static void Report(const Found& found);
  // Look and Report on the calling thread. Returns the key when the .script was made (or was
  // there), else ""; *target gets the .script path, "" when nothing was unpacked.
  std::string Load(const std::string& mediaPath, const std::string& key, const std::string& packageFile,
                   std::string* target) const;

  const std::string& MainStore() const { return mainStore_; }

 private:
  std::string subtitleDir_;
  std::string mainStore_;
};
