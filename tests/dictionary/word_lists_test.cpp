// The vocabulary manager's rules: lists, random groups, occurrences, sentences, inflections,
// the word-family page and the new-word book's import, export and clear.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>

#include "common/fault_support.h"
#include "common/test_support.h"
#include "dictionary/lookup.h"
#include "dictionary/word_lists.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "subtitles/script_db.h"
#include "subtitles/stored_line.h"

using vocab::Strings;

namespace {

void MakeBook(const std::string& path, const Strings& words) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadWriteCreate);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("create table tablename (stroriginalword text unique);"));
  for (const auto& w : words) ASSERT_TRUE(db->Exec("insert into tablename values(?);", {w}));
}

Strings BookRows(const std::string& path) {
  auto db = platform::Database::Open(path, platform::DbOpen::ReadOnly);
  Strings out;
  auto t = db->Query("select stroriginalword from tablename order by rowid;");
  for (std::size_t r = 0; r < t->RowCount(); ++r) out.push_back(t->Text(r, 0));
  return out;
}

}  // namespace

TEST(JapaneseInflections, EndingTable) {
  struct Case {
    std::string word;
    std::size_t count;
    Strings some;  // forms that must be there, in order
  };
  const Case cases[] = {
      {"書く", 15, {"書く", "書きます", "書きません", "書きたい", "書きたくて", "書かない", "書かなければ", "書かなかった",
                   "書かなくて", "書けば", "書って", "書ったら", "書った", "書け", "書き"}},
      {"買う", 17, {"買う", "買います", "買いました", "買いません", "買いたい", "買いたくて", "買わない", "買わなければ",
                   "買わなかった", "買わなくて", "買えば", "買える", "買って", "買ったら", "買った", "買い", "買え"}},
      {"食べる", 21, {"食べる", "食べります", "食べりました"}},
      {"読む", 16, {"読む", "読みます", "読みました", "読みません", "読まない", "読まなかった", "読まなければ",
                   "読めない", "読めません", "読んでいる", "読んでる", "読んで", "読んだら", "読んだ", "読める", "読め"}},
      {"高い", 5, {"高い", "高かった", "高くない", "高くなかった", "高ければ"}},
      {"話す", 1, {"話す"}},
      {"walk", 1, {"walk"}},
      {"a", 1, {"a"}},
      {"く", 15, {"く", "きます"}},
      {"  書く \t", 15, {"書く", "書きます"}},
  };
  for (const auto& c : cases) {
    const Strings forms = vocab::JapaneseInflections(c.word);
    ASSERT_EQ(forms.size(), c.count) << c.word;
    for (std::size_t i = 0; i < c.some.size(); ++i) EXPECT_EQ(forms[i], c.some[i]) << c.word << " " << i;
  }
}

TEST(WordLists, SplitAndUnitWordsFromLines) {
  // Tokens of one and two bytes, digits kept on this path, contractions left out.
  const Strings lines = {"I am at 3pm, \"hello\" world!", "", "don't go; it’s cold (world) ok day",
                         "“quote” world"};
  EXPECT_EQ(vocab::UnitWordsFromLines(lines), (Strings{"3pm", "hello", "world", "cold", "day", "quote”"}));
  EXPECT_EQ(vocab::SplitUnitWords("  a bb  don't x"), (Strings{"bb"}));
}

