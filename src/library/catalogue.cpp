/*
 * Supplies the decisions behind a catalogue load as plain values: the SQL text, the media name
 * found on disk, the matching script path, the presence test and the item label. Only ProbeMedia
 * looks at the disk. BuildLabel puts the id first so that LabelId can take it back out of the
 * label.
 */
#include "library/catalogue.h"

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace catalogue {

bool IsSortKey(const std::string& key) {
  for (const char* k : {"id", "speaker", "title", "vedioname", "duration", "wordfrq"})
    if (key == k) return true;
  return false;
}

std::optional<std::string> LoadStatement(const std::string& category, const std::string& sortKey) {
  // A column name cannot be bound as a parameter, so the key is joined into the SQL text and must
  // be one of the listed names.
  if (!IsSortKey(sortKey)) return std::nullopt;
  if (category.empty()) return "select * from tablename order by  " + sortKey + " desc;";
  return "select * from tablename where  categoryid = ?  order by  " + sortKey + " desc;";
}

namespace {
// The file name with `from` replaced by `to` (all occurrences), the folder left alone.
std::string InName(const std::string& path, const std::string& from, const std::string& to) {
  const std::string folder = platform::FolderOf(path);
  return folder + platform::ReplaceAll(platform::FileNameOf(path), from, to);
}
}  // namespace

std::string ProbeMedia(const std::string& folder, const std::string& mediaName) {
  if (platform::FileExists(platform::JoinPath(folder, mediaName))) return mediaName;
  // Order is preference: for "talk.mp4" it tries "talk.mp3", "talk-480p.mp4", then
  // "talk-light.mp4".
  for (const char* variant : {".mp3", "-480p.mp4", "-light.mp4"}) {
    std::string name = InName(mediaName, ".mp4", variant);
    if (platform::FileExists(platform::JoinPath(folder, name))) return name;
  }
  return mediaName;
}

std::string ScriptPathOfMedia(const std::string& mediaPath) {
  // Each step works on the previous result: "talk-480p.mp4" becomes "talk-480p.script", then
  // "talk.script".
  std::string p = InName(mediaPath, ".mp4", ".script");
  p = InName(p, ".mp3", ".script");
  p = InName(p, "-480p", "");
  return InName(p, "-light", "");
}

bool PassesPresence(const std::string& filter, bool mediaExists, bool scriptExists) {
  if (filter == "Vedio") return mediaExists && !scriptExists;
  if (filter == "Script") return scriptExists && !mediaExists;
  return mediaExists && scriptExists;
}

std::string BuildLabel(const std::string& id, const std::string& title, const std::string& second,
                       const std::string& media, const std::string& column3) {
  std::string label = "[" + id + "][" + title + "][" + second + "][" + media + "][" + column3 + "]\n";
  return platform::ReplaceAll(label, "*", "'");
}

std::string LabelId(const std::string& label) {
  const auto close = label.find(']');
  // A bracket at position 0 is refused because close - 1 would wrap round. For "[12][Title]" close
  // is 3, giving "12".
  if (label.size() < 1 || close == std::string::npos || close < 1) return {};
  return platform::TrimAscii(label.substr(1, close - 1));
}

}  // namespace catalogue
