#include "player/vlcplayer.h"

#include <vlc/vlc.h>

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/queued_call.h"
#include "platform/text_codec.h"
#include "platform/wave_device.h"
#include "platform/window_system.h"
#include "player/engine_log.h"
#include "player/video_surface.h"

// ---------------------------------------------------------------------------------------
// Track lists

std::vector<std::string> MakeTrackList(const std::vector<VlcTrack>& chain, int count, int limit,
                                       int* ids) {
  std::vector<std::string> list;
  if (count < 1 || count > limit) return list;
  int n = std::min<int>(count, static_cast<int>(chain.size()));
  for (int i = 0; i < n; ++i) {
    std::string name = platform::TrimAscii(chain[i].name);
    if (name.size() <= 1) continue;
    if (ids) ids[i] = chain[i].id;
    char idText[16];
    std::snprintf(idText, sizeof idText, "%d", chain[i].id);
    list.push_back(name + "::" + idText);
  }
  return list;
}

bool TrackIdOfEntry(const std::string& entry, int* id) {
  auto sep = entry.find("::");
  if (sep == std::string::npos) return false;
  const char* text = entry.c_str() + sep + 2;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text) return false;
  if (id) *id = static_cast<int>(value);
  return true;
}

bool TrackIdAt(const std::vector<std::string>& list, int position, int* id) {
  return position >= 0 && position < static_cast<int>(list.size()) && TrackIdOfEntry(list[position], id);
}

// ---------------------------------------------------------------------------------------
// The implementation

namespace {
// How long after a pause, and after a seek or subtitle change while paused, the picture is
// left to the engine before it rests: the engine redraws every 80 ms, and a seek decodes first.
constexpr int kRestAfterRedrawMs = 300;
constexpr int kRestAfterSeekMs = 1000;
// How often, and how many times at most, the engine is asked whether its picture is back
// after its video returned.
constexpr int kPictureBackPollMs = 50;
constexpr int kPictureBackPolls = 100;
}  // namespace

class CVlcPlayerImpl {
 public:
  explicit CVlcPlayerImpl(std::vector<std::string> options) : m_options(std::move(options)) {
    QObject::connect(&m_restTimer, &QTimer::timeout, [this] { OnRestTimer(); });
    QObject::connect(&m_pictureTimer, &QTimer::timeout, [this] { OnPictureTimer(); });
  }

  // ---- The engine, made when first needed ----
  // The instance (its scan of the plug-ins) and its player (with the sound output it opens)
  // are what a player costs; a window that has not opened media yet has no use for them. They
  // are made on the first call that needs them, or ahead of it on a worker (Prepare): that
  // call then waits for the worker. Until then every call answers as an engine with nothing
  // opened does, and what is set is kept and handed to the engine when it is made.

  // Makes the engine now unless it is made; waits for a worker making it. True when it could
  // be made.
  bool Make() {
    if (m_made) return Valid();
    if (m_preparing.joinable())
      m_preparing.join();
    else
      MakeEngine();
    m_made = true;
    if (Valid()) HandOverSettings();
    return Valid();
  }
  // Starts making the engine on a worker thread.
  void Prepare() {
    if (m_made || m_preparing.joinable()) return;
    QuietSound();
    m_preparing = std::thread([this] { MakeEngine(); });
  }
  // The engine a worker has finished making is taken up by the next call that asks.
  void TakeUpIfPrepared() {
    if (!m_made && m_preparing.joinable() && m_prepared.load(std::memory_order_acquire)) Make();
  }
  // The engine is made and valid: what acts on it may.
  bool Ready() const { return m_made && Valid(); }

  ~CVlcPlayerImpl() {
    if (m_preparing.joinable()) m_preparing.join();
    QObject::disconnect(m_surfaceConnection);
    QObject::disconnect(m_wokeConnection);
    if (m_pMediaPlayer) {
      // Attached only once the engine was taken up (the engine aborts on a detach of what it
      // never had).
      if (m_made && m_pfnEventCallback && m_pEventManager)
        libvlc_event_detach(m_pEventManager, libvlc_MediaPlayerTimeChanged, m_pfnEventCallback,
                            m_pEventUserData);
      // The engine calls no watch once detached (it calls its listeners under the lock the
      // detach takes).
      if (m_watchAttached)
        libvlc_event_detach(m_pEventManager, libvlc_MediaPlayerTimeChanged, &CVlcPlayerImpl::OnEngineTime, this);
      libvlc_media_player_stop(m_pMediaPlayer);
      libvlc_media_player_release(m_pMediaPlayer);
    }
    if (m_pMedia) libvlc_media_release(m_pMedia);
    if (m_pInstance) libvlc_release(m_pInstance);
  }

