// The application's entry to the inflection rules: the example-sentence search reads the
// forms from theApp.m_arrInflections.
#include "core/quillmere.h"
#include "dictionary/word_lists.h"

void CQuillmereApp::ExpandJapaneseInflections(std::string word) {
  m_arrInflections = vocab::JapaneseInflections(std::move(word));
}
