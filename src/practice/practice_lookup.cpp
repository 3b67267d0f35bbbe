/*
 * Sends a practice window's browser to a page for a word; both functions return before touching
 * any state when the browser is null or the word is empty.
 */
#include "practice/practice_lookup.h"

#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "practice/practice_host.h"
#include "subtitles/reader_text.h"

namespace practice {

void LookUpInto(PracticeHost* host, CExplorer1* browser, const std::string& word, bool japanese) {
  if (!browser || word.empty()) return;
  theApp.m_strLookupHtmlOnly = "true";
  if (theApp.m_strDictMode == "OnWordHome") {
    if (host && host->LookupWord(word)) {
      browser->Navigate(theApp.m_strWordHtmlFile);
      return;
    }
  }
  browser->Navigate(japanese ? reader::JapaneseDictionaryUrl(word) : reader::EnglishDictionaryUrl(word));
}

void LookUpPageInto(PracticeHost* host, CExplorer1* browser, const std::string& word) {
  if (!browser || word.empty()) return;
  theApp.m_strLookupHtmlOnly = "true";
  // The result is ignored: the browser goes to the word page even after a miss.
  if (host) host->LookupWord(word);
  browser->Navigate(theApp.m_strWordHtmlFile);
}

}  // namespace practice
