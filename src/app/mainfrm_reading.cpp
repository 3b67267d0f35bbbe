// The frame's side of the two reading views: the reader and the bilingual view in its place.
// The learner's choice between them (theApp.m_strBilingualView) holds through every media
// opened, every loop of a lesson and every visit to another tab; the command's check mark is
// the view the client area shows.
#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "platform/command.h"
#include "platform/text_codec.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/lesson_open.h"
#include "subtitles/quillmereview.h"
#include "subtitles/showchndlg.h"

namespace {

bool BilingualChosen() { return platform::Gb18030Length(theApp.m_strBilingualView) > 1; }

// The bilingual view needs lines: a load that found none leaves its marker empty. While a
// lesson opens it shows (empty) and is filled once the lines arrive.
bool BilingualCanShow() { return !theApp.m_strBilingualFormat.empty() || subtitles::LessonOpening(); }

}  // namespace

void CMainFrame::ShowReadingView() {
  CQuillmereApp& a = theApp;
  a.m_strActiveViewClass = "CQuillmereView";
  if (BilingualChosen() && BilingualCanShow()) {
    if (!qobject_cast<CDoubleLangFormView*>(m_pActiveView)) SwitchView(IDV_BILINGUAL);
    auto* view = qobject_cast<CDoubleLangFormView*>(FindView(IDV_BILINGUAL));
    if (!view) return;
    view->RefreshFontIfChanged();
    // A load since the last fill brought new lines.
    if (a.m_strBilingualFormat == "RTF") {
      view->FillBilingualText();
      a.m_strBilingualFormat = "LIST";
    }
    return;
  }
  // The bilingual view not shown keeps no text of a line table replaced since it was built:
  // it is built again when it is next shown.
  if (a.m_strBilingualFormat != "LIST")
    if (auto* view = qobject_cast<CDoubleLangFormView*>(FindView(IDV_BILINGUAL))) view->ClearText();
  if (!qobject_cast<CQuillmereView*>(m_pActiveView)) SwitchView(IDV_READER);
  if (a.m_bSubtitlesLoaded)
    if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER))) reader->RefreshFormatIfChanged();
}

void CMainFrame::OnBilingualView() {
  CQuillmereApp& a = theApp;
  if (qobject_cast<CDoubleLangFormView*>(ClientView())) {
    a.m_strBilingualView.clear();
    SwitchView(IDV_READER);
    if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER))) reader->RefreshFormatIfChanged();
    return;
  }
  if (auto* reader = qobject_cast<CQuillmereView*>(ClientView()))
    if (CShowChnDlg* strip = reader->ChineseStrip()) strip->hide();
  a.m_strBilingualView = "true";
  ShowReadingView();
}

void CMainFrame::OnUpdateBilingualView(platform::CmdUI& ui) {
  const CQuillmereApp& a = theApp;
  QWidget* shown = ClientView();
  const bool bilingualShown = qobject_cast<CDoubleLangFormView*>(shown) != nullptr;
  if (!(bilingualShown || qobject_cast<CQuillmereView*>(shown)) || !BilingualCanShow()) {
    ui.Enable(false);
    return;
  }
  if (platform::Gb18030Length(a.m_strBilingualFormat) == 1) return;
  ui.Enable(true);
  ui.SetCheck(bilingualShown ? 1 : 0);
}