  bool Valid() const { return m_pInstance && m_pMediaPlayer; }

  // On the calling thread, or on the worker: nothing but the engine's own objects.
  void MakeEngine() {
    QuietSound();
    std::vector<const char*> argv;
    for (const auto& o : m_options) argv.push_back(o.c_str());
    m_pInstance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (m_pInstance) {
      libvlc_log_set(m_pInstance, player::OnEngineLog, nullptr);
      m_pMediaPlayer = libvlc_media_player_new(m_pInstance);
    }
    if (m_pMediaPlayer) m_pEventManager = libvlc_media_player_event_manager(m_pMediaPlayer);
    m_prepared.store(true, std::memory_order_release);
  }
  static void QuietSound() {
    // The engine's sound output may use ALSA in this process; its library's own complaints
    // about a missing device would bypass the engine's log.
    platform::QuietAlsa();
  }
  // What was set before the engine was made.
  void HandOverSettings() {
    if (m_xid) libvlc_media_player_set_xwindow(m_pMediaPlayer, m_xid);
    if (m_volume) libvlc_audio_set_volume(m_pMediaPlayer, *m_volume);
    if (m_mute) libvlc_audio_set_mute(m_pMediaPlayer, *m_mute ? 1 : 0);
    if (m_rate) libvlc_media_player_set_rate(m_pMediaPlayer, *m_rate);
    if (m_fullscreen) libvlc_set_fullscreen(m_pMediaPlayer, *m_fullscreen ? 1 : 0);
    if (m_idleState == kVlcStopped) libvlc_media_player_stop(m_pMediaPlayer);
    if (m_pfnEventCallback && m_pEventManager)
      libvlc_event_attach(m_pEventManager, libvlc_MediaPlayerTimeChanged, m_pfnEventCallback, m_pEventUserData);
    if (m_watchWake) WatchEngineTime();
  }

  // ---- The time watch (CVlcPlayer::WatchTime) ----
  // The engine says each new time from a thread of its own, a few times a second while it
  // plays and once where a seek lands. Each is compared there with the span watched; only a
  // time outside it goes to the UI thread, once.
  struct TimeWatch {
    std::mutex mutex;
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool armed = false;
    unsigned serial = 0;  // the watch in force; written under the lock, on the UI thread only
  };
  TimeWatch m_watch;
  std::function<void()> m_watchWake;  // the UI thread's
  QObject m_watchReceiver;            // the calls to the UI thread go with the player
  bool m_watchAttached = false;

  static void OnEngineTime(const libvlc_event_t* event, void* self) {
    static_cast<CVlcPlayerImpl*>(self)->TimeSeen(event->u.media_player_time_changed.new_time);
  }
  // Any thread.
  void TimeSeen(std::int64_t t) {
    unsigned serial = 0;
    {
      std::lock_guard lock(m_watch.mutex);
      if (!m_watch.armed || (m_watch.from <= t && t < m_watch.to)) return;
      m_watch.armed = false;
      serial = m_watch.serial;
    }
    platform::QueueCall(&m_watchReceiver, [this, serial] {
      // A watch set since replaces this one. A copy runs: the call may set the next watch.
      if (serial != m_watch.serial || !m_watchWake) return;
      const std::function<void()> wake = m_watchWake;
      wake();
    });
  }
  void WatchEngineTime() {
    if (m_watchAttached || !Ready() || !m_pEventManager) return;
    m_watchAttached =
        libvlc_event_attach(m_pEventManager, libvlc_MediaPlayerTimeChanged, &CVlcPlayerImpl::OnEngineTime, this) == 0;
  }

  std::thread m_preparing;
  std::atomic<bool> m_prepared{false};
  bool m_made = false;  // Make ran: the engine is made, or could not be
  // Kept until the engine is made; what an engine with nothing opened answers meanwhile.
  std::optional<int> m_volume;
  std::optional<bool> m_mute;
  std::optional<float> m_rate;
  std::optional<bool> m_fullscreen;
  int m_idleState = kVlcNothingSpecial;