TEST(WordLists, DatabaseLoaders) {
  const std::string dir = qmtest::MakeTempDir("lists");
  const std::string unit = dir + "unit.script";
  {
    auto db = platform::Database::Open(unit, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(db->ExecScript(
        "create table wordlist(stroriginalword text, occ text); create table phaselist(stroriginalphase text, occ text);"));
    for (const char* w : {"a", "ab", "abc", "mp3s", " zebra ", "don*t", "中文"})
      ASSERT_TRUE(db->Exec("insert into wordlist values(?, '');", {std::string(w)}));
  }
  // 1 and 2 bytes out, digits out, trimmed, sorted; "中文" is 4 bytes.
  EXPECT_EQ(*vocab::ReadUnitWords(unit), (Strings{"zebra", "abc", "don*t", "中文"}));
  EXPECT_FALSE(vocab::ReadUnitWords(dir + "missing.script"));
  const std::string book = dir + "book.script";
  MakeBook(book, {"zoo", "a", "apple", "it*s"});
  EXPECT_EQ(*vocab::ReadBook(book), (Strings{"apple", "it*s", "zoo"}));
  EXPECT_EQ(vocab::UnitWordsInBook({"apple", "zoo", "zoo"}, {"zoo", "apple"}), (Strings{"apple", "zoo"}));
  EXPECT_EQ(vocab::BookWordsInLines({" 書く ", "猫", "書く"}, {"手紙を書いた", "猫が書くよ"}), (Strings{"書く", "猫"}));
}

TEST(WordLists, RandomGroupAndInterval) {
  Strings book;
  for (int i = 0; i < 100; ++i) book.push_back("w" + std::to_string(i));
  int calls = 0;
  auto rnd = [&calls](int n) { return (calls++ * 7) % n; };
  EXPECT_TRUE(vocab::RandomGroup(Strings(book.begin(), book.begin() + 99), 99, rnd).empty());
  EXPECT_EQ(vocab::RandomGroup(book, 100, rnd).size(), 50u);
  // A stale bound larger than the entries held draws only among those held.
  Strings few = {"aa", "bb"};
  const Strings g = vocab::RandomGroup(few, 500, [](int n) { return n - 1; });
  ASSERT_EQ(g.size(), 50u);
  EXPECT_EQ(g[0], "bb");
  EXPECT_TRUE(vocab::RandomGroup(Strings(150, "x"), 150, rnd).empty());  // nothing drawable
  for (auto [text, ms] : std::vector<std::pair<std::string, int>>{{"10秒", 10000}, {"1秒", 1000}, {"间隔5秒", 5000}, {"", 6000}})
    EXPECT_EQ(vocab::IntervalFromText(text), ms) << text;
}

TEST(Sentences, OccurrenceParsing) {
  EXPECT_EQ(vocab::ParseOccurrences(" (go:1:0) (go:3:5)(x)( go:4:2 "), (Strings{"go:1:0", "go:3:5"}));
  EXPECT_EQ(vocab::ParseOccurrences("(go:1:0"), Strings{});
  EXPECT_EQ(vocab::ParseOccurrences(""), Strings{});
}

TEST(Sentences, IsSentenceEnd) {
  for (auto [t, end] : std::vector<std::pair<std::string, bool>>{
           {"Go.", true}, {"Go!", true}, {"Why?", true}, {"so;", true}, {"(yes)", true}, {"He said \"go.\"", true},
           {"\"go,\"", false}, {"and", false}, {"", false}, {"\"", true}})
    EXPECT_EQ(vocab::IsSentenceEnd(t), end) << t;
}

TEST(Sentences, BuilderJoinsLinesAndMarksTheWord) {
  const Strings fg = {"We went home", "and then we slept.", "The dog slept;", "the cat slept too.", "Sleep well."};
  const Strings cn = {"我们回家", "然后睡了", "狗睡了", "猫也睡了", "睡好"};
  vocab::SentenceBuilder b(fg, cn, "unit.script");
  EXPECT_TRUE(b.Add("We:0:0", false));         // first line: no previous, joined with the next
  EXPECT_FALSE(b.Add("slept:1:12", false));     // same sentence: same length, kept out
  EXPECT_TRUE(b.Add("cat:3:4", false));         // previous ends with ";": not joined
  EXPECT_TRUE(b.Add("Sleep:4:0", false));       // last line: no next
  EXPECT_FALSE(b.Add("x:9:0", false));          // outside the lines
  const auto& s = b.Sentences();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].line, "1.We went home and then we slept. ");
  EXPECT_EQ(s[0].chinese, "我们回家 然后睡了 ");
  EXPECT_EQ(std::make_pair(s[0].firstLine, s[0].lastLine), std::make_pair(0, 1));
  EXPECT_EQ(s[1].line, "2.the cat slept too. ");
  EXPECT_EQ(s[1].line.substr(s[1].spanStart, s[1].spanEnd - s[1].spanStart), "cat");
  EXPECT_EQ(std::make_pair(s[1].firstLine, s[1].lastLine), std::make_pair(3, 3));
  EXPECT_EQ(s[2].line, "3.Sleep well. ");
  // A hit line ending with ." is not joined with the next.
  vocab::SentenceBuilder q({"He said \"go.\"", "Next one"}, {"", ""}, "u");
  q.Add("go:0:9", false);
  EXPECT_EQ(q.Sentences()[0].lastLine, 0);
  // Equal byte length in different sentences is kept out as well.
  vocab::SentenceBuilder e({"Cat one.", "Dog two."}, {"", ""}, "u");
  EXPECT_TRUE(e.Add("Cat:0:0", false));
  EXPECT_FALSE(e.Add("Dog:1:0", false));
}

