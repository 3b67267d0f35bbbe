/*
 * Looks words up in a dictionary database, builds the HTML pages that show them, and keeps the
 * new-word book, a single-column SQLite table. Autocomplete and the book's save and delete pass a
 * word through StoredKey before it reaches SQL, while QueryEntry binds its key as given; ShownText
 * turns stored text back for display. Each book write opens its own connection and runs
 * ConvertTypedBookEntries first, so that a comparison with the stored form also finds words kept
 * as typed. Nothing is remembered between calls.
 */
#include "dictionary/lookup.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <QString>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace dict {

namespace {

constexpr const char* kEntryQuery = "select detailtxt from  oxford7 where keyword = ?;";

}  // namespace

std::unique_ptr<platform::Database> OpenDictionary(const std::string& path) {
  return platform::Database::Open(path, platform::DbOpen::ReadOnly);
}

// The key must already be in stored form: "don't" finds nothing where the row holds "don*t". Only
// the first matching row is read.
std::optional<std::string> QueryEntry(platform::Database& db, const std::string& key) {
  auto t = db.Query(kEntryQuery, {key});
  if (!t || t->RowCount() == 0) return std::nullopt;
  return t->Text(0, 0);
}

std::vector<std::string> Autocomplete(const std::string& dictPath, const std::string& typed) {
  std::vector<std::string> out;
  const std::string key = StoredKey(platform::AsciiLower(typed));
  // An empty prefix would make the range below cover practically the whole index and list its
  // first ten keys, so a blank text stops here, before the file is opened.
  if (key.empty()) return out;
  auto db = OpenDictionary(dictPath);
  if (!db) return out;
  // A range on the keyword index: every key starting with the prefix lies between the
  // prefix and the prefix followed by byte 0xFF, which no GB18030 text holds.
  auto t = db->Query(
      "select keyword from oxford7 where keyword >= ?1 and keyword < ?1 || cast(x'ff' as text) "
      "order by keyword limit ?2;",
      {key, static_cast<long long>(kAutocompleteLimit)});
  if (!t) return out;
  for (std::size_t i = 0; i < t->RowCount(); ++i) out.push_back(ShownText(platform::TrimAscii(t->Text(i, 0))));
  return out;
}

std::string BuildWordPage(const std::string& entry, bool gb2312, bool small, bool convertBreaks) {
  std::string body = ShownText(entry);
  // The C++ literal stands for two characters, a backslash and an n; a real line feed in the entry
  // is left alone.
  if (convertBreaks) body = platform::ReplaceAll(body, "\\n", "<br>");
  // Only one break goes: an entry starting with two backslash-n pairs still opens with one "<br>"
  // after conversion.
  if (platform::StartsWith(body, "<br>")) body.erase(0, 4);
  std::string page = "<html><head>";
  page += gb2312 ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\" />"
                 : "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />";
  page += "</head><style type=\"text/css\">\tbody{padding: 2px;margin: 2px;}</style>";
  page += small ? "<body style=\"font-size:14px\">" : "<body style=\"font-size:16px\">";
  page += body;
  page += "</body></html>";
  // Everything is joined as UTF-8 and converted once at the end, so markup and entry share one
  // encoding.
  return gb2312 ? platform::Utf8ToGb18030(page) : page;
}

std::string NotFoundPage(const std::string& word) {
  // Escaping comes before the word joins the markup, so "a<b" is shown as text and not read as a
  // tag.
  const std::string shown = QString::fromStdString(platform::TrimAscii(word)).toHtmlEscaped().toStdString();
  return BuildWordPage("<b>没有找到“" + shown + "”的释义。</b><br>本地词典查不到的单词可以在网络词典中查询"
                       "（需在 AppData/CommonData/Hosts.ini 中设置网址）。",
                       false, true, false);
}

bool WritePageFile(const std::string& path, const std::string& bytes) {
  // The process id keeps two running programs off each other's temporary file, and staying in the
  // target's folder keeps the rename within one file system.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    // A short write may only fill the stream's buffer, so a full disk can first show at the flush.
    // The stream's block ends before the rename, which closes the file.
    if (!f || !f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !f.flush()) {
      f.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool ConvertTypedBookEntries(platform::Database& db) {
  if (!db.TableExists("tablename")) return true;
  // The delete must come first: with both "don't" and "don*t" present, the update would make a
  // second "don*t" and break the unique constraint. A lone "can't" survives the delete and becomes
  // "can*t".
  return db.Exec("delete from tablename where instr(stroriginalword, '''') > 0 and "
                 "replace(stroriginalword, '''', '*') in (select stroriginalword from tablename);") &&
         db.Exec("update tablename set stroriginalword = replace(stroriginalword, '''', '*') "
                 "where instr(stroriginalword, '''') > 0;");
}

BookResult SaveToBook(const std::string& bookPath, const std::string& word) {
  const std::string w = StoredKey(word);
  if (w.empty()) return BookResult::Failed;
  // SQLite can create the book's file but not the folder it lies in.
  platform::MakeDirectories(platform::FolderOf(bookPath));
  auto db = platform::Database::OpenForeign(bookPath, platform::DbOpen::ReadWriteCreate, platform::ForeignWriteGuard());
  // A damaged book (or a file that is no database) is never written over: it is set aside
  // whole, and the word goes into a fresh book in its place.
  if (!db && platform::IsDamagedDatabase(bookPath) && !platform::SetAsideDamagedDatabase(bookPath).empty())
    db = platform::Database::OpenForeign(bookPath, platform::DbOpen::ReadWriteCreate, platform::ForeignWriteGuard());
  if (!db) return BookResult::NotOpened;
  if (!db->TableExists("tablename") && !db->Exec("create table tablename (stroriginalword text unique);"))
    return BookResult::Failed;
  ConvertTypedBookEntries(*db);
  // Books of earlier builds have no unique constraint: the presence test comes first.
  auto t = db->Query("select 1 from tablename where stroriginalword = ?;", {w});
  if (!t) return BookResult::Failed;
  if (t->RowCount() > 0) return BookResult::Duplicate;
  return db->Exec("insert into tablename values(?);", {w}) ? BookResult::Saved : BookResult::Failed;
}

BookResult DeleteFromBook(const std::string& bookPath, const std::string& word) {
  auto db = platform::Database::OpenForeign(bookPath, platform::DbOpen::ReadWrite, platform::ForeignWriteGuard());
  if (!db) return BookResult::NotOpened;
  ConvertTypedBookEntries(*db);
  // The statement also succeeds when it matches no row; a book without the table gives Failed.
  return db->Exec("delete  from  tablename where stroriginalword = ?;", {StoredKey(word)}) ? BookResult::Deleted
                                                                                          : BookResult::Failed;
}

}  // namespace dict
