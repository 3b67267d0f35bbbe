// The frame's part in the writes into the learner's files at the program's two ends: a book a
// write cut off is restored on the write worker before anything reads it, and a close waits
// for the writes under way while the window paints and says what it waits for, or cancels
// them at the learner's second close; what failed meanwhile is shown before the program ends.
#include <QPointer>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

#include "app/mainfrm.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "platform/write_queue.h"
#include "player/vlcplayer.h"
#include "subtitles/subtitle_loader.h"

namespace {

// Without its trailing "……" (what the text says is under way).
std::string WithoutEllipsis(std::string text) {
  if (platform::EndsWith(text, "……")) text.resize(text.size() - std::string_view("……").size());
  return text;
}

}  // namespace

void CMainFrame::RestoreCutBookWrites() {
  CQuillmereApp& a = theApp;
  for (const std::string& book : {a.m_strEngWordBook, a.m_strJpWordBook}) {
    if (book.empty() || !platform::HasJournal(book) || a.Writes().Writes(book)) continue;
    // The book's next reader would roll the journal back page by page, on whatever thread it
    // reads on: the window's own, for the vocabulary view or the word marks. The worker does
    // it first, and readers that wait for the book's writes wait for it too. A journal larger
    // than the largest lesson's is no write of a book's: set aside whole, kept beside it.
    subtitles::QueueCutWriteRestore(book, kRestoringBookText, "生词库");
  }
}

std::string CMainFrame::ClosingText() const {
  if (m_nCloseRequests > 1) return kCancellingWrites;
  const std::string underWay = theApp.WriteUnderWay();
  if (underWay.empty()) return kClosingAfterWrites;
  return WithoutEllipsis(underWay) + "，请稍候……";
}

bool CMainFrame::CloseWaitsForWrites() {
  CQuillmereApp& a = theApp;
  if (!a.WritesPending()) return false;
  if (m_nCloseRequests == 0) {
    // The engines pause rather than stop: an engine's stop waits for the read it is in, which
    // a slow medium serves only after the writes' syncs (seconds, with the window held).
    // They stop once the writes have reported and the close goes on.
    if (m_pPlayer && m_pPlayer->GetState() == kVlcPlaying) m_pPlayer->Pause();
    m_closeFailures.clear();
    m_nCloseRequests = 1;
    a.Writes().WhenIdle([frame = QPointer<CMainFrame>(this)] {
      // Not inside the close that may have let the last write go (a close within a close
      // does nothing).
      if (frame) QTimer::singleShot(0, frame, [frame] { frame->FinishCloseAfterWrites(); });
    });
  } else if (m_nCloseRequests == 1) {
    // The learner will not wait: the writes not begun are dropped, the one under way stops at
    // its next statement and rolls back (nothing of it reached the file), and the program
    // ends once it has said so.
    m_nCloseRequests = 2;
    for (const std::string& underWay : a.Writes().Cancel()) {
      // A restore left for later loses nothing: the next reader makes it.
      if (underWay == subtitles::kRestoringLessonText || underWay == kRestoringBookText) continue;
      std::string what = WithoutEllipsis(underWay);
      if (platform::StartsWith(what, "正在")) what.erase(0, std::string_view("正在").size());
      m_closeFailures.push_back("已取消" + what + "，修改没有保存！");
    }
  }
  ShowAlert(3, ClosingText(), 0);
  return true;
}

void CMainFrame::FinishCloseAfterWrites() {
  if (m_nCloseRequests == 0) return;
  // What failed or was cancelled is said before the window goes: a message in the caption bar
  // would go with it.
  if (!m_closeFailures.empty()) {
    std::string text;
    for (const std::string& failure : m_closeFailures) text += (text.empty() ? "" : "\n") + failure;
    m_closeFailures.clear();
    platform::MessageBox(this, text);
  }
  m_nCloseRequests = 0;
  close();
}

void CMainFrame::OnUserMessagePosted(int kind, const std::string& text) {
  // A write that fails while the close waits is shown before the program ends.
  if (m_nCloseRequests > 0 && (kind == 1 || kind == 2)) m_closeFailures.push_back(text);
  // Not restarted by a message that follows: a run of messages still shows within a second.
  if (!IsTimerRunning(5000)) SetLifeTimer(5000, 1000);
}
