// The downloader engine: takes the player's commands from the exchange folder, downloads one
// task at a time over HTTP into the cache folder, and writes a progress record each second.
// Single-threaded: the caller runs Step() in a loop; transfers run in libcurl's multi
// interface and files are written as the bytes arrive, so a reader can follow the file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol.h"

namespace qmdl {

// What the task window shows of a task.
struct TaskView {
  std::string name;
  TaskState state = TaskState::Queued;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  std::uint64_t speed = 0;
  bool complete = false;
  std::string error;
};

class Downloader {
 public:
  // programFolder: the program folder with a trailing '/'.
  explicit Downloader(std::string programFolder);
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Makes the exchange folders and removes records left by an earlier run; false (with the
  // reason in *error) when a folder cannot be made.
  bool Start(std::string* error);
  // One pass: take a command, move transfers on (waiting at most waitMs for the network),
  // write the progress record when it is due.
  void Step(int waitMs);
  // Ends every transfer; what has arrived stays in the files.
  void Shutdown();

  // Queues a download of an address into a folder (UTF-8 paths). Returns the task id. The
  // whole file takes the first free name of the media's (a file there is never replaced),
  // or with replaceExisting takes the place of the file of its name once whole.
  std::string AddDownload(std::string address, std::string folder, std::string placeholder,
                          bool replaceExisting = false);

  std::vector<TaskView> Tasks() const;
  // True once after each request to show the window.
  bool TakeShowRequest();
  // True while a task waits, downloads or waits to try again.
  bool HasDownloadLeft() const;
  // True while a command of the player lies in the exchange folder, not yet taken: its marker,
  // or a command file whose marker may still come (not yet dropped as left alone).
  bool CommandWaiting() const;

  struct Task;
  // At the first byte of an answer's body: decides where in which file the body goes; false
  // refuses it.
  bool BeginBody(Task& task);

 private:
  using Clock = std::chrono::steady_clock;

  void PollCommand();
  // Whether the command file, found without its marker, has been seen alone longer than the
  // player can take between its two writes (by this program's clock, from the moment it
  // first saw that file), or no player runs on the folder to finish it.
  bool LoneCommandExpired(const std::string& commandFile);
  void HandleCommand(const Command& cmd);
  void Reply(const std::string& text);

  void Schedule();
  void StartTransfer(Task& task);
  // The unfinished files of the other tasks, which this one never takes.
  std::vector<std::string> PartialsOfOthers(const Task& task) const;
  // Takes up an unfinished file of the task's address and name left by an earlier download.
  void AdoptPartial(Task& task);
  // Opens the file a whole body goes into: a new one (the task's own empty one is used again).
  bool OpenNewFile(Task& task);
  void AbortTransfer(Task& task);
  void FinishTransfers();
  void OnTransferDone(Task& task, int curlResult);
  // The whole body is there: the file takes its name.
  void Complete(Task& task);
  // The whole file of the address there already holds the body: the task takes it.
  void TakeWhole(Task& task);
  // cause: a cause:: word for the record.
  void FailOrRetry(Task& task, const std::string& reason, bool transient, std::string cause);
  void MarkFinal(Task& task, TaskState state, const std::string& error);

  void StopAll();
  void DeleteOldTasks();
  void RestartTasks();
  void RemoveTask(Task& task);

  void MaybeWriteRecord();
  void WriteRecord(Task& task, Clock::time_point now);
  // A record out of turn, for a change the player must not learn of a second late.
  void WriteRecordNow(Task& task);
  void PruneRecords();
  void RemoveAllRecords();

  Task* CurrentTask();

  std::string m_programFolder;
  std::string m_commandDir;   // Player2Downloader/
  std::string m_replyDir;     // Downloader2Player/
  std::string m_recordDir;    // DownloaderData/
  std::string m_tempDir;      // AppData/Temp/
  void* m_multi = nullptr;    // CURLM*
  std::vector<std::unique_ptr<Task>> m_tasks;
  std::uint64_t m_nextTaskSerial = 1;
  std::string m_runStamp;
  std::uint64_t m_nextRecord = 1;
  Clock::time_point m_lastRecord{};
  Clock::time_point m_reportUntil{};
  bool m_showRequested = false;
  // The command file seen without its marker: which file, since when, and whether it could
  // not be removed once its time was up.
  struct LoneCommand {
    std::pair<dev_t, ino_t> identity;
    Clock::time_point firstSeen;
    bool stuck = false;
  };
  std::optional<LoneCommand> m_loneCommand;
};

}  // namespace qmdl
