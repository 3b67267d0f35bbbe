// The owner-drawn menu's records, building, images, finding, removing and keeping in step.
#include "controls/bcmenu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "controls/resource_images.h"
#include "platform/icons.h"
#include "platform/text_codec.h"

using namespace platform;

namespace {

// Two styles are kept, one for the Luna look and one for the others; GetDrawStyle picks between
// them by IsLuna at the time of the call, while SetDrawStyle overwrites both.
int g_drawStyleLuna = 1;
int g_drawStyleOther = 0;

// Item sizing and drawing of a BCMenu go to the menu itself.
class BCMenuStyle : public QProxyStyle {
 public:
  // The style keeps a plain pointer to its menu. That holds because the BCMenu constructor makes
  // the style a child of the same menu, so the two go together.
  explicit BCMenuStyle(BCMenu* menu) : m_menu(menu) {}
  QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                         const QWidget* w) const override {
    if (type == CT_MenuItem)
      if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        // An item without a record, such as one on the top level of a loaded menu, falls through
        // to the base style's size.
        if (const BCMenuData* d = DataFor(mi)) return m_menu->MeasureItem(d);
      }
    return QProxyStyle::sizeFromContents(type, opt, size, w);
  }
  void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    if (el == CE_MenuItem)
      if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        BCMenu::DrawState s;
        s.selected = mi->state & State_Selected;
        s.grayed = !(mi->state & State_Enabled);
        s.checked = mi->checked;
        s.radio = mi->checkType == QStyleOptionMenuItem::Exclusive;
        // Drawing, unlike measuring, goes to the menu even when no record is found, so DrawItem
        // must accept a null record.
        m_menu->DrawItem(p, mi->rect, s, DataFor(mi));
        return;
      }
    QProxyStyle::drawControl(el, opt, p, w);
  }
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    // With no margins or panel border the items reach the popup's edges, and what the menu draws
    // fills the whole popup.
    if (m == PM_MenuHMargin || m == PM_MenuVMargin || m == PM_MenuPanelWidth) return 0;
    return QProxyStyle::pixelMetric(m, o, w);
  }

 private:
  const BCMenuData* DataFor(const QStyleOptionMenuItem* mi) const {
    // Items are measured and drawn in order; find the action by its rectangle.
    for (QAction* a : m_menu->actions())
      if (m_menu->actionGeometry(a) == mi->rect || (mi->rect.isEmpty() && a->text() == mi->text))
        return static_cast<const BCMenuData*>(a->property("bcdata").value<void*>());
    // Second try, by text alone, for a rectangle that fits no action. Where two items have the
    // same text, the first one's record is taken.
    for (QAction* a : m_menu->actions())
      if (a->text() == mi->text) return static_cast<const BCMenuData*>(a->property("bcdata").value<void*>());
    return nullptr;
  }
  BCMenu* m_menu;
};

std::u16string ToU16(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }
std::string FromU16(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

}  // namespace

// ---- BCMenuData -----------------------------------------------------------------------------

void BCMenuData::SetWideString(const std::u16string* text) {
  // A null pointer leaves the record with no text at all; Text and GetString then return an empty
  // string, the same as for an empty text.
  if (text)
    m_szMenuText = *text;
  else
    m_szMenuText.reset();
}
// The record holds UTF-16. This setter and GetString speak GB18030, SetText and Text speak UTF-8,
// so a caller must not mix the pairs: GB18030 bytes given to SetText would be read as UTF-8.
void BCMenuData::SetAnsiString(const std::string& gb) { SetWideString(ToU16(Gb18030ToUtf8(gb))); }
void BCMenuData::SetText(const std::string& utf8) { SetWideString(ToU16(utf8)); }
std::string BCMenuData::GetString() const { return m_szMenuText ? Utf8ToGb18030(FromU16(*m_szMenuText)) : std::string(); }
std::string BCMenuData::Text() const { return m_szMenuText ? FromU16(*m_szMenuText) : std::string(); }

// ---- Class-wide state -----------------------------------------------------------------------

bool BCMenu::s_selectDisabledClassic = true;
bool BCMenu::s_selectDisabledFlat = false;
bool BCMenu::s_imageEffects = true;

// The shared pictures run parallel to SharedImageCommands: slot i of one belongs to slot i of the
// other, so both lists must grow together. A command has one slot, or three in a row when its
// faded and shadow pictures were made too.
BCImageList& BCMenu::SharedImages() {
  static BCImageList list;
  return list;
}
std::vector<std::uintptr_t>& BCMenu::SharedImageCommands() {
  static std::vector<std::uintptr_t> v;
  return v;
}
// Popups are entered here as AddItem takes them and taken out when they are removed or destroyed.
// IsKnownMenu compares pointers without following them, so it can be asked about a pointer whose
// menu is already gone.
std::vector<const QMenu*>& BCMenu::KnownMenus() {
  static std::vector<const QMenu*> v;
  return v;
}
bool BCMenu::IsKnownMenu(const QMenu* menu) {
  const auto& k = KnownMenus();
  return menu && std::find(k.begin(), k.end(), menu) != k.end();
}
void BCMenu::SetDrawStyle(int style) { g_drawStyleLuna = g_drawStyleOther = style; }
int BCMenu::GetDrawStyle() { return IsLuna() ? g_drawStyleLuna : g_drawStyleOther; }
bool BCMenu::GetSelectDisabled() { return IsFlat() ? s_selectDisabledFlat : s_selectDisabledClassic; }

QColor BCMenu::Lighten(const QColor& c, double f) {
  // A factor outside (0, 1], including NaN, returns the colour as it is. Otherwise each channel
  // moves that part of its way to 255: a channel of 100 with 0.3 becomes 146, as the fraction is
  // cut off. A factor of 1 gives white.
  if (!(f > 0 && f <= 1)) return c;
  auto l = [f](int v) { return static_cast<int>(v + f * (255 - v)); };
  return QColor(l(c.red()), l(c.green()), l(c.blue()));
}

