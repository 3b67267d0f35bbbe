// The vocabulary manager's way into the practice windows: the exercise commands of its
// ribbon tab, their enable and check rules, and the three windows it owns.
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>

#include "controls/colorbutton.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/wordmanagementview.h"
#include "practice/exercisedlg.h"
#include "practice/exercisesentencedlg.h"
#include "practice/exerhistorydlg.h"

namespace {
bool IsLatin() { return theApp.m_strLatinText.size() > 1; }

// Shown normal, then maximized, as the practice windows always open.
void ShowMaximized(QWidget* w) {
  // The whole work area even where no window manager maximizes.
  if (QScreen* screen = w->screen()) w->setGeometry(screen->availableGeometry());
  w->showNormal();
  w->showMaximized();
  w->raise();
  w->activateWindow();
}

// Without a question no practice window stays: one already open from an earlier exercise
// would show nothing and, where no window manager draws a title bar, could not be left.
void CloseEmpty(QWidget* w) {
  if (w->isVisible()) w->close();
}
}  // namespace

void CWordManagementView::RegisterExerciseCommands() {
  AddCommand(ID_GENERATEEXERCISE, [this] { OnGenerateexercise(); });
  AddCommand(ID_EXER_LISTENINGSENTENCE, [this] { OnExerListeningsentence(); });
  AddCommand(ID_EXERCISE_COLLEGE4, [this] { OnExerciseCollege4(); });
  AddCommand(ID_CHECKHISTORY, [this] { OnCheckhistory(); });
  AddUpdate(ID_GENERATEEXERCISE, [](platform::CmdUI& ui) { ui.Enable(true); });
  AddUpdate(ID_CHECKHISTORY, [](platform::CmdUI& ui) { ui.Enable(true); });
  AddUpdate(ID_EXER_LISTENINGSENTENCE, [](platform::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(theApp.m_strExerciseKind == "ListeningWord" ? 1 : 0);
  });
  AddUpdate(ID_EXERCISE_COLLEGE4, [](platform::CmdUI& ui) {
    ui.Enable(IsLatin());
    ui.SetCheck(theApp.m_strExerciseKind == "ListeningSentence" ? 1 : 0);
  });
}

void CWordManagementView::SetPracticeHost(std::unique_ptr<PracticeHost> host) {
  m_pPracticeHost = std::move(host);
  if (m_dlgExercise) m_dlgExercise->SetHost(m_pPracticeHost.get());
  if (m_dlgSentenceExercise) m_dlgSentenceExercise->SetHost(m_pPracticeHost.get());
}

void CWordManagementView::HideSecondPlayerForExercise() {
  ISecondPlayer* second = m_pPracticeHost ? m_pPracticeHost->SecondPlayer() : nullptr;
  if (theApp.m_bPlayerWndShown && second) second->Hide();
  theApp.m_bPlayerWndShown = 0;
}

void CWordManagementView::OnGenerateexercise() {
  CQuillmereApp& a = theApp;
  if (a.m_strExerciseKind == "ListeningWord") {
    // The exercise's table lives in the practice database beside the history: its rebuild
    // waits for the history rows queued for that file.
    if (a.AfterWritesTo(a.m_strExerciseDb, [view = QPointer<CWordManagementView>(this)] {
          if (view) view->OnGenerateexercise();
        }))
      return;
    if (a.m_strExerciseDlgShown.empty() || !m_dlgExercise) {
      a.m_strExerciseDlgShown = "true";
      m_dlgExercise = std::make_shared<CExerciseDlg>();
      m_dlgExercise->SetHost(m_pPracticeHost.get());
    }
    const bool questions =
        IsLatin() ? m_dlgExercise->GenerateExercise() : m_dlgExercise->GenerateExerciseFromWordList();
    if (!questions) {
      CloseEmpty(m_dlgExercise.get());  // "没有相关练习！" is shown by the frame
      return;
    }
    ShowMaximized(m_dlgExercise.get());
    m_dlgExercise->m_btnHandIn->setEnabled(true);
    m_dlgExercise->BindPlayer();
    m_dlgExercise->m_wndVideo->update();
    m_dlgExercise->PlayFirstQuestion();
    HideSecondPlayerForExercise();
  } else if (a.m_strExerciseKind == "ListeningSentence") {
    if (a.m_strSentenceExerciseShown.empty() || !m_dlgSentenceExercise) {
      a.m_strSentenceExerciseShown = "true";
      m_dlgSentenceExercise = std::make_shared<CExerciseSentenceDlg>();
      m_dlgSentenceExercise->SetHost(m_pPracticeHost.get());
    }
    if (!m_dlgSentenceExercise->PrepareSentences(IsLatin())) {
      theApp.PostUserMessage("没有相关练习！", "warning", 5000);
      CloseEmpty(m_dlgSentenceExercise.get());
      return;
    }
    // The video window gets its X window before the first sentence plays into it.
    ShowMaximized(m_dlgSentenceExercise.get());
    m_dlgSentenceExercise->BindPlayer();
    if (IsLatin())
      m_dlgSentenceExercise->StartDictation();
    else
      m_dlgSentenceExercise->StartDictationByLine();
    m_dlgSentenceExercise->m_wndVideo->update();
    HideSecondPlayerForExercise();
  }
}

void CWordManagementView::OnExerListeningsentence() {
  theApp.m_strExerciseKind = "ListeningWord";
  OnGenerateexercise();
}

void CWordManagementView::OnExerciseCollege4() {
  theApp.m_strExerciseKind = "ListeningSentence";
  OnGenerateexercise();
}

void CWordManagementView::OnCheckhistory() {
  if (theApp.m_strHistoryDlgShown.empty() || !m_dlgHistory) {
    theApp.m_strHistoryDlgShown = "true";
    m_dlgHistory = std::make_shared<CExerHistoryDlg>();
  }
  ShowMaximized(m_dlgHistory.get());
  m_dlgHistory->m_list->clear();
  m_dlgHistory->LoadHistory();
  HideSecondPlayerForExercise();
}
