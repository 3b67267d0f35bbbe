// The playlist pane's window: creation, layout, images, font, colours, context menus,
// timers, the talk-info popup and the shared database helpers; and the talk catalogue.
#include "library/playlistpane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <filesystem>

#include "controls/area_palette.h"
#include "controls/colorref.h"
#include "controls/navigatetoolbar.h"
#include "controls/progressdlg.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "core/shared_types.h"
#include "library/catalogue.h"
#include "library/localviewtree.h"
#include "library/word_index.h"
#include "platform/icons.h"
#include "platform/menu_resource.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/window_messages.h"

using platform::TrimAscii;

namespace {
// Holds a catalogue row's full label beside its displayed text. ItemLabel reads it back, and
// LoadPlaylist writes it.
constexpr int kLabelRole = Qt::UserRole + 2;

// The seven tree pictures by role.
std::vector<QIcon> TreeImages() {
  // The position in this list is the picture's number: LoadPlaylist's 2 is "tree:talk" and its 3
  // is "tree:video". Reordering the keys would change the pictures of existing rows.
  std::vector<QIcon> images;
  for (const char* key : {"tree:folder", "tree:folder-open", "tree:talk", "tree:video", "tree:audio", "tree:spare",
                          "tree:playing"})
    images.push_back(platform::ResourceIcon(key));
  return images;
}
}  // namespace

CPlayListPane::CPlayListPane(QWidget* parent) : QDockWidget(parent) {
  setObjectName("CPlayListPane");
  m_pContent = new QWidget(this);
  setWidget(m_pContent);
  // The content widget can change size without the dock doing so, for instance when the title bar
  // changes, so its own resize events are watched as well.
  m_pContent->installEventFilter(this);

  m_wndTree = new CLocalViewTree(m_pContent);
  m_wndTree->setProperty("controlId", kTreeId);
  // With this policy Qt leaves the right click to the parent widgets, which is how it arrives at
  // the pane's contextMenuEvent.
  m_wndTree->setContextMenuPolicy(Qt::NoContextMenu);  // the pane decides

  m_wndToolBar = new CNavigateToolBar(m_pContent);
  m_wndToolBar->LoadToolBar(kToolBarId);
  m_wndToolBar->SetOwner(this);

  m_wndTree->SetImageList(TreeImages());
  m_wndTree->setIconSize(QSize(16, 16));
  SetTreeFont();
  RegisterCommands();
  AdjustLayout();
}

// The job must be stopped here and not left to the members' destruction. Members go in reverse
// order of declaration, so the progress window and the progress list would be gone before
// m_pWordJob had waited for its worker.
CPlayListPane::~CPlayListPane() {
  KillAllTimers();
  StopWordFrequency();
}

void CPlayListPane::RegisterCommands() {
  AddCommand(ID_PLAYLIST_SEARCH, [this] { OnSearchCommand(); });
  AddCommand(33273, [this] { OnAddPlayFolder(); });
  AddCommand(33274, [this] { OnDeletePlayFolder(); });
  AddCommand(33276, [this] { OnRefreshLocalPlaylist(); });
  AddCommand(33275, [this] { OnOpenInExplorer(); });
  AddCommand(33342, [this] { OnGetNetSubtitles(); });
  AddCommand(33345, [this] { OnDeleteHistoryItems(); });
  RegisterPeripheryCommands();
}

// ---- Window ---------------------------------------------------------------------------------

void CPlayListPane::AdjustLayout() {
  // The event filter is installed in the constructor before the tree and toolbar exist, so a
  // resize can arrive while they are still null.
  if (!m_pContent || !m_wndToolBar || !m_wndTree) return;
  const QRect client = m_pContent->rect();
  const int toolHeight = m_wndToolBar->sizeHint().height();
  m_wndToolBar->setGeometry(client.left(), client.top(), client.width(), toolHeight);
  // The tree gets what the toolbar leaves, but never a negative height: a 20 pixel pane with a 30
  // pixel toolbar gives 0, not -10.
  m_wndTree->setGeometry(client.left(), client.top() + toolHeight, client.width(),
                         std::max(0, client.height() - toolHeight));
}