  // Makes `media` (owned, may be null) the current media, releasing the one it replaces.
  void ReplaceMedia(libvlc_media_t* media) {
    ForgetVideoOff();
    Wake();
    libvlc_media_player_set_media(m_pMediaPlayer, media);
    m_subtitleFile.clear();
    if (m_surface) m_surface->Clear();
    if (m_pMedia) libvlc_media_release(m_pMedia);
    m_pMedia = media;
    // Clicks and keys on the video belong to the owner window.
    libvlc_video_set_key_input(m_pMediaPlayer, 0);
    libvlc_video_set_mouse_input(m_pMediaPlayer, 0);
    // The engine keeps the rate across media, while the rate menu starts a new media at
    // normal speed.
    libvlc_media_player_set_rate(m_pMediaPlayer, 1.0f);
  }

  static std::vector<VlcTrack> Chain(libvlc_track_description_t* list) {
    std::vector<VlcTrack> chain;
    for (auto* p = list; p; p = p->p_next) chain.push_back({p->i_id, p->psz_name ? p->psz_name : ""});
    if (list) libvlc_track_description_list_release(list);
    return chain;
  }

  libvlc_instance_t* m_pInstance = nullptr;
  libvlc_media_player_t* m_pMediaPlayer = nullptr;
  libvlc_media_t* m_pMedia = nullptr;
  libvlc_event_manager_t* m_pEventManager = nullptr;
  libvlc_callback_t m_pfnEventCallback = nullptr;
  void* m_pEventUserData = nullptr;
  std::string m_subtitleFile;  // the overlay last added to the current media
  std::function<void()> m_positionListener;
  void PositionMayMove() const {
    if (m_positionListener) m_positionListener();
  }
  // The surface's window is about to be destroyed with the surface: an engine drawing into
  // it stops first (it would open a window of its own for the next picture).
  void LeaveSurface() {
    m_restTimer.stop();
    ForgetVideoOff();
    m_surface = nullptr;
    m_xid = 0;
    if (!Ready()) return;
    libvlc_media_player_stop(m_pMediaPlayer);
    libvlc_media_player_set_xwindow(m_pMediaPlayer, 0);
  }

  // A paused picture rests on the surface (CVideoSurface::Rest). A call that may leave the
  // engine paused looks at its state a few times shortly after; every call that changes what
  // the engine shows wakes the surface first. Nothing polls while the engine plays or rests.
  //
  // A resting engine still draws its last picture again several times a second, converting
  // it each time, however small its window. For an owner that seeks whenever it plays again
  // (SetVideoGoesAtRest) the engine's video goes while the picture rests: it decodes and
  // converts nothing, and the kept picture shows. Whatever wakes the surface brings the video
  // back: the engine starts it at the place it stands, which takes a seek to that place (a
  // paused engine decodes nothing by itself, and a playing one would show broken pictures
  // up to the next whole one); the kept picture stays until the engine has a picture again.
  void Wake() {
    m_restTimer.stop();
    if (m_surface) m_surface->Wake(m_videoOff);
    VideoOn();
  }
  void ScheduleRest(int ms) {
    if (!m_surface || !Ready()) return;
    m_restTries = 0;
    m_restTimer.start(ms);
  }
  void OnRestTimer() {
    if (!m_surface || !Ready()) return m_restTimer.stop();
    if (libvlc_media_player_get_state(m_pMediaPlayer) == libvlc_Paused) {
      m_restTimer.stop();
      m_surface->Rest();
      if (m_videoGoesAtRest && m_surface->IsResting()) VideoOff();
    } else if (++m_restTries >= kRestTries) {
      m_restTimer.stop();
    }
  }
  void RestAgainIfPaused(int ms) {
    if (Ready() && libvlc_media_player_get_state(m_pMediaPlayer) == libvlc_Paused) ScheduleRest(ms);
  }
  // The surface shows again, or woke by itself at a new place or size.
  void OnSurfaceWoke() {
    if (m_videoOff) return VideoOn();  // the picture's return lets it rest again
    RedrawIfPaused();
    RestAgainIfPaused(m_redrawsOnlyWhenSought ? kRestAfterSeekMs : kRestAfterRedrawMs);
  }
  // An engine whose video came back draws a paused picture once, not again and again: a new
  // size, place or subtitle while it is paused takes a seek to where it stands to be drawn.
  void RedrawIfPaused() {
    if (m_redrawsOnlyWhenSought && libvlc_media_player_get_state(m_pMediaPlayer) == libvlc_Paused)
      SeekToWhereItStands();
  }
  void SeekToWhereItStands() {
    libvlc_media_player_set_time(m_pMediaPlayer, libvlc_media_player_get_time(m_pMediaPlayer));
  }

