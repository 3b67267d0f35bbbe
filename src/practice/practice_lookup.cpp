#include "practice/practice_lookup.h"

#include "app/mainfrm.h"
#include "app/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/explorer1.h"
#include "subtitles/reader_text.h"

namespace practice {

namespace {
CDetailWordPane* Pane() {
  CMainFrame* frame = GetMainFrame();
  return frame ? frame->m_wndDetailWordPane : nullptr;
}
}  // namespace

void LookUpInto(CExplorer1* browser, const std::string& word, bool japanese) {
  if (!browser || word.empty()) return;
  theApp.m_strLookupHtmlOnly = "true";
  if (theApp.m_strDictMode == "OnWordHome") {
    CDetailWordPane* pane = Pane();
    if (pane && pane->LookupWord(word) != 0) {
      browser->Navigate(theApp.m_strWordHtmlFile);
      return;
    }
  }
  browser->Navigate(japanese ? reader::JapaneseDictionaryUrl(word) : reader::EnglishDictionaryUrl(word));
}

void LookUpPageInto(CExplorer1* browser, const std::string& word) {
  if (!browser || word.empty()) return;
  theApp.m_strLookupHtmlOnly = "true";
  if (CDetailWordPane* pane = Pane()) pane->LookupWord(word);
  browser->Navigate(theApp.m_strWordHtmlFile);
}

}  // namespace practice
