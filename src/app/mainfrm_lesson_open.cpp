// The frame's side of opening a lesson: the two frame operations that open a media with its
// subtitles, whose reading runs off the window's thread (subtitles/lesson_open.h) and whose
// steps after it run, in their order, when the lines arrive; and what the window does with
// the learner's steps meanwhile. The window says the lesson is opening; a tab change waits
// to pause or restart until the lesson is open, and acts on its state then.
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <utility>

#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "dictionary/detailwordpane.h"
#include "library/playlistpane.h"
#include "platform/shell.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/lesson_open.h"
#include "subtitles/quillmereview.h"
#include "subtitles/subtitle_loader.h"

void CMainFrame::OpenLessonInReader(const std::string& lesson, std::function<void(subtitles::LessonRead&&)> shown) {
  subtitles::OpenLesson(lesson, [frame = QPointer<CMainFrame>(this), lesson,
                                 shown = std::move(shown)](subtitles::LessonRead&& read) {
    if (!frame || theApp.m_strDataFile != lesson) return;
    shown(std::move(read));
    // What the lesson's arrival changed is shown at once: an element still disabled would
    // take the learner's next click for nothing.
    frame->RequestCommandUIUpdate();
    frame->ActOnTabChangeOnceOpen();
  });
  if (subtitles::LessonOpening()) {
    // The reading view says the lesson opens; nothing of the lesson before stays in it.
    if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER)))
      reader->ShowLoadResult(subtitles::OpeningResult());
    if (auto* bilingual = qobject_cast<CDoubleLangFormView*>(FindView(IDV_BILINGUAL))) bilingual->ClearText();
    // The alert says it too once the opening takes a while (OnAlertTick).
    OnWriteQueued();
    RequestCommandUIUpdate();
  }
  ShowReadingView();
}

void CMainFrame::PlayMediaWithScript(const std::string& mediaPath) {
  CQuillmereApp& a = theApp;
  const bool online = m_pActiveView && m_pActiveView->inherits("CWordOnlineView");
  const subtitles::MediaScriptPlan plan = subtitles::PlanPlayMediaWithScript(mediaPath, online);
  switch (plan.action) {
    case subtitles::MediaScriptAction::Ignore: return;
    case subtitles::MediaScriptAction::PlayCurrent:
      if (m_pPlayer) m_pPlayer->Play();
      if (plan.showPlayerPane) OnShowPlayerPane();
      return;
    case subtitles::MediaScriptAction::ShellOpen: platform::ShellOpen(mediaPath); return;
    case subtitles::MediaScriptAction::OpenAndLoad: break;
  }

  if (CQuillmereDoc* doc = a.GetDocument()) {
    doc->SetTitle(a.m_strMediaName);
    OnUpdateFrameTitle();
  }
  m_fRate = 1.0f;
  m_nRateStep = 0;
  bool opened = false;
  if (m_pPlayer) {
    opened = m_pPlayer->OpenFile(a.ToUtf8Path(a.m_strMediaFile));
    if (opened)
      m_pPlayer->Play();
    else
      a.PostUserMessageCode(1, "播放文件不存在！", 5);
  }
  // The first-frame watch starts its count afresh for this media; a media that could not be
  // opened has been reported already and is not waited for.
  m_nFirstFrameTicks = 0;
  if (opened) SetTimer(600, 200);
  ShowPane(static_cast<QDockWidget*>(m_wndPlayListPane), false);
  ShowPane(static_cast<QDockWidget*>(m_wndDetailWordPane), false);

  const std::string lesson = a.m_strDataFile;
  const bool showPlayerPane = plan.showPlayerPane;
  OpenLessonInReader(lesson, [this, lesson, showPlayerPane](subtitles::LessonRead&& read) {
    CQuillmereApp& a = theApp;
    const subtitles::SubtitleLoadResult result = subtitles::InstallLesson(std::move(read), lesson);
    if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER))) {
      reader->ShowLoadResult(result);
      // Following playback, the sentence commands and the half-width player pane all wait for
      // this flag; nothing else raises it on this path.
      if (a.m_nLineCount > 0 && a.m_strDataFile != a.m_strBlankScript) a.m_bSubtitlesLoaded = 1;
      a.m_strScriptOpened = "true";
      reader->StartFollowing();
      reader->ApplyTextFormat();
      QTextEdit* edit = reader->TextControl();
      QTextCursor c = edit->textCursor();
      c.setPosition(0);
      edit->setTextCursor(c);
      edit->verticalScrollBar()->setValue(0);
      a.m_nLineHeight = reader->GetLineHeight();
    }
    // The learner may have gone to another tab meanwhile: the view there stays.
    if (a.m_strActiveViewClass == "CQuillmereView") ShowReadingView();
    // A new media: its subtitles at their stored times, and its overlay for the player once it
    // plays, as for a media opened from the playlist.
    if (a.m_bSubtitlesLoaded && a.m_strDataFile != a.m_strBlankScript)
      SetTimer(200, 0);
    else
      ResetSubtitleOffset();
    if (showPlayerPane) OnShowPlayerPane();
  });
}