  void VideoOff() {
    const int track = libvlc_video_get_track(m_pMediaPlayer);
    if (m_videoOff || track < 0 || libvlc_video_set_track(m_pMediaPlayer, -1) != 0) return;
    m_videoTrack = track;
    m_videoOff = true;
    m_pictureTimer.stop();
  }
  void VideoOn() {
    if (!m_videoOff) return;
    m_videoOff = false;
    if (!HasStream()) {
      // Stopped or at the end: the engine chooses its tracks anew as it plays.
      if (m_surface) m_surface->DropStillSoon();
      return;
    }
    libvlc_video_set_track(m_pMediaPlayer, m_videoTrack);
    SeekToWhereItStands();
    m_redrawsOnlyWhenSought = true;
    m_pictureTries = 0;
    m_pictureTimer.start(kPictureBackPollMs);
  }
  void OnPictureTimer() {
    if (!Ready()) return m_pictureTimer.stop();
    if (libvlc_media_player_has_vout(m_pMediaPlayer) == 0 && ++m_pictureTries < kPictureBackPolls) return;
    m_pictureTimer.stop();
    // The video output comes back at the size it had when the video went: it is told the
    // surface's size again, and a paused engine draws its picture anew at that size.
    if (m_surface) m_surface->Refit();
    RedrawIfPaused();
    RestAgainIfPaused(kRestAfterSeekMs);
    if (m_surface) m_surface->DropStillSoon();
  }
  // The engine has its media open (opening, buffering, playing or paused): a track it is
  // told to leave stays left until it stops.
  bool HasStream() const {
    switch (libvlc_media_player_get_state(m_pMediaPlayer)) {
      case libvlc_Opening:
      case libvlc_Buffering:
      case libvlc_Playing:
      case libvlc_Paused:
        return true;
      default:
        return false;
    }
  }
  // The engine stops (or opens another media): it chooses its tracks anew as it plays.
  void ForgetVideoOff() {
    m_videoOff = false;
    m_redrawsOnlyWhenSought = false;
    m_pictureTimer.stop();
  }
  static constexpr int kRestTries = 10;
  QTimer m_restTimer;
  int m_restTries = 0;
  bool m_videoOff = false;
  bool m_redrawsOnlyWhenSought = false;  // the video came back since the media opened
  int m_videoTrack = -1;                 // the video track to take up again
  bool m_videoGoesAtRest = false;
  QTimer m_pictureTimer;
  int m_pictureTries = 0;

  std::uint32_t m_xid = 0;
  QPointer<CVideoSurface> m_surface;
  QMetaObject::Connection m_surfaceConnection;
  QMetaObject::Connection m_wokeConnection;
  std::vector<std::string> m_options;
  int m_nSubtitleTrackIds[kMaxSubtitleTracks] = {};
  int m_nAudioTrackIds[kMaxAudioTracks] = {};
};

// ---------------------------------------------------------------------------------------

std::vector<std::string> CVlcPlayer::DefaultOptions() {
  std::string appDir = theApp.m_strAppDir.empty() ? platform::ProgramFolder() : theApp.m_strAppDir;
  // The engine shows only the subtitles the program hands it (the lesson's overlay, a file the
  // learner picks): left to itself it would also look beside the media for a subtitle file of
  // the same name and draw it, in whatever language the reader refused.
  std::vector<std::string> options{"--no-ignore-config", "--no-video-title-show",
                                   "--config=" + platform::JoinPath(appDir, "AppData/CommonData/Player.cfg"),
                                   "--no-sub-autodetect-file"};
  // Quiet on the terminal unless QUILLMERE_ENGINE_LOG asks (player/engine_log.h).
  for (std::string& o : player::EngineLogOptions(player::EngineLogLevelAsked())) options.push_back(std::move(o));
  return options;
}

