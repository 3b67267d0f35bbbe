// An owner-drawn menu: every item carries a record (BCMenuData) with its text and the source
// of a small image, and the menu measures and draws its items itself, in a classic or a flat
// style. Images come from toolbar resources, from image lists the caller gives, or live in one
// image list shared by every menu of the process. The class keeps its records in step with
// its actions, builds menus from menu resources, finds items by command, text or position,
// removes items with their records, aligns accelerator texts and answers mnemonics.
//
// Positions are action indexes; a popup's "handle" is its BCMenu object. A QProxyStyle on each
// BCMenu routes item sizing to MeasureItem and item drawing to DrawItem.
#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/bcmenutoolbar.h"
#include "platform/menu_resource.h"

class BCMenuData {
 public:
  // The text as UTF-16 (null clears it); the ANSI forms convert through GB18030.
  void SetWideString(const std::u16string* text);
  void SetWideString(const std::u16string& text) { SetWideString(&text); }
  void SetAnsiString(const std::string& gbText);
  void SetText(const std::string& utf8);
  const std::u16string* GetWideString() const { return m_szMenuText ? &*m_szMenuText : nullptr; }
  std::string GetString() const;  // ANSI (GB18030); empty when null
  std::string Text() const;       // UTF-8

  std::optional<std::u16string> m_szMenuText;
  int xoffset = -1;         // own image index
  int global_offset = -1;   // shared image index
  int nID = -1;             // icon resource; 0 for an image from a list; -1 none
  unsigned nFlags = 0;
  std::uintptr_t nID_cmd = 0;  // command, or a popup's handle
  unsigned syncflag = 0;
  std::unique_ptr<BCImageList> bitmap;  // own image list
};

class BCMenu : public QMenu {
  Q_OBJECT

 public:
  explicit BCMenu(QWidget* parent = nullptr);
  ~BCMenu() override;

  // ---- Class-wide settings and system tests ----
  static constexpr int kVersionCode = 1;  // a system that is neither the old shells nor XP
  static constexpr int SM_CYMENU = 19;
  static bool IsNewShell() { return kVersionCode >= 2; }
  static bool IsLuna() { return kVersionCode == 7 && !IsClassicTheme(); }
  static bool IsClassicTheme() { return false; }
  static void SetDrawStyle(int style);
  static int GetDrawStyle();
  static bool GetSelectDisabled();
  static bool IsFlat() { return GetDrawStyle() == 1; }
  static QColor Lighten(const QColor& c, double f);
  static bool s_selectDisabledClassic;
  static bool s_selectDisabledFlat;
  static bool s_imageEffects;
  static BCImageList& SharedImages();
  static std::vector<std::uintptr_t>& SharedImageCommands();
  static std::vector<const QMenu*>& KnownMenus();
  static bool IsKnownMenu(const QMenu* menu);
  // The system colours, from the application's palette.
  enum SysColor { COLOR_MENU, COLOR_MENUTEXT, COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_HIGHLIGHT,
                  COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT, COLOR_WINDOW, COLOR_BTNTEXT };
  static QColor SysColor(SysColor which);

