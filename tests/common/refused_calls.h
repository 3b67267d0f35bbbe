// Stand-ins for the calls some file systems refuse, so that the program's answer to them is
// tested on any machine, beside the real file systems where they can be mounted
// (qmtest::MountedFileSystem). While a RefusedCalls lives, each call given an error fails with
// it, in every thread, as it does on such a file system; the others behave as usual.
#pragma once

namespace qmtest {

struct Refusals {
  // posix_fallocate answers this: EBADF is what the C library's own reservation answers on a
  // write-only descriptor where the file system has none (ext2, FAT).
  int reserve = 0;
  int link = 0;             // link(): EPERM on FAT and exFAT
  int chmod = 0;            // fchmod(): ENOSYS on FAT through FUSE
  int renameNoReplace = 0;  // renameat2 with RENAME_NOREPLACE: EINVAL through FUSE
  int cut = 0;              // ftruncate(): EPERM from FAT through FUSE, which refuses many sizes
  // Every call on extended attributes (set, get, remove, by path or descriptor): ENOTSUP on FAT.
  int xattr = 0;
  // fstatvfs shows this many bytes free, when not negative.
  long long freeBytes = -1;
};

class RefusedCalls {
 public:
  explicit RefusedCalls(const Refusals& refusals);
  ~RefusedCalls();
  RefusedCalls(const RefusedCalls&) = delete;
  RefusedCalls& operator=(const RefusedCalls&) = delete;
};

}  // namespace qmtest
