#include "practice/practice_player.h"

#include "player/vlcplayer.h"

CPracticeVlcPlayer::CPracticeVlcPlayer() : m_player(std::make_unique<CVlcPlayer>()) {}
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
void CPracticeVlcPlayer::SetHwnd(QWidget* surface) { m_player->SetHwnd(surface); }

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
