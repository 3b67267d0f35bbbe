// SQLite access for every database of the program.
//
// A database is opened for one operation and closed again when the Database object goes out
// of scope; no connection is kept between operations. Values are always bound, never pasted
// into SQL. Text crosses this boundary in one place: bound text and SQL text are stored as
// GB18030 bytes, and text read back is returned as UTF-8. Blobs pass unchanged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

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

// A database file someone else wrote (a course database, a package store, a new-word book a
// learner brings) can carry more than rows: triggers that run on our writes, views without
// end, generated columns computed at every read, CHECK constraints and indexes on expressions
// computed at every write, cells of any size. Such a file is opened through OpenForeign, which
// follows SQLite's advice for untrusted files: defensive mode, an untrusted schema, no
// triggers, no views and no CHECK constraints (the program uses only its own tables and keeps
// its own rules), limits lowered to what a lesson needs, cell sizes checked, no memory-mapped
// reads, and a work budget and a time limit on every statement. A write into a table that
// would compute something of the file's schema (an index on an expression, a partial index, a
// generated column, a virtual table) is refused: the statement fails as not authorized.
// A write that would keep up an index the program never makes is refused the same way: an
// insert into a table carrying one, an update of a column one covers. The program's own
// tables carry at most one index, made by a UNIQUE or PRIMARY KEY constraint on one column
// (the new-word book's word, the package store's key); a file with a thousand indexes would
// otherwise make every row written a thousand writes.
// A file in log (WAL) mode without its log is read as the whole file it is, leaving no file
// of SQLite's beside it; a write into one where SQLite cannot keep its log (FAT refuses the
// index file's size) leaves none of the empty files it began either.
struct ForeignGuard {
  // Bytes of one text, blob or row.
  int maxLength = 1 << 20;
  // Steps of SQLite's virtual machine one statement may take (a real lesson's whole table
  // takes well under a hundredth of it).
  long long workBudget = 50'000'000;
  // The work one statement may do, from its start to its last row, counted as the CPU time
  // its own thread spends in the program (user time: a real lesson's whole table takes well
  // under a tenth of it). A busy machine, other threads and the kernel's time for a slow
  // medium use none of it. Checked between steps: a single step is one call of a function,
  // whose cost the cell limit bounds.
  std::chrono::milliseconds timeLimit{5000};
  // A far backstop on the clock for one statement: what the work limit does not see (a slow
  // medium, a lock another program holds) ends there.
  std::chrono::milliseconds clockLimit{60000};
  // Asked while a statement runs: true ends it at once (the job it serves was cancelled).
  std::function<bool()> cancelled;
  // Once set, the statement under way ends at its next step and every later one is refused
  // before it begins (a write the learner cancelled; nullptr: none).
  const std::atomic<bool>* cancelFlag = nullptr;
  // The CPU time (user time, as timeLimit counts it) of the thread that opens the connection
  // that everything on it may take together, from its open to its last statement (zero: no
  // such limit). Only that thread's own work counts: other threads of the program (the media
  // engine's decoder, workers), a machine busy with other work and the kernel's time for the
  // medium (a FUSE file system spends as much of it as the program) use none of it. An
  // operation sets it so that however many statements it runs, the work the file makes ends
  // within this time, and a statement begun after it fails at once as interrupted (a
  // transaction's own end still runs).
  std::chrono::milliseconds operationLimit{0};
  // The same on the clock (zero: none): what the operation waits for (a lock another program
  // holds, a slow medium) ends with it too.
  std::chrono::milliseconds operationWait{0};
  // The pages a transaction may change in memory before SQLite writes any of them into the
  // file (zero: SQLite's own small cache). Within it, a transaction stopped or cancelled
  // before its commit has not touched the file: its rollback writes nothing, however slow the
  // medium.
  std::int64_t changesInMemory = 0;
};

// Why a statement on a guarded connection was ended: the work the file makes (work budget, the
// operation's CPU time), the time it took on the clock (the statement's or the operation's
// time limit: slow reads and writes, waits), or the job it serves was cancelled.
enum class StopReason { None, Work, Wait, Cancelled };