TEST(Sentences, WordAfterChineseTextIsMarkedOnItsCharacters) {
  // The position counts GB18030 bytes: "中文 " is 5 bytes but 3 characters.
  const Strings fg = {"中文 hello there."};
  vocab::SentenceBuilder b(fg, {"你好"}, "u");
  ASSERT_TRUE(b.Add("hello:0:5", false));
  const auto& s = b.Sentences()[0];
  const QString line = QString::fromStdString(s.line);
  EXPECT_EQ(line.mid(s.spanStart, s.spanEnd - s.spanStart), "hello");
}

TEST(Sentences, ListPositionsCountTheStoredBytesOfACourseLine) {
  // Stored: a break inside the line (two bytes), a byte that decodes to nothing, a Chinese
  // character; the word lies exactly where the bytes say, or the hit adds nothing.
  const Strings stored = {"We\r\nhear\x80 go home.\r\n", "\xCE\xD2 go"};
  Strings shown;
  for (const std::string& s : stored) shown.push_back(subtitles::ScriptForeignText(s));
  vocab::SentenceBuilder b(shown, {"", ""}, "u.script", stored);
  ASSERT_TRUE(b.Add("go:0:10", false));
  EXPECT_FALSE(b.Add("go:1:1", false));  // inside 我
  EXPECT_FALSE(b.Add("go:1:4", false));  // runs past the end
  EXPECT_FALSE(b.Add("go:1:5", false));  // at the end
  EXPECT_FALSE(b.Add("go:2:0", false));  // no such line
  ASSERT_TRUE(b.Add("go:1:3", false));
  ASSERT_EQ(b.Sentences().size(), 2u);
  for (const auto& s : b.Sentences())
    EXPECT_EQ(QString::fromStdString(s.line).mid(s.spanStart, s.spanEnd - s.spanStart), "go") << s.line;
}

TEST(Sentences, HundredOfHundredFiftyAndJapanese) {
  Strings fg;
  for (int i = 0; i < 150; ++i) fg.push_back("line " + std::string(i % 50 + 1, 'x') + " go" + std::string(i / 50, '!') + ".");
  const Strings hits = vocab::FindHitsInLines(fg, "go");
  ASSERT_EQ(hits.size(), 150u);
  vocab::SentenceBuilder b(fg, Strings(150, ""), "u");
  for (const auto& h : hits) b.Add(h, false);
  ASSERT_EQ(b.Sentences().size(), 100u);
  EXPECT_EQ(b.Sentences()[0].line.substr(0, 2), "1.");
  EXPECT_EQ(b.Sentences()[99].line.substr(0, 4), "100.");
  const auto& last = b.Sentences()[99];
  EXPECT_EQ(last.line.substr(last.spanStart, 2), "go");

  const Strings jp = {"今日は 手紙を　書きました。", "本を読む", "書かない"};
  const Strings jhits = vocab::FindJapaneseHits(jp, vocab::JapaneseInflections("書く"));
  // "書きました" is found through the bare stem form "書き", 12 GB18030 bytes in.
  ASSERT_EQ(jhits, (Strings{"書き:0:12", "書かない:2:0"}));
  vocab::SentenceBuilder j(jp, {"今天写了信", "", "不写"}, "u");
  ASSERT_TRUE(j.Add(jhits[0], true));
  const auto& s = j.Sentences()[0];
  EXPECT_EQ(s.line, "1.今日は手紙を書きました。 ");
  EXPECT_EQ(QString::fromStdString(s.line).mid(s.spanStart, s.spanEnd - s.spanStart), QString("書き"));
  EXPECT_EQ(std::make_pair(s.firstLine, s.lastLine), std::make_pair(0, 0));
}

