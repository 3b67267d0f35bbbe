/*
 * Builds the player window's pop-up menu, works out which items are enabled and ticked, and runs
 * the chosen command. Build stores a command id in each command item; ItemState turns that id into
 * flags and OnCommand acts on it, both testing the same id ranges before their switch. What they
 * share lies in theApp: the track lists, the subtitle mode, the audio position and the overlay
 * colour, size and line order. Ids not handled here go on to CPlayerDlg. A change of overlay style
 * reaches the player through a rewrite of the overlay files, which reports back by callback.
 */
#include "player/playermenu.h"

#include <QFileDialog>
#include <QMenu>
#include <QPointer>

#include "core/quillmere.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "player/player_ids.h"
#include "subtitles/ass_writer.h"
#include "subtitles/lesson_open.h"
#include "subtitles/script_db.h"
#include "subtitles/subtitle_loader.h"

using namespace player_ids;

// These strings are stored in theApp.m_strAssColorName and compared with it for the tick. Entry i
// belongs to id ID_PLAYER_COLOR_FIRST + i and to caption i of kColorCaptions, so the two arrays
// and the ids must keep one order.
const char* const CPlayerMenu::kColorNames[10] = {"White",     "WeakGray", "WeakYellow", "Yellow",    "GoldYellow",
                                                  "QingSe",    "Green",    "HighGreen",  "WeakZhiSe", "Pink"};

std::function<std::string(QWidget*, const std::string&)> CPlayerMenu::s_pickSubtitleFile =
    [](QWidget* owner, const std::string& startFolder) {
      return QFileDialog::getOpenFileName(owner, QString(), QString::fromStdString(startFolder),
                                          QStringLiteral("字幕 (*.script *.srt *.ass *.smi *.ssa *.idx)"))
          .toStdString();
    };

