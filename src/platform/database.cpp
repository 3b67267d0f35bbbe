#include "platform/database.h"

#include <sqlite3.h>

#include <cstdio>
#include <string_view>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

bool Bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& binds) {
  int index = 1;
  for (const SqlValue& v : binds) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(stmt, index);
    } else if (auto* i = std::get_if<long long>(&v)) {
      rc = sqlite3_bind_int64(stmt, index, *i);
    } else if (auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, index, *d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
      std::string gb = Utf8ToGb18030(*s);
      rc = sqlite3_bind_text(stmt, index, gb.data(), static_cast<int>(gb.size()), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<SqlBlob>(&v)) {
      rc = sqlite3_bind_blob(stmt, index, b->bytes.data(), static_cast<int>(b->bytes.size()),
                             SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
    ++index;
  }
  return true;
}

}  // namespace

const std::string* SqlTable::Cell(std::size_t row, std::size_t col) const {
  if (row >= rows.size() || col >= columns.size() || col >= rows[row].size()) return nullptr;
  const auto& cell = rows[row][col];
  return cell ? &*cell : nullptr;
}

std::string SqlTable::Text(std::size_t row, std::size_t col) const {
  const std::string* c = Cell(row, col);
  return c ? *c : std::string();
}

namespace {

// Opens the file and reads its schema. SQLite opens lazily: a file that is not a database (or
// is damaged) opens fine and fails at the first statement, so reading the schema now makes
// such a file a failed open. The result code is SQLite's extended code.
int OpenAndReadSchema(const std::string& path, int flags, sqlite3** out, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    if (db) rc = sqlite3_extended_errcode(db);
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return rc;
  }
  *out = db;
  return SQLITE_OK;
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::string& path, DbOpen mode, std::string* error) {
  const int flags = mode == DbOpen::ReadOnly    ? SQLITE_OPEN_READONLY
                    : mode == DbOpen::ReadWrite ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = OpenAndReadSchema(path, flags, &db, error);
  if (rc == SQLITE_READONLY_ROLLBACK) {
    // A save killed half-way left a hot journal, which only a connection that may write rolls
    // back: a read-only one refuses every read until then. One read-write open (never creating
    // the file) restores the last saved state, and the read-only open is tried again.
    sqlite3* writer = nullptr;
    if (OpenAndReadSchema(path, SQLITE_OPEN_READWRITE, &writer, nullptr) == SQLITE_OK) sqlite3_close(writer);
    rc = OpenAndReadSchema(path, flags, &db, error);
  }
  if (rc != SQLITE_OK) return nullptr;
  return std::unique_ptr<Database>(new Database(db));
}

bool IsMissingTableError(int code) { return (code & 0xFF) == SQLITE_ERROR; }

namespace {

enum class PageCheck { Sound, Damaged, NotRun };

// SQLite's page check of the file, with the schema's parse errors ignored (writable_schema makes
// the connection take whatever part of the schema it could read). NotRun when the check could
// not run to its end (the file locked by another program, unreadable): nothing is known then.
PageCheck CheckPages(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return PageCheck::NotRun;
  }
  sqlite3_busy_timeout(db, 2000);
  auto damage = [](int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; };
  PageCheck result = PageCheck::NotRun;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_exec(db, "PRAGMA writable_schema=ON;", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    int rows = 0;
    bool ok = false;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* line = sqlite3_column_text(st, 0);
      ok = ++rows == 1 && line && std::string_view(reinterpret_cast<const char*>(line)) == "ok";
    }
    if (rc == SQLITE_DONE) result = ok ? PageCheck::Sound : PageCheck::Damaged;
  }
  if (damage(rc)) result = PageCheck::Damaged;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

}  // namespace

bool IsDamagedDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = OpenAndReadSchema(path, SQLITE_OPEN_READONLY, &db, nullptr) & 0xFF;
  sqlite3_close(db);
  if (rc == SQLITE_NOTADB) return true;
  if (rc != SQLITE_CORRUPT) return false;
  // SQLite answers "corrupt" also for a schema it cannot parse, such as a view written with the
  // syntax of a newer SQLite: such a file is sound and must not be set aside as damaged.
  return CheckPages(path) == PageCheck::Damaged;
}