std::vector<std::string> CVlcPlayer::VideoOutputOptions() {
  // The engine draws its last picture again several times a second, paused too (so that its
  // overlays and the window's size stay current). Its GL outputs do that through a software
  // renderer where there is no GPU: a paused video then costs a tenth of a core, and a playing
  // one four times what the plain X output costs, which converts the picture on the CPU and
  // hands it to the X server through shared memory. Given a window, the engine picks its
  // output itself (a named one is dropped), so the GL outputs are left without a GL provider
  // and it goes on to the X outputs. With a GPU the engine's choice stands.
  if (!platform::XConnection() || platform::HasGpuRendering()) return {};
  return {"--gl=none", "--gles2=none"};
}

std::vector<std::string>& CVlcPlayer::ProcessOptions() {
  static std::vector<std::string> options;
  return options;
}

CVlcPlayer::CVlcPlayer() : CVlcPlayer(std::vector<std::string>{}) {}

CVlcPlayer::CVlcPlayer(const std::vector<std::string>& extraOptions) {
  auto options = DefaultOptions();
  for (auto& o : VideoOutputOptions()) options.push_back(std::move(o));
  options.insert(options.end(), ProcessOptions().begin(), ProcessOptions().end());
  options.insert(options.end(), extraOptions.begin(), extraOptions.end());
  m_pImpl = std::make_unique<CVlcPlayerImpl>(std::move(options));
}

CVlcPlayer::~CVlcPlayer() = default;

bool CVlcPlayer::IsValid() const { return m_pImpl->Make(); }
bool CVlcPlayer::HasEngine() const { return m_pImpl->m_made; }
void CVlcPlayer::PrepareEngine() { m_pImpl->Prepare(); }
void CVlcPlayer::SetVideoGoesAtRest(bool on) { m_pImpl->m_videoGoesAtRest = on; }
bool CVlcPlayer::IsVideoOff() const { return m_pImpl->m_videoOff; }
bool CVlcPlayer::HasVideoOutput() const {
  return m_pImpl->Ready() && libvlc_media_player_has_vout(m_pImpl->m_pMediaPlayer) > 0;
}
std::vector<std::string> CVlcPlayer::EngineOptions() const { return m_pImpl->m_options; }

// `mp` is the engine's player for what follows. Before the engine is made the call returns
// `idle`, what an engine with nothing opened gives (an engine a worker has finished making
// is taken up first); an engine that could not be made gives `failed`.
#define MP_OR_RETURN_IDLE(idle, failed)                  \
  m_pImpl->TakeUpIfPrepared();                           \
  if (!m_pImpl->m_made) return idle;                     \
  [[maybe_unused]] auto* mp = m_pImpl->m_pMediaPlayer;   \
  if (!m_pImpl->Valid()) return failed
// For a call that changes nothing on an engine with nothing opened, or that kept its value
// for the engine to come before this.
#define MP_OR_RETURN(value) MP_OR_RETURN_IDLE(value, value)

void CVlcPlayer::SetHwnd(CVideoSurface* surface) {
  CVlcPlayerImpl& impl = *m_pImpl;
  QObject::disconnect(impl.m_surfaceConnection);
  QObject::disconnect(impl.m_wokeConnection);
  impl.Wake();
  impl.m_surface = surface;
  if (!surface) return;
  // Woken by a new place or size, or shown again: the engine draws there first, then the
  // picture rests again.
  impl.m_wokeConnection = QObject::connect(surface, &CVideoSurface::WokeUp, surface, [&impl] { impl.OnSurfaceWoke(); });
  // The surface keeps its X window for its whole life, through whatever Qt does to the
  // windows around it.
  impl.m_surfaceConnection =
      QObject::connect(surface, &CVideoSurface::NativeWindowGoing, surface, [&impl] { impl.LeaveSurface(); });
  if (const std::uint32_t xid = surface->CurrentXWindow()) SetXWindow(xid);
}

void CVlcPlayer::SetXWindow(std::uint32_t xid) {
  m_pImpl->m_xid = xid;
  MP_OR_RETURN();
  libvlc_media_player_set_xwindow(mp, xid);
}

std::uint32_t CVlcPlayer::GetXWindow() const { return m_pImpl->m_xid; }

