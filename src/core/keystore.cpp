// The key/record store: tables of one schema (a key and five text values) in
// AppData/UserData/UserData.script, holding the play folders, the play history and the
// cloud-drive addresses. Each operation opens the database, runs its statements and closes it.
// Keys and values are bound, so any text (apostrophes included) is stored exactly as given,
// and a save replaces its record in one transaction: a failed save keeps the old record.
#include <sqlite3.h>

#include "core/quillmere.h"
#include "platform/text_codec.h"

namespace {

// Table names are the store's own constants; anything else is refused rather than pasted.
bool IsPlainIdentifier(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::string SchemaFor(const std::string& table) {
  return "create table if not exists " + table +
         "( strKeyWord varchar(1000) primary key ,strContentInfo1 varchar(1000) ,strContentInfo2 varchar(1000),"
         "strContentInfo3 varchar(1000),strContentInfo4 varchar(1000),strContentInfo5 varchar(1000) );";
}

// Keeps theApp.m_pDb pointing at the open database for the length of one operation.
class StoreOperation {
 public:
  StoreOperation(CQuillmereApp& app, const std::string& path, platform::DbOpen mode) : app_(app) {
    std::string error;
    db_ = platform::Database::Open(path, mode, &error);
    app_.m_nDbResult = db_ ? SQLITE_OK : SQLITE_CANTOPEN;
    if (!db_) app_.m_strDbError = error;
    app_.m_pDb = db_.get();
  }
  ~StoreOperation() { app_.m_pDb = nullptr; }
  platform::Database* operator->() { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }
  void Record() {
    app_.m_nDbResult = db_->LastCode();
    if (db_->LastCode() != SQLITE_OK) app_.m_strDbError = db_->LastError();
  }

 private:
  CQuillmereApp& app_;
  std::unique_ptr<platform::Database> db_;
};

}  // namespace

const platform::SqlTable* CQuillmereApp::QueryTable(const std::string& sql,
                                                    const std::vector<platform::SqlValue>& binds) {
  if (!m_pDb) return nullptr;
  auto result = m_pDb->Query(sql, binds);
  if (!result) {
    m_nDbResult = m_pDb->LastCode();
    m_strDbError = m_pDb->LastError();
    return nullptr;
  }
  m_queryBlock = std::move(*result);
  return &*m_queryBlock;
}

const std::string* CQuillmereApp::GetTableCell(const platform::SqlTable* block, std::size_t row, std::size_t col) {
  return block ? block->Cell(row, col) : nullptr;
}

const std::string* CQuillmereApp::GetHeaderCell(const platform::SqlTable* block, std::size_t index) {
  if (!block || index >= block->columns.size()) return nullptr;
  return &block->columns[index];
}

int CQuillmereApp::KeyExistsInTable(const std::string& dbPath, const std::string& table, const std::string& key) {
  if (!IsPlainIdentifier(table)) return 0;
  StoreOperation op(*this, dbPath, platform::DbOpen::ReadOnly);
  if (!op) return 0;
  const platform::SqlTable* block = QueryTable("select * from " + table + " where strKeyWord = ?;", {key});
  return block && block->RowCount() > 0 ? 1 : 0;
}

int CQuillmereApp::SaveKeyRecord(const std::string& table, const std::string& key, const std::string& v1,
                                 const std::string& v2, const std::string& v3, const std::string& v4,
                                 const std::string& v5) {
  if (!IsPlainIdentifier(table)) return 0;
  StoreOperation op(*this, m_strUserDataDb, platform::DbOpen::ReadWriteCreate);
  if (!op) return 0;
  bool saved = op->Transaction([&] {
    return op->Exec(SchemaFor(table)) && op->Exec("delete from " + table + " where strKeyWord = ?;", {key}) &&
           op->Exec("insert into " + table + " values( ?, ?, ?, ?, ?, ? );", {key, v1, v2, v3, v4, v5});
  });
  op.Record();
  return saved ? 1 : 0;
}

std::string CQuillmereApp::LoadKeyInfo1(const std::string& key) {
  if (!IsPlainIdentifier(m_strPlaylistTable)) return {};
  StoreOperation op(*this, m_strUserDataDb, platform::DbOpen::ReadOnly);
  if (!op) return {};
  const platform::SqlTable* block =
      QueryTable("select strContentInfo1 from " + m_strPlaylistTable + " where strKeyWord = ?;", {key});
  if (!block || block->RowCount() == 0) return {};
  return platform::TrimAscii(block->Text(0, 0));
}

int CQuillmereApp::DeleteKeyRecord(const std::string& table, const std::string& key) {
  StoreOperation op(*this, m_strUserDataDb, platform::DbOpen::ReadWrite);
  if (!op) return 0;
  if (IsPlainIdentifier(table)) {
    op->Exec("delete from " + table + " where strKeyWord = ?;", {key});
    op.Record();
  }
  return 1;
}

int CQuillmereApp::LoadKeyTable(const std::string& table, const std::string& key) {
  StoreOperation op(*this, m_strUserDataDb, platform::DbOpen::ReadOnly);
  if (!op) return 0;
  StringArray* target = nullptr;
  if (table == m_strPanTable)
    target = &m_arrPanRows;
  else if (table == m_strPlaylistTable)
    target = &m_arrPlaylistRows;
  else if (table == m_strHistoryTable)
    target = &m_arrHistoryRows;
  if (!target || !IsPlainIdentifier(table)) return 1;
  target->clear();
  // Records come back in the order they were written.
  const platform::SqlTable* block =
      key.empty() ? QueryTable("select * from " + table + " order by rowid;")
                  : QueryTable("select * from " + table + " where strKeyWord = ? order by rowid;", {key});
  if (!block) return 1;
  for (size_t r = 0; r < block->RowCount(); ++r)
    for (size_t c = 0; c < block->ColumnCount(); ++c) target->push_back(platform::TrimAscii(block->Text(r, c)));
  return 1;
}
