// The word-frequency index: how densely a talk uses the learner's new words. For every course
// database in the catalogue media folder the job counts the pairs (book word, talk word) that
// are equal, divides by the talk's duration and stores count × 1000 / duration in the
// catalogue's "wordfrq" column, which the catalogue can then be sorted by.
//
// The job runs on a worker thread with its own database connections; the user-interface
// thread only shows its progress. All indexes are written in one transaction at the end, so
// a job that is stopped (the program closing) writes nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "controls/thread.h"

namespace wordindex {

// The number of equal pairs; duplicates on either side count each time.
long long CountMatches(const std::vector<std::string>& bookWords, const std::vector<std::string>& talkWords);
// count × 1000 / duration (truncated); 0 when the duration's integer value is below 1.
long long IndexOf(long long count, const std::string& duration);
// The catalogue's media name of a course database path: its file name with ".script" as ".mp4".
std::string MediaNameOfScript(const std::string& scriptPath);
// "数据量较大，程序可能暂时没有反应，请不要关闭程序......" + percent + "%".
std::string ProgressText(int done, int total);

}  // namespace wordindex

// What the job reports, delivered on the user-interface thread through the receiver's queue.
struct WordIndexReport {
  std::function<void(int files)> begin;                      // the file count is known
  std::function<void(int position, const std::string&)> step;  // before each file
  std::function<void(const std::string& text)> error;        // a message for the queue
  std::function<void(int written)> end;                      // done (also after a stop)
};

class CWordFrequencyJob : public Thread {
 public:
  CWordFrequencyJob(std::string catalogueDb, std::string mediaFolder, std::string wordBook, QObject* receiver,
                    WordIndexReport report);
  ~CWordFrequencyJob() override;

  // Asks the job to stop before its next file; it then writes nothing.
  void Stop() { m_bStop = true; }
  bool Finished() const { return m_bFinished; }

  // The steps, also usable on their own.
  bool LoadCatalogueInfo();
  void ListScriptFiles(const std::string& folder);
  bool LoadKnownWords();
  long long CountWordsInScript(const std::string& path);

  std::vector<std::string> m_arrCatalogueRows;  // per row: media name, id, duration
  std::vector<std::string> m_arrScriptFiles;
  std::vector<std::string> m_arrBookWords;

 protected:
  std::uint32_t run(void*) override;

 private:
  void Post(std::function<void()> f);
  const std::string m_strCatalogueDb, m_strMediaFolder, m_strWordBook;
  QPointer<QObject> m_pReceiver;
  WordIndexReport m_report;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bFinished{false};
};
