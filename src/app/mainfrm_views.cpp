// The frame's views and ribbon tabs: the one view of the client area shown at a time, made
// when first asked for, and what a change of ribbon tab shows, or refuses while no subtitles
// are loaded.
#include <QDockWidget>
#include <QStackedLayout>
#include <string>

#include "app/mainfrm.h"
#include "app/pane_geometry.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/wordmanagementview.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "net/updateformview.h"
#include "platform/allocator.h"
#include "platform/ribbon.h"
#include "platform/text_codec.h"
#include "platform/view.h"
#include "practice/speechformview.h"
#include "subtitles/lesson_open.h"

namespace {
// A text "longer than n characters" in the ANSI sense counts GB18030 bytes.
bool LongerThan(const std::string& s, size_t n) { return platform::Gb18030Length(s) > n; }
}  // namespace

namespace {
// The view id a replaced view gets back, by its class.
unsigned ClassViewId(const QWidget* view) {
  if (view->inherits("CWordOnlineView")) return IDV_WORD_ONLINE;
  bool ok = false;
  unsigned id = view->property("viewClassId").toUInt(&ok);
  return ok && id ? id : IDV_READER;
}

// Index of the ribbon category that sets m_nRibbonCategory to n.
int CategoryNumber(const std::string& tab) {
  if (tab == CMainFrame::kTabWords) return 2;
  if (tab == CMainFrame::kTabSpeech) return 3;
  if (tab == CMainFrame::kTabConfig) return 4;
  return 1;
}
}  // namespace

QWidget* CMainFrame::FindView(unsigned viewId) const {
  if (!m_wndClientArea) return nullptr;
  for (QWidget* w : m_wndClientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    bool ok = false;
    unsigned id = w->property("controlId").toUInt(&ok);
    if (ok && id == viewId) return w;
    if (ok && id == AFX_IDW_PANE_FIRST && ClassViewId(w) == viewId) return w;
  }
  return nullptr;
}

int CMainFrame::ViewCreationCount(unsigned viewId) const {
  auto it = m_viewCreations.find(viewId);
  return it == m_viewCreations.end() ? 0 : it->second;
}

void CMainFrame::SetViewFactory(unsigned viewId, std::function<QWidget*(QWidget*)> factory) {
  m_viewFactories[viewId] = std::move(factory);
}

void CMainFrame::SwitchView(unsigned viewId) {
  if (!m_wndClientArea) return;
  QWidget* oldView = m_pActiveView;
  QWidget* newView = FindView(viewId);
  if (!newView) {
    auto factory = m_viewFactories.find(viewId);
    if (factory == m_viewFactories.end()) return;  // not a view of the table
    newView = factory->second(m_wndClientArea);
    newView->setProperty("viewClassId", viewId);
    static_cast<QStackedLayout*>(m_wndClientArea->layout())->addWidget(newView);
    ++m_viewCreations[viewId];
    if (auto* v = qobject_cast<platform::View*>(newView)) v->OnInitialUpdate();
  }
  if (newView == oldView) return;
  m_pActiveView = newView;
  RequestCommandUIUpdate();  // the new view answers for its own elements
  m_paneGeometry->UpdateBand();  // a view made just now has no band yet
  static_cast<QStackedLayout*>(m_wndClientArea->layout())->setCurrentWidget(newView);
  newView->show();
  if (oldView) {
    // A view of the client area waits hidden; the dictionary pane's web view stays in its pane.
    if (oldView->parentWidget() == m_wndClientArea) oldView->hide();
    oldView->setProperty("controlId", ClassViewId(oldView));
  }
  newView->setProperty("controlId", AFX_IDW_PANE_FIRST);
  // What the view left behind (its pages' frames, its player's pictures) goes back to the
  // system once the new one is shown.
  platform::ReturnFreedMemorySoon();
}

bool CMainFrame::IsTab(const char* name) const { return platform::Contains(m_strActiveCategoryName, name); }

