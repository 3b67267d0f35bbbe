// The frame's playback commands and the opening of a media file with its subtitles.
#include "app/mainfrm.h"
#include "app/quillmere.h"

void CMainFrame::OnMediaStop() {}
void CMainFrame::ReopenCurrentMedia() {}
void CMainFrame::OnResetMediaPlayer() {}
void CMainFrame::OnRestartAtCurrentTime() {}
void CMainFrame::OnSeekSlider() {}
void CMainFrame::ApplyVolume() {}
void CMainFrame::OnVolumeSlider() {}
void CMainFrame::OnSkipBlank() {}
void CMainFrame::OnDownloadInfo() {}
void CMainFrame::ShowDownloaderWindow() {}
std::string CMainFrame::FormatPlayTime(long long) { return {}; }
void CMainFrame::PlayMediaWithScript(const std::string&) {}
void CMainFrame::LoadCurrentSubtitles() {}
