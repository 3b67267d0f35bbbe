// The rules of talk downloads and queueing, without widgets: the media name of a catalogue
// label, the quality rewrite, the download entries handed to the downloader and the podcast
// address. The playlist pane calls them and only shows.
#pragma once

#include <string>
#include <vector>

namespace talkdl {

enum class Quality { Normal, P480, Light };

// The media file name a catalogue label carries: from the "[" before its first ".mp4" (else
// ".mp3") up to and including the extension; empty when the label names neither.
std::string MediaNameOfLabel(const std::string& label);
// The address rewritten for the quality; every rewrite replaces all occurrences.
std::string ApplyQuality(const std::string& address, Quality quality);
// host ("scheme://host[:port]", a trailing '/' ignored) + "/talks/" + name, rewritten.
std::string DownloadAddress(const std::string& host, const std::string& mediaName, Quality quality);
// "OrvelSoftDL:" + address + two spaces for every name, in order; names that are empty are
// left out.
std::string BuildDownloadList(const std::string& host, const std::vector<std::string>& mediaNames, Quality quality);
// host + "/talk/podcast/" + X + "/None/" + name, X being the name's part between its last
// "_" (or its start) and the first "." after it; empty without a host or a name.
std::string PodcastUrl(const std::string& host, const std::string& mediaName);
// The queued address: the podcast address rewritten for the quality, without backslashes.
std::string QueueAddress(const std::string& host, const std::string& mediaName, Quality quality);

}  // namespace talkdl