bool CVlcPlayer::OpenFile(const std::string& utf8Path) {
  if (!platform::FileExists(utf8Path)) {
    // A file that has gone leaves no media behind, so nothing plays and the state says so;
    // an engine not made yet has nothing to leave and is not made for it (an engine left
    // without media says "nothing special").
    m_pImpl->TakeUpIfPrepared();
    if (!m_pImpl->m_made) {
      m_pImpl->m_idleState = kVlcNothingSpecial;
      return false;
    }
    MP_OR_RETURN(false);
    libvlc_media_player_stop(mp);
    m_pImpl->ReplaceMedia(nullptr);
    m_pImpl->PositionMayMove();
    return false;
  }
  if (!m_pImpl->Make()) return false;
  libvlc_media_t* media = libvlc_media_new_path(m_pImpl->m_pInstance, utf8Path.c_str());
  if (!media) return false;
  m_pImpl->ReplaceMedia(media);
  m_pImpl->PositionMayMove();
  return true;
}

bool CVlcPlayer::OpenMedia(const std::string& utf8Path) { return OpenFile(utf8Path); }

bool CVlcPlayer::OpenLocation(const std::string& mrl, const std::string& option) {
  if (!m_pImpl->Make()) return false;
  libvlc_media_t* media = libvlc_media_new_location(m_pImpl->m_pInstance, mrl.c_str());
  if (!media) return false;
  if (!option.empty()) libvlc_media_add_option(media, option.c_str());
  m_pImpl->ReplaceMedia(media);
  m_pImpl->PositionMayMove();
  return true;
}

void CVlcPlayer::SetPositionListener(std::function<void()> listener) {
  m_pImpl->m_positionListener = std::move(listener);
}

void CVlcPlayer::WatchTime(std::int64_t from, std::int64_t to, std::function<void()> wake) {
  CVlcPlayerImpl& impl = *m_pImpl;
  impl.m_watchWake = std::move(wake);
  {
    std::lock_guard lock(impl.m_watch.mutex);
    impl.m_watch.from = from;
    impl.m_watch.to = to;
    impl.m_watch.armed = static_cast<bool>(impl.m_watchWake);
    ++impl.m_watch.serial;
  }
  impl.TakeUpIfPrepared();
  if (!impl.m_watchWake || !impl.Ready()) return;
  impl.WatchEngineTime();
  // A time that left the span before the watch was set is told now. (The engine sets the
  // time it reports before it says so: what it says after this was set is compared here.)
  impl.TimeSeen(libvlc_media_player_get_time(impl.m_pMediaPlayer));
}

bool CVlcPlayer::WatchesTime() const {
  std::lock_guard lock(m_pImpl->m_watch.mutex);
  return m_pImpl->m_watch.armed;
}

void CVlcPlayer::Play() {
  MP_OR_RETURN();
  if (!m_pImpl->HasStream()) m_pImpl->ForgetVideoOff();
  m_pImpl->Wake();
  libvlc_media_player_play(mp);
  m_pImpl->PositionMayMove();
}

void CVlcPlayer::Pause() {
  MP_OR_RETURN();
  m_pImpl->Wake();
  libvlc_media_player_pause(mp);
  // A pause shows its picture at once; a resume never reaches the paused state.
  m_pImpl->ScheduleRest(kRestAfterRedrawMs);
  m_pImpl->PositionMayMove();
}

void CVlcPlayer::Stop() {
  m_pImpl->TakeUpIfPrepared();
  // An engine with nothing opened says it stopped once told to.
  if (!m_pImpl->m_made) m_pImpl->m_idleState = kVlcStopped;
  MP_OR_RETURN();
  m_pImpl->ForgetVideoOff();
  m_pImpl->Wake();
  libvlc_media_player_stop(mp);
  // The last picture of the video would stay on the surface.
  if (m_pImpl->m_surface) m_pImpl->m_surface->Clear();
  m_pImpl->PositionMayMove();
}

int CVlcPlayer::GetState() const {
  MP_OR_RETURN_IDLE(m_pImpl->m_idleState, kVlcNothingSpecial);
  return static_cast<int>(libvlc_media_player_get_state(mp));
}

bool CVlcPlayer::WillPlay() const {
  MP_OR_RETURN(false);
  return libvlc_media_player_will_play(mp) != 0;
}

std::int64_t CVlcPlayer::GetLength() const {
  MP_OR_RETURN_IDLE(-1, 0);
  return libvlc_media_player_get_length(mp);
}

std::int64_t CVlcPlayer::GetTime() const {
  MP_OR_RETURN_IDLE(-1, 0);
  return libvlc_media_player_get_time(mp);
}

