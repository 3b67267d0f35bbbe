// The note a download keeps of the body an unfinished file holds, read back from the note file
// beside it (a stick without extended attributes, which anyone may have written), and the note
// a whole file keeps. Whatever the text, a note is taken only for its own address, holds a
// validator that goes back into a request's head unbroken, and never lets an answer of another
// size continue the held bytes; a whole file is taken only at the size its note names.
#include <sys/xattr.h>

#include "fuzz_support.h"
#include "platform/paths.h"
#include "protocol.h"
#include "task_file.h"

namespace {

constexpr const char* kAddress = "http://127.0.0.1:9/media/talk.mp4";
constexpr std::size_t kHeld = 1200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string folder = qmfuzz::TempDir() + "note/";
  platform::MakeDirectories(folder);
  const std::string partial = qmdl::PartialPathOf(folder + "talk.mp4");
  qmfuzz::WriteBytes(partial, std::string(kHeld, 'm'));
  qmfuzz::WriteBytes(qmdl::NoteFileOf(partial), bytes);

  if (const auto found = qmdl::FindResumablePartial(folder, "talk.mp4", kAddress, {})) {
    FUZZ_CHECK(found->path == partial);
    FUZZ_CHECK(found->note.address == kAddress);
    FUZZ_CHECK(!found->note.validators.Empty());
    for (char c : qmdl::IfRangeValue(found->note.validators)) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
    // An answer for a body of another size than the note's never goes on after the held bytes.
    const std::uint64_t other = found->note.total + 1;
    const qmdl::Answer answer{206, "bytes 1200-" + std::to_string(other - 1) + "/" + std::to_string(other),
                              static_cast<long long>(other - kHeld), found->note.validators};
    const auto j = qmdl::JudgeAnswer(kHeld, found->note.validators, found->note.total, answer);
    FUZZ_CHECK(found->note.total == 0 || j.placement != qmdl::Placement::Append);
    if (found->note.total > 0 && found->note.total < kHeld) FUZZ_CHECK(j.placement == qmdl::Placement::Anew);
  }
  // Whatever the note file holds, a download of another address never takes the file.
  FUZZ_CHECK(!qmdl::FindResumablePartial(folder, "talk.mp4", "http://127.0.0.1:9/media/other.mp4", {}));

  // The same text as a whole file's note, where the file system keeps extended attributes.
  const std::string whole = folder + "talk.mp4";
  qmfuzz::WriteBytes(whole, std::string(kHeld, 'w'));
  if (size <= qmdl::kMaxResumeNoteBytes && ::setxattr(whole.c_str(), "user.quillmere.whole", data, size, 0) == 0) {
    if (const auto found = qmdl::FindWholeOfAddress(folder, "talk.mp4", kAddress)) {
      FUZZ_CHECK(found->path == whole);
      FUZZ_CHECK(found->note.address == kAddress);
      FUZZ_CHECK(found->note.total == kHeld);
      FUZZ_CHECK(!found->note.validators.Empty());
    }
  }
  platform::RemoveFile(whole);
  qmdl::RemovePartial(partial);
  return 0;
}