QColor BCMenu::SysColor(enum SysColor which) {
  const QPalette p = QApplication::palette("QMenu");
  switch (which) {
    case COLOR_MENU: return p.color(QPalette::Window);
    case COLOR_MENUTEXT: return p.color(QPalette::WindowText);
    case COLOR_BTNFACE: return p.color(QPalette::Button);
    case COLOR_BTNHIGHLIGHT: return p.color(QPalette::Light);
    case COLOR_BTNSHADOW: return p.color(QPalette::Dark);
    case COLOR_HIGHLIGHT: return p.color(QPalette::Highlight);
    case COLOR_HIGHLIGHTTEXT: return p.color(QPalette::HighlightedText);
    case COLOR_GRAYTEXT: return p.color(QPalette::Disabled, QPalette::Text);
    case COLOR_WINDOW: return p.color(QPalette::Base);
    case COLOR_BTNTEXT: return p.color(QPalette::ButtonText);
  }
  return Qt::black;
}

// ---- Construction ---------------------------------------------------------------------------

BCMenu::BCMenu(QWidget* parent) : QMenu(parent) {
  // setStyle does not take ownership of a style, so the menu is made its parent and frees it.
  auto* style = new BCMenuStyle(this);
  style->setParent(this);
  setStyle(style);
}

BCMenu::~BCMenu() { DestroyMenu(); }

// Empties the menu so that it can be built again; the destructor and LoadMenu both use it. Popups
// that are BCMenus are deleted, and their destructors run this for their own levels. A popup of
// another class is just forgotten here. The records in m_MenuList belong to this menu and go with
// it.
bool BCMenu::DestroyMenu() {
  auto& known = KnownMenus();
  known.erase(std::remove(known.begin(), known.end(), this), known.end());
  for (auto it = m_SubMenus.rbegin(); it != m_SubMenus.rend(); ++it) {
    known.erase(std::remove(known.begin(), known.end(), *it), known.end());
    if (auto* sub = qobject_cast<BCMenu*>(*it)) delete sub;
  }
  m_SubMenus.clear();
  for (BCMenuData* d : m_MenuList) delete d;
  m_MenuList.clear();
  clear();
  return true;
}

// ---- Platform items ---------------------------------------------------------------------------

void BCMenu::SetActionItem(QAction* a, unsigned flags, std::uintptr_t command, BCMenuData* data,
                           const std::string& text) {
  // The action carries its menu flags and a plain pointer to its record as properties; ItemState,
  // ItemData and the style read them back. The action does not own the record: m_MenuList does, so
  // deleting a record means the action must go or be given another one.
  a->setProperty("mfflags", flags);
  a->setProperty("bcdata", QVariant::fromValue<void*>(data));
  a->setSeparator(flags & MF_SEPARATOR);
  if (flags & MF_POPUP) {
    // For a popup the command is the QMenu pointer itself, cast to an integer. Records keep the
    // same value in nID_cmd, which is how a popup and its record are matched later.
    a->setMenu(reinterpret_cast<QMenu*>(command));
  } else {
    a->setData(static_cast<unsigned>(command));
  }
  // The record's text wins over the text passed in, so the action shows what the record holds.
  a->setText(QString::fromStdString(data ? data->Text() : text));
  a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
  if (flags & MF_CHECKED) {
    a->setCheckable(true);
    a->setChecked(true);
  }
}

QAction* BCMenu::MakeAction(unsigned flags, std::uintptr_t command, BCMenuData* data, const std::string& text) {
  auto* a = new QAction(this);
  SetActionItem(a, flags, command, data, text);
  return a;
}

unsigned BCMenu::ItemState(int position) const {
  const auto acts = actions();
  // Out of range gives every bit set, not 0, so a test for a single flag on a bad position
  // succeeds; ItemCommand gives 0 there instead.
  if (position < 0 || position >= acts.size()) return ~0u;
  return acts[position]->property("mfflags").toUInt();
}

std::uintptr_t BCMenu::ItemCommand(int position) const {
  const auto acts = actions();
  if (position < 0 || position >= acts.size()) return 0;
  // Mirrors SetActionItem: a popup answers with its pointer, a separator with 0, another item with
  // its command number.
  if (QMenu* m = acts[position]->menu()) return reinterpret_cast<std::uintptr_t>(m);
  return acts[position]->isSeparator() ? 0 : acts[position]->data().toUInt();
}

BCMenuData* BCMenu::ItemData(int position) const {
  const auto acts = actions();
  if (position < 0 || position >= acts.size()) return nullptr;
  return static_cast<BCMenuData*>(acts[position]->property("bcdata").value<void*>());
}

QMenu* BCMenu::GetSubMenu(int position) const {
  const auto acts = actions();
  return position >= 0 && position < acts.size() ? acts[position]->menu() : nullptr;
}

QMenu* BCMenu::GetSubMenu(const std::string& text) const {
  for (QAction* a : actions())
    if (a->menu() && a->text().toStdString() == text) return a->menu();
  return nullptr;
}

// ---- Creating items ---------------------------------------------------------------------------

void BCMenu::ImageFromResource(BCMenuData* d, int iconResource, std::uintptr_t command) {
  // Starts from no picture of the record's own. A negative resource then looks the command up
  // among the shared pictures, where -1 means it has none.
  d->nID = -1;
  d->xoffset = -1;
  if (iconResource < 0) {
    d->global_offset = SharedImageIndex(command);
    return;
  }
  // A toolbar resource: the command's button gives the image number.
  auto tb = LoadToolbarResource(static_cast<unsigned>(iconResource));
  if (!tb) return;
  // Separators in the toolbar have id 0 and no picture, so they are not counted: with buttons 10,
  // 0, 11 the command 11 gets picture 1 of 2. A command that is not on the toolbar keeps number 0,
  // the first picture.
  int number = 0, image = 0;
  for (unsigned id : tb->buttons) {
    if (id == 0) continue;
    if (id == command) number = image;
    ++image;
  }
  d->bitmap.reset();
  BCImageList list;
  for (int i = 0; i < image; ++i)
    list.push_back(ResourceIcon(std::to_string(iconResource) + ":" + std::to_string(i))
                       .pixmap(m_iconX, m_iconY)
                       .toImage()
                       .scaled(m_iconX, m_iconY));
  // The whole strip is loaded, but one picture is stored, under this command. An empty toolbar
  // leaves global_offset as it was.
  if (!list.empty()) d->global_offset = AddToSharedImages(list, number, command);
}