void CVlcPlayer::SetTime(std::int64_t ms) {
  MP_OR_RETURN();
  m_pImpl->Wake();
  libvlc_media_player_set_time(mp, std::max<std::int64_t>(0, ms));
  // Paused, the engine shows the picture at the new time once it has decoded it.
  m_pImpl->RestAgainIfPaused(kRestAfterSeekMs);
  m_pImpl->PositionMayMove();
}

void CVlcPlayer::SetPlayTime(std::int64_t ms) { SetTime(ms); }

float CVlcPlayer::GetPosition() const {
  MP_OR_RETURN_IDLE(-1.0f, 0.0f);
  return libvlc_media_player_get_position(mp);
}

void CVlcPlayer::SetPosition(float position) {
  MP_OR_RETURN();
  m_pImpl->Wake();
  libvlc_media_player_set_position(mp, std::clamp(position, 0.0f, 1.0f));
  m_pImpl->RestAgainIfPaused(kRestAfterSeekMs);
  m_pImpl->PositionMayMove();
}

bool CVlcPlayer::GetVideoSize(int* width, int* height) const {
  MP_OR_RETURN(false);
  unsigned w = 0, h = 0;
  if (libvlc_video_get_size(mp, 0, &w, &h) != 0 || w == 0 || h == 0) return false;
  if (width) *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  return true;
}

void CVlcPlayer::SetVolume(int volume) {
  m_pImpl->TakeUpIfPrepared();
  if (!m_pImpl->m_made) m_pImpl->m_volume = std::clamp(volume, 0, 100);
  MP_OR_RETURN();
  libvlc_audio_set_volume(mp, std::clamp(volume, 0, 100));
}

int CVlcPlayer::GetVolume() const {
  // The engine's sound output starts at full volume.
  MP_OR_RETURN_IDLE(m_pImpl->m_volume.value_or(100), 0);
  return libvlc_audio_get_volume(mp);
}

void CVlcPlayer::SetMute(bool mute) {
  m_pImpl->TakeUpIfPrepared();
  if (!m_pImpl->m_made) m_pImpl->m_mute = mute;
  MP_OR_RETURN();
  libvlc_audio_set_mute(mp, mute ? 1 : 0);
}

bool CVlcPlayer::GetMute() const {
  MP_OR_RETURN_IDLE(m_pImpl->m_mute.value_or(false), false);
  return libvlc_audio_get_mute(mp) > 0;
}

void CVlcPlayer::SetRate(float rate) {
  m_pImpl->TakeUpIfPrepared();
  if (!m_pImpl->m_made) m_pImpl->m_rate = rate;
  MP_OR_RETURN();
  libvlc_media_player_set_rate(mp, rate);
  m_pImpl->PositionMayMove();
}

float CVlcPlayer::GetRate() const {
  MP_OR_RETURN_IDLE(m_pImpl->m_rate.value_or(1.0f), 0.0f);
  return libvlc_media_player_get_rate(mp);
}

void CVlcPlayer::SetFullscreen(bool on) {
  m_pImpl->TakeUpIfPrepared();
  if (!m_pImpl->m_made) m_pImpl->m_fullscreen = on;
  MP_OR_RETURN();
  libvlc_set_fullscreen(mp, on ? 1 : 0);
}

bool CVlcPlayer::GetFullscreen() const {
  MP_OR_RETURN_IDLE(m_pImpl->m_fullscreen.value_or(false), false);
  return libvlc_get_fullscreen(mp) != 0;
}

bool CVlcPlayer::SetSubtitleFile(const std::string& utf8Path) {
  MP_OR_RETURN(false);
  if (utf8Path.empty()) return false;
  std::string uri = QUrl::fromLocalFile(QString::fromStdString(utf8Path)).toString(QUrl::FullyEncoded).toStdString();
  // The subtitle shows on the picture, paused too.
  m_pImpl->Wake();
  const bool added = libvlc_media_player_add_slave(mp, libvlc_media_slave_type_subtitle, uri.c_str(), true) == 0;
  if (added) m_pImpl->m_subtitleFile = utf8Path;
  m_pImpl->RedrawIfPaused();
  m_pImpl->RestAgainIfPaused(kRestAfterSeekMs);
  return added;
}

const std::string& CVlcPlayer::SubtitleFile() const { return m_pImpl->m_subtitleFile; }

int CVlcPlayer::GetSubtitleCount() const {
  MP_OR_RETURN_IDLE(0, -1);
  return libvlc_video_get_spu_count(mp);
}

