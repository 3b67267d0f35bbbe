// What the practice windows need from the frame: the dictionary pane's look-up (the word
// exercise and dictation show its word page), the frame's main and second players and the
// player pane (speaking practice; the word exercise hides the second player).
//
// The frame hands an implementation to the speaking view and to the vocabulary manager,
// which lends it to the exercise dialogs it owns; tests use a scripted one or the frame's.
// Without a host a window does without. Every call runs on the UI thread.
#pragma once

#include <string>

class IFramePlayer;
class ISecondPlayer;

class PracticeHost {
 public:
  virtual ~PracticeHost() = default;
  // The dictionary pane's look-up; it writes the word page (theApp.m_strWordHtmlFile). True
  // when the local dictionary has the word.
  virtual bool LookupWord(const std::string& word) = 0;
  // The players attached to the frame; null while there is none.
  virtual IFramePlayer* MainPlayer() = 0;
  virtual ISecondPlayer* SecondPlayer() = 0;
  // The frame's show-player-pane command.
  virtual void ShowPlayerPane() = 0;
  // The speaking practice plays, pauses and replaces the main player's media itself from now
  // on: the frame drops what it still meant to do to the lesson's own start.
  virtual void PracticeTakesMainPlayer() {}
};