bool BCMenu::AddItem(bool insert, int position, const std::string& text, unsigned flags, std::uintptr_t command,
                     const std::function<void(BCMenuData*)>& image) {
  // Command 0 makes a separator whatever other flags came with it; MF_BYPOSITION alone is kept. A
  // popup given as a null pointer therefore becomes a separator and does not reach the popup
  // branch below.
  if (command == 0)
    flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
  else
    flags |= MF_OWNERDRAW;
  // A negative position appends, and one past the end is brought back to the end: with 3 items,
  // position 7 becomes 3.
  if (insert && position < 0) insert = false;
  const int count = ItemCount();
  if (insert && position > count) position = count;
  if (flags & MF_POPUP) {
    auto* sub = reinterpret_cast<QMenu*>(command);
    // From here on this menu answers for the popup: DestroyMenu and RemoveByPosition delete a
    // BCMenu entered in m_SubMenus.
    KnownMenus().push_back(sub);
    if (insert)
      m_SubMenus.insert(m_SubMenus.begin() + std::min<std::size_t>(position, m_SubMenus.size()), sub);
    else
      m_SubMenus.push_back(sub);
  }
  auto* d = new BCMenuData;
  if (insert) {
    int index = position;
    // A menu loaded from a resource can have foreign items ahead of its own, and those have no
    // records. With the first own item at 1, a popup inserted at position 3 gets record index 2.
    if (m_loadedFromResource && (flags & MF_POPUP) && position >= GetFirstOwnPosition())
      index -= GetFirstOwnPosition();
    index = std::clamp(index, 0, static_cast<int>(m_MenuList.size()));
    m_MenuList.insert(m_MenuList.begin() + index, d);
  } else {
    m_MenuList.push_back(d);
  }
  d->SetText(text);
  // The callback sets the picture fields of the new record. The flags and command are written
  // after it, so it must take the command from its own capture and not from the record.
  image(d);
  d->nFlags = flags;
  d->nID_cmd = command;
  QAction* a = MakeAction(flags, command, d, text);
  // The count was taken before the new item, so a position equal to it means the end, where there
  // is no action to insert in front of.
  if (insert && position < count)
    QMenu::insertAction(actions()[position], a);
  else
    QMenu::addAction(a);
  // Puts the top level's popups back to plain flags without a record on the action, as LoadMenu
  // left them.
  if (m_loadedFromResource) RefreshTopLevel();
  return true;
}

bool BCMenu::AppendItem(const std::string& text, unsigned flags, std::uintptr_t command, int iconResource) {
  return AddItem(false, -1, text, flags, command, [&](BCMenuData* d) { ImageFromResource(d, iconResource, command); });
}

bool BCMenu::AppendItem(const std::string& text, unsigned flags, std::uintptr_t command, const BCImageList* list,
                        int index) {
  return AddItem(false, -1, text, flags, command, [&](BCMenuData* d) {
    // Here the record gets its own copy of the picture, in slot 0, with the faded and shadow
    // pictures in slots 1 and 2 when the flat look uses effects. A null list or a bad index adds
    // the item without a picture.
    if (list && index >= 0 && index < static_cast<int>(list->size())) {
      d->nID = 0;
      d->xoffset = 0;
      d->bitmap = std::make_unique<BCImageList>(BCImageList{(*list)[index]});
      if (IsFlat() && s_imageEffects) {
        d->bitmap->push_back(MakeFadedImage((*list)[index]));
        d->bitmap->push_back(MakeShadowImage((*list)[index]));
      }
    }
  });
}

bool BCMenu::InsertItem(unsigned position, const std::string& text, unsigned flags, std::uintptr_t command,
                        int iconResource) {
  // Without MF_BYPOSITION the position is a command. The level that holds it does the insertion,
  // with the flag now set, so the new item lands in front of that command even inside a popup, and
  // the call goes no deeper.
  if (!(flags & MF_BYPOSITION)) {
    int pos = -1;
    BCMenu* level = FindCommand(position, &pos);
    if (!level) return false;
    return level->InsertItem(static_cast<unsigned>(pos), text, flags | MF_BYPOSITION, command, iconResource);
  }
  return AddItem(true, static_cast<int>(position), text, flags, command,
                 [&](BCMenuData* d) { ImageFromResource(d, iconResource, command); });
}

bool BCMenu::InsertItem(unsigned position, const std::string& text, unsigned flags, std::uintptr_t command,
                        const BCImageList* list, int index) {
  if (!(flags & MF_BYPOSITION)) {
    int pos = -1;
    BCMenu* level = FindCommand(position, &pos);
    if (!level) return false;
    return level->InsertItem(static_cast<unsigned>(pos), text, flags | MF_BYPOSITION, command, list, index);
  }
  return AddItem(true, static_cast<int>(position), text, flags, command, [&](BCMenuData* d) {
    // Unlike the appending form, the picture goes to the shared list under the command, so it also
    // replaces the one other items of this command show from there. A bad index leaves -1.
    if (list) {
      d->bitmap.reset();
      d->global_offset = AddToSharedImages(*list, index, command);
    }
  });
}

bool BCMenu::ModifyItem(const std::string* text, std::uintptr_t command, const QImage* bitmap) {
  const BCImageList list = BitmapList(bitmap);
  // A null bitmap passes no list, which leaves the picture alone; a bitmap that is there but empty
  // passes an empty list, which sets the shared index to -1.
  return ModifyItem(text, command, bitmap ? &list : nullptr, 0);
}

BCMenu* BCMenu::AppendPopup(const std::string& text) {
  auto* sub = new BCMenu(this);
  // The popup takes over the check mark ids and points at the same loaded pictures, so they are
  // not loaded again. It is marked as sharing them until LoadCheckImages gives it its own.
  sub->m_checkmapBmp = m_checkmapBmp;
  sub->m_checkmapBmpSel = m_checkmapBmpSel;
  sub->m_checkmaps = m_checkmaps;
  sub->m_checkmapsShare = true;
  AppendItem(text, MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), -1);
  return sub;
}

namespace {
// Every (level, position) where the command sits, depth first.
void Occurrences(BCMenu* menu, std::uintptr_t command, std::vector<std::pair<BCMenu*, int>>* out) {
  // Popups are searched but not reported themselves. Separators are left out because their command
  // reads as 0 and would match a search for 0.
  for (int i = 0; i < menu->ItemCount(); ++i) {
    if (auto* sub = qobject_cast<BCMenu*>(menu->GetSubMenu(i))) {
      Occurrences(sub, command, out);
    } else if (menu->ItemCommand(i) == command && !(menu->ItemState(i) & MF_SEPARATOR)) {
      out->push_back({menu, i});
    }
  }
}
}  // namespace

