#include "platform/database.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <QByteArray>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

// Virtual-machine steps between two calls of a guarded connection's progress handler.
constexpr int kProgressStep = 1000;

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

// The work one statement on a connection to a file someone else wrote may do: steps of the
// virtual machine, its thread's work, a far backstop on the clock, and the job it serves still
// wanted. Asked by SQLite's progress handler every kProgressStep steps. An operation's limits
// are ends for the whole connection, set when it opens: the work of the thread that opened it,
// and the clock.
//
// Work is the user CPU time of the thread the statements run on (the one that opened the
// connection): the media engine's decoder and every other worker can neither slow the
// operation's clock nor use its time up, nor can the kernel's time for a slow medium (a FUSE
// file system costs the writing thread as much system time as its own work), so a learner's
// ordinary save is never refused because something else was running or the medium is slow; a
// file that makes the work itself long still is. The medium's slowness is the clock's to end.
namespace {
std::chrono::nanoseconds UserTimeOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec);
}

// The flag that cancels the write under way on this thread (the write worker's).
thread_local const std::atomic<bool>* t_writeCancel = nullptr;
}  // namespace

struct StatementLimit {
  using Clock = std::chrono::steady_clock;
  long long budget = 0;
  std::chrono::nanoseconds work{};
  Clock::duration clock{};
  std::function<bool()> cancelled;
  const std::atomic<bool>* cancelFlag = nullptr;
  // The operation's end in its thread's work (zero: no such limit).
  std::chrono::nanoseconds workEnd{0};
  // The operation's end on the clock (none: no such limit).
  std::optional<Clock::time_point> waitEnd;
  long long steps = 0;
  Clock::time_point start{};
  std::chrono::nanoseconds startWork{};
  StopReason stop = StopReason::None;

  explicit StatementLimit(const ForeignGuard& guard)
      : budget(guard.workBudget),
        work(guard.timeLimit),
        clock(guard.clockLimit),
        cancelled(guard.cancelled),
        cancelFlag(guard.cancelFlag) {
    if (guard.operationLimit.count() > 0) workEnd = UserTimeOfThisThread() + guard.operationLimit;
    if (guard.operationWait.count() > 0) waitEnd = Clock::now() + guard.operationWait;
  }
  void Start() {
    steps = 0;
    stop = StopReason::None;
    start = Clock::now();
    startWork = UserTimeOfThisThread();
  }
  // Why the operation may do no more, by its own limits or the learner's cancel: None while
  // it may.
  StopReason Expired() const {
    if (cancelFlag && cancelFlag->load()) return StopReason::Cancelled;
    if (workEnd.count() > 0 && UserTimeOfThisThread() > workEnd) return StopReason::Work;
    if (waitEnd && Clock::now() > *waitEnd) return StopReason::Wait;
    return StopReason::None;
  }
  void InstallOn(sqlite3* db) { sqlite3_progress_handler(db, kProgressStep, &StatementLimit::OnProgress, this); }
  static int OnProgress(void* self) {
    auto* l = static_cast<StatementLimit*>(self);
    l->steps += kProgressStep;
    StopReason why = StopReason::None;
    // The thread's work is a system call: looked at every eighth call only.
    if ((l->steps / kProgressStep) % 8 == 0) {
      why = l->Expired();
      if (why == StopReason::None && UserTimeOfThisThread() - l->startWork > l->work) why = StopReason::Work;
    }
    if (why == StopReason::None && l->cancelFlag && l->cancelFlag->load()) why = StopReason::Cancelled;
    if (why != StopReason::None) l->stop = why;
    else if (l->steps > l->budget) l->stop = StopReason::Work;
    else if (Clock::now() - l->start > l->clock) l->stop = StopReason::Wait;
    else if (l->cancelled && l->cancelled()) l->stop = StopReason::Cancelled;
    return l->stop != StopReason::None ? 1 : 0;
  }
};

namespace {

// What a connection to a file someone else wrote may do (SQLite's advice for untrusted
// database files). Nothing of the file's schema runs with the program's rights: no trigger
// fires on our writes, no view is read, no CHECK constraint is computed, and functions in the
// schema are limited to harmless ones; the limits are far above what any lesson holds.
void Harden(sqlite3* db, int maxLength) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // A CHECK constraint may hold any expression of the ordinary functions, and one call over
  // texts of the cell limit takes seconds: it would run on every row the program writes.
  sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON;", nullptr, nullptr, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxLength);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
  sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
  sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 50);
  sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 4);
  sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 25000);
  sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 64);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
  sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0);
}