// The guard of a write into a file someone else wrote (the offset save, the new-word book's
// writes, the package store), run on the write worker (platform/write_queue.h), never on the
// learner's window: the whole operation, open included, ends within kForeignWriteTime of its
// thread's CPU time and kForeignWriteWait on the clock. The commit or rollback that ends its
// transaction runs after either: its cost is the pages the transaction changed, which the
// lesson and book limits bound.
inline constexpr std::chrono::milliseconds kForeignWriteTime{1500};
// On a slow stick or a network share (20 ms a read or write, a second a sync) the offset save of
// a lesson ten times as long as a three-hour film's (20,000 lines, 2.7 MB) takes a little under
// two minutes (bench/course_bench.cpp); a real lesson, written page by page alike, a tenth
// of that. Past two minutes of statements the learner is told the medium is too slow and the
// file keeps what it held; a close waiting for the save waits no longer than that and the
// transaction's end.
inline constexpr std::chrono::milliseconds kForeignWriteWait{120000};
// What a write keeps in memory before its commit: more than the largest lesson file within the
// lesson caps (subtitles::kMaxCourseFileBytes), so that no save of a lesson is rolled back
// page by page on the medium.
inline constexpr std::int64_t kForeignWriteMemory = std::int64_t{80} << 20;
// The write guard: the limits above, changesInMemory kForeignWriteMemory, and on the write
// worker's thread the worker's cancel flag (SetWriteCancelFlag) as cancelFlag.
ForeignGuard ForeignWriteGuard();
// The flag whose setting cancels the write under way on the calling thread: the guards
// ForeignWriteGuard makes there from now on end their statements as cancelled while it is set
// (nullptr: none). The write worker sets its own once, as it starts.
void SetWriteCancelFlag(const std::atomic<bool>* flag);
// The limits ForeignWriteGuard gives from now on (tests shorten them to bring a stop about).
void SetForeignWriteLimits(std::chrono::milliseconds cpu = kForeignWriteTime,
                           std::chrono::milliseconds wait = kForeignWriteWait);

class Database;
struct StatementLimit;

// One row of ForEachRow, valid only inside the call.
class SqlRow {
 public:
  int ColumnCount() const;
  bool IsNull(int col) const;
  // The stored bytes (GB18030 text or a blob's bytes); "" for NULL or out of range.
  std::string_view Raw(int col) const;
  // The text as UTF-8 (a blob's bytes unchanged, as Query gives them), "" for NULL or out of
  // range.
  std::string Text(int col) const;
  // The value as SQLite holds it, with its type, to bind into another statement unchanged.
  sqlite3_value* Value(int col) const;

 private:
  friend class Database;
  explicit SqlRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // Opens the file; nullptr on failure with the reason in *error when given. A file whose
  // schema cannot be read (not a database, or damaged) is a failed open. ReadOnly and
  // ReadWrite never create a missing file.
  static std::unique_ptr<Database> Open(const std::string& path, DbOpen mode,
                                        std::string* error = nullptr);
  // Opens a file someone else wrote, defensively (ForeignGuard above).
  static std::unique_ptr<Database> OpenForeign(const std::string& path, DbOpen mode, const ForeignGuard& guard = {},
                                               std::string* error = nullptr);
  // The same over the image of a whole database file in memory, read-only; the bytes must
  // outlive the connection and are never changed.
  static std::unique_ptr<Database> OpenForeignImage(const unsigned char* bytes, std::size_t size,
                                                    const ForeignGuard& guard = {});
  // A fresh empty database in memory, for building a file whose image Image() then gives.
  static std::unique_ptr<Database> OpenInMemory();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with bound values; false on failure (LastError() says why).
  bool Exec(std::string_view sql, const std::vector<SqlValue>& binds = {});
  // Runs one statement once for each list of values, prepared once; stops at the first run
  // that fails (false then).
  bool ExecEach(std::string_view sql, const std::vector<std::vector<SqlValue>>& binds);
  // Runs one query; nullopt on failure.
  std::optional<SqlTable> Query(std::string_view sql, const std::vector<SqlValue>& binds = {});
  // Runs one query and hands each row to onRow without keeping it; onRow returns false to
  // stop early (the query still counts as run). False on failure.
  bool ForEachRow(std::string_view sql, const std::vector<SqlValue>& binds,
                  const std::function<bool(const SqlRow&)>& onRow);
  // Runs several statements without values (schema text).
  bool ExecScript(std::string_view sql);
  // Runs body inside one transaction: committed when body returns true and every statement
  // succeeded, rolled back otherwise. Returns whether it was committed.
  bool Transaction(const std::function<bool()>& body);
  bool TableExists(std::string_view table);
  // The whole database file as bytes (of an OpenInMemory database: without a copy until
  // returned); nullopt when it cannot be had.
  std::optional<std::string> Image();
  // Whether the last statement was ended by the work budget, the time limit or a cancelled job.
  bool Interrupted() const;
  // Which of them ended it (None when none did).
  StopReason Stopped() const;
  // Whether the last Exec, Query or ForEachRow got as far as running: false when SQLite could
  // not prepare it (a table or column it names is not there) or it was refused before it began.
  bool Prepared() const { return prepared_; }

  int LastCode() const { return lastCode_; }
  const std::string& LastError() const { return lastError_; }
  long long Changes() const;
  sqlite3* Handle() const { return db_; }

