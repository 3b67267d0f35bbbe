// SQLite access for every database of the program.
//
// A database is opened for one operation and closed again when the Database object goes out
// of scope; no connection is kept between operations. Values are always bound, never pasted
// into SQL. Text crosses this boundary in one place: bound text and SQL text are stored as
// GB18030 bytes, and text read back is returned as UTF-8. Blobs pass unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

struct SqlBlob {
  std::string bytes;
};
using SqlValue = std::variant<std::nullptr_t, long long, double, std::string, SqlBlob>;

// The rows of a query. Text cells are UTF-8; blob cells hold their raw bytes; a database
// NULL is nullopt.
struct SqlTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  std::size_t RowCount() const { return rows.size(); }
  std::size_t ColumnCount() const { return columns.size(); }
  // The cell text, nullptr for NULL or out of range.
  const std::string* Cell(std::size_t row, std::size_t col) const;
  // The cell text, "" for NULL or out of range.
  std::string Text(std::size_t row, std::size_t col) const;
};

enum class DbOpen { ReadOnly, ReadWrite, ReadWriteCreate };

class Database {
 public:
  // Opens the file; nullptr on failure with the reason in *error when given. A file whose
  // schema cannot be read (not a database, or damaged) is a failed open. ReadOnly and
  // ReadWrite never create a missing file.
  static std::unique_ptr<Database> Open(const std::string& path, DbOpen mode,
                                        std::string* error = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with bound values; false on failure (LastError() says why).
  bool Exec(std::string_view sql, const std::vector<SqlValue>& binds = {});
  // Runs one query; nullopt on failure.
  std::optional<SqlTable> Query(std::string_view sql, const std::vector<SqlValue>& binds = {});
  // Runs several statements without values (schema text).
  bool ExecScript(std::string_view sql);
  // Runs body inside one transaction: committed when body returns true and every statement
  // succeeded, rolled back otherwise. Returns whether it was committed.
  bool Transaction(const std::function<bool()>& body);
  bool TableExists(std::string_view table);

  int LastCode() const { return lastCode_; }
  const std::string& LastError() const { return lastError_; }
  long long Changes() const;
  sqlite3* Handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  void Fail(int code);
  // Prepares sql (converted to the stored encoding) and binds the values; on failure records
  // the error and returns false. The caller finalizes *stmt either way.
  bool Prepare(std::string_view sql, const std::vector<SqlValue>& binds, sqlite3_stmt** stmt);

  sqlite3* db_;
  int lastCode_ = 0;
  std::string lastError_;
};

// Whether a failed statement's code (LastCode) is SQLite's plain SQL error, the one a missing
// table gives, rather than a file that could not be read (damaged, locked, unreadable).
bool IsMissingTableError(int code);
// Whether the file is damaged or no database at all: not merely unreadable (locked, no
// permission) nor sound with a schema this SQLite cannot parse (written by a newer SQLite).
bool IsDamagedDatabase(const std::string& path);
// Moves a damaged database (and its journal) aside to <name>.corrupt, or <name>.corrupt2 and
// so on when that name is taken, so that a fresh one can take its place and nothing of the
// old one is lost. Returns the new name, "" when it could not be moved.
std::string SetAsideDamagedDatabase(const std::string& path);

}  // namespace platform