// Changes the records of every item with the command, on this level and in the popups below, so a
// command that sits in two menus looks the same in both. The result tells whether an item with the
// command was found. A null text keeps the old one.
bool BCMenu::ModifyItem(const std::string* text, std::uintptr_t command, int iconResource) {
  std::vector<std::pair<BCMenu*, int>> where;
  Occurrences(this, command, &where);
  std::vector<BCMenuData*> records;
  for (auto [level, pos] : where)
    if (BCMenuData* d = level->ItemData(pos)) records.push_back(d);
  if (records.empty()) {
    m_MenuList.push_back(new BCMenuData);
    records.push_back(m_MenuList.back());
  }
  for (BCMenuData* d : records) {
    if (text) d->SetText(*text);
    ImageFromResource(d, iconResource, command);
    d->nFlags = (d->nFlags & ~MF_BYPOSITION) | MF_OWNERDRAW;
    d->nID_cmd = command;
  }
  for (auto [level, pos] : where) level->actions()[pos]->setText(QString::fromStdString(level->ItemData(pos)->Text()));
  return !where.empty();
}

bool BCMenu::ModifyItem(const std::string* text, std::uintptr_t command, const BCImageList* list, int index) {
  std::vector<std::pair<BCMenu*, int>> where;
  Occurrences(this, command, &where);
  std::vector<BCMenuData*> records;
  for (auto [level, pos] : where)
    if (BCMenuData* d = level->ItemData(pos)) records.push_back(d);
  if (records.empty()) {
    m_MenuList.push_back(new BCMenuData);
    records.push_back(m_MenuList.back());
  }
  for (BCMenuData* d : records) {
    if (text) d->SetText(*text);
    // A null list leaves the picture alone, so a call can change the text by itself.
    if (list) {
      d->bitmap.reset();
      d->global_offset = AddToSharedImages(*list, index, command);
    }
    d->nFlags = (d->nFlags & ~MF_BYPOSITION) | MF_OWNERDRAW;
    d->nID_cmd = command;
  }
  for (auto [level, pos] : where) level->actions()[pos]->setText(QString::fromStdString(level->ItemData(pos)->Text()));
  return !where.empty();
}

bool BCMenu::ModifyItem(const std::string* newText, const std::string& oldText, int iconResource) {
  BCMenuData* d = FindItemByText(oldText);
  if (!d) return false;
  if (newText) d->SetText(*newText);
  d->nID = iconResource;
  d->xoffset = -1;
  // Here the picture goes into the record itself, at slot 0, and not into the shared list. A
  // negative resource leaves xoffset at -1.
  if (iconResource >= 0) {
    d->xoffset = 0;
    const QIcon icon = ResourceIcon(iconResource);
    if (icon.isNull()) {
      d->bitmap.reset();
      d->nID = -1;
      d->xoffset = -1;
    } else {
      d->bitmap = std::make_unique<BCImageList>(
          BCImageList{icon.pixmap(m_iconX, m_iconY).toImage().scaled(m_iconX, m_iconY)});
    }
  }
  return true;
}

QImage BCMenu::MakeColorSwatch(QSize swatch, QSize size, QColor fill, QColor border, int hatch) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  QPoint at(0, 0);
  // Where the swatch is smaller than the picture, the rest gets the menu's background and the
  // swatch is centred: 10 by 10 in 16 by 16 starts at (3, 3).
  if (swatch != size) {
    p.fillRect(img.rect(), IsLuna() ? SysColor(COLOR_BTNFACE) : SysColor(COLOR_MENU));
    at = QPoint((size.width() - swatch.width()) / 2, (size.height() - swatch.height()) / 2);
  }
  const QRect r(at, swatch);
  // The whole swatch is filled with the border colour and the inside painted over it, one pixel
  // in, which leaves a one-pixel frame. A 10 by 10 swatch has 8 by 8 pixels inside.
  p.fillRect(r, border);
  const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
                                   Qt::CrossPattern, Qt::DiagCrossPattern};
  const QRect inner = r.adjusted(1, 1, -1, -1);
  // Hatch is an index into the six patterns, 0 to 5, drawn in the fill colour on white; other
  // values mean a solid fill.
  if (hatch < 0 || hatch > 5) {
    p.fillRect(inner, fill);
  } else {
    p.fillRect(inner, Qt::white);
    p.fillRect(inner, QBrush(fill, styles[hatch]));
  }
  return img;
}

bool BCMenu::ModifyItem(const std::string* text, std::uintptr_t command, QColor fill, QColor border, int hatch,
                        QSize swatch) {
  const QSize icon(m_iconX, m_iconY);
  // The picture has the menu's icon size in either case; an empty swatch size makes the swatch
  // fill it.
  const BCImageList list{MakeColorSwatch(swatch.isEmpty() ? icon : swatch, icon, fill, border, hatch)};
  return ModifyItem(text, command, &list, 0);
}

void BCMenu::LoadCheckImages(int checkId, int highlightedId) {
  if (checkId <= 0 || highlightedId <= 0) return;
  m_checkmapBmp = checkId;
  m_checkmapBmpSel = highlightedId;
  auto list = std::make_shared<BCImageList>();
  // The plain mark comes first and the highlighted one second. If either icon is missing the pair
  // is dropped, so m_checkmaps is not left with one picture. Ids of 0 or less return earlier and
  // change nothing.
  for (int id : {checkId, highlightedId}) {
    const QIcon icon = ResourceIcon(id);
    if (icon.isNull()) {
      m_checkmaps.reset();
      return;
    }
    list->push_back(icon.pixmap(m_iconX, m_iconY).toImage().scaled(m_iconX, m_iconY));
  }
  m_checkmaps = std::move(list);
  m_checkmapsShare = false;
}

// ---- Images -----------------------------------------------------------------------------------

int BCMenu::SharedImageIndex(std::uintptr_t command) {
  // Finds the first slot of the command, which is its plain picture; the variants, where it has
  // them, come right after.
  const auto& cmds = SharedImageCommands();
  for (std::size_t i = 0; i < cmds.size(); ++i)
    if (cmds[i] == command) return static_cast<int>(i);
  return -1;
}