void CMainFrame::SwitchRibbonBackTo(int index) {
  // The tab change was refused: the ribbon goes back to the tab of the view still shown.
  if (!m_wndRibbonBar) return;
  m_wndRibbonBar->SetActiveCategory(index, false);
  m_strActiveCategoryName = m_wndRibbonBar->GetCategoryName(index);
  theApp.m_nRibbonCategory = CategoryNumber(m_strActiveCategoryName);
}

void CMainFrame::RefuseTabWithoutSubtitles() {
  // The vocabulary and speaking tabs work on the subtitles of the media in the player; the
  // learner is told why the tab did not open.
  if (subtitles::LessonOpening())
    theApp.PostUserMessageCode(2, "正在打开字幕文件，请稍候再试！", 5);
  else if (LongerThan(theApp.m_strPlayingDownload, 1))
    theApp.PostUserMessageCode(2, "正在边下载边播放，请等下载完成后再使用此功能！", 5);
  else
    theApp.PostUserMessageCode(2, "请先打开带有字幕的媒体文件，再使用此功能！", 5);
}

int CMainFrame::OnChangeRibbonCategory() {
  CQuillmereApp& a = theApp;
  if (!m_wndRibbonBar) return 1;
  int index = m_wndRibbonBar->GetActiveCategory();
  m_strActiveCategoryName = m_wndRibbonBar->GetCategoryName(index);
  int previous = m_nActiveCategory;

  if (m_pActiveView && m_pActiveView->inherits("CWordOnlineView")) {
    a.PostUserMessage("  工具栏没有被激活。请点击中间的主窗口激活。", "error", 5000);
    SwitchRibbonBackTo(previous);
    return 1;
  }
  if (a.m_strActiveViewClass == "CSpeechFormView")
    if (auto* v = qobject_cast<CSpeechFormView*>(m_pActiveView)) v->ResetPractice();
  if (a.m_strActiveViewClass == "CWordManagementView" && !IsTab(kTabWords) && m_pSecondPlayer) {
    if (a.m_bPlayerWndShown) m_pSecondPlayer->Hide();
    if (m_pSecondPlayer->GetState() == 3) m_pSecondPlayer->Stop();
  }
  PauseForTabChange();

  auto hideAllBut = [this](std::initializer_list<QDockWidget*> panes) {
    for (QDockWidget* p : panes) ShowPane(p, false);
  };
  auto noRealSubtitles = [&a] {
    // A lesson still opening has no lines yet to list or practise.
    return LongerThan(a.m_strPlayingDownload, 1) || !a.m_bSubtitlesLoaded || a.m_strDataFile == a.m_strBlankScript ||
           subtitles::LessonOpening();
  };

  if (IsTab(kTabHome) || IsTab(kTabPlaylist)) {
    a.m_nRibbonCategory = 1;
    if (a.m_strActiveViewClass == "CQuillmereView") {
      m_nActiveCategory = index;
      return 1;
    }
    if (IsTab(kTabHome)) RestartForHomeTab();
    if (IsTab(kTabPlaylist)) hideAllBut({m_wndDetailWordPane, m_wndPlayerPaneDock});
    ShowReadingView();
  }

  if (IsTab(kTabWords)) {
    a.m_nRibbonCategory = 2;
    if (a.m_strActiveViewClass == "CWordManagementView") {
      m_nActiveCategory = index;
      return 1;
    }
    if (noRealSubtitles()) {
      RefuseTabWithoutSubtitles();
      SwitchRibbonBackTo(previous);
      return 1;
    }
    SwitchView(IDV_WORD_MANAGEMENT);
    a.m_strActiveViewClass = "CWordManagementView";
    if (auto* v = qobject_cast<CWordManagementView*>(m_pActiveView)) {
      v->RefreshFonts();
      if (v->m_strUnitDataFile != a.m_strDataFile) a.m_strWordListKind.clear();
      if (a.m_strWordListKind.empty()) {
        v->m_arrIndexFiles.clear();
        a.m_strWordListKind = "true";
        v->m_strUnitDataFile = a.m_strDataFile;
        v->m_bAutoPlay = LongerThan(a.m_strAutoPlayExample, 1) ? 1 : 0;
        v->m_nSentence = 0;
        if (LongerThan(a.m_strLatinText, 1))
          v->OnCurrentunitword();
        else
          v->OnCurrentunitunkownw();
        v->m_strExerciseDataFile.clear();
      }
    }
    if (a.m_bPlayerWndShown && m_pSecondPlayer) m_pSecondPlayer->Show();
    hideAllBut({m_wndDetailWordPane, m_wndPlayFromPanPane, m_wndPlayListPane, m_wndPlayerPaneDock});
  } else {
    if (m_pSecondPlayer) m_pSecondPlayer->Hide();
    a.m_bPlayerWndShown = 0;
  }

  if (IsTab(kTabSpeech)) {
    a.m_nRibbonCategory = 3;
    if (a.m_strActiveViewClass == "CSpeechFormView") {
      m_nActiveCategory = index;
      return 1;
    }
    if (noRealSubtitles() || a.m_strSubtitlesLoaded.empty()) {
      RefuseTabWithoutSubtitles();
      SwitchRibbonBackTo(previous);
      return 1;
    }
    SwitchView(IDV_SPEECH);
    a.m_strActiveViewClass = "CSpeechFormView";
    auto* v = qobject_cast<CSpeechFormView*>(m_pActiveView);
    if (v) {
      v->ApplyFontsIfChanged();
      if (!v->CheckMicrophone()) {
        // Without a microphone the list is not built: leave it to be prepared once one is
        // plugged in.
        a.m_strSpeechEnabled.clear();
        v->ShowEmptyLayout();
        m_nActiveCategory = index;
        return 1;
      }
      a.m_strSpeechEnabled = "true";
      if (a.m_strSpeechPrepared.empty()) {
        a.m_strSpeechMode.clear();
        v->ShowEmptyLayout();
        v->m_bRecording = 0;
        if (LongerThan(a.m_strLatinText, 1))
          v->BuildMergedSentences();
        else
          v->BuildLineSentences();
        v->ClearTempWaves();
        a.m_strSpeechPrepared = "true";
      }
    }
    hideAllBut({m_wndPlayListPane, m_wndDetailWordPane, m_wndPlayFromPanPane});
  }

  if (IsTab(kTabConfig)) {
    a.m_nRibbonCategory = 4;
    if (a.m_strActiveViewClass == "CUpdateFormView") {
      m_nActiveCategory = index;
      return 1;
    }
    ShowConfigView();
    hideAllBut({m_wndPlayListPane, m_wndPlayerPaneDock, m_wndDetailWordPane, m_wndPlayFromPanPane});
  }
  m_nActiveCategory = index;
  return 1;
}

bool CMainFrame::BrowserViewActive() const { return m_pActiveView && ClassViewId(m_pActiveView) == IDV_HTML; }

void CMainFrame::OnBrowserView() {
  CQuillmereApp& a = theApp;
  if (!BrowserViewActive()) {
    SwitchView(IDV_HTML);
    a.m_strActiveViewClass = "CMyHtmlView";
    return;
  }
  ShowConfigView();
}

void CMainFrame::ShowConfigView() {
  CQuillmereApp& a = theApp;
  SwitchView(IDV_UPDATE);
  a.m_strActiveViewClass = "CUpdateFormView";
  if (a.m_strConfigViewPrepared.empty()) {
    if (auto* v = qobject_cast<CUpdateFormView*>(m_pActiveView)) {
      v->OnActivatePage();
      v->OnShowHelp();
    }
    a.m_strConfigViewPrepared = "true";
  }
}

void CMainFrame::OnUpdateBrowserView(platform::CmdUI& ui) {
  ui.Enable(true);
  ui.SetCheck(BrowserViewActive() ? 1 : 0);
}
