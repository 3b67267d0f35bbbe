// Helpers of the net suite: shell commands for the reference tools (zip, unzip, sha1sum),
// packages made with the program's own archive writer, and what an unpacking places.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "net/archive_writer.h"
#include "subtitles/course_copy.h"

namespace nettest {

// Runs a shell command and returns what it printed on stdout.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline int RunCmd(const std::string& cmd) {
  int status = -1;
  Shell(cmd + " >/dev/null 2>&1", &status);
  return status;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A package of the given entries; a name ending in '/' is a folder entry.
inline std::string PackageOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::size_t size = 4096;
  for (const auto& [name, bytes] : entries) size += name.size() * 2 + bytes.size() + 128;
  std::vector<char> region(size);
  ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), nullptr);
  for (const auto& [name, bytes] : entries) {
    if (!name.empty() && name.back() == '/')
      AddFolderToArchive(w, name.c_str());
    else
      AddMemoryToArchive(w, name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  void* block = nullptr;
  std::uint32_t length = 0;
  GetArchiveMemory(w, &block, &length);
  std::string out(static_cast<char*>(block), length);
  CloseWriteArchive(w);
  return out;
}

// What an unpacking places beside the media for a package holding this course database: the
// program's own copy of its rows ("" when it makes none).
inline std::string Placed(const std::string& courseDatabase) {
  std::vector<unsigned char> image(courseDatabase.begin(), courseDatabase.end());
  std::string copy;
  if (subtitles::CopyCourseDatabase(image.data(), image.size(), &copy) != subtitles::CourseCopy::Done) return {};
  return copy;
}

}  // namespace nettest
