/*
 * Shows folders and media files in a tree and turns clicks into opening folders or starting
 * playback. Mouse handlers only start timers; the ticks then act on the current item. A single
 * click lists a closed folder again and toggles it, while a double click on a file sets the
 * playlist and index in theApp and posts a play command. The tree also remembers bare item
 * pointers for the anchor, the playing item and the folder levels, so items must be removed
 * through the delete methods here, which clear those pointers first.
 */
#include "library/localviewtree.h"

#include <QMouseEvent>
#include <filesystem>

#include "core/quillmere.h"
#include "core/shared_types.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/window_messages.h"

CLocalViewTree::CLocalViewTree(QWidget* parent) : CViewTree(parent) { setObjectName("CLocalViewTree"); }

CLocalViewTree::~CLocalViewTree() { KillAllTimers(); }

void CLocalViewTree::OnTimer(int id) {
  if (id == 100) OnOpenFolderTick();
  if (id == 200) OnPlayFileTick();
}

void CLocalViewTree::mousePressEvent(QMouseEvent* e) {
  // A press starts a new click, whatever happened to the last double click's release.
  if (e->type() == QEvent::MouseButtonPress) m_bDoubleClickRelease = false;
  CViewTree::mousePressEvent(e);
}

void CLocalViewTree::mouseReleaseEvent(QMouseEvent* e) {
  CViewTree::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  // The release that ends a double click is not a second click: a folder double-clicked
  // opens (or closes) once.
  if (m_bDoubleClickRelease) {
    m_bDoubleClickRelease = false;
    return;
  }
  OnNMClick(e->modifiers());
}

void CLocalViewTree::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A double click arrives as press, release, double click, release. The first release has already
  // started the folder timer; this flag makes the last one be swallowed.
  m_bDoubleClickRelease = true;
  OnNMDblclk();
}

void CLocalViewTree::OnNMClick(Qt::KeyboardModifiers modifiers) {
  // Ctrl and Shift clicks change a selection, so they must not open or close a folder.
  if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) return;
  SetTimer(100, 300);
}

void CLocalViewTree::OnNMDblclk() { SetTimer(200, 300); }

QTreeWidgetItem* CLocalViewTree::TopLevelOf(QTreeWidgetItem* item) {
  while (item && item->parent()) item = item->parent();
  return item;
}

std::string CLocalViewTree::RelativePath(QTreeWidgetItem* item) const {
  std::string path;
  // The top-level item is left out because its text is a group name, not a folder: group > a >
  // b.mp3 gives "/a/b.mp3", and the group itself gives "".
  for (QTreeWidgetItem* i = item; i && i->parent(); i = i->parent()) path = "/" + ItemText(i) + path;
  return path;
}

void CLocalViewTree::ToggleItem(QTreeWidgetItem* item) {
  // A folder with no children keeps image 0, so the next click lists it again.
  if (item->childCount() == 0) return;
  if (item->isExpanded()) {
    item->setExpanded(false);
    SetItemImage(item, 0);
  } else {
    item->setExpanded(true);
    SetItemImage(item, 1);
  }
}

void CLocalViewTree::OnOpenFolderTick() {
  // Stopping the timer first makes each click act once.
  KillTimer(100);
  QTreeWidgetItem* item = Caret();
  if (!item) return;
  // Image 0 is a closed folder, 1 an open one. Listing at each opening picks up changes on disk.
  // If the path is no directory, the present children stay and are just toggled.
  if (ItemImage(item) == 0) {
    QTreeWidgetItem* top = TopLevelOf(item);
    std::string path = theApp.LoadKeyInfo1(ItemText(top)) + RelativePath(item);
    if (IsDirectory(path)) {
      DeleteAllChildren(item);
      // Level 0 becomes 1 inside FillLevel, which puts the entries directly below this item.
      FillFolder(0, path, item);
    }
  }
  ToggleItem(item);
}