namespace {

constexpr const char* kColorCaptions[10] = {"白色", "淡灰色", "淡黄色", "黄色", "金黄色",
                                            "青色", "绿色",   "深绿色", "淡紫色", "粉红色"};
// Both ends of an id range are in use, hence the + 1. Build stops at these limits, since a further
// entry would get an id outside its range and OnCommand would not treat it as a track.
constexpr int kMaxShownSubtitleTracks = ID_PLAYER_SUBTITLE_TRACK_LAST - ID_PLAYER_SUBTITLE_TRACK_FIRST + 1;
constexpr int kMaxShownAudioTracks = ID_PLAYER_AUDIO_TRACK_LAST - ID_PLAYER_AUDIO_TRACK_FIRST + 1;

// The caption of a "name::id" entry: the text before its first "::".
QString TrackCaption(const std::string& entry) {
  // An entry without "::" is shown whole: find returns npos and substr then takes everything.
  // "English::3" gives "English".
  return QString::fromStdString(entry.substr(0, entry.find("::")));
}

// The id kept as data is what ties an action to its command: ApplyStates and the connections made
// in Build read it back.
QAction* AddItem(QMenu* menu, int id, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setData(id);
  return a;
}

// True when the data file is not the blank script and is there on disk. Build offers the overlay
// items on this condition.
bool RealDataFile() {
  const CQuillmereApp& a = theApp;
  return a.m_strDataFile != a.m_strBlankScript && platform::FileExists(a.m_strDataFile);
}

// The overlay files are written again from the line table, and the one in use reloaded once
// they are there. Changes made while a write waits are written together: the player gets the
// newest file once, not once per change.
void RewriteAndReload(CPlayerDlg* dlg) {
  // The callback can come after the window is gone, so it holds a QPointer, which turns null with
  // the window.
  subtitles::WriteAssSubtitles([player = QPointer<CPlayerDlg>(dlg)](bool ok) {
    CQuillmereApp& a = theApp;
    // The mode is read when the write has ended, not when it was asked for, so a switch to another
    // overlay in the meantime is respected.
    const std::string overlay = a.ToUtf8Path(subtitles::OverlayFileForMode(a.m_nSubtitleMode));
    // After a failed write the player keeps the file it has. It also does when the mode yields no
    // overlay path or the path is the one it already holds.
    if (ok && player && !overlay.empty() && overlay != player->m_player.SubtitleFile())
      player->m_player.SetSubtitleFile(overlay);
  });
}

void LoadCourseChosen(CPlayerDlg* dlg, const std::string& path);

void LoadSubtitleFile(CPlayerDlg* dlg) {
  CQuillmereApp& a = theApp;
  // The dialog starts beside the current media when that is a file on disk; otherwise, as for a
  // network address, it starts in the cache folder.
  const std::string start =
      platform::FileExists(a.m_strMediaFile) ? platform::FolderOf(a.m_strMediaFile) : a.m_strCacheDir;
  // A null hook counts as a cancelled choice and changes nothing.
  const std::string path = CPlayerMenu::s_pickSubtitleFile ? CPlayerMenu::s_pickSubtitleFile(dlg, start) : "";
  if (path.empty()) return;
  // The file's own extension decides, never a dot in a folder name.
  if (!subtitles::IsCourseDatabasePath(path)) {
    dlg->m_player.SetSubtitleFile(a.ToUtf8Path(path));
    dlg->m_player.BuildSubtitleTrackList();
    // The mode becomes the number of listed tracks, one past the last position. With 3 entries it
    // is 3, so none of the items at positions 0 to 2 is ticked.
    a.m_nSubtitleMode = static_cast<int>(a.m_arrSubtitleTracks.size());
    return;
  }
  LoadCourseChosen(dlg, path);
}

void LoadCourseChosen(CPlayerDlg* dlg, const std::string& path) {
  // A course database: its lines go into the line table and the reader first, so that the
  // overlay files are written from them and not from what was loaded before. They are read off
  // the window's thread, once the writes queued for the file are through.
  subtitles::OpenLesson(path, [player = QPointer<CPlayerDlg>(dlg), path](subtitles::LessonRead&& read) {
    // With the window gone the lines read are dropped and the line table stays as it was.
    if (!player) return;
    // The bilingual overlay goes to the player once it is written.
    const subtitles::SubtitleLoadResult result =
        subtitles::InstallScriptChosenInPlayer(path, std::move(read), [player](bool ok) {
          // This second callback runs later still, so it tests the window again. A failed write
          // leaves the overlay choice alone.
          if (ok && player) player->OnSubtitleBilingual();
        });
    if (PlayerHost* host = player->Host()) host->ShowSubtitleLoadResult(result);
  });
  // If the lesson is still being read at this point, the host is told so now; the callback above
  // reports the outcome later.
  if (subtitles::LessonOpening())
    if (PlayerHost* host = dlg->Host()) host->ShowSubtitleLoadResult(subtitles::OpeningResult());
}

// Brings one menu level up to date. Submenus are passed over because Build calls this for each of
// them, and actions without a numeric id are left as they are.
void ApplyStates(QMenu* menu, const CPlayerDlg* dlg) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || action->menu()) continue;
    bool ok = false;
    int id = action->data().toInt(&ok);
    if (!ok) continue;
    CPlayerDlg::CommandState st = CPlayerMenu::ItemState(dlg, id);
    action->setEnabled(st.enabled);
    // Checkable comes before checked, because a tick shows only on a checkable action. Once an
    // item has been ticked it stays checkable, so that a later call can clear the tick in the
    // ordinary way.
    action->setCheckable(st.checked || action->isCheckable());
    action->setChecked(st.checked);
  }
}

}  // namespace