// A database file opened through SQLite's own file layer, not with open() and close(): that
// layer knows the locks every connection of this process holds on the file and keeps them when
// the file is closed here, where a plain close() would drop them all (POSIX record locks belong
// to the process, and go with any of its descriptors of the file).
class VfsFile {
 public:
  VfsFile(const std::string& path, int flags) {
    vfs_ = sqlite3_vfs_find(nullptr);
    if (!vfs_) return;
    storage_.resize(static_cast<std::size_t>(vfs_->szOsFile));
    int out = 0;
    const int rc = vfs_->xOpen(vfs_, path.c_str(), File(), SQLITE_OPEN_MAIN_DB | flags, &out);
    open_ = rc == SQLITE_OK;
    if (!open_ && File()->pMethods) File()->pMethods->xClose(File());
  }
  ~VfsFile() {
    if (!open_) return;
    File()->pMethods->xUnlock(File(), SQLITE_LOCK_NONE);
    File()->pMethods->xClose(File());
  }
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;
  bool Open() const { return open_; }
  bool Read(void* buffer, int n, sqlite3_int64 at) {
    return open_ && File()->pMethods->xRead(File(), buffer, n, at) == SQLITE_OK;
  }
  // SQLite's exclusive lock: held by no connection of any program, this process's included.
  bool LockExclusive() {
    const sqlite3_io_methods* io = open_ ? File()->pMethods : nullptr;
    return io && io->xLock(File(), SQLITE_LOCK_SHARED) == SQLITE_OK &&
           io->xLock(File(), SQLITE_LOCK_RESERVED) == SQLITE_OK && io->xLock(File(), SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK;
  }

 private:
  sqlite3_file* File() { return reinterpret_cast<sqlite3_file*>(storage_.data()); }
  sqlite3_vfs* vfs_ = nullptr;
  std::vector<unsigned char> storage_;
  bool open_ = false;
};

// Whether the file's header says log (WAL) mode while no log lies beside it: the file is then
// whole by itself. A read-only connection could not remove the log and index files SQLite
// makes for such a file, and would leave them beside the learner's media.
bool IsWalFileWithoutLog(const std::string& path) {
  if (!FileExists(path)) return false;
  VfsFile file(path, SQLITE_OPEN_READONLY);
  unsigned char h[20] = {};
  return file.Read(h, sizeof h, 0) && std::memcmp(h, "SQLite format 3", 16) == 0 && (h[18] == 2 || h[19] == 2) &&
         !PathExists(path + "-wal");
}

// SQLite's log and index files that a connection began but could not use, where the file
// system refuses what SQLite needs of them (FAT through FUSE refuses to size the index file):
// empty, they hold nothing, and left beside a lesson they would make every later open of it
// fail. A log that holds anything stays.
void RemoveEmptyFiles(const std::vector<std::string>& files) {
  for (const std::string& f : files)
    if (FileSize(f) == std::uint64_t{0}) RemoveFile(f);
}

// The file's name as an SQLite URI that opens it as a file nobody changes: read as it is,
// without locks, log or index files.
std::string ImmutableUri(const std::string& path) {
  const std::string prefix = path.empty() || path[0] != '/' ? "file:" : "file://";
  return prefix + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString() + "?immutable=1";
}

// Opens the file; a file someone else wrote is hardened before anything of it is read, and
// its statements from then on are held to the limit.
int OpenConnection(const std::string& path, int flags, sqlite3** db, const ForeignGuard* foreign,
                   StatementLimit* limit) {
  const bool whole = foreign && (flags & SQLITE_OPEN_READONLY) && IsWalFileWithoutLog(path);
  const std::string name = whole ? ImmutableUri(path) : path;
  int rc = sqlite3_open_v2(name.c_str(), db, flags | SQLITE_OPEN_NOMUTEX | (whole ? SQLITE_OPEN_URI : 0), nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_busy_timeout(*db, 2000);
  if (foreign) {
    Harden(*db, foreign->maxLength);
    limit->InstallOn(*db);
  }
  return SQLITE_OK;
}

// Runs one statement without rows of interest, within the limit when there is one.
int ExecLimited(sqlite3* db, const char* sql, StatementLimit* limit) {
  if (limit) limit->Start();
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Opens the file and reads its schema. SQLite opens lazily: a file that is not a database (or
// is damaged) opens fine and fails at the first statement, so reading the schema now makes
// such a file a failed open. The result code is SQLite's extended code.
int OpenAndReadSchema(const std::string& path, int flags, sqlite3** out, std::string* error,
                      const ForeignGuard* foreign = nullptr, StatementLimit* limit = nullptr) {
  sqlite3* db = nullptr;
  int rc = OpenConnection(path, flags, &db, foreign, limit);
  if (rc == SQLITE_OK) rc = ExecLimited(db, "select count(*) from sqlite_master;", limit);
  // Pages are read, never mapped, and each cell's size is checked against its page.
  if (rc == SQLITE_OK && foreign) rc = ExecLimited(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", limit);
  if (rc != SQLITE_OK) {
    if (db) rc = sqlite3_extended_errcode(db);
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return rc;
  }
  *out = db;
  return SQLITE_OK;
}

sqlite3* OpenFile(const std::string& path, DbOpen mode, std::string* error, const ForeignGuard* foreign,
                  StatementLimit* limit) {
  const int flags = mode == DbOpen::ReadOnly    ? SQLITE_OPEN_READONLY
                    : mode == DbOpen::ReadWrite ? SQLITE_OPEN_READWRITE
                                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = OpenAndReadSchema(path, flags, &db, error, foreign, limit);
  if (rc == SQLITE_READONLY_ROLLBACK) {
    // A save killed half-way left a hot journal, which only a connection that may write rolls
    // back: a read-only one refuses every read until then. One read-write open (never creating
    // the file) restores the last saved state, and the read-only open is tried again.
    sqlite3* writer = nullptr;
    if (OpenAndReadSchema(path, SQLITE_OPEN_READWRITE, &writer, nullptr, foreign, limit) == SQLITE_OK)
      sqlite3_close(writer);
    rc = OpenAndReadSchema(path, flags, &db, error, foreign, limit);
  }
  return rc == SQLITE_OK ? db : nullptr;
}

}  // namespace

Database::Database(sqlite3* db) : db_(db) {}

std::unique_ptr<Database> Database::Open(const std::string& path, DbOpen mode, std::string* error) {
  sqlite3* db = OpenFile(path, mode, error, nullptr, nullptr);
  if (!db) return nullptr;
  return std::unique_ptr<Database>(new Database(db));
}

std::unique_ptr<Database> Database::OpenForeign(const std::string& path, DbOpen mode, const ForeignGuard& guard,
                                                std::string* error) {
  auto limit = std::make_unique<StatementLimit>(guard);
  std::vector<std::string> absent;
  if (mode != DbOpen::ReadOnly)
    for (const char* suffix : {"-wal", "-shm"})
      if (!PathExists(path + suffix)) absent.push_back(path + suffix);
  sqlite3* db = OpenFile(path, mode, error, &guard, limit.get());
  std::unique_ptr<Database> out(db ? new Database(db) : nullptr);
  if (!out) {
    RemoveEmptyFiles(absent);
    return nullptr;
  }
  out->logFilesMade_ = std::move(absent);
  out->limit_ = std::move(limit);
  out->Guard(guard, mode != DbOpen::ReadOnly);
  if (guard.changesInMemory > 0 && mode != DbOpen::ReadOnly) {
    // Negative: the cache's size in KiB. SQLite spills changed pages into the file only once
    // the cache is full.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(guard.changesInMemory / 1024) + ";";
    sqlite3_exec(out->db_, cache.c_str(), nullptr, nullptr, nullptr);
  }
  return out;
}

std::unique_ptr<Database> Database::OpenForeignImage(const unsigned char* bytes, std::size_t size,
                                                     const ForeignGuard& guard) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  Harden(db, guard.maxLength);
  auto limit = std::make_unique<StatementLimit>(guard);
  limit->InstallOn(db);
  const auto n = static_cast<sqlite3_int64>(size);
  // Read-only: SQLite never writes into the bytes it is given.
  int rc = sqlite3_deserialize(db, "main", const_cast<unsigned char*>(bytes), n, n, SQLITE_DESERIALIZE_READONLY);
  if (rc == SQLITE_OK) rc = ExecLimited(db, "select count(*) from sqlite_master;", limit.get());
  if (rc == SQLITE_OK) rc = ExecLimited(db, "PRAGMA cell_size_check=ON;", limit.get());
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<Database> out(new Database(db));
  out->limit_ = std::move(limit);
  out->Guard(guard, false);
  return out;
}

std::unique_ptr<Database> Database::OpenInMemory() {
  sqlite3* db = nullptr;
  // A database of SQLite's in-memory file kind, whose image can be had without a copy.
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
      sqlite3_deserialize(db, "main", nullptr, 0, 0, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
          SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return std::unique_ptr<Database>(new Database(db));
}

void Database::Guard(const ForeignGuard&, bool writable) {
  if (!writable) return;
  // The tables a write would compute something of the file's schema in: an index on an
  // expression (column -2 of the index) or a partial index, a generated column, a virtual
  // table. What cannot be told within the limit refuses every write.
  auto refused = Query(
      "select lower(m.name) from sqlite_master m where m.type = 'table' and ("
      " m.sql like 'create virtual%'"
      " or exists (select 1 from pragma_table_xinfo(m.name) c where c.hidden <> 0)"
      " or exists (select 1 from pragma_index_list(m.name) i where i.partial"
      "  or exists (select 1 from pragma_index_xinfo(i.name) x where x.cid = -2)));");
  // The columns of every index of a table that carries one the program never makes: more
  // than one index, or one that no UNIQUE or PRIMARY KEY constraint made, or one over more
  // than one column.
  auto indexed = Query(
      "with i as (select lower(m.name) t, x.name n, x.origin o from sqlite_master m"
      "  join pragma_index_list(m.name) x where m.type = 'table'),"
      " f as (select t from i group by t having count(*) > 1 or max(o not in ('u', 'pk'))"
      "  or max((select count(*) from pragma_index_info(i.n)) > 1))"
      " select i.t, lower(c.name) from i join pragma_index_info(i.n) c where i.t in (select t from f);");
  if (refused && indexed) {
    for (std::size_t i = 0; i < refused->RowCount(); ++i) writeRefused_.push_back(refused->Text(i, 0));
    for (std::size_t i = 0; i < indexed->RowCount(); ++i)
      foreignIndexed_[indexed->Text(i, 0)].insert(indexed->Text(i, 1));
  } else {
    refuseEveryWrite_ = true;
  }
  sqlite3_set_authorizer(db_, &Database::OnAuthorize, this);
}

int Database::OnAuthorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
  if (action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE) return SQLITE_OK;
  const auto* d = static_cast<const Database*>(self);
  if (d->refuseEveryWrite_) return SQLITE_DENY;
  const std::string table = AsciiLower(a ? a : "");
  for (const std::string& r : d->writeRefused_)
    if (r == table) return SQLITE_DENY;
  // A row deleted leaves every index smaller; only what goes in costs one write per index.
  if (action == SQLITE_DELETE) return SQLITE_OK;
  const auto it = d->foreignIndexed_.find(table);
  if (it == d->foreignIndexed_.end()) return SQLITE_OK;
  if (action == SQLITE_INSERT) return SQLITE_DENY;
  return it->second.count(AsciiLower(b ? b : "")) ? SQLITE_DENY : SQLITE_OK;
}

bool Database::Interrupted() const { return limit_ && limit_->stop != StopReason::None; }

StopReason Database::Stopped() const { return limit_ ? limit_->stop : StopReason::None; }

bool Database::StartStatement() {
  if (!limit_) return true;
  limit_->Start();
  const StopReason expired = limit_->Expired();
  if (expired == StopReason::None) return true;
  limit_->stop = expired;
  lastCode_ = SQLITE_INTERRUPT;
  lastError_ = sqlite3_errstr(SQLITE_INTERRUPT);
  return false;
}

namespace {
// Set on the UI thread, read by the write worker as it makes a guard.
std::atomic<long long> g_writeCpuMs{kForeignWriteTime.count()};
std::atomic<long long> g_writeWaitMs{kForeignWriteWait.count()};
}  // namespace

void SetForeignWriteLimits(std::chrono::milliseconds cpu, std::chrono::milliseconds wait) {
  g_writeCpuMs = cpu.count();
  g_writeWaitMs = wait.count();
}

ForeignGuard ForeignWriteGuard() {
  ForeignGuard guard;
  guard.operationLimit = std::chrono::milliseconds(g_writeCpuMs.load());
  guard.operationWait = std::chrono::milliseconds(g_writeWaitMs.load());
  // A statement of such a write is held to the operation's own ends.
  guard.timeLimit = guard.operationLimit;
  guard.clockLimit = guard.operationWait;
  guard.changesInMemory = kForeignWriteMemory;
  guard.cancelFlag = t_writeCancel;
  return guard;
}

void SetWriteCancelFlag(const std::atomic<bool>* flag) { t_writeCancel = flag; }

bool IsMissingTableError(int code) { return (code & 0xFF) == SQLITE_ERROR; }

namespace {

enum class PageCheck { Sound, Damaged, NotRun };

// SQLite's page check of the file, with the schema's parse errors ignored (writable_schema makes
// the connection take whatever part of the schema it could read). NotRun when the check could
// not run to its end (the file locked by another program, unreadable, or past the limits):
// nothing is known then.
PageCheck CheckPages(const std::string& path, const ForeignGuard& guard) {
  sqlite3* db = nullptr;
  StatementLimit limit(guard);
  if (OpenConnection(path, SQLITE_OPEN_READONLY, &db, &guard, &limit) != SQLITE_OK) {
    sqlite3_close(db);
    return PageCheck::NotRun;
  }
  // The setting, not the pragma, which the defensive mode turns off.
  sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
  auto damage = [](int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; };
  PageCheck result = PageCheck::NotRun;
  sqlite3_stmt* st = nullptr;
  limit.Start();
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    int rows = 0;
    bool ok = false;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* line = sqlite3_column_text(st, 0);
      ok = ++rows == 1 && line && std::string_view(reinterpret_cast<const char*>(line)) == "ok";
    }
    if (rc == SQLITE_DONE) result = ok ? PageCheck::Sound : PageCheck::Damaged;
  }
  if (damage(rc) && limit.stop == StopReason::None) result = PageCheck::Damaged;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

}  // namespace

bool IsDamagedDatabase(const std::string& path, const ForeignGuard& guard) {
  sqlite3* db = nullptr;
  StatementLimit limit(guard);
  const int rc = OpenAndReadSchema(path, SQLITE_OPEN_READONLY, &db, nullptr, &guard, &limit) & 0xFF;
  sqlite3_close(db);
  if (rc == SQLITE_NOTADB) return true;
  if (rc != SQLITE_CORRUPT) return false;
  // SQLite answers "corrupt" also for a schema it cannot parse, such as a view written with the
  // syntax of a newer SQLite: such a file is sound and must not be set aside as damaged.
  return CheckPages(path, guard) == PageCheck::Damaged;
}

bool HasJournal(const std::string& path) {
  const auto size = FileSize(path + "-journal");
  return size && *size > 0;
}

void RollBackJournal(const std::string& path) { Database::OpenForeign(path, DbOpen::ReadOnly); }

std::string SetAsideJournal(const std::string& path, const std::string& suffix) {
  const std::string journal = path + suffix;
  if (!PathExists(journal)) return {};
  // The file's exclusive lock: no write is under way, and none begins while the journal moves.
  // SQLite's pager would roll a hot journal back as it locks; its file layer does not.
  VfsFile file(path, SQLITE_OPEN_READWRITE);
  if (!file.LockExclusive()) return {};
  // The first free name: an earlier journal set aside is never overwritten.
  const std::string stem = journal + ".aside";
  std::string aside = stem;
  for (int n = 2; PathExists(aside); ++n) aside = stem + std::to_string(n);
  return std::rename(journal.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

RestoredJournal RestoreCutWrite(const std::string& path, std::uint64_t maxBytes) {
  RestoredJournal out;
  const auto size = FileSize(path + "-journal");
  if (!size || *size == 0) return out;
  if (*size > maxBytes) {
    out.aside = SetAsideJournal(path);
    out.what = out.aside.empty() ? JournalRestore::Kept : JournalRestore::SetAside;
    return out;
  }
  RollBackJournal(path);
  out.what = HasJournal(path) ? JournalRestore::Kept : JournalRestore::RolledBack;
  return out;
}

std::uint64_t WriteAheadLogSize(const std::string& path) { return FileSize(path + "-wal").value_or(0); }

bool TakeInWriteAheadLog(const std::string& path) {
  {
    auto db = Database::OpenForeign(path, DbOpen::ReadWrite, ForeignWriteGuard());
    // The last connection to close takes in whatever the checkpoint left and removes the log.
    if (db) db->Exec("PRAGMA wal_checkpoint(TRUNCATE);");
  }
  return WriteAheadLogSize(path) == 0;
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

Database::~Database() {
  sqlite3_close(db_);
  RemoveEmptyFiles(logFilesMade_);
}

void Database::Fail(int code) {
  lastCode_ = code;
  lastError_ = sqlite3_errmsg(db_);
}

bool Database::Prepare(std::string_view sql, const std::vector<SqlValue>& binds, sqlite3_stmt** stmt, bool ending) {
  prepared_ = false;
  if (!ending && !StartStatement()) return false;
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
  prepared_ = true;
  return true;
}

bool Database::StepAll(sqlite3_stmt* stmt, const std::function<bool()>& onRow) {
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (!onRow()) {
      rc = SQLITE_DONE;
      break;
    }
  }
  if (rc != SQLITE_DONE) {
    Fail(rc);
    return false;
  }
  lastCode_ = SQLITE_OK;
  lastError_.clear();
  return true;
}

bool Database::Exec(std::string_view sql, const std::vector<SqlValue>& binds) {
  Statement st;
  return Prepare(sql, binds, &st.stmt) && StepAll(st.stmt, [] { return true; });
}

bool Database::ExecEach(std::string_view sql, const std::vector<std::vector<SqlValue>>& binds) {
  Statement st;
  for (std::size_t i = 0; i < binds.size(); ++i) {
    if (i == 0) {
      if (!Prepare(sql, binds[0], &st.stmt)) return false;
    } else {
      sqlite3_reset(st.stmt);
      // Each run is a statement of its own to the limits.
      if (!StartStatement()) return false;
      if (!Bind(st.stmt, binds[i])) {
        Fail(SQLITE_RANGE);
        return false;
      }
    }
    if (!StepAll(st.stmt, [] { return true; })) return false;
  }
  return true;
}

std::optional<SqlTable> Database::Query(std::string_view sql, const std::vector<SqlValue>& binds) {
  Statement st;
  if (!Prepare(sql, binds, &st.stmt)) return std::nullopt;
  SqlTable table;
  const int cols = sqlite3_column_count(st.stmt);
  for (int c = 0; c < cols; ++c) {
    const char* name = sqlite3_column_name(st.stmt, c);
    table.columns.push_back(Gb18030ToUtf8(name ? name : ""));
  }
  const SqlRow row(st.stmt);
  const bool ok = StepAll(st.stmt, [&] {
    std::vector<std::optional<std::string>> cells;
    cells.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) cells.emplace_back(row.IsNull(c) ? std::nullopt : std::optional(row.Text(c)));
    table.rows.push_back(std::move(cells));
    return true;
  });
  if (!ok) return std::nullopt;
  return table;
}

bool Database::ExecScript(std::string_view sql) {
  if (!StartStatement()) return false;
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
  // The end of the transaction is never refused, nor does it reset what Interrupted() tells
  // of the body.
  auto end = [this](const char* sql) {
    Statement st;
    return Prepare(sql, {}, &st.stmt, true) && StepAll(st.stmt, [] { return true; });
  };
  if (ok && end("COMMIT")) return true;
  int code = lastCode_;
  std::string error = lastError_;
  end("ROLLBACK");
  if (code != SQLITE_OK) {
    lastCode_ = code;
    lastError_ = error;
  }
  return false;
}

bool Database::ForEachRow(std::string_view sql, const std::vector<SqlValue>& binds,
                          const std::function<bool(const SqlRow&)>& onRow) {
  Statement st;
  if (!Prepare(sql, binds, &st.stmt)) return false;
  const SqlRow row(st.stmt);
  return StepAll(st.stmt, [&] { return onRow(row); });
}

int SqlRow::ColumnCount() const { return sqlite3_data_count(stmt_); }

bool SqlRow::IsNull(int col) const {
  return col < 0 || col >= ColumnCount() || sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::string_view SqlRow::Raw(int col) const {
  if (IsNull(col)) return {};
  const void* p = sqlite3_column_blob(stmt_, col);
  const int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
}

std::string SqlRow::Text(int col) const {
  // As Query gives them: a blob's bytes unchanged, text converted.
  if (!IsNull(col) && sqlite3_column_type(stmt_, col) == SQLITE_BLOB) return std::string(Raw(col));
  return Gb18030ToUtf8(Raw(col));
}

sqlite3_value* SqlRow::Value(int col) const { return sqlite3_column_value(stmt_, col); }

std::optional<std::string> Database::Image() {
  sqlite3_int64 size = 0;
  if (const unsigned char* p = sqlite3_serialize(db_, "main", &size, SQLITE_SERIALIZE_NOCOPY))
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
  unsigned char* copy = sqlite3_serialize(db_, "main", &size, 0);
  if (!copy) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(copy), static_cast<size_t>(size));
  sqlite3_free(copy);
  return out;
}

bool Database::TableExists(std::string_view table) {
  auto t = Query("select 1 from sqlite_master where type = 'table' and name = ?", {std::string(table)});
  return t && t->RowCount() > 0;
}

long long Database::Changes() const { return sqlite3_changes(db_); }

}  // namespace platform