// The variants are there when the next two slots belong to the same command. With commands 10, 10,
// 10, 20, index 0 has them; index 3 does not, as slots 4 and 5 do not exist.
bool BCMenu::HasImageVariants(int index) {
  const auto& cmds = SharedImageCommands();
  return index >= 0 && static_cast<std::size_t>(index) + 2 < cmds.size() && cmds[index + 1] == cmds[index] &&
         cmds[index + 2] == cmds[index];
}

namespace {
// The image over a fill of the button face, as the menus show it.
QImage Rendered(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(BCMenu::SysColor(BCMenu::COLOR_BTNFACE));
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}
}  // namespace

// Pixels that equal the button face after rendering count as background and stay; the others go 30
// percent of the way to white. A pixel of the picture that happens to have that colour stays too.
QImage BCMenu::MakeFadedImage(const QImage& image) {
  QImage out = Rendered(image);
  const QRgb back = SysColor(COLOR_BTNFACE).rgb();
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) != back) out.setPixel(x, y, Lighten(QColor(out.pixel(x, y)), 0.3).rgb());
  return out;
}

// Turns every pixel that differs from the button face into one shadow colour, which leaves the
// picture's outline shape. Outside the Luna look the shadow is lightened by 0.49.
QImage BCMenu::MakeShadowImage(const QImage& image) {
  QImage out = Rendered(image);
  const QRgb back = SysColor(COLOR_BTNFACE).rgb();
  const QColor shadow = IsLuna() ? SysColor(COLOR_BTNSHADOW) : Lighten(SysColor(COLOR_BTNSHADOW), 0.49);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) != back) out.setPixel(x, y, shadow.rgb());
  return out;
}

int BCMenu::AddToSharedImages(const BCImageList& list, int index, std::uintptr_t command) {
  // A bad index or a null picture stores nothing, and a picture the command already had stays in
  // place; the -1 tells the caller there is no slot.
  if (index < 0 || index >= static_cast<int>(list.size()) || list[index].isNull()) return -1;
  const QImage& image = list[index];
  const bool effects = IsFlat() && s_imageEffects;
  auto& images = SharedImages();
  auto& cmds = SharedImageCommands();
  const int at = SharedImageIndex(command);
  if (at < 0) {
    images.push_back(image);
    cmds.push_back(command);
    // Taken before the variants are added, so the result points at the plain picture and not at
    // the shadow.
    const int result = static_cast<int>(images.size()) - 1;
    if (effects) {
      images.push_back(MakeFadedImage(image));
      images.push_back(MakeShadowImage(image));
      cmds.push_back(command);
      cmds.push_back(command);
    }
    return result;
  }
  // A known command keeps its slot, because other records may hold this index as their
  // global_offset. Variants are renewed where they exist but not added later: two new slots in the
  // middle would shift the indexes of the commands behind.
  images[at] = image;
  if (effects && HasImageVariants(at)) {
    images[at + 1] = MakeFadedImage(image);
    images[at + 2] = MakeShadowImage(image);
  }
  return at;
}

bool BCMenu::LoadToolbarImages(unsigned toolbarId) {
  auto tb = LoadToolbarResource(toolbarId);
  if (!tb) return false;
  // The icon size grows to the largest toolbar seen and does not shrink, so pictures loaded later
  // come in that size. It has changed even if the load fails below.
  m_iconX = std::max(m_iconX, tb->imageWidth);
  m_iconY = std::max(m_iconY, tb->imageHeight);
  BCImageList list = BCMenuToolBar::LoadImageStrip(toolbarId, m_iconX, m_iconY);
  int image = 0;
  std::vector<std::pair<unsigned, int>> buttons;
  for (unsigned id : tb->buttons)
    if (id != 0) buttons.push_back({id, image++});
  // Every button needs its picture.
  if (static_cast<int>(list.size()) < image) return false;
  for (auto [id, number] : buttons) {
    int pos = -1;
    // FindCommand serves as a test that the menu has the command; without it ModifyItem would add
    // a record that belongs to no item.
    if (FindCommand(id, &pos)) ModifyItem(nullptr, id, &list, number);
  }
  return true;
}

bool BCMenu::LoadToolbarImages(const unsigned* toolbarIds, int count) {
  // A toolbar that fails does not stop the ones after it; the result is false if one or more
  // failed.
  bool all = true;
  for (int i = 0; i < count; ++i)
    if (!LoadToolbarImages(toolbarIds[i])) all = false;
  return all;
}

QImage BCMenu::WithoutTransparentColour(const QImage& image) const {
  // The colour to make transparent is the one set for this menu, or the button face while none is
  // set.
  return controls::WithTransparentColour(image,
                                         (m_bitmapBackgroundFlag ? m_bitmapBackground : SysColor(COLOR_BTNFACE)).rgb());
}

BCImageList BCMenu::BitmapList(const QImage* bitmap) const {
  if (!bitmap || bitmap->isNull()) return {};
  // Takes the top left corner at icon size, so a wider bitmap gives its first picture.
  return {WithoutTransparentColour(bitmap->copy(0, 0, m_iconX, m_iconY))};
}

bool BCMenu::AddBitmapToList(BCImageList* list, unsigned id) const {
  const BCImageList strip = BCMenuToolBar::LoadImageStrip(id, m_iconX, m_iconY);
  if (strip.empty()) return false;
  for (const QImage& image : strip) list->push_back(WithoutTransparentColour(image));
  if (IsFlat() && s_imageEffects) {
    // The variants come after the whole strip and are made from the first picture in the list.
    const QImage first = (*list)[0];
    list->push_back(MakeFadedImage(first));
    list->push_back(MakeShadowImage(first));
  }
  return true;
}

int BCMenu::TakeToolbarImages(const BCMenuToolBar& toolbar, unsigned bitmapId) {
  for (int b = 0; b < toolbar.ButtonCount(); ++b) {
    const unsigned command = toolbar.ButtonCommand(b);
    int pos = -1;
    // A button with command 0 is passed over, as is a command the menu does not have. When several
    // items share the command, FindCommand gives the first, and that one gets the picture.
    BCMenu* level = command ? FindCommand(command, &pos) : nullptr;
    if (!level) continue;
    BCMenuData* d = level->ItemData(pos);
    // An item can lack a record; it gets one with its present text, owned by the level it sits on,
    // before the picture is set.
    if (!d) {
      d = new BCMenuData;
      d->SetText(level->actions()[pos]->text().toStdString());
      level->m_MenuList.push_back(d);
    }
    d->nID = static_cast<int>(bitmapId);
    d->nID_cmd = command;
    d->nFlags = MF_OWNERDRAW;
    // The record gets the toolbar's whole strip, and xoffset tells which picture of it belongs to
    // this button.
    d->xoffset = toolbar.ButtonImage(b);
    d->bitmap = std::make_unique<BCImageList>();
    if (!AddBitmapToList(d->bitmap.get(), bitmapId)) {
      d->bitmap.reset();
      d->nID = -1;
      d->xoffset = -1;
    }
    QAction* a = level->actions()[pos];
    a->setProperty("mfflags", MF_OWNERDRAW);
    a->setProperty("bcdata", QVariant::fromValue<void*>(d));
  }
  // The number of buttons looked at, including those that matched no item.
  return toolbar.ButtonCount();
}