// Nothing is changed here, so this may run as often as a popup opens. An item starts enabled and
// unticked, and its branch changes just the flag that matters to it.
CPlayerDlg::CommandState CPlayerMenu::ItemState(const CPlayerDlg* dlg, int id) {
  const CQuillmereApp& a = theApp;
  CPlayerDlg::CommandState st;
  if (id >= ID_PLAYER_SUBTITLE_TRACK_FIRST && id <= ID_PLAYER_SUBTITLE_TRACK_LAST) {
    // m_nSubtitleMode holds either the position of an embedded track or 25, 26 or 27 for the
    // program's overlays, so one comparison per item is enough.
    st.checked = a.m_nSubtitleMode == id - ID_PLAYER_SUBTITLE_TRACK_FIRST;
  } else if (id >= ID_PLAYER_AUDIO_TRACK_FIRST && id <= ID_PLAYER_AUDIO_TRACK_LAST) {
    st.checked = a.m_nAudioTrack == id - ID_PLAYER_AUDIO_TRACK_FIRST;
  } else if (id >= ID_PLAYER_COLOR_FIRST && id <= ID_PLAYER_COLOR_LAST) {
    st.checked = a.m_strAssColorName == kColorNames[id - ID_PLAYER_COLOR_FIRST];
  } else if (id >= ID_PLAYER_SIZE_FIRST && id <= ID_PLAYER_SIZE_LAST) {
    // The size is kept as text. The third size item has offset 2, so it is ticked when the string
    // is "16".
    st.checked = a.m_strAssFontSize == std::to_string(12 + 2 * (id - ID_PLAYER_SIZE_FIRST));
  } else {
    switch (id) {
      case ID_PLAYER_SUBTITLE_BOTH: st.checked = a.m_nSubtitleMode == 25; break;
      case ID_PLAYER_SUBTITLE_FOREIGN: st.checked = a.m_nSubtitleMode == 26; break;
      case ID_PLAYER_SUBTITLE_CHINESE: st.checked = a.m_nSubtitleMode == 27; break;
      case ID_PLAYER_ORDER_CHN_ENG: st.checked = a.m_strAssLineOrder == "chneng"; break;
      case ID_PLAYER_ORDER_ENG_CHN: st.checked = a.m_strAssLineOrder == "engchn"; break;
      case ID_PLAYER_CLOSE_SUBTITLE: st.checked = a.m_nSubtitleMode == 0; break;
      // A media name of no more than one character counts as no media, and the item is greyed.
      case ID_PLAYER_LOAD_SUBTITLE: st.enabled = a.m_strMediaFile.size() > 1; break;
      default: st = dlg->QueryCommandState(id); break;
    }
  }
  return st;
}

void CPlayerMenu::OnCommand(CPlayerDlg* dlg, int id) {
  CQuillmereApp& a = theApp;
  if (id >= ID_PLAYER_SUBTITLE_TRACK_FIRST && id <= ID_PLAYER_SUBTITLE_TRACK_LAST) {
    const int position = id - ID_PLAYER_SUBTITLE_TRACK_FIRST;
    // The engine id the entry shown carries selects the track, never the position.
    int trackId = 0;
    if (TrackIdAt(a.m_arrSubtitleTracks, position, &trackId))
      dlg->m_player.SetSubtitleId(trackId);
    else
      dlg->m_player.SetSubtitle(position);
    // The position is stored, not the engine id, because ItemState compares positions.
    a.m_nSubtitleMode = position;
  } else if (id >= ID_PLAYER_AUDIO_TRACK_FIRST && id <= ID_PLAYER_AUDIO_TRACK_LAST) {
    const int position = id - ID_PLAYER_AUDIO_TRACK_FIRST;
    a.m_nAudioTrack = position;
    int trackId = 0;
    // Without an id for this entry, the engine is given the position instead.
    if (TrackIdAt(a.m_arrAudioTracks, position, &trackId))
      dlg->m_player.SetAudioTrackId(trackId);
    else
      dlg->m_player.SetAudioTrack(position);
  } else if (id >= ID_PLAYER_COLOR_FIRST && id <= ID_PLAYER_COLOR_LAST) {
    a.m_strAssColorName = kColorNames[id - ID_PLAYER_COLOR_FIRST];
    RewriteAndReload(dlg);
  } else if (id >= ID_PLAYER_SIZE_FIRST && id <= ID_PLAYER_SIZE_LAST) {
    // The inverse of the test in ItemState: offset 3 stores "18". Both formulas and the captions
    // in Build must change together.
    a.m_strAssFontSize = std::to_string(12 + 2 * (id - ID_PLAYER_SIZE_FIRST));
    RewriteAndReload(dlg);
  } else {
    switch (id) {
      case ID_PLAYER_ORDER_CHN_ENG:
        a.m_strAssLineOrder = "chneng";
        RewriteAndReload(dlg);
        break;
      case ID_PLAYER_ORDER_ENG_CHN:
        a.m_strAssLineOrder = "engchn";
        RewriteAndReload(dlg);
        break;
      case ID_PLAYER_CLOSE_SUBTITLE:
        // The overlay is replaced by the blank subtitle file, and mode 0 records that.
        dlg->m_player.SetSubtitleFile(a.ToUtf8Path(a.m_strBlankAss));
        a.m_nSubtitleMode = 0;
        break;
      case ID_PLAYER_LOAD_SUBTITLE: LoadSubtitleFile(dlg); break;
      default: dlg->OnCommand(id); break;
    }
  }
}

