// The media-engine wrapper: the only code that talks to libvlc. One CVlcPlayer is one
// complete, independent player (its own engine instance and media player), bound to one
// window of the owner's choosing. Callers poll its state and time; of the engine's events only
// its time, compared with a span the owner watches (WatchTime), reaches the program.
//
// The engine instance and its media player are made on the first call that needs them (a
// media opened, IsValid), or ahead of it on a worker thread (PrepareEngine), not with the
// player: until then every call answers as an engine with nothing opened does (state "nothing
// special", or stopped once told to stop; time, length and position -1), and what is set
// (window, volume, mute, rate, full screen, the time callback) goes to the engine once made.
//
// Paths and addresses are UTF-8. When the engine cannot be created, every operation does
// nothing and the getters return 0, false or -1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVideoSurface;
class CVlcPlayerImpl;

// Engine player states as GetState reports them (libvlc_state_t).
enum VlcState {
  kVlcNothingSpecial = 0,
  kVlcOpening = 1,
  kVlcBuffering = 2,
  kVlcPlaying = 3,
  kVlcPaused = 4,
  kVlcStopped = 5,
  kVlcEnded = 6,
  kVlcError = 7,
};

// One entry of the engine's track description chain.
struct VlcTrack {
  int id = 0;
  std::string name;
};

// Limits of the menu track lists.
inline constexpr int kMaxSubtitleTracks = 9;
inline constexpr int kMaxAudioTracks = 5;

// The menu list of a track description chain: the first `count` entries (fewer when the
// chain is shorter), each "name::id" with the name trimmed; a name of one byte or less is
// left out. A count below 1 or above `limit` gives an empty list. ids[i] (when given, with
// room for `limit` slots) receives the id of chain entry i for every entry kept.
std::vector<std::string> MakeTrackList(const std::vector<VlcTrack>& chain, int count, int limit,
                                       int* ids = nullptr);
// The id part of a "name::id" entry; false when there is none.
bool TrackIdOfEntry(const std::string& entry, int* id);
// The id of the entry at `position` of a menu track list; false past the list or without one.
bool TrackIdAt(const std::vector<std::string>& list, int position, int* id);

using VlcEventCallback = void (*)(const void* event, void* userData);

class CVlcPlayer {
 public:
  CVlcPlayer();
  // Further engine options after the program's own, e.g. "--aout=dummy" where a machine has
  // no sound device.
  explicit CVlcPlayer(const std::vector<std::string>& extraOptions);
  ~CVlcPlayer();
  CVlcPlayer(const CVlcPlayer&) = delete;
  CVlcPlayer& operator=(const CVlcPlayer&) = delete;

  // False when the engine instance or its media player could not be created (it is made now
  // if it was not).
  bool IsValid() const;
  // True once the engine was made (or could not be); false while nothing needed it yet.
  bool HasEngine() const;
  // Starts making the engine on a worker thread, so that the first media opened finds it
  // made (a call that needs it meanwhile waits for the worker). Nothing once it is made or
  // being made.
  void PrepareEngine();
  // The options the engine instance was created with.
  std::vector<std::string> EngineOptions() const;
  // The engine options every player of the program uses; the configuration file lies below
  // the program folder, and the engine is quiet on the terminal unless asked
  // (player/engine_log.h).
  static std::vector<std::string> DefaultOptions();
  // The video output for this display, added after those: the plain X output where GL would
  // be drawn without a GPU, nothing (the engine's choice) elsewhere.
  static std::vector<std::string> VideoOutputOptions();
  // Options every player of this process adds after those (empty in the program; tests send
  // sound to a null device with them).
  static std::vector<std::string>& ProcessOptions();

  // ---- Window binding ----
  // Binds the video output to `surface` (null: none). The engine gets the surface's X window,
  // which stays the same while the surface lives; a video being shown stops before the
  // surface goes, so that it never opens in a window of the engine's own. Under a platform
  // without X windows (offscreen) the engine is left without a window id.
  void SetHwnd(CVideoSurface* surface);
  void SetXWindow(std::uint32_t xid);
  std::uint32_t GetXWindow() const;
  // For an owner that seeks every time it plays again: while a paused picture rests on the
  // surface (the kept picture shows), the engine lets its video go and decodes and converts
  // nothing; it takes its video up again, picture included, when anything wakes the surface
  // (resuming then takes a seek to where it stands, which such an owner makes anyway).
  void SetVideoGoesAtRest(bool on);
  // True while the engine's video is off, and while the engine has a video output (decodes
  // and draws pictures): for tests and benchmarks.
  bool IsVideoOff() const;
  bool HasVideoOutput() const;