void CMainFrame::LoadCurrentSubtitles(std::function<void()> then) {
  auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER));
  if (reader) reader->ApplyTextFormat();
  const std::string lesson = theApp.m_strDataFile;
  OpenLessonInReader(lesson, [this, lesson, then = std::move(then)](subtitles::LessonRead&& read) {
    CQuillmereApp& a = theApp;
    const subtitles::SubtitleLoadResult result = subtitles::InstallLesson(std::move(read), lesson);
    if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER))) {
      reader->ShowLoadResult(result);
      if (a.m_strChnStripCreated.empty()) {
        reader->CreateChineseStrip();
        a.m_strChnStripCreated = "true";  // the strip takes its format as it is made
      }
      a.m_strScriptOpened = "true";
      reader->StartFollowing();
      QTextEdit* edit = reader->TextControl();
      edit->setReadOnly(true);
      edit->verticalScrollBar()->setValue(0);
      a.m_nLineHeight = reader->GetLineHeight();
    }
    if (a.m_strActiveViewClass == "CQuillmereView") ShowReadingView();
    if (then) then();
  });
}

bool CMainFrame::LessonStarting() const {
  return subtitles::LessonOpening() || IsTimerRunning(2300) || IsTimerRunning(600);
}

void CMainFrame::PauseForTabChange() {
  CQuillmereApp& a = theApp;
  // The play state is still the lesson before's: the lesson on its way is paused, or not,
  // once it is open.
  if (LessonStarting()) {
    m_bTabChangedWhileOpening = true;
    return;
  }
  if (!IsTab(kTabHome) && a.m_strPlayState == "OnPlay" && a.m_bSubtitlesLoaded && a.m_strPlayingDownload.empty())
    OnMediaPause();
}

void CMainFrame::RestartForHomeTab() {
  CQuillmereApp& a = theApp;
  // A lesson on its way starts its media itself, from its start.
  if (LessonStarting()) {
    m_bTabChangedWhileOpening = true;
    return;
  }
  if (a.m_bSubtitlesLoaded && a.m_strDataFile != a.m_strBlankScript && a.m_strPlayingDownload.empty() && m_pPlayer) {
    m_pPlayer->Stop();
    m_pPlayer->OpenFile(a.ToUtf8Path(a.m_strMediaFile));
    OnMediaPlay();
    SetTimer(400, 200);
    m_pPlayer->SetTime(a.m_nPausedTime);
  }
  if (a.GetMediaKind(a.m_strMediaFile) == 1) OnShowPlayerPane();
}

void CMainFrame::ActOnTabChangeOnceOpen() {
  if (!m_bTabChangedWhileOpening || LessonStarting()) return;
  m_bTabChangedWhileOpening = false;
  // The tab the learner ended on decides, as a change to it now would.
  PauseForTabChange();
}

void CMainFrame::LendPlayerToPractice() {
  // A tab change while the lesson waited for its first picture left its pause for then, and a
  // pause asked of an engine still opening waits for it to play: either would come once the
  // practice plays its sentence, pause that, and leave the practice waiting for the
  // sentence's end for good. The lesson is paused as the tab change would have paused it.
  m_bTabChangedWhileOpening = false;
  DropPendingPause();
  KillTimer(600);
  m_nFirstFrameTicks = 0;
  if (theApp.m_strPlayState == "OnPlay") {
    theApp.m_strPlayState = "OnPause";
    ShowPlayStatusText("暂停");
  }
}

std::string CMainFrame::UnderWayText() const {
  const std::string writing = theApp.WriteUnderWay();
  if (!writing.empty() || !subtitles::LessonOpening()) return writing;
  return subtitles::kOpeningLessonText;
}
