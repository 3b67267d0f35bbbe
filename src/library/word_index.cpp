/*
 * Scores each talk by how often the learner's book words occur in it and stores the score in the
 * catalogue. The job loads the catalogue rows, the script files and the book words into its member
 * lists, then takes the files one by one and collects the new scores. Database writing waits until
 * all files are done. Progress and errors are posted to the receiver, and each way out of run()
 * reports the end.
 */
#include "library/word_index.h"

#include <unordered_map>

#include "dictionary/lookup.h"
#include "library/catalogue.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/queued_call.h"
#include "platform/text_codec.h"

using platform::TrimAscii;

namespace wordindex {

// Book words a, a, b against talk words a, b, b give 1 + 1 + 2 = 4.
long long CountMatches(const std::vector<std::string>& bookWords, const std::vector<std::string>& talkWords) {
  // The same count as comparing every pair, in time linear in both lists.
  std::unordered_map<std::string, long long> inTalk;
  inTalk.reserve(talkWords.size());
  for (const auto& w : talkWords) ++inTalk[w];
  long long count = 0;
  for (const auto& w : bookWords) {
    auto it = inTalk.find(w);
    if (it != inTalk.end()) count += it->second;
  }
  return count;
}

long long IndexOf(long long count, const std::string& duration) {
  const long long d = platform::ParseLeadingInt(duration);
  // Multiplying first keeps the fraction that integer division would lose: 45 matches in 600 give
  // 75, while 45 / 600 alone would be 0.
  return d < 1 ? 0 : count * 1000 / d;
}

std::string MediaNameOfScript(const std::string& scriptPath) {
  return platform::ReplaceAll(platform::FileNameOf(scriptPath), ".script", ".mp4");
}

// The job passes the number of files already done, so three files show 0, 33 and 66 percent. A
// total of zero gives 0 instead of a division by zero.
std::string ProgressText(int done, int total) {
  const int percent = total > 0 ? done * 100 / total : 0;
  return "数据量较大，程序可能暂时没有反应，请不要关闭程序......" + std::to_string(percent) + "%";
}

}  // namespace wordindex

CWordFrequencyJob::CWordFrequencyJob(std::string catalogueDb, std::string mediaFolder, std::string wordBook,
                                     QObject* receiver, WordIndexReport report)
    : m_strCatalogueDb(std::move(catalogueDb)),
      m_strMediaFolder(std::move(mediaFolder)),
      m_strWordBook(std::move(wordBook)),
      m_pReceiver(receiver),
      m_report(std::move(report)) {}

// The stop request comes before the wait, which then lasts no longer than the current step of
// run().
CWordFrequencyJob::~CWordFrequencyJob() {
  Stop();
  join();  // run() uses this object's members
}

void CWordFrequencyJob::Post(std::function<void()> f) {
  platform::QueueCall(m_pReceiver.data(), std::move(f));
}

bool CWordFrequencyJob::LoadCatalogueInfo() {
  m_arrCatalogueRows.clear();
  auto db = platform::Database::Open(m_strCatalogueDb, platform::DbOpen::ReadWrite);
  if (!db) return false;
  auto t = db->Query("select * from tablename ;");
  if (!t) return false;
  for (std::size_t r = 0; r < t->RowCount(); ++r) {
    // The list is flat with three entries per row, in this order; run() steps through it by three
    // and depends on the order.
    m_arrCatalogueRows.push_back(t->Text(r, catalogue::kMediaName));
    m_arrCatalogueRows.push_back(t->Text(r, catalogue::kId));
    m_arrCatalogueRows.push_back(t->Text(r, catalogue::kDuration));
  }
  return true;
}

void CWordFrequencyJob::ListScriptFiles(const std::string& folder) {
  m_arrScriptFiles.clear();
  for (const auto& e : platform::ListDirectory(folder)) {
    if (e.isDirectory) continue;
    // Only the file name decides, past its first character.
    if (e.name.find(".script", 1) != std::string::npos) m_arrScriptFiles.push_back(platform::JoinPath(folder, e.name));
  }
}