  // ---- Opening ----
  // Makes the local file the current media; does not start playback. False (and no media
  // set, so a later Play plays nothing) when the file does not exist. The rate goes back to
  // normal, as the rate menu shows for a newly opened media.
  bool OpenFile(const std::string& utf8Path);
  bool OpenMedia(const std::string& utf8Path);
  // Makes the address (MRL) the current media with one extra media option, e.g.
  // ":network-caching=20000". False when the engine does not accept the address.
  bool OpenLocation(const std::string& mrl, const std::string& option);

  // ---- Transport ----
  // Called after every call of this wrapper that may start playback or move the play
  // position (play, pause, stop, a seek, a new media, a new rate), on the caller's thread: an
  // owner whose watch of the time sleeps while the engine stands still wakes it here, so
  // that no path that moves a paused media is missed. One listener; empty for none.
  void SetPositionListener(std::function<void()> listener);
  // Runs `wake` on the calling (UI) thread once the engine's time is seen outside [from, to):
  // it played on past `to`, or a seek landed elsewhere. One watch: a later call replaces it,
  // an empty function ends it; once told, the watch is spent. The engine's own reports of its
  // time are compared on its thread, so that nothing reaches the UI thread while the time
  // stays inside. Set before the engine is made, it watches from then on.
  void WatchTime(std::int64_t from, std::int64_t to, std::function<void()> wake);
  bool WatchesTime() const;  // a watch is set and not yet spent
  void Play();
  void Pause();  // a toggle: a second call resumes
  void Stop();  // the bound surface is black again
  int GetState() const;  // VlcState
  bool WillPlay() const;
  std::int64_t GetLength() const;  // ms
  std::int64_t GetTime() const;    // ms
  void SetTime(std::int64_t ms);  // a time before the start seeks to the start
  void SetPlayTime(std::int64_t ms);
  float GetPosition() const;
  void SetPosition(float position);

  // Size of the video being shown; false until the engine shows a first picture (and for
  // media without video).
  bool GetVideoSize(int* width, int* height) const;

  // ---- Sound and rate ----
  // Volume 0..100 (the program's one range; 0 silences). Values outside are clamped.
  void SetVolume(int volume);
  int GetVolume() const;
  void SetMute(bool mute);
  bool GetMute() const;
  void SetRate(float rate);
  float GetRate() const;

  // ---- Full screen flag of the engine ----
  void SetFullscreen(bool on);
  bool GetFullscreen() const;

  // ---- Subtitles and audio tracks ----
  // Adds the file as a further subtitle track of the current media and selects it.
  bool SetSubtitleFile(const std::string& utf8Path);
  // The file SetSubtitleFile last added to the current media (empty before one and after a
  // new media): what the engine draws over the picture, for tests and benchmarks.
  const std::string& SubtitleFile() const;
  int GetSubtitleCount() const;
  // Selects the subtitle track at `position` of the subtitle list (as BuildSubtitleTrackList
  // makes it), or none for -1. The engine selects by track id: the position is mapped to
  // the id of that list entry; a position past the list changes nothing.
  void SetSubtitle(int position);
  // Selects by engine track id (-1: none).
  void SetSubtitleId(int id);
  int GetSubtitleId() const;
  // Selects the audio track at `position` of the audio list, mapped to its id likewise.
  void SetAudioTrack(int position);
  void SetAudioTrackEx(int position, int ignored);
  void SetAudioTrackId(int id);
  int GetAudioTrackId() const;
  int GetAudioTrackCount() const;
  // The engine's description chains as they are now.
  std::vector<VlcTrack> GetSubtitleTracks() const;
  std::vector<VlcTrack> GetAudioTracks() const;
  // Fill theApp.m_arrSubtitleTracks / m_arrAudioTracks with "name::id" entries.
  void BuildSubtitleTrackList();
  void BuildAudioTrackList();
  // Id slots written by the builders: slot i = id of the i-th described track.
  const int* SubtitleTrackIds() const;
  const int* AudioTrackIds() const;

  // ---- Rarely used ----
  // Attaches the callback to the engine's time-changed event. The callback runs on an
  // engine thread.
  void AttachEvent(VlcEventCallback callback, void* userData);
  std::int64_t GetReadBytes() const;

 private:
  std::unique_ptr<CVlcPlayerImpl> m_pImpl;
};
