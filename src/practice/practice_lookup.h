// Looking a word up for a practice window's own web view: the word page when the local
// dictionary knows the word, the online dictionary otherwise or in online mode.
#pragma once

#include <string>

class CExplorer1;
class PracticeHost;

namespace practice {

// The host's dictionary pane looks the word up; without a host the word counts as missed.
// japanese: the online Japanese dictionary instead of the English one after a miss.
void LookUpInto(PracticeHost* host, CExplorer1* browser, const std::string& word, bool japanese);
// Looks the word up through the dictionary pane and shows the word page (no online page).
void LookUpPageInto(PracticeHost* host, CExplorer1* browser, const std::string& word);

}  // namespace practice