void CLocalViewTree::OnPlayFileTick() {
  KillTimer(200);
  QTreeWidgetItem* item = Caret();
  if (!item) return;
  const int image = ItemImage(item);
  // A folder item only opens and closes, also one not listed yet.
  const bool folder = image == 0 || image == 1;
  // Only a childless file item below a group plays; the group headings themselves do not.
  if (item->parent() && item->childCount() == 0 && !folder) {
    CQuillmereApp& a = theApp;
    const std::string text = ItemText(item);
    const std::string group = platform::TrimAscii(ItemText(TopLevelOf(item)));
    const std::string relative = RelativePath(item);
    auto setIndexByName = [&] {
      // The entry whose file name is the item's text (a name contained in another name,
      // such as a.mp4 in ba.mp4, must not pick the other file).
      for (std::size_t i = 0; i < a.m_arrLocalPlaylist.size(); ++i)
        if (platform::FileNameOf(a.m_arrLocalPlaylist[i]) == text) {
          a.m_nLocalPlayIndex = static_cast<int>(i);
          return;
        }
    };
    if (group == kCurrentPlaylist) {
      setIndexByName();
    } else if (group == kPlayHistory) {
      std::string path;
      a.LoadKeyTable(a.m_strHistoryTable, text);
      if (a.m_arrHistoryRows.size() >= 6) path = a.m_arrHistoryRows[1];
      // A history entry plays alone: its recorded path replaces the whole playlist.
      a.m_arrLocalPlaylist = {path};
      a.m_nLocalPlayIndex = -1;
    } else {
      a.m_arrLocalPlaylist.clear();
      const std::string folderPath = platform::TrimAscii(a.LoadKeyInfo1(group));
      const std::string filePath = folderPath + relative;
      // The relative path starts with "/", so rfind always finds one: "/m" and "/a/b.mp3" give the
      // folder "/m/a".
      const std::string fileFolder = filePath.substr(0, filePath.rfind('/'));
      if (QTreeWidgetItem* root = FirstVisible()) {
        // This may delete the clicked item itself if it lies below this root, so from here on only
        // the copied strings are used.
        DeleteAllChildren(root);
        // Adds to the tree and to the playlist in the same pass, so both hold the folder's files
        // in the same order. The index can be looked up only afterwards.
        AddFolderFiles(root, fileFolder);
        root->setExpanded(true);
        SetItemImage(root, 1);
      }
      setIndexByName();
    }
    PostPlayCommand();
  }
  // A folder is opened or closed by the click of the double click alone: toggled here as
  // well, it closed again at once (the play history and every opened folder looked dead).
}

void CLocalViewTree::PostPlayCommand() {
  m_szCommand = kPlayCommand;
  m_szArgument = kPlayCommand;
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_FRAME_COMMAND, m_szCommand, m_szArgument);
}

QTreeWidgetItem* CLocalViewTree::FindItemByText(QTreeWidgetItem* start, const std::string& text) const {
  const QString wanted = QString::fromStdString(text);
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> search = [&](QTreeWidgetItem* i) -> QTreeWidgetItem* {
    if (i->text(0) == wanted) return i;
    for (int c = 0; c < i->childCount(); ++c)
      if (QTreeWidgetItem* hit = search(i->child(c))) return hit;
    return nullptr;
  };
  // Searches start with all its descendants, then each later sibling in the same way. Earlier
  // siblings and the parent's own siblings are not visited.
  for (QTreeWidgetItem* i = start; i;) {
    if (QTreeWidgetItem* hit = search(i)) return hit;
    QTreeWidgetItem* parent = i->parent();
    int index = parent ? parent->indexOfChild(i) : indexOfTopLevelItem(i);
    int count = parent ? parent->childCount() : topLevelItemCount();
    i = index + 1 < count ? (parent ? parent->child(index + 1) : topLevelItem(index + 1)) : nullptr;
  }
  return nullptr;
}

void CLocalViewTree::ForgetItems(const QTreeWidgetItem* root, bool withRoot) {
  // Only what really goes is forgotten: the playing item elsewhere keeps its mark, so the
  // next track can give it its own image back.
  auto goes = [&](const QTreeWidgetItem* i) {
    // A null root stands for the whole tree, so each remembered item goes.
    if (!i || !root) return i != nullptr;
    // Starting at the parent spares the root itself when only its children are deleted.
    for (const QTreeWidgetItem* p = withRoot ? i : i->parent(); p; p = p->parent())
      if (p == root) return true;
    return false;
  };
  if (goes(m_hAnchorItem)) m_hAnchorItem = nullptr;
  if (goes(m_hPlayingItem)) m_hPlayingItem = nullptr;
  for (auto& l : m_hLevelItems)
    if (goes(l)) l = nullptr;
}

void CLocalViewTree::DeleteAllChildren(QTreeWidgetItem* item) {
  if (!item || item->childCount() == 0) return;
  // Must come before the deletion, because the test walks up from the remembered items, which have
  // to be alive still.
  ForgetItems(item, false);
  while (item->childCount() > 0) delete item->takeChild(0);
}