std::string SetAsideDamagedDatabase(const std::string& path) {
  // The first free name of <name>.corrupt, <name>.corrupt2, ...: an earlier damaged copy is
  // never overwritten.
  const std::string stem = ReplaceExtension(path, ".corrupt");
  std::string aside = stem;
  for (int n = 2; PathExists(aside) || PathExists(aside + "-journal"); ++n) aside = stem + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) return {};
  // Its journal goes with it: left behind, it would be taken for the new file's.
  if (PathExists(path + "-journal")) std::rename((path + "-journal").c_str(), (aside + "-journal").c_str());
  return aside;
}

Database::~Database() { sqlite3_close(db_); }

void Database::Fail(int code) {
  lastCode_ = code;
  lastError_ = sqlite3_errmsg(db_);
}

bool Database::Prepare(std::string_view sql, const std::vector<SqlValue>& binds, sqlite3_stmt** stmt) {
  std::string gbSql = Utf8ToGb18030(sql);
  int rc = sqlite3_prepare_v2(db_, gbSql.c_str(), static_cast<int>(gbSql.size()), stmt, nullptr);
  if (rc != SQLITE_OK || !*stmt) {
    Fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
    return false;
  }
  if (!Bind(*stmt, binds)) {
    Fail(SQLITE_RANGE);
    return false;
  }
  return true;
}

bool Database::Exec(std::string_view sql, const std::vector<SqlValue>& binds) {
  Statement st;
  if (!Prepare(sql, binds, &st.stmt)) return false;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    Fail(rc);
    return false;
  }
  lastCode_ = SQLITE_OK;
  lastError_.clear();
  return true;
}

std::optional<SqlTable> Database::Query(std::string_view sql, const std::vector<SqlValue>& binds) {
  Statement st;
  if (!Prepare(sql, binds, &st.stmt)) return std::nullopt;
  int rc = SQLITE_OK;
  SqlTable table;
  int cols = sqlite3_column_count(st.stmt);
  for (int c = 0; c < cols; ++c) {
    const char* name = sqlite3_column_name(st.stmt, c);
    table.columns.push_back(Gb18030ToUtf8(name ? name : ""));
  }
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    std::vector<std::optional<std::string>> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      int type = sqlite3_column_type(st.stmt, c);
      if (type == SQLITE_NULL) {
        row.emplace_back(std::nullopt);
      } else if (type == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(st.stmt, c);
        int n = sqlite3_column_bytes(st.stmt, c);
        row.emplace_back(std::string(static_cast<const char*>(p), static_cast<size_t>(n)));
      } else {
        const unsigned char* p = sqlite3_column_text(st.stmt, c);
        int n = sqlite3_column_bytes(st.stmt, c);
        row.emplace_back(Gb18030ToUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))));
      }
    }
    table.rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    Fail(rc);
    return std::nullopt;
  }
  lastCode_ = SQLITE_OK;
  lastError_.clear();
  return table;
}

bool Database::ExecScript(std::string_view sql) {
  std::string gbSql = Utf8ToGb18030(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, gbSql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    lastCode_ = rc;
    lastError_ = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return false;
  }
  lastCode_ = SQLITE_OK;
  lastError_.clear();
  return true;
}

bool Database::Transaction(const std::function<bool()>& body) {
  if (!Exec("BEGIN IMMEDIATE")) return false;
  bool ok = body();
  if (ok && Exec("COMMIT")) return true;
  int code = lastCode_;
  std::string error = lastError_;
  Exec("ROLLBACK");
  if (code != SQLITE_OK) {
    lastCode_ = code;
    lastError_ = error;
  }
  return false;
}

bool Database::TableExists(std::string_view table) {
  auto t = Query("select 1 from sqlite_master where type = 'table' and name = ?", {std::string(table)});
  return t && t->RowCount() > 0;
}

long long Database::Changes() const { return sqlite3_changes(db_); }

}  // namespace platform