void CPlayListPane::resizeEvent(QResizeEvent* e) {
  QDockWidget::resizeEvent(e);
  AdjustLayout();
}

bool CPlayListPane::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_pContent && e->type() == QEvent::Resize) AdjustLayout();
  return QDockWidget::eventFilter(watched, e);
}

void CPlayListPane::SetTreeFont() {
  // One font for the life of the program, made on first use.
  static QFont* font = nullptr;
  if (!font) {
    font = new QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The scale is read once, when the font is made, so a later change of m_dScaleX has no effect.
    // A scale of 1.5 gives 30 pixels; a result of 0 or less keeps the system font's own size.
    const int height = static_cast<int>(20 * theApp.m_dScaleX);
    if (height > 0) font->setPixelSize(height);
  }
  m_wndTree->setFont(*font);
}

void CPlayListPane::ApplyTreeColors() {
  const QColor text = controls::ToQColor(theApp.m_crText);
  const QColor back = controls::ToQColor(theApp.m_crBack);
  controls::SetAreaColours(m_wndTree, text, back);
  m_wndTree->SetLineColor(text);
  m_wndTree->viewport()->update();
}

// Judged by the text of the first root alone, so a local filling must put the current playlist at
// the top. An empty tree counts as not local.
bool CPlayListPane::ShowsLocalMedia() const {
  return m_wndTree->topLevelItemCount() > 0 &&
         CViewTree::ItemText(m_wndTree->topLevelItem(0)) == CLocalViewTree::kCurrentPlaylist;
}

// Goes by the tree's caret, not by the point clicked. The two fixed roots and the direct children
// of the current playlist have no menu, and direct children of the history get 502. Everything
// else gets 445, including catalogue rows, which have no parent.
unsigned CPlayListPane::ContextMenuFor() const {
  QTreeWidgetItem* item = m_wndTree->Caret();
  if (!item) return 0;
  const std::string text = TrimAscii(CViewTree::ItemText(item));
  if (text == CLocalViewTree::kCurrentPlaylist || text == CLocalViewTree::kPlayHistory) return 0;
  const std::string parent = item->parent() ? TrimAscii(CViewTree::ItemText(item->parent())) : std::string();
  if (parent == CLocalViewTree::kCurrentPlaylist) return 0;
  if (parent == CLocalViewTree::kPlayHistory) return 502;
  return 445;
}

void CPlayListPane::OnContextMenu(const QPoint& screenPoint) {
  const unsigned id = ContextMenuFor();
  if (id == 0) return;
  // A hook replaces the display entirely: no menu is built, and the hook receives the number and
  // the point.
  if (m_showMenuHook) {
    m_showMenuHook(id, screenPoint);
    return;
  }
  // The update handler is asked again when an entry is chosen, so a command that is disabled at
  // that moment does not run even if the menu offered it.
  QMenu* menu = platform::BuildMenuFromResource(id, this, [this](unsigned cmd) {
    platform::CmdUI ui(cmd);
    if (OnUpdateCommand(cmd, ui) && !ui.enabled) return;
    OnCommand(cmd);
  });
  if (!menu) return;
  // The first submenu of the resource is the one shown.
  QMenu* popup = !menu->actions().isEmpty() && menu->actions().first()->menu() ? menu->actions().first()->menu() : menu;
  popup->exec(screenPoint);
  // The popup shown may be a submenu owned by this menu, so the menu is released only after exec
  // has returned.
  menu->deleteLater();
}

void CPlayListPane::contextMenuEvent(QContextMenuEvent* e) { OnContextMenu(e->globalPos()); }