// ---- Loading a menu resource --------------------------------------------------------------------

bool BCMenu::LoadMenu(const std::string& resourceName) {
  const std::optional<unsigned> id = ResourceIdOfName(resourceName);
  return id && LoadMenu(*id);
}

bool BCMenu::LoadMenu(unsigned resourceId) {
  // The template is read before the old menu is taken down, so an unknown resource leaves the menu
  // as it was.
  auto items = LoadMenuTemplate(resourceId);
  if (!items) return false;
  DestroyMenu();
  struct Level {
    BCMenu* menu;
    bool ended;
  };
  std::vector<Level> stack{{this, false}};
  for (const auto& item : *items) {
    if (stack.empty()) break;
    const unsigned flags = item.flags & ~MF_END;
    BCMenu* level = stack.back().menu;
    if (item.flags & MF_POPUP) {
      // The end flag on a popup marks the last item of its own level, but the popup's items come
      // next in the list. The level is therefore just marked here and closed once the popup is
      // done.
      if (item.flags & MF_END) stack.back().ended = true;
      auto* sub = new BCMenu(level);
      level->AppendItem(item.text, flags, reinterpret_cast<std::uintptr_t>(sub), -1);
      stack.push_back({sub, false});
      continue;
    }
    level->AppendItem(item.text, flags, (flags & MF_SEPARATOR) ? 0 : item.id, -1);
    if (item.flags & MF_END) stack.back().ended = true;
    // Closes the popup and each level above that was waiting for it. For File (Open, Exit with
    // end) and Help with end (About with end), Exit closes File; Help marks the top level; About
    // closes Help and then the top level. A closed level has its full set of items, which
    // AlignAccelerators needs to find the widest.
    while (!stack.empty() && stack.back().ended) {
      stack.back().menu->AlignAccelerators();
      stack.pop_back();
    }
  }
  // The top level becomes a plain menu bar.
  for (int i = 0; i < ItemCount() && i < static_cast<int>(m_MenuList.size()); ++i) {
    BCMenuData* d = m_MenuList[i];
    QAction* a = actions()[i];
    if (a->menu()) {
      d->nFlags = MF_POPUP | MF_BYPOSITION;
      a->setProperty("mfflags", MF_POPUP);
    } else {
      d->nFlags = MF_STRING | MF_BYPOSITION;
      a->setProperty("mfflags", MF_STRING);
    }
    // The record stays in m_MenuList, but the action no longer points to it, so ItemData gives
    // null for the top level and the style measures these items in the ordinary way.
    a->setProperty("bcdata", QVariant::fromValue<void*>(nullptr));
    a->setText(QString::fromStdString(d->Text()));
  }
  // Set after the build, so from now on AddItem allows for foreign items ahead of the menu's own
  // and restores the plain top level.
  m_loadedFromResource = true;
  return true;
}

// Tells how many foreign items stand ahead of the menu's own, by finding the first item whose text
// matches a record. If item 2 matches record 0, the answer is 2. Items without text are passed
// over, and 0 comes back when nothing matches or the menu was built by hand.
int BCMenu::GetFirstOwnPosition() const {
  if (!m_loadedFromResource) return 0;
  for (int p = 0; p < ItemCount(); ++p) {
    const std::string text = actions()[p]->text().toStdString();
    if (text.empty()) continue;
    for (int r = 0; r < static_cast<int>(m_MenuList.size()); ++r)
      if (m_MenuList[r]->Text() == text) return p >= r ? p - r : 0;
  }
  return 0;
}

void BCMenu::RefreshTopLevel() {
  // Items and records are walked side by side from the first own item; popups are reset and other
  // items left alone.
  int p = GetFirstOwnPosition();
  for (std::size_t r = 0; p < ItemCount() && r < m_MenuList.size(); ++p, ++r) {
    QAction* a = actions()[p];
    if (!a->menu()) continue;
    m_MenuList[r]->nFlags = MF_POPUP | MF_BYPOSITION;
    a->setProperty("mfflags", MF_POPUP);
    a->setProperty("bcdata", QVariant::fromValue<void*>(nullptr));
    a->setText(QString::fromStdString(m_MenuList[r]->Text()));
  }
}

// ---- Finding ------------------------------------------------------------------------------------

BCMenu* BCMenu::FindCommand(std::uintptr_t command, int* position) {
  // Goes through the items in order and into each BCMenu popup as it meets it. The position given
  // back counts within the level returned, not within this menu, so the two must be used together.
  // A popup of another class is not searched, and position is -1 when nothing is found.
  for (int i = 0; i < ItemCount(); ++i) {
    if (auto* sub = qobject_cast<BCMenu*>(GetSubMenu(i))) {
      if (BCMenu* hit = sub->FindCommand(command, position)) return hit;
    } else if (!GetSubMenu(i) && ItemCommand(i) == command && !(ItemState(i) & MF_SEPARATOR)) {
      *position = i;
      return this;
    }
  }
  *position = -1;
  return nullptr;
}

BCMenuData* BCMenu::FindItemRecord(std::uintptr_t command) {
  for (BCMenuData* d : m_MenuList)
    if (d->nID_cmd == command) return d;
  int pos = -1;
  BCMenu* level = FindCommand(command, &pos);
  // Finding the command on this very level means its item has no record in the list searched
  // above; stopping here also keeps the call from repeating itself without end.
  if (!level || level == this) return nullptr;
  return level->FindItemRecord(command);
}

