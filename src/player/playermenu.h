// The player window's pop-up menu: transport, opening, the media's own subtitle tracks, the
// program's overlay subtitles (shown only while a real subtitle data file exists), overlay
// line order, colour and size, audio tracks, play order, downloader and mini style. It is
// rebuilt at every opening from the track lists and the data file of the moment.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "player/playerdlg.h"

class QMenu;
class QWidget;

class CPlayerMenu {
 public:
  // Makes a right click on the player window open the menu (CPlayerDlg::m_onContextMenu).
  static void Attach(CPlayerDlg* dlg);
  // Builds the menu from theApp's track lists (filled by the caller) and data file, with
  // every item's enabled and ticked state applied. Each item carries its command id as data.
  static std::unique_ptr<QMenu> Build(CPlayerDlg* dlg);
  // Runs one menu command.
  static void OnCommand(CPlayerDlg* dlg, int id);
  // Enabled and ticked state of one menu item.
  static CPlayerDlg::CommandState ItemState(const CPlayerDlg* dlg, int id);
  // Picks the file of "载入字幕"; the default shows a file dialog. Empty: cancelled.
  static std::function<std::string(QWidget* owner, const std::string& startFolder)> s_pickSubtitleFile;

  // The overlay colour names of items 2055..2064, in id order.
  static const char* const kColorNames[10];
};

// The form the frame attaches with.
inline void AttachPlayerMenu(CPlayerDlg* dlg) { CPlayerMenu::Attach(dlg); }
