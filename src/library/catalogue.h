// The talk catalogue's rules, without widgets: the statement of a load, the media probe,
// the presence filter and the item label. The playlist pane calls them and only shows.
#pragma once

#include <optional>
#include <string>

namespace catalogue {

// Catalogue columns by position in "select *".
enum Column { kId = 0, kCategory = 1, kDuration = 2, kColumn3 = 3, kTitleEng = 4, kTitleChn = 5,
              kSecondEng = 6, kSecondChn = 7, kMediaName = 8, kUnused9 = 9, kSummary = 10, kSpeakerIntro = 11 };

// The six sort keys a load accepts.
bool IsSortKey(const std::string& key);
// The load's statement (descending by the sort key; a non-empty category is bound as the one
// value); nullopt when the sort key names no column, which counts as a failed statement.
std::optional<std::string> LoadStatement(const std::string& category, const std::string& sortKey);

// The name under which the media is found in folder: as stored, else ".mp4" replaced by
// ".mp3", "-480p.mp4" or "-light.mp4" in the file name; as stored when none exists.
std::string ProbeMedia(const std::string& folder, const std::string& mediaName);
// The course database of a media path: in the file name only, ".mp4"/".mp3" become
// ".script" and "-480p"/"-light" go.
std::string ScriptPathOfMedia(const std::string& mediaPath);
// "Vedio": media only; "Script": course database only; anything else: both.
bool PassesPresence(const std::string& filter, bool mediaExists, bool scriptExists);
// "[id][title][second][media][col3]\n" with every "*" turned back into an apostrophe.
std::string BuildLabel(const std::string& id, const std::string& title, const std::string& second,
                       const std::string& media, const std::string& column3);
// The talk id of a label: between its first character and the first "]", trimmed.
std::string LabelId(const std::string& label);

}  // namespace catalogue
