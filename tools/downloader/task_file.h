// The files of a download in its folder. The body is written into an unfinished file of its
// own ("talk.mp4.downloading"), which carries a note of the address and body it holds, so that a
// later download of the same address goes on with it; once whole it takes the media's name, or
// the first free numbered one ("talk (1).mp4"): a file already there is never cut or replaced.
// The whole file keeps a note of the body it holds, so that a later download of the address
// that the server proves the same body takes it instead of making a copy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol.h"

namespace qmdl {

// How many numbered names ("talk (n).mp4") are tried before a folder counts as having none free.
inline constexpr unsigned kMaxNumberedNames = 1000;

// The unfinished file a download of the whole file `whole` grows in.
std::string PartialPathOf(const std::string& whole);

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

// Beside an unfinished file where its file system keeps no extended attributes (a FAT stick):
// the file its note is kept in ("talk.mp4.downloading.note").
inline constexpr std::string_view kNoteFileSuffix = ".note";
std::string NoteFileOf(const std::string& partial);

// The note on an unfinished file: an extended attribute, else the note file beside it (written
// whole or not at all). False when neither can be written: the file is then not gone on with
// by a later download.
bool WriteResumeNote(const std::string& partial, int fd, const ResumeNote& note);
// The unfinished file's note goes: its body is not one a validator names.
void DropResumeNote(const std::string& partial, int fd);
// The note read back; nullopt when there is none, or none that reads as a note (the note file
// is read only while it is a plain file of a note's size at most).
std::optional<ResumeNote> ReadResumeNote(const std::string& partial);
// The unfinished file and its note file go.
void RemovePartial(const std::string& partial);

// A whole file of the address in the folder that holds the body a note names: one of the
// name's numbered files, looked for up to the first name that is free altogether, whose note
// names the address and which is still the size and age it had when it was made whole.
struct FoundWhole {
  std::string path;
  ResumeNote note;
};
std::optional<FoundWhole> FindWholeOfAddress(const std::string& folder, const std::string& name,
                                             const std::string& address);

// Gives the whole unfinished file the name it was made for, or else the first free numbered
// name, never replacing a file; the whole file keeps `note` (where the file system keeps
// extended attributes). `placed` is told the name while the unfinished one still leads
// to the file too (where the file system has second names), so that a reader by either name
// finds it throughout. The name given, or empty with errno.
std::string PlaceComplete(const std::string& partial, const std::string& name, const ResumeNote& note,
                          const std::function<void(const std::string&)>& placed);

// Puts the whole unfinished file in the place of `target` in one step: a file the program reads
// whole, whose old version stays until the new one is complete. False with errno.
bool ReplaceWithComplete(const std::string& partial, const std::string& target);

}  // namespace qmdl