BCMenuData* BCMenu::FindItemByText(const std::string& text) {
  for (int i = 0; i < ItemCount(); ++i) {
    auto* sub = qobject_cast<BCMenu*>(GetSubMenu(i));
    if (!sub) continue;
    if (BCMenuData* d = sub->FindItemByText(text)) return d;
    for (BCMenuData* d : m_MenuList)
      if (d->Text() == text) return d;
  }
  return nullptr;
}

BCMenu* BCMenu::GetPopupByText(const std::string& text) {
  BCMenuData* d = FindItemByText(text);
  if (!d) return nullptr;
  // A popup's record holds the popup's pointer as its command, so the pointer leads back to the
  // menu. Just this menu's own popups are compared: a match deeper down gives null.
  for (QMenu* m : m_SubMenus)
    if (reinterpret_cast<std::uintptr_t>(m) == d->nID_cmd) return qobject_cast<BCMenu*>(m);
  return nullptr;
}

int BCMenu::GetItemIndexByText(const std::string& text) const {
  // A level made up of popups alone, like a menu bar, gives -1 without a search. An empty level
  // does not count as one, but with no records it gives -1 as well.
  bool allPopups = ItemCount() > 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (!GetSubMenu(i)) allPopups = false;
  if (allPopups) return -1;
  for (std::size_t r = 0; r < m_MenuList.size(); ++r)
    if (m_MenuList[r]->Text() == text) return static_cast<int>(r);
  return -1;
}

bool BCMenu::GetItemText(unsigned idOrPos, std::string* text, unsigned flags) {
  if (flags & MF_BYPOSITION) {
    // By position the index is into the records, not the actions, and the text comes back in
    // GB18030. By command, the level that holds the item is asked again with its position.
    if (idOrPos >= m_MenuList.size()) return false;
    *text = m_MenuList[idOrPos]->GetString();
    return true;
  }
  int pos = -1;
  BCMenu* level = FindCommand(idOrPos, &pos);
  return level && level->GetItemText(static_cast<unsigned>(pos), text, MF_BYPOSITION);
}

bool BCMenu::SetItemText(unsigned idOrPos, const std::string& text, unsigned flags) {
  if (flags & MF_BYPOSITION) {
    if (idOrPos >= m_MenuList.size()) return false;
    // Takes GB18030, the encoding GetItemText gives, so a text read there can be written back
    // here.
    m_MenuList[idOrPos]->SetAnsiString(text);
    return true;
  }
  int pos = -1;
  BCMenu* level = FindCommand(idOrPos, &pos);
  return level && level->SetItemText(static_cast<unsigned>(pos), text, MF_BYPOSITION);
}

// ---- Removing -----------------------------------------------------------------------------------

bool BCMenu::RemoveByPosition(int position, bool deleteMode) {
  if (position < 0 || position >= ItemCount()) return false;
  const unsigned state = ItemState(position);
  if (!(state & MF_SEPARATOR)) {
    if (QMenu* sub = GetSubMenu(position)) {
      // The popup must leave both lists before it is deleted below; otherwise DestroyMenu would
      // delete it a second time, and IsKnownMenu would still say yes to its pointer.
      m_SubMenus.erase(std::remove(m_SubMenus.begin(), m_SubMenus.end(), sub), m_SubMenus.end());
      auto& known = KnownMenus();
      known.erase(std::remove(known.begin(), known.end(), sub), known.end());
      // The popup's items go from the last to the first, so the positions still to come do not
      // shift.
      if (auto* bc = qobject_cast<BCMenu*>(sub))
        for (int i = bc->ItemCount() - 1; i >= 0; --i) bc->RemoveByPosition(i, deleteMode);
      for (int r = static_cast<int>(m_MenuList.size()) - 1; r >= 0; --r)
        if (m_MenuList[r]->nID_cmd == reinterpret_cast<std::uintptr_t>(sub)) {
          delete m_MenuList[r];
          m_MenuList.erase(m_MenuList.begin() + r);
          break;
        }
      QAction* a = actions()[position];
      // removeAction takes the action off the menu but does not delete it, so that is done by
      // hand, and then the popup goes too, in either mode.
      QMenu::removeAction(a);
      delete a;
      delete sub;
      return true;
    }
    // An ordinary item's record is found by its command, and the first match goes. Foreign items
    // ahead can make the record's index differ from the item's position.
    const std::uintptr_t cmd = ItemCommand(position);
    for (std::size_t r = 0; r < m_MenuList.size(); ++r)
      if (m_MenuList[r]->nID_cmd == cmd) {
        delete m_MenuList[r];
        m_MenuList.erase(m_MenuList.begin() + static_cast<long>(r));
        break;
      }
  } else if (!deleteMode || (position < static_cast<int>(m_MenuList.size()) && m_MenuList[position]->Text().empty())) {
    // Separators share command 0, so their record is taken by position. When deleting, the record
    // at that position must also have no text; otherwise it is kept and the action alone goes.
    if (position < static_cast<int>(m_MenuList.size())) {
      delete m_MenuList[position];
      m_MenuList.erase(m_MenuList.begin() + position);
    }
  }
  QAction* a = actions()[position];
  QMenu::removeAction(a);
  delete a;
  return true;
}

bool BCMenu::RemoveMenu(unsigned idOrPos, unsigned flags) {
  if (flags & MF_BYPOSITION) return RemoveByPosition(static_cast<int>(idOrPos), false);
  int pos = -1;
  // The command may sit in a popup, so the removal runs on the level that holds it, with the
  // position in that level.
  BCMenu* level = FindCommand(idOrPos, &pos);
  if (!level) return false;
  return level->RemoveByPosition(pos, false);
}

bool BCMenu::DeleteMenu(unsigned idOrPos, unsigned flags) {
  if (flags & MF_BYPOSITION) return RemoveByPosition(static_cast<int>(idOrPos), true);
  int pos = -1;
  BCMenu* level = FindCommand(idOrPos, &pos);
  if (!level) return false;
  return level->RemoveByPosition(pos, true);
}

int BCMenu::RemoveByText(const std::string& text, int mode, bool deleteMode) {
  const int pos = GetItemIndexByText(text);
  if (pos < 0) return -1;
  // Later positions move down by one after this, which the steps below count on.
  RemoveByPosition(pos, deleteMode);
  if (pos > 0) {
    if (mode == 1 || mode == 2) RemoveByPosition(pos - 1, deleteMode);
    // Mode 3 takes the neighbours on both sides: for an item at 5, the one at 4 goes, and then 4
    // again, which is the former 6. Modes 1 and 2 take the one before. An item at 0 goes alone.
    if (mode == 3) {
      RemoveByPosition(pos - 1, deleteMode);
      RemoveByPosition(pos - 1, deleteMode);
    }
  }
  return pos;
}

