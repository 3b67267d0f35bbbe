/*
 * Passes the frame's length, volume, track and subtitle calls on to Engine(), and does nothing, or
 * gives 0, while that is null.
 */
#include "core/frame_player.h"

#include "core/quillmere.h"
#include "player/vlcplayer.h"
#include "subtitles/ass_writer.h"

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

void IFramePlayer::ShowSubtitleMode(int mode) {
  CQuillmereApp& a = theApp;
  // Only 26 and 27 are kept; any other mode, 3 say, becomes 25, and the overlay file follows from
  // the stored value.
  a.m_nSubtitleMode = mode == 26 || mode == 27 ? mode : 25;
  SetSubtitleFile(a.ToUtf8Path(subtitles::OverlayFileForMode(a.m_nSubtitleMode)));
}