  // ---- Building ----
  bool LoadMenu(unsigned resourceId);
  // By name: "#<number>" names menu resource <number> (BCMenuToolBar::LoadToolBar says why).
  bool LoadMenu(const std::string& resourceName);
  bool DestroyMenu();
  bool AppendItem(const std::string& text, unsigned flags, std::uintptr_t command, int iconResource = -1);
  bool AppendItem(const std::string& text, unsigned flags, std::uintptr_t command, const BCImageList* list, int index);
  bool InsertItem(unsigned position, const std::string& text, unsigned flags, std::uintptr_t command,
                  int iconResource = -1);
  bool InsertItem(unsigned position, const std::string& text, unsigned flags, std::uintptr_t command,
                  const BCImageList* list, int index);
  bool ModifyItem(const std::string* text, std::uintptr_t command, int iconResource);
  bool ModifyItem(const std::string* text, std::uintptr_t command, const BCImageList* list, int index);
  // A bitmap as the item's image: its icon-sized top left, the mask colour (the button face
  // without one) transparent; without a bitmap only the text changes.
  bool ModifyItem(const std::string* text, std::uintptr_t command, const QImage* bitmap);
  BCMenu* AppendPopup(const std::string& text);
  // The class library's argument order.
  bool AppendMenu(unsigned flags, std::uintptr_t command, const std::string& text, int iconResource = -1) {
    return AppendItem(text, flags, command, iconResource);
  }
  bool AppendMenu(unsigned flags, std::uintptr_t command, const std::string& text, const BCImageList* list,
                  int index) {
    return AppendItem(text, flags, command, list, index);
  }
  bool AppendMenu(unsigned flags, std::uintptr_t command, const std::string& text, const QImage* bitmap) {
    const BCImageList list = BitmapList(bitmap);
    return AppendItem(text, flags, command, bitmap ? &list : nullptr, 0);
  }
  bool InsertMenu(unsigned position, unsigned flags, std::uintptr_t command, const std::string& text,
                  int iconResource = -1) {
    return InsertItem(position, text, flags, command, iconResource);
  }
  bool InsertMenu(unsigned position, unsigned flags, std::uintptr_t command, const std::string& text,
                  const BCImageList* list, int index) {
    return InsertItem(position, text, flags, command, list, index);
  }
  bool InsertMenu(unsigned position, unsigned flags, std::uintptr_t command, const std::string& text,
                  const QImage* bitmap) {
    const BCImageList list = BitmapList(bitmap);
    return InsertItem(position, text, flags, command, bitmap ? &list : nullptr, 0);
  }
  // A record found by its old text gets a new text and the image of icon resource `iconResource`
  // (an icon key of the program); the menu's actions are not changed.
  bool ModifyItem(const std::string* newText, const std::string& oldText, int iconResource);
  // A colour swatch as the item's image: the swatch size (the icon size when empty) centred on
  // an icon-sized image over the menu background, framed in the border colour, filled solid
  // (hatch -1) or hatched.
  bool ModifyItem(const std::string* text, std::uintptr_t command, QColor fill, QColor border, int hatch,
                  QSize swatch = {});
  static QImage MakeColorSwatch(QSize swatch, QSize image, QColor fill, QColor border, int hatch);
  static void SyncMenu(QMenu* menu) {
    if (auto* bc = qobject_cast<BCMenu*>(menu)) bc->SyncWithMenu();
  }
  // The two images of checked items without an image of their own: 0 normally, 1 highlighted.
  // Nothing happens unless both ids are above 0; a missing image leaves no check images.
  void LoadCheckImages(int checkId, int highlightedId);
  bool HasCheckImages() const { return m_checkmaps && m_checkmaps->size() == 2; }

  // ---- Images ----
  void SetImageSize(int w, int h) { m_iconX = w, m_iconY = h; }
  int IconWidth() const { return m_iconX; }
  int IconHeight() const { return m_iconY; }
  void SetMaskColor(QColor c) { m_bitmapBackground = c, m_bitmapBackgroundFlag = true; }
  void ClearMaskColor() { m_bitmapBackgroundFlag = false; }
  bool LoadToolbarImages(unsigned toolbarId);
  // Every toolbar in order; true only when each of them loaded.
  bool LoadToolbarImages(const unsigned* toolbarIds, int count);
  // Every button of the toolbar whose command the menu holds gets its own image list, the
  // whole strip of image resource bitmapId, showing the button's image. The button count.
  int TakeToolbarImages(const BCMenuToolBar& toolbar, unsigned bitmapId);
  void SetDibDisabledImages() { m_bDynIcons = true; }
  void ClearDibDisabledImages() { m_bDynIcons = false; }
  bool GetDibDisabledImages() const { return m_bDynIcons; }
  static int SharedImageIndex(std::uintptr_t command);
  static bool HasImageVariants(int index);
  static int AddToSharedImages(const BCImageList& list, int index, std::uintptr_t command);
  static QImage MakeFadedImage(const QImage& image);
  static QImage MakeShadowImage(const QImage& image);

