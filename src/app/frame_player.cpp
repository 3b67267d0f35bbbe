/*
 * Passes player calls on to the engine, doing nothing (or giving length 0) while there is none,
 * and turns a subtitle mode into the overlay file to load.
 */
#include "app/frame_player.h"

#include "app/quillmere.h"
#include "player/vlcplayer.h"

long long IFramePlayer::GetLength() { return Engine() ? Engine()->GetLength() : 0; }

void IFramePlayer::SetVolume(int volume) {
  if (Engine()) Engine()->SetVolume(volume);
}

void IFramePlayer::SetSubtitleTrack(int position) {
  if (Engine()) Engine()->SetSubtitle(position);
}

void IFramePlayer::SetAudioTrack(int position) {
  if (Engine()) Engine()->SetAudioTrack(position);
}

void IFramePlayer::SetSubtitleFile(const std::string& utf8Path) {
  if (Engine()) Engine()->SetSubtitleFile(utf8Path);
}

const std::string& OverlayFileForMode(int mode) {
  const CQuillmereApp& a = theApp;
  return mode == 26 ? a.m_strAssFileEng : mode == 27 ? a.m_strAssFileChn : a.m_strAssFileBoth;
}

void IFramePlayer::ShowSubtitleMode(int mode) {
  CQuillmereApp& a = theApp;
  SetSubtitleFile(a.ToUtf8Path(OverlayFileForMode(mode)));
  // Matches the fallback in OverlayFileForMode: mode 40, say, loads m_strAssFileBoth and is stored
  // as 25.
  a.m_nSubtitleMode = mode == 26 || mode == 27 ? mode : 25;
}
