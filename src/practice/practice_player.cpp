#include "practice/practice_player.h"

#include <vector>

#include "player/vlcplayer.h"

namespace {
// A practice player shows no subtitle at all: the engine would otherwise load a subtitle file
// lying beside the media (talk.srt beside talk.mp4) or an embedded track, and show the very
// line the learner is asked to write down.
const std::vector<std::string> kNoSubtitles = {"--no-sub-autodetect-file", "--no-spu"};
}  // namespace

CPracticeVlcPlayer::CPracticeVlcPlayer() : m_player(std::make_unique<CVlcPlayer>(kNoSubtitles)) {
  // Every stretch plays from a seek: a picture paused at a stretch's end may rest without the
  // engine's video.
  m_player->SetVideoGoesAtRest(true);
}
CPracticeVlcPlayer::~CPracticeVlcPlayer() = default;

bool CPracticeVlcPlayer::OpenFile(const std::string& utf8Path) { return m_player->OpenFile(utf8Path); }
void CPracticeVlcPlayer::Play() { m_player->Play(); }
void CPracticeVlcPlayer::Pause() {
  // The engine's pause is a toggle: only a playing engine is paused.
  if (m_player->GetState() == kVlcPlaying) m_player->Pause();
}
void CPracticeVlcPlayer::Stop() { m_player->Stop(); }
int CPracticeVlcPlayer::GetState() { return m_player->GetState(); }
std::int64_t CPracticeVlcPlayer::GetTime() { return m_player->GetTime(); }
void CPracticeVlcPlayer::SetTime(std::int64_t ms) { m_player->SetTime(ms); }
void CPracticeVlcPlayer::SetSubtitleFile(const std::string& utf8Path) { m_player->SetSubtitleFile(utf8Path); }
void CPracticeVlcPlayer::SetHwnd(CVideoSurface* surface) { m_player->SetHwnd(surface); }

void PracticeSpan::Start(IPracticePlayer& player, std::int64_t start, std::int64_t end,
                         const std::string& blankSubtitles) {
  m_start = start;
  m_end = end;
  player.Play();
  player.SetTime(start);
  player.SetSubtitleFile(blankSubtitles);
  m_seekPending = player.GetState() != kVlcPlaying;
}

bool PracticeSpan::Poll(IPracticePlayer& player) {
  if (m_seekPending) {
    if (player.GetState() != kVlcPlaying) return false;
    m_seekPending = false;
    player.SetTime(m_start);
    return false;
  }
  return player.GetTime() >= m_end;
}