  // ---- Finding and texts ----
  BCMenu* FindCommand(std::uintptr_t command, int* position);
  BCMenuData* FindItemRecord(std::uintptr_t command);
  BCMenuData* FindItemByText(const std::string& text);
  BCMenu* GetPopupByText(const std::string& text);
  QMenu* GetSubMenu(int position) const;
  QMenu* GetSubMenu(const std::string& text) const;
  int GetItemIndexByText(const std::string& text) const;
  bool GetItemText(unsigned idOrPos, std::string* text, unsigned flags);
  bool SetItemText(unsigned idOrPos, const std::string& text, unsigned flags);

  // ---- Removing, keeping in step, keyboard ----
  bool RemoveMenu(unsigned idOrPos, unsigned flags);
  bool DeleteMenu(unsigned idOrPos, unsigned flags);
  int RemoveMenu(const std::string& text, int separatorMode);
  int DeleteMenu(const std::string& text, int separatorMode);
  void SyncWithMenu();
  void AlignAccelerators();
  // The position (low word) and MNC_EXECUTE (2, high word) of the item whose text holds the
  // mnemonic; 0 when none.
  static long FindMnemonic(char16_t c, unsigned flags, QMenu* menu);

  // ---- Measuring and drawing ----
  struct DrawState {
    bool selected = false, grayed = false, checked = false;
    bool radio = false;  // the item's own checked bitmap is set
  };
  QSize MeasureItem(const BCMenuData* data) const;
  void DrawItem(QPainter* p, const QRect& rect, DrawState state, const BCMenuData* data) const;

  // ---- Platform items (actions) ----
  int ItemCount() const { return static_cast<int>(actions().size()); }
  unsigned ItemState(int position) const;  // MF_ flags of the item
  std::uintptr_t ItemCommand(int position) const;
  BCMenuData* ItemData(int position) const;
  std::vector<BCMenuData*>& Records() { return m_MenuList; }
  bool LoadedFromResource() const { return m_loadedFromResource; }

 private:
  bool AddItem(bool insert, int position, const std::string& text, unsigned flags, std::uintptr_t command,
               const std::function<void(BCMenuData*)>& image);
  void ImageFromResource(BCMenuData* d, int iconResource, std::uintptr_t command);
  QAction* MakeAction(unsigned flags, std::uintptr_t command, BCMenuData* data, const std::string& text);
  void SetActionItem(QAction* a, unsigned flags, std::uintptr_t command, BCMenuData* data, const std::string& text);
  bool RemoveByPosition(int position, bool deleteMode);
  int RemoveByText(const std::string& text, int separatorMode, bool deleteMode);
  int GetFirstOwnPosition() const;
  void RefreshTopLevel();
  BCMenuData* AdoptItem(int position, unsigned flags, std::uintptr_t command, const std::string& text);
  bool ResolveImage(const BCMenuData* d, const QImage** image, const QImage** faded, const QImage** shadow) const;
  // The bitmap's icon-sized top left with the transparent colour taken out; empty for none.
  BCImageList BitmapList(const QImage* bitmap) const;
  // The strip of image resource id, transparent colour taken out, into the list; in the flat
  // style with image effects a faded and a shadow copy of its first image follow.
  bool AddBitmapToList(BCImageList* list, unsigned id) const;
  QImage WithoutTransparentColour(const QImage& image) const;
  void DrawEmbossed(QPainter* p, QPoint at, const QImage& image, const QColor& back) const;

  std::vector<BCMenuData*> m_MenuList;
  std::vector<QMenu*> m_SubMenus;
  int m_iconX = 16;
  int m_iconY = 15;
  QColor m_bitmapBackground = QColor(0xC0, 0xC0, 0xC0);
  bool m_bitmapBackgroundFlag = false;
  bool m_bDynIcons = false;
  bool m_loadedFromResource = false;
  std::shared_ptr<BCImageList> m_checkmaps;  // shared with the popups this menu made
  bool m_checkmapsShare = false;
  int m_checkmapBmp = -1;
  int m_checkmapBmpSel = -1;
};
