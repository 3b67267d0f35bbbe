// Makes the fuzz targets' packaged seeds at build time from valid files, with the program's
// own archive writer (a build-time tool, like the seed forms maker):
//   qm_fuzz_seed_pack OUT zip [--password P] [--lead HEX] NAME=FILE...
//       a ZIP archive of the files under those names; an entry named *.zip is stored, the
//       others deflated; --lead puts one byte before the archive (the archive target reads a
//       password from an odd first byte, and a ZIP may follow other bytes)
//   qm_fuzz_seed_pack OUT store KEY PACKAGE
//       a package store database holding PACKAGE under KEY
//   qm_fuzz_seed_pack OUT reply BODY
//       an HTTP reply carrying BODY with its length
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/archive_writer.h"
#include "net/package_store.h"

namespace {

bool ReadAll(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int MakeZip(const std::string& out, int argc, char** argv) {
  const char* password = nullptr;
  std::string lead;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
    } else if (arg == "--lead" && i + 1 < argc) {
      lead.push_back(static_cast<char>(std::strtol(argv[++i], nullptr, 16)));
    } else if (const auto eq = arg.find('='); eq != std::string::npos && eq > 0) {
      std::string bytes;
      if (!ReadAll(arg.substr(eq + 1), &bytes)) {
        std::fprintf(stderr, "cannot read %s\n", arg.c_str() + eq + 1);
        return 1;
      }
      entries.emplace_back(arg.substr(0, eq), std::move(bytes));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  std::size_t room = 4096;
  for (const auto& e : entries) room += e.first.size() * 2 + e.second.size() + 256;
  std::vector<char> region(room);
  ArchiveHandle w = CreateArchiveInMemory(region.data(), static_cast<std::uint32_t>(region.size()), password);
  bool ok = w != nullptr;
  for (const auto& [name, bytes] : entries)
    ok = ok && AddMemoryToArchive(w, name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 0;
  void* block = nullptr;
  std::uint32_t length = 0;
  ok = ok && GetArchiveMemory(w, &block, &length) == 0;
  const std::string archive = ok ? lead + std::string(static_cast<const char*>(block), length) : std::string();
  if (w) CloseWriteArchive(w);
  if (!ok || !WriteAll(out, archive)) {
    std::fprintf(stderr, "cannot make %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int MakeStore(const std::string& out, const std::string& key, const std::string& packageFile) {
  std::string package;
  if (!ReadAll(packageFile, &package)) return 1;
  std::remove(out.c_str());
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool ok = sqlite3_open(out.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, SubtitlePackageStore::kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "insert into tablename values(?, ?);", -1, &insert, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_bind_blob(insert, 2, package.data(), static_cast<int>(package.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  ok = sqlite3_close(db) == SQLITE_OK && ok;
  if (!ok) std::fprintf(stderr, "cannot make %s\n", out.c_str());
  return ok ? 0 : 1;
}

int MakeReply(const std::string& out, const std::string& bodyFile) {
  std::string body;
  if (!ReadAll(bodyFile, &body)) return 1;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return WriteAll(out, head + body) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[2]) == "zip") return MakeZip(argv[1], argc - 3, argv + 3);
  if (argc == 5 && std::string(argv[2]) == "store") return MakeStore(argv[1], argv[3], argv[4]);
  if (argc == 4 && std::string(argv[2]) == "reply") return MakeReply(argv[1], argv[3]);
  std::fprintf(stderr, "usage: %s OUT zip|store|reply ...\n", argv[0]);
  return 2;
}
