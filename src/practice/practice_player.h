// The player a practice window owns: what the word exercise and the dictation ask of it.
// The program gives each window its own engine; tests hand in a scripted player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CVideoSurface;
class CVlcPlayer;

class IPracticePlayer {
 public:
  virtual ~IPracticePlayer() = default;
  virtual bool OpenFile(const std::string& utf8Path) = 0;
  virtual void Play() = 0;
  // Pauses playback; a player that is not playing is left as it is.
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual int GetState() = 0;  // 3 playing
  virtual std::int64_t GetTime() = 0;
  virtual void SetTime(std::int64_t ms) = 0;
  virtual void SetSubtitleFile(const std::string& utf8Path) = 0;
  virtual void SetHwnd(CVideoSurface* /*surface*/) {}
};

// A practice player on an engine of its own.
class CPracticeVlcPlayer : public IPracticePlayer {
 public:
  CPracticeVlcPlayer();
  ~CPracticeVlcPlayer() override;
  bool OpenFile(const std::string& utf8Path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  int GetState() override;
  std::int64_t GetTime() override;
  void SetTime(std::int64_t ms) override;
  void SetSubtitleFile(const std::string& utf8Path) override;
  void SetHwnd(CVideoSurface* surface) override;
  CVlcPlayer& Engine() { return *m_player; }

 private:
  std::unique_ptr<CVlcPlayer> m_player;
};

// A played stretch of the media, watched by a window timer. The engine may drop a seek
// given right after it was told to play; the seek is then given again at the first poll
// that finds it playing.
class PracticeSpan {
 public:
  // Play from start; the poll reports the end once the time reaches end.
  void Start(IPracticePlayer& player, std::int64_t start, std::int64_t end, const std::string& blankSubtitles);
  // True when the player's time has reached the end.
  bool Poll(IPracticePlayer& player);
  // Whether the seek to the start still waits for the player to play.
  bool SeekPending() const { return m_seekPending; }
  std::int64_t start() const { return m_start; }
  std::int64_t end() const { return m_end; }

 private:
  std::int64_t m_start = 0, m_end = 0;
  bool m_seekPending = false;
};
