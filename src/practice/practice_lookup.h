// Looking a word up for a practice window's own web view: the word page when the local
// dictionary knows the word, the online dictionary otherwise or in online mode.
#pragma once

#include <string>

class CExplorer1;

namespace practice {

// japanese: the online Japanese dictionary instead of the English one after a miss.
void LookUpInto(CExplorer1* browser, const std::string& word, bool japanese);
// Looks the word up through the dictionary pane and shows the word page (no online page).
void LookUpPageInto(CExplorer1* browser, const std::string& word);

}  // namespace practice
