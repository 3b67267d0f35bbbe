// The files of a download in its folder. The body is written into an unfinished file of its
// own ("talk.mp4.downloading"), which carries a note of the address and body it holds, so that a
// later download of the same address goes on with it; once whole it takes the media's name, or
// the first free numbered one ("talk (1).mp4"): a file already there is never cut or replaced.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

namespace qmdl {

// How many numbered names ("talk (n).mp4") are tried before a folder counts as having none free.
inline constexpr unsigned kMaxNumberedNames = 1000;

// The unfinished file of a name in a folder.
std::string PartialPathOf(const std::string& folder, const std::string& name);

// An unfinished file of this address in the folder to go on with: the partial of a numbered
// name whose note names the address, looked for up to the first name that is free altogether;
// files in `busy` (other tasks') are passed over.
struct FoundPartial {
  std::string path;
  ResumeNote note;
};
std::optional<FoundPartial> FindResumablePartial(const std::string& folder, const std::string& name,
                                                 const std::string& address, const std::vector<std::string>& busy);

// Makes a new, empty unfinished file (open read-write) for the first numbered name for which
// neither the file nor its partial is there, nor in `busy`; for a file that is to replace the
// one of its name (`replacing`), that file may be there. -1 with errno when none can be made.
int CreatePartial(const std::string& folder, const std::string& name, bool replacing,
                  const std::vector<std::string>& busy, std::string* path);

// The note on an unfinished file (an extended attribute); false where the file system keeps
// none, and such a file is then not gone on with by a later download.
bool WriteResumeNote(int fd, const ResumeNote& note);
std::optional<ResumeNote> ReadResumeNote(const std::string& path);

// Gives the whole unfinished file the name it was made for, or else the first free numbered
// name, never replacing a file. `placed` is told the name while the unfinished one still leads
// to the file too (where the file system has second names), so that a reader by either name
// finds it throughout. The name given, or empty with errno.
std::string PlaceComplete(const std::string& partial, const std::string& name,
                          const std::function<void(const std::string&)>& placed);

// Puts the whole unfinished file in the place of `target` in one step: a file the program reads
// whole, whose old version stays until the new one is complete. False with errno.
bool ReplaceWithComplete(const std::string& partial, const std::string& target);

}  // namespace qmdl
