// What reaches the downloader from outside: the command file the player writes (GB18030 text),
// clipboard text, the addresses and reply headers it derives file names from, the validators
// it sends back (ETag, Last-Modified) and the note it reads back from an unfinished file.
// Whatever the text, an accepted download has an acceptable address, every name it would
// create is one plain file name in its cache folder, a value it sends back cannot break its
// request's head, and no answer puts a body after held bytes it has not proven the same.
#include "fuzz_support.h"
#include "platform/text_codec.h"
#include "protocol.h"

namespace {

void CheckFileName(const std::string& name) {
  if (name.empty()) return;
  FUZZ_CHECK(platform::IsValidUtf8(name));
  FUZZ_CHECK(name != "." && name != "..");
  for (char c : name) {
    FUZZ_CHECK(c != '/' && c != '\\');
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  }
}

// A value the downloader sends back in a header: printable ASCII on one line.
void CheckHeaderValue(const std::string& value) {
  for (char c : value) FUZZ_CHECK(c >= 0x20 && c < 0x7f);
}

// The answer the input describes, judged against what the input says is held.
void CheckJudgement(std::string_view bytes) {
  qmfuzz::ByteReader in(bytes);
  const std::uint64_t held = in.Number(1) % 3 == 0 ? 0 : in.Number(4);
  qmdl::Validators ours;
  if (in.Number(1) % 2) ours.etag = qmdl::StrongETag(in.Text(6, "\"abcW/ "));
  if (in.Number(1) % 2) ours.lastModified = qmdl::DateValue(in.Text(6, "abc ,:"));
  const std::uint64_t ourTotal = in.Number(1) % 2 ? in.Number(4) : 0;
  qmdl::Answer answer;
  static constexpr long kStatuses[] = {200, 206, 416, 404, 302, 0};
  answer.status = kStatuses[in.Number(1) % std::size(kStatuses)];
  answer.contentLength = static_cast<long long>(in.Number(4)) - 1;
  answer.validators.etag = qmdl::StrongETag(in.Text(6, "\"abcW/ "));
  answer.validators.lastModified = qmdl::DateValue(in.Text(6, "abc ,:"));
  answer.contentRange = std::string(in.Rest());
  const qmdl::Judgement j = qmdl::JudgeAnswer(held, ours, ourTotal, answer);
  using P = qmdl::Placement;
  const bool afterHeld = j.placement == P::Append || j.placement == P::SkipHeld || j.placement == P::CompareHeld;
  FUZZ_CHECK(!afterHeld || held > 0);
  FUZZ_CHECK(j.placement != P::FromStart || held == 0);
  // Only a proven body continues after the held bytes without a byte compared.
  FUZZ_CHECK(j.placement != P::Append || (!ours.Empty() && answer.status == 206));
  FUZZ_CHECK(j.placement != P::SkipHeld || !ours.Empty());
  FUZZ_CHECK(j.placement != P::Whole || (j.total == held && !ours.Empty()));
  // A body that holds less than the held bytes never continues them.
  FUZZ_CHECK(!afterHeld || j.total == 0 || j.total >= held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = platform::Gb18030ToUtf8(bytes);

  const qmdl::Command cmd = qmdl::ParseCommand(text);
  if (cmd.kind == qmdl::CommandKind::DownloadAndPlay) {
    FUZZ_CHECK(qmdl::IsAcceptableAddress(cmd.address));
    FUZZ_CHECK(!cmd.cacheFolder.empty());
    CheckFileName(qmdl::NameFromAddress(cmd.address));
    CheckFileName(qmdl::NameFromAddress(cmd.address, false));
  }
  if (cmd.kind == qmdl::CommandKind::Refused) FUZZ_CHECK(!cmd.reason.empty());

  for (const std::string& address : qmdl::ParseClipboardEntries(text)) FUZZ_CHECK(qmdl::IsAcceptableAddress(address));

  // The raw bytes as a server would send them in a header.
  CheckFileName(qmdl::SanitizeFileName(std::string(bytes)));
  CheckFileName(qmdl::NameFromContentDisposition(bytes));
  CheckFileName(qmdl::NameFromAddress(bytes, false));
  if (auto range = qmdl::ParseContentRange(bytes)) (void)range;
  const std::string decoded = qmdl::PercentDecode(bytes);
  FUZZ_CHECK(decoded.size() <= bytes.size());

  CheckHeaderValue(qmdl::StrongETag(bytes));
  CheckHeaderValue(qmdl::DateValue(bytes));
  const std::string name = qmdl::SanitizeFileName(std::string(bytes));
  for (unsigned n : {0u, 1u, 999u}) CheckFileName(qmdl::NumberedName(name, n));
  const std::string fitted = qmdl::FitFileName(name, 236);
  if (!name.empty()) {
    CheckFileName(fitted);
    FUZZ_CHECK(fitted.size() <= 236);
  }
  if (auto note = qmdl::ParseResumeNote(bytes)) {
    FUZZ_CHECK(qmdl::IsAcceptableAddress(note->address));
    FUZZ_CHECK(!note->validators.Empty());
    CheckHeaderValue(qmdl::IfRangeValue(note->validators));
    const auto again = qmdl::ParseResumeNote(qmdl::FormatResumeNote(*note));
    FUZZ_CHECK(again && again->address == note->address && again->total == note->total &&
               again->validators.etag == note->validators.etag &&
               again->validators.lastModified == note->validators.lastModified);
  }
  CheckJudgement(bytes);
  return 0;
}
