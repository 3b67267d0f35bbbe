// What the vocabulary manager needs from the windows around it: the dictionary pane's
// look-up and new-word book, the frame's "open this media with its script" and the ribbon's
// interval combo. The frame hands an implementation to the view; tests use a scripted one.
#pragma once

#include <memory>
#include <optional>
#include <string>

class WordManagerHost {
 public:
  virtual ~WordManagerHost() = default;
  // The pane's look-up (theApp.m_strLookupHtmlOnly decides page-only); true when found.
  virtual bool LookupWord(const std::string& word) = 0;
  // The pane's book writes: the word given, or theApp.m_strCurrentWord.
  virtual void AddWord(const std::string& word) = 0;
  virtual void AddCurrentWord() = 0;
  virtual void DeleteCurrentWord() = 0;
  // The frame opens the media with its data file in the reader and the main player.
  virtual void PlayMediaWithScript(const std::string& mediaPath) = 0;
  // The edit text of a ribbon combo box; nullopt when there is none.
  virtual std::optional<std::string> RibbonText(unsigned id) = 0;
};
