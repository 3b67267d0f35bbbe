// The frame's side of the hosts its windows talk through: each Make...Host returns an
// adapter that hands the host's operations to the frame's panes, players and commands. The
// frame gives them to the windows it creates; a test that puts a window beside a real frame
// may do the same.
#pragma once

#include <memory>

class CMainFrame;
class BrowserHost;
class DictionaryHost;
class PlayerHost;
class PlaylistHost;
class PracticeHost;
class WordManagerHost;

std::unique_ptr<BrowserHost> MakeFrameBrowserHost(CMainFrame* frame);
std::unique_ptr<DictionaryHost> MakeFrameDictionaryHost(CMainFrame* frame);
std::unique_ptr<PlayerHost> MakeFramePlayerHost(CMainFrame* frame);
std::unique_ptr<PlaylistHost> MakeFramePlaylistHost(CMainFrame* frame);
std::unique_ptr<PracticeHost> MakeFramePracticeHost(CMainFrame* frame);
// The vocabulary manager's host (the dictionary pane, PlayMediaWithScript, the ribbon).
std::unique_ptr<WordManagerHost> MakeFrameWordManagerHost(CMainFrame* frame);