// Timer 200 fires once and hands the focus to the tree. Timer 300 repeats while the cursor is
// inside the popup, and ends, hiding the popup, at the first tick that finds it outside.
void CPlayListPane::OnTimer(int id) {
  if (id == 200) {
    KillTimer(200);
    m_wndTree->setFocus();
  } else if (id == 300) {
    const QPoint c = QCursor::pos();
    // The edges count as outside: with a top of 500 and the height of 150, y from 501 to 649 is
    // inside. Cursor and popup are both in screen coordinates, as ShowItemInfoPopup stored them.
    const bool inside = c.x() > m_nPopupLeft && c.x() < m_nPopupLeft + m_rcClient.width() && c.y() > m_nPopupTop &&
                        c.y() < m_nPopupTop + kPopupHeight;
    if (inside) return;
    KillTimer(300);
    if (m_pHost) m_pHost->ShowMiniPopup(false);
  }
}

// ---- Talk-info popup ------------------------------------------------------------------------

namespace {
// One pass over the bytes, so the "&" of an inserted entity is not escaped again. Bytes of
// multi-byte UTF-8 characters never equal these four signs and pass unchanged.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

std::string CPlayListPane::TalkInfoPage(const std::string& label) const {
  const std::string id = catalogue::LabelId(label);
  std::string summary, intro;
  // The entry of exactly this id: "12+" never matches the entry of talk 123.
  const std::string prefix = id + "+";
  for (std::size_t i = 0; i < m_arrTalkSummaries.size(); ++i)
    if (platform::StartsWith(m_arrTalkSummaries[i], prefix)) {
      summary = m_arrTalkSummaries[i].substr(prefix.size());
      // Summaries and introductions share an index, as LoadCatalogueInfo fills them together; the
      // bound guards against a shorter second list. An id without an entry still gives a page,
      // with both texts empty.
      if (i < m_arrSpeakerIntros.size()) intro = m_arrSpeakerIntros[i];
      break;
    }
  summary = platform::ReplaceAll(TrimAscii(summary), "*", "'");
  intro = platform::ReplaceAll(TrimAscii(intro), "*", "'");
  // The page is written in the code page it declares.
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\" /></head>"
         "<body style=\"font-size:20px\"><b style=\"color:blue;\">演讲内容简介:</b> " +
         HtmlEscape(summary) + "<br><b style=\"color:blue;\">演讲者简介:</b> " + HtmlEscape(intro) + "</body></html>";
}

// Writes the page to disk first, because the popup is then pointed at that file. The geometry is
// stored before the timer starts, since OnTimer tests the cursor against it.
void CPlayListPane::ShowItemInfoPopup(const std::string& label) {
  CQuillmereApp& a = theApp;
  platform::MakeDirectories(platform::FolderOf(a.m_strTalkInfoHtml));
  platform::WriteFileAtomic(a.m_strTalkInfoHtml, platform::Utf8ToGb18030(TalkInfoPage(label)));
  // Everything in screen coordinates: the cursor and the pane's client rectangle.
  m_ptCursor = QCursor::pos();
  m_rcClient = QRect(m_pContent->mapToGlobal(QPoint(0, 0)), m_pContent->size());
  m_nPopupLeft = 0;
  // Below the cursor if at least 100 pixels remain, otherwise above it. With a bottom of 900, a
  // cursor at 700 gives 720. A cursor at 850 gives 680, so the popup of 150 ends at 830, 20 above
  // the cursor.
  m_nPopupTop = m_rcClient.bottom() - m_ptCursor.y() >= 100 ? m_ptCursor.y() + 20 : m_ptCursor.y() - 170;
  if (m_pHost) {
    m_pHost->MoveMiniPopup(m_nPopupLeft, m_nPopupTop, m_rcClient.width(), kPopupHeight);
    m_pHost->ShowMiniPopup(true);
    m_pHost->NavigateMiniPopup(a.m_strTalkInfoHtml);
  }
  // The first check comes after two seconds, which leaves time to move into the popup. The timer
  // also runs without a host and ends itself once the cursor is outside.
  SetTimer(300, 2000);
}

// ---- Utility operations -------------------------------------------------------------------

std::string CPlayListPane::ToUtf8(const std::string& ansi) { return ansi; }  // paths are UTF-8 here

const platform::SqlTable* CPlayListPane::QueryTable(const std::string& sql,
                                                    const std::vector<platform::SqlValue>& binds) {
  // The earlier result is dropped before anything can fail, so every pointer returned by a former
  // call is invalid from here on, even when this call returns null.
  m_result.reset();
  if (!m_pDb) return nullptr;
  m_result = m_pDb->Query(sql, binds);
  return m_result ? &*m_result : nullptr;
}

const std::string* CPlayListPane::GetResultCell(const platform::SqlTable* result, std::size_t row, std::size_t col) {
  if (!result || row >= result->RowCount() || col >= result->ColumnCount()) return nullptr;
  return result->Cell(row, col);
}

bool CPlayListPane::IsDirectory(const std::string& path) { return platform::DirectoryExists(path); }

bool CPlayListPane::CreateFolder(const std::string& path) {
  std::error_code ec;
  // The error code form does not throw. It returns true only when a folder was newly made, so an
  // existing one gives false; a missing parent also gives false.
  return std::filesystem::create_directory(path, ec);
}

// ---- Catalogue ------------------------------------------------------------------------------

std::string CPlayListPane::ItemLabel(const QTreeWidgetItem* item) {
  if (!item) return {};
  const QVariant v = item->data(0, kLabelRole);
  // Rows without a stored label, such as those not inserted by LoadPlaylist, fall back to their
  // displayed text.
  return v.isValid() ? v.toString().toStdString() : CViewTree::ItemText(item);
}

void CPlayListPane::LoadPlaylist(const std::string& category, const std::string& sortKeyIn) {
  CQuillmereApp& a = theApp;
  const std::string sortKey = sortKeyIn.empty() ? "id" : sortKeyIn;
  // Category and sort key are recorded before the database is opened, so they change even if
  // opening fails. The old rows and the keyword then stay as they were.
  a.m_strPlaylistCategory = category;
  a.m_strPlaylistSortKey = sortKey;
  m_pDb = platform::Database::Open(ToUtf8(a.m_strTalkInfoDb), platform::DbOpen::ReadWrite);
  if (!m_pDb) {
    a.PostUserMessage("打开播放列表数据库失败！", "error", 5000);
    return;
  }
  const platform::SqlTable* result = nullptr;
  if (auto sql = catalogue::LoadStatement(category, sortKey)) {
    std::vector<platform::SqlValue> binds;
    // An empty category binds nothing, so the statement from LoadStatement must have a placeholder
    // only when a category is given.
    if (!category.empty()) binds.push_back(category);
    result = QueryTable(*sql, binds);
  }
  m_wndTree->DeleteAllItems();
  m_nItemCount = 0;
  m_nItemImage = a.m_strPlaylistFilter == "Script" ? 3 : 2;
  if (result && result->RowCount() > 0) {
    const bool eng = a.m_strPlaylistLang == "eng";
    const std::string& folder = a.m_strPlaylistDir;
    for (std::size_t r = 0; r < result->RowCount(); ++r) {
      auto cell = [&](int c) { return result->Text(r, static_cast<std::size_t>(c)); };
      const std::string media = catalogue::ProbeMedia(folder, cell(catalogue::kMediaName));
      const std::string label =
          catalogue::BuildLabel(cell(catalogue::kId), cell(eng ? catalogue::kTitleEng : catalogue::kTitleChn),
                                cell(eng ? catalogue::kSecondEng : catalogue::kSecondChn), media, cell(catalogue::kColumn3));
      const std::string mediaPath = platform::JoinPath(folder, media);
      const std::string scriptPath = catalogue::ScriptPathOfMedia(mediaPath);
      // The tests narrow one another: presence of files, then famous speakers, then the keyword,
      // each run only if the row has passed so far. The famous test rejects every row unless
      // LoadFamousSpeakerIds has filled the ids beforehand.
      bool pass = catalogue::PassesPresence(a.m_strPlaylistFilter, platform::FileExists(mediaPath),
                                            platform::FileExists(scriptPath));
      if (pass && a.m_strFamousOnly.size() > 1) pass = IsFamousTalk(label) == 1;
      if (pass && !a.m_strPlaylistKeyword.empty()) pass = platform::Contains(label, a.m_strPlaylistKeyword);
      if (!pass) continue;
      ++m_nItemCount;
      // The closing line feed is cut from the displayed text only; the stored label keeps it.
      std::string shown = label;
      if (!shown.empty() && shown.back() == '\n') shown.pop_back();
      QTreeWidgetItem* item = m_wndTree->InsertItem(shown, m_nItemImage);
      item->setData(0, kLabelRole, QString::fromStdString(label));
    }
    char caption[64];
    // The count is of rows that passed the filters, so it can be 0. A query without rows does not
    // get here and leaves the former caption.
    std::snprintf(caption, sizeof caption, "共有%d项", m_nItemCount);
    a.m_strPlaylistCaption = caption;
    setWindowTitle(QString::fromStdString(a.m_strPlaylistCaption));
  }
  m_pDb.reset();
  // The keyword serves one load only; without this the next category would be filtered by it too.
  a.m_strPlaylistKeyword.clear();
}

void CPlayListPane::LoadFamousSpeakerIds() {
  // Loaded once and then kept. An empty list is not remembered as loaded, so the next call reads
  // the table again.
  if (!m_arrFamousIds.empty()) return;
  m_pDb = platform::Database::Open(ToUtf8(theApp.m_strTalkInfoDb), platform::DbOpen::ReadWrite);
  if (!m_pDb) {
    theApp.PostUserMessage("打开播放列表数据库文件失败！", "error", 5000);
    return;
  }
  if (const platform::SqlTable* t = QueryTable("select strfamousid from famousid ;"))
    for (std::size_t r = 0; r < t->RowCount(); ++r) m_arrFamousIds.push_back(TrimAscii(t->Text(r, 0)));
  m_pDb.reset();
}

int CPlayListPane::IsFamousTalk(const std::string& label) const {
  // The closing bracket belongs to the comparison: id 12 matches a label starting "[12]" but not
  // one starting "[123]".
  for (const auto& id : m_arrFamousIds)
    if (platform::StartsWith(label, "[" + TrimAscii(id) + "]")) return 1;
  return 0;
}

void CPlayListPane::DeleteGeneratedFiles(const std::string&) {
  // The catalogue's SubRip writers are not built, so the program has made no file here to
  // take away; the learner's own subtitle files beside their media are never deleted.
}

void CPlayListPane::LoadCatalogueInfo() {
  // All three lists are emptied before the database is opened, so a failure leaves them empty
  // instead of stale.
  m_arrCatalogueRows.clear();
  m_arrTalkSummaries.clear();
  m_arrSpeakerIntros.clear();
  m_pDb = platform::Database::Open(ToUtf8(theApp.m_strTalkInfoDb), platform::DbOpen::ReadWrite);
  if (!m_pDb) {
    theApp.PostUserMessage("打开播放列表数据库失败！", "error", 5000);
    return;
  }
  if (const platform::SqlTable* t = QueryTable("select * from tablename ;")) {
    for (std::size_t r = 0; r < t->RowCount(); ++r) {
      // Each talk takes three places in this flat list, media name, id and duration, so talk r
      // begins at 3 * r: the third talk at 6. The other two lists have one entry per talk.
      m_arrCatalogueRows.push_back(t->Text(r, catalogue::kMediaName));
      m_arrCatalogueRows.push_back(t->Text(r, catalogue::kId));
      m_arrCatalogueRows.push_back(t->Text(r, catalogue::kDuration));
      // The id and the plus sign in front are what TalkInfoPage searches for, so the two must
      // change together.
      m_arrTalkSummaries.push_back(t->Text(r, catalogue::kId) + "+" + t->Text(r, catalogue::kSummary));
      m_arrSpeakerIntros.push_back(t->Text(r, catalogue::kSpeakerIntro));
    }
  }
  m_pDb.reset();
}

// The same text goes out as both command and argument, unlike QueueSelected, which sends two
// different ones.
void CPlayListPane::PostToFrame(const std::string& command) {
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_FRAME_COMMAND, command, command);
}