TEST(WordRoot, PageBytesAndBoundLookup) {
  const std::string dir = qmtest::MakeTempDir("root");
  const std::string db = dir + "WordRoot.script";
  {
    auto d = platform::Database::Open(db, platform::DbOpen::ReadWriteCreate);
    ASSERT_TRUE(d->Exec("create table tablename(strkeyword text, strdetailtxt text);"));
    ASSERT_TRUE(d->Exec("insert into tablename values(?, ?);", {std::string("o*clock"), std::string(" 同根词 o*clock ")}));
    ASSERT_TRUE(d->Exec("insert into tablename values('decide', 'decision');"));
  }
  EXPECT_EQ(*vocab::ReadWordRoot(db, "o*clock"), " 同根词 o*clock ");
  EXPECT_EQ(*vocab::ReadWordRoot(db, "x' or '1'='1"), "");
  EXPECT_FALSE(vocab::ReadWordRoot(dir + "none.script", "decide"));
  EXPECT_EQ(vocab::BuildWordRootPage(" 同根词 o*clock "),
            platform::Utf8ToGb18030("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\" />"
                                    "</head><body style=\"font-size:16px\">同根词 o'clock\n</body></html>"));
}

TEST(BookTransfer, ImportSkipsDuplicatesAndBindsEveryLine) {
  const std::string dir = qmtest::MakeTempDir("import");
  const std::string book = dir + "book.script";
  MakeBook(book, {"apple"});
  // UTF-8 with its mark; 2-byte line out; duplicates in book and file; apostrophe and SQL.
  const std::string file = "\xEF\xBB\xBF" "ab\nabc\napple\nabc\n  don't \n'); delete from tablename; --\n中文\r\n";
  const Strings lines = vocab::ImportLines(file);
  EXPECT_EQ(lines, (Strings{"abc", "apple", "abc", "don't", "'); delete from tablename; --", "中文"}));
  std::vector<std::pair<int, int>> steps;
  const auto r = vocab::ImportIntoBook(book, lines, [&](int i, int n) { steps.emplace_back(i, n); });
  EXPECT_EQ(r.outcome, vocab::ImportOutcome::Committed);
  EXPECT_EQ(r.inserted, 4);
  EXPECT_EQ(steps.size(), 6u);
  // Stored as the book stores every word: apostrophes as "*".
  EXPECT_EQ(BookRows(book), (Strings{"apple", "abc", "don*t", "*); delete from tablename; --", "中文"}));
  // GB18030 with CR LF.
  EXPECT_EQ(vocab::ImportLines(platform::Utf8ToGb18030("单词表\r\nhello\r\n")), (Strings{"单词表", "hello"}));
  // Progress texts: 200 lines short, 201 long.
  EXPECT_EQ(vocab::ImportProgressText(100, 200), "正在保存数据......50%");
  EXPECT_EQ(vocab::ImportProgressText(0, 201), "数据量较大，软件可能暂时没有反应，请不要关闭软件......0%");
}