std::vector<VlcTrack> CVlcPlayer::GetSubtitleTracks() const {
  MP_OR_RETURN({});
  return CVlcPlayerImpl::Chain(libvlc_video_get_spu_description(mp));
}

std::vector<VlcTrack> CVlcPlayer::GetAudioTracks() const {
  MP_OR_RETURN({});
  return CVlcPlayerImpl::Chain(libvlc_audio_get_track_description(mp));
}

int CVlcPlayer::GetAudioTrackCount() const {
  MP_OR_RETURN(-1);
  return libvlc_audio_get_track_count(mp);
}

void CVlcPlayer::SetSubtitle(int position) {
  MP_OR_RETURN();
  if (position < 0) {
    SetSubtitleId(-1);
    return;
  }
  int id = 0;
  if (TrackIdAt(MakeTrackList(GetSubtitleTracks(), GetSubtitleCount(), kMaxSubtitleTracks), position, &id))
    SetSubtitleId(id);
}

void CVlcPlayer::SetSubtitleId(int id) {
  MP_OR_RETURN();
  m_pImpl->Wake();
  libvlc_video_set_spu(mp, id);
  m_pImpl->RedrawIfPaused();
  m_pImpl->RestAgainIfPaused(m_pImpl->m_redrawsOnlyWhenSought ? kRestAfterSeekMs : kRestAfterRedrawMs);
}

int CVlcPlayer::GetSubtitleId() const {
  MP_OR_RETURN(-1);
  return libvlc_video_get_spu(mp);
}

void CVlcPlayer::SetAudioTrack(int position) {
  MP_OR_RETURN();
  int id = 0;
  if (TrackIdAt(MakeTrackList(GetAudioTracks(), GetAudioTrackCount(), kMaxAudioTracks), position, &id))
    libvlc_audio_set_track(mp, id);
}

void CVlcPlayer::SetAudioTrackEx(int position, int) { SetAudioTrack(position); }

void CVlcPlayer::SetAudioTrackId(int id) {
  MP_OR_RETURN();
  libvlc_audio_set_track(mp, id);
}

int CVlcPlayer::GetAudioTrackId() const {
  MP_OR_RETURN(-1);
  return libvlc_audio_get_track(mp);
}

void CVlcPlayer::BuildSubtitleTrackList() {
  theApp.m_arrSubtitleTracks =
      MakeTrackList(GetSubtitleTracks(), GetSubtitleCount(), kMaxSubtitleTracks, m_pImpl->m_nSubtitleTrackIds);
}

void CVlcPlayer::BuildAudioTrackList() {
  theApp.m_arrAudioTracks =
      MakeTrackList(GetAudioTracks(), GetAudioTrackCount(), kMaxAudioTracks, m_pImpl->m_nAudioTrackIds);
}

const int* CVlcPlayer::SubtitleTrackIds() const { return m_pImpl->m_nSubtitleTrackIds; }
const int* CVlcPlayer::AudioTrackIds() const { return m_pImpl->m_nAudioTrackIds; }

void CVlcPlayer::AttachEvent(VlcEventCallback callback, void* userData) {
  if (!callback) return;
  m_pImpl->TakeUpIfPrepared();
  CVlcPlayerImpl& impl = *m_pImpl;
  if (impl.m_made && (!impl.Valid() || !impl.m_pEventManager)) return;
  if (impl.m_made && impl.m_pfnEventCallback)
    libvlc_event_detach(impl.m_pEventManager, libvlc_MediaPlayerTimeChanged, impl.m_pfnEventCallback,
                        impl.m_pEventUserData);
  impl.m_pfnEventCallback = reinterpret_cast<libvlc_callback_t>(callback);
  impl.m_pEventUserData = userData;
  // Before the engine is made it is attached as the engine is made.
  if (impl.m_made)
    libvlc_event_attach(impl.m_pEventManager, libvlc_MediaPlayerTimeChanged, impl.m_pfnEventCallback, userData);
}

std::int64_t CVlcPlayer::GetReadBytes() const {
  MP_OR_RETURN(0);
  if (!m_pImpl->m_pMedia) return 0;
  libvlc_media_stats_t stats{};
  if (!libvlc_media_get_stats(m_pImpl->m_pMedia, &stats)) return 0;
  return stats.i_read_bytes;
}
