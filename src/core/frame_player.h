// What the main frame asks of the players. The player subsystem attaches its objects with
// the frame's SetPlayer / SetSecondPlayer; until then the frame behaves as if nothing plays.
// The defaults below that go through the engine are the player's (player/frame_player.cpp).
#pragma once

#include <string>

class CVlcPlayer;
class QWidget;

// The main player: the engine of the player window in the player pane, and the window.
class IFramePlayer {
 public:
  virtual ~IFramePlayer() = default;
  virtual int GetState() = 0;  // 3 playing, 4 paused
  virtual int GetTime() = 0;   // ms of media time
  virtual bool GetFullscreen() = 0;
  // The engine's own play and pause (the play state text is left as it is).
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  // False when the file is not there (a vanished file leaves no media behind).
  virtual bool OpenFile(const std::string& utf8Path) = 0;
  virtual void SetTime(int milliseconds) = 0;
  // The frame's play and pause commands.
  virtual void MediaPlay() = 0;
  virtual void MediaPause() = 0;
  // The player window's keys and controls.
  virtual void Backward10s() = 0;
  virtual void Forward10s() = 0;
  virtual void PlayPrevious() = 0;
  virtual void PlayNext() = 0;
  virtual void ShowPlayerWindow() = 0;
  virtual void HideControls() = 0;
  // True when the player window, holding the keyboard focus in `focus`, acts on the key
  // itself; the frame then leaves the key alone so that it acts once.
  virtual bool TakesKey(const QWidget* /*focus*/, int /*qtKey*/) { return false; }

  // The engine behind the player, for what the frame sets on it directly (rate, volume,
  // length); null where no engine stands behind it.
  virtual CVlcPlayer* Engine() { return nullptr; }
  // What the frame's timers set on the engine after opening a media; by default through
  // Engine(), and nothing where no engine stands behind the player.
  virtual long long GetLength();  // ms, 0 when unknown
  virtual void SetVolume(int volume);
  virtual void SetSubtitleTrack(int position);  // -1: embedded subtitles off
  virtual void SetAudioTrack(int position);
  virtual void SetSubtitleFile(const std::string& utf8Path);  // an overlay file
  // The overlay of a subtitle mode: 25 bilingual, 26 foreign only, 27 Chinese only.
  virtual void ShowSubtitleMode(int mode);
};

// The hidden second player window (recordings, example sentences).
class ISecondPlayer {
 public:
  virtual ~ISecondPlayer() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual int GetState() = 0;
  virtual void Stop() = 0;
  // Volume 0..100, the one range of the program.
  virtual void SetVolume(int) {}
  // Makes the file the player's media without playing it; false when it cannot be opened.
  virtual bool OpenFile(const std::string& /*utf8Path*/) { return false; }
  virtual void Play() {}
};