// An imported word is the book's like a saved one: "认识" deletes it and a second save finds
// it. A book that an older import filled with typed apostrophes is brought to the stored form.
TEST(BookTransfer, ImportedApostrophesAreTheBooksOwnForm) {
  const std::string dir = qmtest::MakeTempDir("importquote");
  const std::string book = dir + "book.script";
  MakeBook(book, {"can't", "it's", "it*s"});  // rows of an older import, one with its look-alike
  EXPECT_EQ(vocab::ImportIntoBook(book, {"don't", "won't"}).inserted, 2);
  EXPECT_EQ(BookRows(book), (Strings{"can*t", "it*s", "don*t", "won*t"}));
  EXPECT_EQ(dict::DeleteFromBook(book, "don't"), dict::BookResult::Deleted);
  EXPECT_EQ(dict::SaveToBook(book, "won't"), dict::BookResult::Duplicate);
  EXPECT_EQ(BookRows(book), (Strings{"can*t", "it*s", "won*t"}));
  // Saving or deleting converts an older book too, without the import.
  MakeBook(dir + "old.script", {"can't", "it's"});
  EXPECT_EQ(dict::DeleteFromBook(dir + "old.script", "can't"), dict::BookResult::Deleted);
  EXPECT_EQ(dict::SaveToBook(dir + "old.script", "it's"), dict::BookResult::Duplicate);
  EXPECT_EQ(BookRows(dir + "old.script"), Strings{"it*s"});
}

TEST(BookTransfer, FailedImportLeavesTheBookUnchanged) {
  const std::string dir = qmtest::MakeTempDir("importfail");
  const std::string book = dir + "book.script";
  // The table's own column type makes the third insert fail (a book's triggers and checks
  // never run): the whole import rolls back.
  qmtest::MakeDatabase(book, "create table tablename (stroriginalword integer unique) strict;"
                             "insert into tablename values (100);");
  const auto r = vocab::ImportIntoBook(book, {"123", "456", "zzz"});
  EXPECT_EQ(r.outcome, vocab::ImportOutcome::Failed);
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(BookRows(book), Strings{"100"});
  EXPECT_EQ(vocab::ImportIntoBook(dir + "none.script", {"abc"}).outcome, vocab::ImportOutcome::NotOpened);
}

// A save killed half-way leaves a hot journal: every reader of the book still gets every
// word (the half-done save rolled back), never an empty book.
TEST(BookTransfer, ReadersOfABookWithAHotJournalGetEveryWord) {
  const std::string dir = qmtest::MakeTempDir("hot");
  const std::string book = dir + "EngUnKownWord.script";
  Strings words;
  for (int i = 0; i < 800; ++i) words.push_back("word" + std::to_string(1000 + i));
  MakeBook(book, words);
  ASSERT_TRUE(qmtest::KillMidSave(book, "delete from tablename; insert into tablename values('half');"));
  const auto read = vocab::ReadBook(book);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, words);
  const auto exported = vocab::ExportBook(book);
  ASSERT_TRUE(exported);
  EXPECT_EQ(std::count(exported->begin(), exported->end(), '\n'), 800);
  ASSERT_TRUE(qmtest::KillMidSave(book, "delete from tablename;"));
  const auto marked = subtitles::ReadBookWords(book);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->size(), 800u);
  EXPECT_FALSE(platform::PathExists(book + "-journal"));
}

TEST(BookTransfer, ExportClearImportRoundTrip) {
  const std::string dir = qmtest::MakeTempDir("export");
  const std::string book = dir + "book.script";
  MakeBook(book, {"zoo", "it*s", "中文", "a"});
  const auto bytes = vocab::ExportBook(book);
  ASSERT_TRUE(bytes);
  // UTF-8 with LF line ends, as other programs read it.
  EXPECT_EQ(*bytes, "it*s\nzoo\n中文\n");
  EXPECT_FALSE(vocab::ExportBook(dir + "none.script"));
  // The import takes it back, and an export of earlier builds (GB18030, CR LF) alike.
  for (const std::string& file : {*bytes, platform::Utf8ToGb18030("it*s\r\nzoo\r\n中文\r\n")}) {
    EXPECT_EQ(vocab::ClearBook(book), vocab::ClearOutcome::Cleared);
    EXPECT_EQ(*vocab::ExportBook(book), "");
    EXPECT_EQ(vocab::ImportIntoBook(book, vocab::ImportLines(file)).inserted, 3);
    EXPECT_EQ(*vocab::ReadBook(book), (Strings{"it*s", "zoo", "中文"}));
  }
  EXPECT_EQ(vocab::ClearBook(dir + "none.script"), vocab::ClearOutcome::NotOpened);
}
