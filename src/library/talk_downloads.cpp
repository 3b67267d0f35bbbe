/*
 * Builds the addresses for fetching or queueing a talk by plain string rewriting, with no network
 * access and no state. A media name is cut out of a catalogue label, joined to a cleaned host, and
 * the finished address is then rewritten for the wanted quality. Downloads and the queue use
 * different paths but share the same host and quality rules.
 */
#include "library/talk_downloads.h"

#include "platform/text_codec.h"

using platform::ReplaceAll;

namespace talkdl {

namespace {
// Drops the trailing slashes, so the paths added later, which begin with a slash, do not double
// it: "host//" becomes "host".
std::string HostBase(const std::string& host) {
  std::string h = platform::TrimAscii(host);
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h;
}
}  // namespace

std::string MediaNameOfLabel(const std::string& label) {
  std::size_t p = label.find(".mp4");
  if (p == std::string::npos) p = label.find(".mp3");
  if (p == std::string::npos) return {};
  // With the extension at position 0 there is nothing before it to search, and p - 1 would wrap
  // around to a huge position.
  const std::size_t open = p == 0 ? std::string::npos : label.rfind('[', p - 1);
  const std::size_t start = open == std::string::npos ? 0 : open + 1;
  // Both extensions are 4 characters long. In "Title [abc.mp4]" p is 10 and start is 7, so 7
  // characters are taken: "abc.mp4".
  return label.substr(start, p + 4 - start);
}

std::string ApplyQuality(const std::string& address, Quality quality) {
  std::string a = address;
  switch (quality) {
    case Quality::Normal:
      a = ReplaceAll(a, ".mp3", ".mp4");
      a = ReplaceAll(a, "-light", "");
      a = ReplaceAll(a, "-480p", "");
      break;
    case Quality::P480:
      // Old quality marks go first, so switching from "a-light.mp4" gives "a-480p.mp4" and
      // repeating a rewrite adds no second mark.
      a = ReplaceAll(a, "-light", "");
      a = ReplaceAll(a, "-480p", "");
      a = ReplaceAll(a, ".mp4", "-480p.mp4");
      // This must follow the ".mp4" step: done earlier, its result would be matched again and
      // marked twice.
      a = ReplaceAll(a, ".mp3", "-480p.mp4");
      break;
    case Quality::Light:
      a = ReplaceAll(a, "-light", "");
      a = ReplaceAll(a, "-480p", "");
      a = ReplaceAll(a, ".mp4", "-light.mp4");
      a = ReplaceAll(a, ".mp3", "-light.mp4");
      break;
  }
  return a;
}

std::string DownloadAddress(const std::string& host, const std::string& mediaName, Quality quality) {
  return ApplyQuality(HostBase(host) + "/talks/" + mediaName, quality);
}

std::string BuildDownloadList(const std::string& host, const std::vector<std::string>& mediaNames, Quality quality) {
  std::string list;
  for (const auto& name : mediaNames)
    if (!name.empty()) list += "OrvelSoftDL:" + DownloadAddress(host, name, quality) + "  ";
  return list;
}

std::string PodcastUrl(const std::string& host, const std::string& mediaName) {
  const std::string base = HostBase(host);
  if (base.empty() || mediaName.empty()) return {};
  // For "AB_cd_2009.mp4" the last underscore is at 5, so x is "2009". Without a dot after it, x
  // runs to the end of the name.
  const std::size_t underscore = mediaName.rfind('_');
  const std::size_t start = underscore == std::string::npos ? 0 : underscore + 1;
  const std::size_t dot = mediaName.find('.', start);
  const std::string x = mediaName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
  return base + "/talk/podcast/" + x + "/None/" + mediaName;
}

std::string QueueAddress(const std::string& host, const std::string& mediaName, Quality quality) {
  const std::string url = PodcastUrl(host, mediaName);
  if (url.empty()) return {};
  // The rewrite covers the whole address, so a quality mark inside the middle part is removed as
  // well. The new mark goes only before an extension: "a_b-light.mp4" at P480 gives "b" in the
  // middle and "a_b-480p.mp4" at the end.
  return ReplaceAll(ApplyQuality(url, quality), "\\", "");
}

}  // namespace talkdl
