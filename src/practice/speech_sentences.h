// The practice sentences of the speaking view, built from the subtitle lines: merged into
// sentences by end punctuation and length (Latin-script material) or one per line.
#pragma once

#include <string>
#include <vector>

#include "core/shared_types.h"

struct SpeechSentences {
  std::vector<std::string> texts;         // foreign text, beginning with a space
  std::vector<std::string> translations;  // Chinese text, beginning with a space
  std::vector<int> startTimes;            // media ms
  std::vector<int> endTimes;

  int Count() const { return static_cast<int>(texts.size()); }
};

struct SpeechSentenceInput {
  const std::vector<std::string>* foreign = nullptr;
  const std::vector<std::string>* chinese = nullptr;
  const std::vector<SubtitleLine>* lines = nullptr;
  int leadMargin = 0;
  int subtitleOffset = 0;
};

// Sentences that end at ".", "!", "?" or a double quote, or by length (lengths in GB18030
// bytes): the earlier text of the sentence longer than 60 and the next line longer than 20,
// or the earlier text longer than 80. Lines after the last end form no sentence.
SpeechSentences BuildMergedSpeechSentences(const SpeechSentenceInput& in);
// One sentence per line.
SpeechSentences BuildLineSpeechSentences(const SpeechSentenceInput& in);
// The numbered list: "1." + text + "\n" per sentence (each text begins with a space).
std::string SpeechListText(const SpeechSentences& s);