int BCMenu::RemoveMenu(const std::string& text, int mode) { return RemoveByText(text, mode, false); }
int BCMenu::DeleteMenu(const std::string& text, int mode) { return RemoveByText(text, mode, true); }

// ---- Keeping in step ----------------------------------------------------------------------------

BCMenuData* BCMenu::AdoptItem(int position, unsigned flags, std::uintptr_t command, const std::string& text) {
  // The new record is not in m_MenuList yet; SyncWithMenu adds it through its fresh list.
  auto* d = new BCMenuData;
  d->SetText(text);
  d->nFlags = flags;
  d->nID_cmd = command;
  if (flags & MF_OWNERDRAW) actions()[position]->setProperty("bcdata", QVariant::fromValue<void*>(d));
  return d;
}

void BCMenu::SyncWithMenu() {
  // Rebuilds m_MenuList so that record i describes item i, after items were added, removed or
  // moved on the menu itself. Each item claims a record that fits it or gets a new one. The flag
  // marks claimed records, so two items with the same command do not share one.
  for (BCMenuData* d : m_MenuList) d->syncflag = 0;
  std::vector<BCMenuData*> fresh;
  for (int i = 0; i < ItemCount(); ++i) {
    QAction* a = actions()[i];
    const std::string text = a->text().toStdString();
    const unsigned state = a->property("mfflags").isValid() ? a->property("mfflags").toUInt() : 0;
    BCMenuData* taken = nullptr;
    if (QMenu* sub = a->menu()) {
      for (BCMenuData* d : m_MenuList)
        if (!d->syncflag && d->nID_cmd == reinterpret_cast<std::uintptr_t>(sub)) {
          taken = d;
          break;
        }
      if (taken) {
        taken->syncflag = 1;
        // An item that shows no text does not wipe out the text its record has.
        if (!text.empty()) taken->SetText(text);
      } else {
        taken = AdoptItem(i, (state & 0xff) | MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW,
                          reinterpret_cast<std::uintptr_t>(sub), text);
      }
    } else if (a->isSeparator()) {
      // Separators all match on command 0, so the first one takes the first free separator record,
      // the second the next, and so on in order.
      for (BCMenuData* d : m_MenuList)
        if (!d->syncflag && d->nID_cmd == 0) {
          taken = d;
          break;
        }
      if (taken) {
        taken->syncflag = 1;
        a->setProperty("bcdata", QVariant::fromValue<void*>(taken));
      } else {
        taken = AdoptItem(i, state | MF_SEPARATOR | MF_OWNERDRAW | MF_BYPOSITION, 0, "");
      }
    } else {
      const std::uintptr_t cmd = a->data().toUInt();
      for (BCMenuData* d : m_MenuList)
        if (!d->syncflag && d->nID_cmd == cmd) {
          taken = d;
          break;
        }
      if (taken) {
        taken->syncflag = 1;
        // The item's own flags replace the record's, with owner drawing added, and go back to the
        // action below so both agree.
        taken->nFlags = state | MF_OWNERDRAW | MF_BYPOSITION;
        if (!text.empty()) taken->SetText(text);
        a->setProperty("bcdata", QVariant::fromValue<void*>(taken));
        a->setProperty("mfflags", taken->nFlags);
      } else {
        taken = AdoptItem(i, state | MF_OWNERDRAW | MF_BYPOSITION, cmd, text);
        a->setProperty("mfflags", taken->nFlags);
      }
    }
    taken->syncflag = 1;
    fresh.push_back(taken);
  }
  // Records no item claimed are deleted before the new list replaces the old one, which is the
  // last place that still knows them.
  for (BCMenuData* d : m_MenuList)
    if (std::find(fresh.begin(), fresh.end(), d) == fresh.end()) delete d;
  m_MenuList = fresh;
}

void BCMenu::AlignAccelerators() {
  // Measured in the font of menus. The widest label, taken up to its tab and with one space added,
  // sets the width; items without a shortcut count too.
  const QFontMetrics fm(QApplication::font("QMenu"));
  const std::size_t n = std::min<std::size_t>(ItemCount(), m_MenuList.size());
  int w = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const QString t = QString::fromStdString(m_MenuList[r]->Text());
    w = std::max(w, fm.horizontalAdvance(t.section('\t', 0, 0) + " "));
  }
  for (BCMenuData* d : m_MenuList) {
    QString t = QString::fromStdString(d->Text());
    const int tab = t.indexOf('\t');
    // A text without a tab has no shortcut to line up and stays as it is. Others get spaces before
    // the tab until they are at least as wide as the widest: at 10 pixels a character, Open beside
    // Save As (80 with its space) gets four spaces, Save As one.
    if (tab < 0) continue;
    QString left = t.left(tab);
    while (fm.horizontalAdvance(left) < w) left += ' ';
    d->SetText((left + t.mid(tab)).toStdString());
  }
}

long BCMenu::FindMnemonic(char16_t c, unsigned flags, QMenu* menu) {
  auto* bc = qobject_cast<BCMenu*>(menu);
  // A null menu, one of another class, or a call not about a popup gives 0, the same as no match.
  if (!bc || !(flags & MF_POPUP)) return 0;
  const QString key = QString("&") + QChar(static_cast<char16_t>(c & 0xff)).toLower();
  // The loop reads texts by record index and answers with that index as the item's position, so
  // the lists must have the same length first.
  if (bc->ItemCount() != static_cast<int>(bc->m_MenuList.size())) bc->SyncWithMenu();
  for (int i = 0; i < bc->ItemCount(); ++i) {
    std::string gb;
    if (!bc->GetItemText(static_cast<unsigned>(i), &gb, MF_BYPOSITION)) continue;
    // The text comes back in GB18030 and is compared in lower case, so E&xit answers to x and X.
    // The high word 2 is MNC_EXECUTE of the WM_MENUCHAR message and the low word the item: item 3
    // gives 0x20003. The first match wins.
    if (QString::fromStdString(Gb18030ToUtf8(gb)).toLower().contains(key)) return (2L << 16) | i;
  }
  return 0;
}