bool CWordFrequencyJob::LoadKnownWords() {
  m_arrBookWords.clear();
  auto db = platform::Database::OpenForeign(m_strWordBook, platform::DbOpen::ReadOnly);
  if (!db) return false;
  if (auto t = db->Query("select stroriginalword from tablename ;"))
    // An entry an older import stored as typed ("don't") counts in its stored form too.
    for (std::size_t r = 0; r < t->RowCount(); ++r)
      m_arrBookWords.push_back(dict::StoredKey(t->Text(r, 0)));
  return true;
}

// Needs the book words loaded first, as it compares against them. A file that cannot be opened is
// reported and counts as 0, so the remaining files are still handled.
long long CWordFrequencyJob::CountWordsInScript(const std::string& path) {
  auto db = platform::Database::OpenForeign(path, platform::DbOpen::ReadOnly);
  if (!db) {
    // The callbacks are copied into the queued call, which may run after this job has been
    // destroyed.
    Post([r = m_report] {
      if (r.error) r.error("打开数据文件失败!");
    });
    return 0;
  }
  std::vector<std::string> words;
  if (auto t = db->Query("select stroriginalword from wordlist ;"))
    for (std::size_t r = 0; r < t->RowCount(); ++r) {
      std::string w = TrimAscii(t->Text(r, 0));
      // Words of length 1, such as "a", are left out of the count.
      if (platform::Gb18030Length(w) > 1) words.push_back(std::move(w));
    }
  return wordindex::CountMatches(m_arrBookWords, words);
}

// Returns 1 if the catalogue cannot be read, 2 after a stop, otherwise 0, even when an error was
// reported on the way.
std::uint32_t CWordFrequencyJob::run(void*) {
  const WordIndexReport report = m_report;
  int written = 0;
  // Must be called before each return, since the receiver learns of the end only from here. The
  // inner call copies the written count as it stands at that moment.
  auto finish = [&] {
    m_bFinished = true;
    Post([report, written] {
      if (report.end) report.end(written);
    });
  };
  if (!LoadCatalogueInfo()) {
    Post([report] {
      if (report.error) report.error("打开播放列表数据库失败！");
    });
    finish();
    return 1;
  }
  ListScriptFiles(m_strMediaFolder);
  if (!LoadKnownWords())
    Post([report] {
      if (report.error) report.error("打开数据文件失败!");
    });
  const int total = static_cast<int>(m_arrScriptFiles.size());
  Post([report, total] {
    if (report.begin) report.begin(total);
  });

  // The catalogue's rows by media name: the first row of a name wins, as a walk from the
  // start would find it.
  std::unordered_map<std::string, std::size_t> rowOfMedia;
  // The map holds the offset of the row's first entry; the id is at offset + 1 and the duration at
  // offset + 2.
  for (std::size_t i = 0; i + 2 < m_arrCatalogueRows.size(); i += 3) rowOfMedia.emplace(m_arrCatalogueRows[i], i);

  std::vector<std::pair<std::string, long long>> updates;
  for (int i = 0; i < total; ++i) {
    if (m_bStop) {
      finish();
      return 2;
    }
    const std::string text = wordindex::ProgressText(i, total);
    Post([report, i, text] {
      if (report.step) report.step(i, text);
    });
    const std::string& path = m_arrScriptFiles[static_cast<std::size_t>(i)];
    const long long count = CountWordsInScript(path);
    auto it = rowOfMedia.find(wordindex::MediaNameOfScript(path));
    // A script whose media name is not in the catalogue has no row to store an index in.
    if (it == rowOfMedia.end()) continue;
    updates.emplace_back(m_arrCatalogueRows[it->second + 1],
                         wordindex::IndexOf(count, m_arrCatalogueRows[it->second + 2]));
  }
  // Catches a stop that came during the last file. This is the last look at the flag; once writing
  // begins, a stop no longer prevents it.
  if (m_bStop) {
    finish();
    return 2;
  }
  if (!updates.empty()) {
    auto db = platform::Database::Open(m_strCatalogueDb, platform::DbOpen::ReadWrite);
    if (!db) {
      Post([report] {
        if (report.error) report.error("打开播放列表数据库失败！");
      });
    } else {
      db->Transaction([&] {
        // Only an update that changed a row counts as written, so an id that has since vanished
        // from the catalogue is not included.
        for (const auto& [id, index] : updates)
          if (db->Exec("update tablename set wordfrq = ? where id = ?;", {index, id}) && db->Changes() > 0)
            ++written;
        return true;
      });
    }
  }
  finish();
  return 0;
}
