// qm_sqlbuild [--keep-existing] OUT.script IN.sql...
// Runs the SQL text (UTF-8) into a new database, then stores every text value as GB18030
// bytes, the encoding every database of the program keeps its text in.
// With --keep-existing an OUT that exists already is left as it is (only marked current):
// the new-word books start empty but then hold the learner's words, which a rebuild must
// never replace.
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"

namespace {

// Runs all statements in the text in turn and stops at the first error, whose message SQLite
// allocates and the caller must free.
bool Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "qm_sqlbuild: %s\n", err ? err : "error");
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Works column by column and finds each value again by its rowid, so a table declared without
// rowid fails here and ends the build.
bool RecodeTable(sqlite3* db, const std::string& table) {
  sqlite3_stmt* cols = nullptr;
  // Prepared only to learn the column names; it is never stepped.
  sqlite3_prepare_v2(db, ("select * from \"" + table + "\" limit 0").c_str(), -1, &cols, nullptr);
  if (!cols) return false;
  std::vector<std::string> names;
  for (int i = 0; i < sqlite3_column_count(cols); ++i) names.emplace_back(sqlite3_column_name(cols, i));
  sqlite3_finalize(cols);
  for (const auto& col : names) {
    sqlite3_stmt* sel = nullptr;
    // typeof tests how each value is stored, not the column's declared type, so numbers, blobs and
    // nulls stay untouched.
    std::string q = "select rowid, \"" + col + "\" from \"" + table + "\" where typeof(\"" + col + "\") = 'text'";
    if (sqlite3_prepare_v2(db, q.c_str(), -1, &sel, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* upd = nullptr;
    std::string u = "update \"" + table + "\" set \"" + col + "\" = ? where rowid = ?";
    sqlite3_prepare_v2(db, u.c_str(), -1, &upd, nullptr);
    // The rows are collected and the select finalized before the first update, so no scan runs
    // over rows being changed.
    std::vector<std::pair<long long, std::string>> rows;
    while (sqlite3_step(sel) == SQLITE_ROW)
      rows.emplace_back(sqlite3_column_int64(sel, 0), reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)));
    sqlite3_finalize(sel);
    for (auto& [rowid, text] : rows) {
      std::string gb = platform::Utf8ToGb18030(text);
      // Pure ASCII text has the same bytes in both encodings and needs no update.
      if (gb == text) continue;
      sqlite3_bind_text(upd, 1, gb.data(), static_cast<int>(gb.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(upd, 2, rowid);
      sqlite3_step(upd);
      // A stepped statement must be reset before it can take the next row's bindings.
      sqlite3_reset(upd);
    }
    sqlite3_finalize(upd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool keepExisting = argc > 1 && std::string(argv[1]) == "--keep-existing";
  if (keepExisting) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: qm_sqlbuild [--keep-existing] OUT.script IN.sql...\n");
    return 2;
  }
  std::string out = argv[1];
  struct stat st;
  if (keepExisting && stat(out.c_str(), &st) == 0) return utime(out.c_str(), nullptr) == 0 ? 0 : 1;
  // Built beside OUT, so the rename stays within one folder and an older OUT remains until the new
  // database is finished.
  std::string tmp = out + ".building";
  // A leftover from an interrupted run would otherwise be opened and added to.
  std::remove(tmp.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) return 1;
  // One transaction spans all inputs and the recoding, so an input must not hold its own begin or
  // commit.
  bool ok = Exec(db, "begin");
  for (int i = 2; ok && i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // An input that could not be opened leaves its stream failed, which ends the loop.
    ok = in.good() || in.eof();
    ok = ok && Exec(db, ss.str());
  }
  if (ok) {
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& t : tables) ok = ok && RecodeTable(db, t);
  }
  ok = ok && Exec(db, "commit");
  sqlite3_close(db);
  if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
