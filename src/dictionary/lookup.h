// The rules of the word look-up and the new-word book, without widgets: the keys asked for
// (lookup_keys.h), the word page, the dictionary queries and the book's writes. The
// dictionary pane calls these and only shows the outcome.
//
// Text is UTF-8 here; the database helper stores it as GB18030. An apostrophe is stored as
// "*" in the dictionaries and in the books.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/lookup_keys.h"
#include "platform/database.h"

namespace dict {

// The most entries the word box's drop-down lists.
inline constexpr int kAutocompleteLimit = 10;

// Opens a dictionary for one look-up: read-only, never created.
std::unique_ptr<platform::Database> OpenDictionary(const std::string& path);
// The entry of one key (the key as stored: ASCII lower case where the caller lower-cased,
// apostrophes as "*"); nullopt when there is none or the query fails.
std::optional<std::string> QueryEntry(platform::Database& db, const std::string& key);
// Up to kAutocompleteLimit keys beginning with the typed text (ASCII case-insensitive, as
// the keys are lower-cased; every character literal), sorted, apostrophes restored. Opens
// and closes the dictionary; an empty list when it cannot be opened or the text is blank.
std::vector<std::string> Autocomplete(const std::string& dictPath, const std::string& typed);

// The word page of an entry: the stored entry with "*" as apostrophes; backslash-n pairs
// as "<br>" when convertBreaks; one leading "<br>" removed. gb2312 labels the page GB2312
// and writes its bytes as GB18030; otherwise the page is UTF-8. small: the page-only size.
std::string BuildWordPage(const std::string& entry, bool gb2312, bool small, bool convertBreaks);
// The page a look-up shows when neither the local dictionary nor an online page has the
// word: says so, names the word (HTML-escaped) and where an online dictionary is set. UTF-8,
// the page-only size.
std::string NotFoundPage(const std::string& word);

// Writes the word page: the whole page replaces the old one at once (through a temporary
// file and a rename), without waiting for the disk, since the page is rewritten by every hit.
bool WritePageFile(const std::string& path, const std::string& bytes);

// The new-word book.
enum class BookResult { Saved, Duplicate, Failed, NotOpened, Deleted };
// Saves a word (stored with "*" for apostrophes). A blank word is refused (Failed). The
// table is created when missing; a word already there gives Duplicate and changes nothing.
// A book SQLite calls damaged is set aside as <book>.corrupt and a fresh one made; NotOpened
// when the book can be neither opened nor made.
BookResult SaveToBook(const std::string& bookPath, const std::string& word);
// Deletes a word; Deleted also when it was not there. The book is never created.
BookResult DeleteFromBook(const std::string& bookPath, const std::string& word);
// Brings entries that older imports stored as typed ("don't") to the stored form ("don*t");
// an entry whose stored form is there already goes. Saving, deleting and importing run it
// first, so such a book works like any other. False when a statement fails.
bool ConvertTypedBookEntries(platform::Database& db);

}  // namespace dict
