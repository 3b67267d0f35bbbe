// The frame's dictionary commands: the look-up mode, the clipboard look-up, the mini
// dictionary popup and its word mailbox; and the dictionary probe the reader cuts Japanese
// text with.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>

#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/minihtmldlg.h"
#include "dictionary/word_pick.h"
#include "platform/text_codec.h"

std::unordered_set<std::string> CMainFrame::DictionaryKeys(const std::vector<std::string>& keys) {
  return dict::DictionaryProbe(CDetailWordPane::DictionaryPath())(keys);
}

void CMainFrame::RegisterDictionaryCommands() {
  AddCommand(ID_MAIN_ONLINE_WORD, [] { theApp.m_strDictMode = "OnWordWeb"; });
  AddCommand(ID_MAIN_LOCAL_WORD, [] { theApp.m_strDictMode = "OnWordHome"; });
  AddCommand(ID_INTERNET_DICTIONARY_MODE, [this] {
    theApp.m_strDictMode = "OnWordWeb";
    if (m_wndDetailWordPane) m_wndDetailWordPane->m_wndWordCombo->setEnabled(false);
  });
  AddCommand(ID_LOCAL_DICTIONARY_MODE, [this] {
    theApp.m_strDictMode = "OnWordHome";
    if (m_wndDetailWordPane) m_wndDetailWordPane->m_wndWordCombo->setEnabled(true);
  });
  for (unsigned id : {ID_MAIN_ONLINE_WORD, ID_INTERNET_DICTIONARY_MODE})
    AddUpdate(id, [](platform::CmdUI& ui) { ui.SetCheck(theApp.m_strDictMode == "OnWordWeb" ? 1 : 0); });
  for (unsigned id : {ID_MAIN_LOCAL_WORD, ID_LOCAL_DICTIONARY_MODE})
    AddUpdate(id, [](platform::CmdUI& ui) { ui.SetCheck(theApp.m_strDictMode == "OnWordHome" ? 1 : 0); });
}

void CMainFrame::CreateMiniPopup() {
  if (theApp.m_dlgMiniHtml) return;
  // A top-level window of its own: it floats above the reader wherever the frame is.
  theApp.m_dlgMiniHtml = new CMiniHtmlDlg(nullptr);
  theApp.m_dlgMiniHtml->Create();
}

void CMainFrame::MoveMiniPopup(int x, int y, int width, int height) {
  if (theApp.m_dlgMiniHtml) theApp.m_dlgMiniHtml->setGeometry(x, y, width, height);
}

void CMainFrame::ShowMiniPopup(bool show) {
  CMiniHtmlDlg* popup = theApp.m_dlgMiniHtml;
  if (!popup) return;
  if (show) {
    popup->show();
    popup->raise();
  } else {
    popup->hide();
  }
}

void CMainFrame::NavigateMiniPopup(const std::string& url) {
  if (theApp.m_dlgMiniHtml && theApp.m_dlgMiniHtml->m_wndBrowser) theApp.m_dlgMiniHtml->m_wndBrowser->Navigate(url);
}

void CMainFrame::ShowMiniPopupNotFound(const std::string& word) {
  if (theApp.m_dlgMiniHtml) theApp.m_dlgMiniHtml->ShowNotFound(word);
}

void CMainFrame::LookUpClipboardText() {
  if (QClipboard* cb = QApplication::clipboard()) {
    const QString text = cb->text();
    // A clipboard without text keeps the text read the previous time.
    if (!text.isNull()) m_strClipText = platform::TrimAscii(text.toStdString());
  }
  if (m_strClipText.empty() || m_strClipText == m_strLastClipText) return;
  if (!m_wndDetailWordPane) return;
  // A look-up of the learner's own is never page-only.
  theApp.m_strLookupHtmlOnly.clear();
  if (m_strClipText.find(' ', 1) != std::string::npos)
    m_wndDetailWordPane->Translate(m_strClipText);
  else
    m_wndDetailWordPane->LookupWord(m_strClipText);
  m_wndDetailWordPane->SetWordBoxText(m_strClipText);
  m_wndDetailWordPane->m_wndWordCombo->setFocus();
  m_strLastClipText = m_strClipText;
  ShowPane(m_wndDetailWordPane, true);
  if (m_pPlayer && m_pPlayer->GetState() == 3) {
    OnMediaPause();
    SetTimer(500, 200);
  }
}