 private:
  explicit Database(sqlite3* db);
  void Guard(const ForeignGuard& guard, bool writable);
  static int OnAuthorize(void* self, int action, const char* a, const char* b, const char* db, const char* trigger);
  void Fail(int code);
  // Steps a prepared statement to its end, each row handed to onRow (false stops early, and
  // counts as done); records the outcome.
  bool StepAll(sqlite3_stmt* stmt, const std::function<bool()>& onRow);
  // Prepares sql (converted to the stored encoding) and binds the values; on failure records
  // the error and returns false. The caller finalizes *stmt either way. A statement that
  // ends a transaction (ending) is never held to the limit: a rollback must always run.
  bool Prepare(std::string_view sql, const std::vector<SqlValue>& binds, sqlite3_stmt** stmt, bool ending = false);
  // Refuses a statement begun after the operation's time has run out (false then).
  bool StartStatement();

  sqlite3* db_;
  int lastCode_ = 0;
  std::string lastError_;
  bool prepared_ = false;
  std::unique_ptr<StatementLimit> limit_;  // null for the program's own files
  // Tables of a foreign file no statement may write into (lower-case names), and whether that
  // could not be told (every write is then refused).
  std::vector<std::string> writeRefused_;
  bool refuseEveryWrite_ = false;
  // SQLite's log and index files beside a file in log mode that were not there before this
  // connection: those left empty when it closes go.
  std::vector<std::string> logFilesMade_;
  // Tables carrying an index the program never makes, each with the columns such indexes
  // cover (lower-case names): no row goes in, and none of those columns changes.
  std::map<std::string, std::set<std::string>> foreignIndexed_;
};

// The result a write gives for its connection's last statement: work or wait when a limit of
// the connection stopped it, otherwise `otherwise`.
template <class R>
R StoppedOr(const Database& db, R work, R wait, R otherwise) {
  switch (db.Stopped()) {
    case StopReason::Work: return work;
    case StopReason::Wait: return wait;
    default: return otherwise;
  }
}

// Whether a failed statement's code (LastCode) is SQLite's plain SQL error, the one a missing
// table gives, rather than a file that could not be read (damaged, locked, unreadable).
bool IsMissingTableError(int code);
// Whether the file is damaged or no database at all: not merely unreadable (locked, no
// permission) nor sound with a schema this SQLite cannot parse (written by a newer SQLite).
// The file is opened as OpenForeign opens one, and the page check has the same limits: a check
// that cannot end within them tells nothing (false).
bool IsDamagedDatabase(const std::string& path, const ForeignGuard& guard = {});
// Whether a rollback journal lies beside the file, not empty: a write into it is under way, or
// one was cut off and left a journal that the file's next reader rolls back, page by page.
// Asks the file system only (one look at the journal's size).
bool HasJournal(const std::string& path);
// Opens the file as a reader of a file someone else wrote does, once, and closes it: a journal
// a write cut off left beside it is rolled back.
void RollBackJournal(const std::string& path);
// Sets aside whole the journal or log SQLite keeps beside the database at `path` (the file
// named path + suffix: "-journal", or "-wal" for a write-ahead log), under a name of its own
// beside it: <path><suffix>.aside, or .aside2 and so on when that name is taken; it is never
// deleted. Only while no connection of any program holds the database (a lock on SQLite's lock
// bytes is taken for the move): a write under way keeps its journal. Returns the new name, ""
// when nothing was moved (no such file, the database in use, the move refused).
std::string SetAsideJournal(const std::string& path, const std::string& suffix = "-journal");
// What RestoreCutWrite did with a journal beside a file.
enum class JournalRestore { None, RolledBack, SetAside, Kept };
struct RestoredJournal {
  JournalRestore what = JournalRestore::None;
  std::string aside;  // SetAside: the journal's new name
};
// Restores a file a write cut off: its journal rolled back (RollBackJournal) when it holds at
// most maxBytes, what the largest write of such a file needs; a larger one set aside
// (SetAsideJournal) instead of rolled back page by page for minutes, the file left as the cut
// write left it. Kept: the journal is still there (the file in use, a read-only medium).
RestoredJournal RestoreCutWrite(const std::string& path, std::uint64_t maxBytes);
// The size of the write-ahead log (WAL) beside the file, 0 when there is none: a file another
// program left in log mode with commits not yet taken into it. Every first reader of such a
// file reads the whole log through (SQLite rebuilds its index of the log from it), on the
// thread that reads. Asks the file system only.
std::uint64_t WriteAheadLogSize(const std::string& path);
// Takes the log into the file, as a writer of a file someone else wrote opens it (a checkpoint
// within ForeignWriteGuard), so that no log is left for later readers to read through; true
// when no log is left.
bool TakeInWriteAheadLog(const std::string& path);
// Moves a damaged database (and its journal) aside to <name>.corrupt, or <name>.corrupt2 and
// so on when that name is taken, so that a fresh one can take its place and nothing of the
// old one is lost. Returns the new name, "" when it could not be moved.
std::string SetAsideDamagedDatabase(const std::string& path);

}  // namespace platform