void CLocalViewTree::DeleteItem(QTreeWidgetItem* item) {
  if (!item) return;
  ForgetItems(item, true);
  // Qt takes the item out of the tree and deletes its children with it.
  delete item;
}

void CLocalViewTree::DeleteAllItems() {
  ForgetItems(nullptr, true);
  clear();
}

bool CLocalViewTree::IsDirectory(const std::string& path) { return !path.empty() && platform::DirectoryExists(path); }

namespace {
// Every entry but hidden ones (names beginning with '.'), sorted by name.
std::vector<platform::DirEntry> ListShown(const std::string& folder) {
  std::vector<platform::DirEntry> shown;
  for (auto& e : platform::ListDirectory(folder))
    if (!e.name.empty() && e.name[0] != '.') shown.push_back(std::move(e));
  return shown;
}
}  // namespace

void CLocalViewTree::AddFolderFiles(QTreeWidgetItem* parent, const std::string& folder) {
  CQuillmereApp& a = theApp;
  for (const auto& e : ListShown(folder)) {
    if (e.isDirectory) continue;
    const int kind = a.GetMediaKind(e.name);
    if (kind != 1 && kind != 2) continue;
    a.m_arrLocalPlaylist.push_back(platform::JoinPath(folder, e.name));
    // Media kinds 1 and 2 get images 3 and 4, clear of the folder images 0 and 1.
    InsertItem(e.name, kind + 2, parent);
  }
}

QTreeWidgetItem* CLocalViewTree::ParentForFolder(int level, QTreeWidgetItem* given) const {
  if (level <= 1) return given;
  // An entry hangs below the folder last stored one level up: level 3 uses slot 2. The cap keeps a
  // folder deeper than kMaxFolderLevels out of the last slot, which it is about to take over
  // itself.
  const int from = std::min(level - 1, kMaxFolderLevels - 1);
  return m_hLevelItems[from] ? m_hLevelItems[from] : given;
}

QTreeWidgetItem* CLocalViewTree::ParentForFile(int level, QTreeWidgetItem* given) const {
  if (level <= 1) return given;
  const int from = std::min(level - 1, kMaxFolderLevels);
  return m_hLevelItems[from] ? m_hLevelItems[from] : given;
}

void CLocalViewTree::FillLevel(int level, const std::string& folder, QTreeWidgetItem* parent, bool recurse,
                               std::vector<std::string>& walk) {
  ++level;
  std::error_code ec;
  // Resolving links gives a folder one name however it is reached, so a link back to a parent is
  // recognised and the recursion ends. If resolving fails, the path is compared as given.
  std::string real = std::filesystem::canonical(folder, ec).string();
  if (ec) real = folder;
  for (const auto& w : walk)
    if (w == real) return;  // a link back to a folder of this walk
  walk.push_back(real);
  CQuillmereApp& a = theApp;
  for (const auto& e : ListShown(folder)) {
    const std::string path = platform::JoinPath(folder, e.name);
    if (e.isDirectory) {
      QTreeWidgetItem* item = InsertItem(e.name, 0, ParentForFolder(level, parent));
      // Stored before the recursion, since the next level finds its parent through this slot; the
      // parent argument stays the original one at all depths.
      m_hLevelItems[std::min(level, kMaxFolderLevels)] = item;
      if (recurse) FillLevel(level, path, parent, true, walk);
    } else {
      const int kind = a.GetMediaKind(e.name);
      if (kind != 1 && kind != 2) continue;
      InsertItem(e.name, kind + 2, ParentForFile(level, parent));
    }
  }
  // Leaves only the folders above the current one in walk, so a folder linked from two places is
  // listed in both.
  walk.pop_back();
}

void CLocalViewTree::FillFolder(int level, const std::string& folder, QTreeWidgetItem* parent) {
  std::vector<std::string> walk;
  FillLevel(level, folder, parent, false, walk);
}

void CLocalViewTree::FillFolderLevel(int level, const std::string& folder, QTreeWidgetItem* parent) {
  std::vector<std::string> walk;
  FillLevel(level, folder, parent, true, walk);
}

void CLocalViewTree::MarkPlayingItem(QTreeWidgetItem* item) {
  if (!item) return;
  // The old image goes back before the new one is read. Marking the same item twice would
  // otherwise save 6, the playing image, as its own.
  if (m_hPlayingItem) SetItemImage(m_hPlayingItem, m_nPlayingImage);
  m_hPlayingItem = item;
  m_nPlayingImage = ItemImage(item);
  scrollToItem(item, QAbstractItemView::PositionAtTop);
  SetItemImage(item, 6);
}