std::unique_ptr<QMenu> CPlayerMenu::Build(CPlayerDlg* dlg) {
  const CQuillmereApp& a = theApp;
  // The window is the Qt parent and the caller holds the unique_ptr. That works because a deleted
  // child leaves its parent's list, so whichever goes first must be the menu.
  auto menu = std::make_unique<QMenu>(dlg);
  menu->setObjectName(QStringLiteral("PlayerPopMenu"));

  QMenu* open = menu->addMenu(QStringLiteral("打开媒体"));
  AddItem(open, ID_PLAYER_OPEN_URL, QStringLiteral("打开网络URL"));
  AddItem(open, ID_PLAYER_OPEN_LOCAL, QStringLiteral("打开本地媒体"));

  QMenu* control = menu->addMenu(QStringLiteral("播放控制"));
  const std::pair<int, const char*> transport[] = {
      {ID_PLAYER_PLAY, "播放"},           {ID_PLAYER_PAUSE, "暂停"},         {ID_PLAYER_STOP, "停止"},
      {ID_PLAYER_RESET, "重置"},          {ID_PLAYER_FORWARD10, "快进10秒"}, {ID_PLAYER_BACKWARD10, "倒退10秒"},
      {ID_PLAYER_PREVIOUS, "上一媒体"}, {ID_PLAYER_NEXT, "下一媒体"}};
  for (const auto& [id, caption] : transport) AddItem(control, id, QString::fromUtf8(caption));

  QMenu* subtitles = menu->addMenu(QStringLiteral("字幕"));
  AddItem(subtitles, ID_PLAYER_LOAD_SUBTITLE, QStringLiteral("载入字幕"));
  AddItem(subtitles, ID_PLAYER_CLOSE_SUBTITLE, QStringLiteral("关闭字幕"));
  subtitles->addSeparator();
  QMenu* own = subtitles->addMenu(QStringLiteral("自带字幕"));
  own->setObjectName(QStringLiteral("EmbeddedTracks"));
  // Eight embedded tracks at most: the ninth would take the id of the bilingual item.
  for (int i = 0; i < static_cast<int>(a.m_arrSubtitleTracks.size()) && i < kMaxShownSubtitleTracks; ++i)
    AddItem(own, ID_PLAYER_SUBTITLE_TRACK_FIRST + i, TrackCaption(a.m_arrSubtitleTracks[i]));
  QMenu* program = subtitles->addMenu(QStringLiteral("软件字幕"));
  program->setObjectName(QStringLiteral("ProgramSubtitles"));
  // Without a real data file there are no lines to show, so style and language items are left out.
  if (RealDataFile()) {
    AddItem(program, ID_PLAYER_SUBTITLE_BOTH, QStringLiteral("[字幕显示]双语字幕"));
    AddItem(program, ID_PLAYER_SUBTITLE_FOREIGN, QStringLiteral("[字幕显示]外文字幕"));
    AddItem(program, ID_PLAYER_SUBTITLE_CHINESE, QStringLiteral("[字幕显示]中文字幕"));
    program->addSeparator();
    AddItem(program, ID_PLAYER_ORDER_CHN_ENG, QStringLiteral("[字幕顺序]中上外下"));
    AddItem(program, ID_PLAYER_ORDER_ENG_CHN, QStringLiteral("[字幕顺序]外上中下"));
    program->addSeparator();
    program->addSeparator();
    for (int i = 0; i < 10; ++i)
      AddItem(program, ID_PLAYER_COLOR_FIRST + i, QStringLiteral("[字幕颜色]") + QString::fromUtf8(kColorCaptions[i]));
    program->addSeparator();
    // Five sizes, 12 to 20 in steps of 2, matching the formula in OnCommand.
    for (int i = 0; i < 5; ++i)
      AddItem(program, ID_PLAYER_SIZE_FIRST + i, QStringLiteral("[字幕字体大小]%1号").arg(12 + 2 * i));
  } else {
    // The blank placeholder stays; it does nothing.
    AddItem(program, ID_PLAYER_OVERLAY_PLACEHOLDER, QString(7, QLatin1Char(' ')));
  }

  QMenu* audio = menu->addMenu(QStringLiteral("声道"));
  audio->setObjectName(QStringLiteral("AudioTracks"));
  for (int i = 0; i < static_cast<int>(a.m_arrAudioTracks.size()) && i < kMaxShownAudioTracks; ++i)
    AddItem(audio, ID_PLAYER_AUDIO_TRACK_FIRST + i, TrackCaption(a.m_arrAudioTracks[i]));

  QMenu* order = menu->addMenu(QStringLiteral("播放顺序"));
  AddItem(order, ID_PLAYER_ORDER_SEQUENTIAL, QStringLiteral("顺序播放"));
  AddItem(order, ID_PLAYER_ORDER_RANDOM, QStringLiteral("随机播放"));
  AddItem(order, ID_PLAYER_ORDER_REPEAT, QStringLiteral("单个循环"));
  menu->addSeparator();
  AddItem(menu.get(), ID_PLAYER_OPEN_DOWNLOADER, QStringLiteral("打开下载器"));
  AddItem(menu.get(), ID_PLAYER_MINI_MODE, QStringLiteral("精简模式"));

  // Every item runs its command; every popup brings its items' states up to date as it opens.
  QList<QMenu*> menus = menu->findChildren<QMenu*>();
  // findChildren returns the submenus at every depth but not the menu it is called on, so that one
  // is added by hand.
  menus.prepend(menu.get());
  for (QMenu* m : menus) {
    // Applied at once too, so that a menu just built has the right states before it is ever
    // opened.
    ApplyStates(m, dlg);
    QObject::connect(m, &QMenu::aboutToShow, m, [m, dlg] { ApplyStates(m, dlg); });
    for (QAction* action : m->actions()) {
      if (action->isSeparator() || action->menu() || action->data().toInt() == ID_PLAYER_OVERLAY_PLACEHOLDER)
        continue;
      const int id = action->data().toInt();
      // The window is the context object: the connection ends with it, and the captured pointer is
      // not used afterwards.
      QObject::connect(action, &QAction::triggered, dlg, [dlg, id] { CPlayerMenu::OnCommand(dlg, id); });
    }
  }
  return menu;
}

void CPlayerMenu::Attach(CPlayerDlg* dlg) {
  // The function is stored in the window it points to, so the plain pointer lives long enough.
  dlg->m_onContextMenu = [dlg](const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = Build(dlg);
    // exec returns when the menu has closed. The chosen command runs inside it, while the menu and
    // its actions still exist; the unique_ptr then deletes them.
    menu->exec(globalPos);
  };
}
