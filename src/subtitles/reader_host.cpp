/*
 * Builds the Japanese key look-up as a closure over the bare host pointer, so the host must
 * outlive it.
 */
#include "subtitles/reader_host.h"

#include "core/quillmere.h"

dict::KeyProbe JapaneseProbe(ReaderHost* host) {
  if (theApp.m_strLatinText == "true" || !host) return {};
  return [host](const std::vector<std::string>& keys) { return host->DictionaryKeys(keys); };
}
