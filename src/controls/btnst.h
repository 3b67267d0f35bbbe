// CButtonST: the program's skinned push button. It paints itself entirely: an image pair
// (icons or bitmaps with a transparent colour, optionally a generated grey copy), a flat look
// that lights up under the mouse or a raised 3D look, six colour slots, a centred caption
// (embossed when disabled) and a focus rectangle. It can act as a check box, open a URL or
// drop down a menu, and it shows the hand cursor.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <functional>
#include <string>

#include "core/shared_types.h"

class QMenu;

class CButtonST : public QPushButton {
  Q_OBJECT

 public:
  // Status values of the configuration operations.
  enum {
    BTNST_OK = 0,
    BTNST_INVALIDRESOURCE = 1,
    BTNST_FAILEDMASK = 2,
    BTNST_INVALIDINDEX = 3,
    BTNST_INVALIDALIGN = 4,
    BTNST_BADPARAM = 5,
  };
  // Colour slots.
  enum { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT,
         BTNST_COLOR_BK_FOCUS, BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };
  // Image placement.
  enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };
  // "Out" image id that asks for a grey copy of the "in" image.
  static constexpr unsigned kGrayOut = static_cast<unsigned>(-2);

  explicit CButtonST(QWidget* parent = nullptr);

  // Images by resource number (controls::LoadImageResource). idOut 0: none; kGrayOut: a grey
  // copy of "in".
  int SetIcon(unsigned idIn, unsigned idOut = 0);
  // Images given directly; grayOut makes "out" a grey copy of "in".
  int SetIconHandles(const QPixmap& in, const QPixmap& out, bool grayOut = false);
  int SetBitmaps(unsigned idIn, COLORREF crTransIn, unsigned idOut = 0, COLORREF crTransOut = 0);
  int SetBitmapHandles(const QPixmap& in, COLORREF crTransIn, const QPixmap& out, COLORREF crTransOut);

  int SetFlat(bool flat, bool repaint = true);
  int SetImageAlign(int align, bool repaint = true);
  int SetCheck(int state, bool repaint = true);  // check-box mode only
  int SetCheckState(int state, bool repaint = true) { return SetCheck(state, repaint); }
  int GetCheckState() const { return m_nCheckState; }
  void SetCheckBoxMode(bool on) { m_bCheckBox = on; }
  bool IsCheckBoxMode() const { return m_bCheckBox; }
  int ResetColors(bool repaint = true);
  int SetColor(int slot, COLORREF color, bool repaint = true);
  int GetColor(int slot, COLORREF* color) const;
  int OffsetColor(int slot, int offset, bool repaint = true);
  int SetHoverAlways(bool always);
  // A cursor from image `id` (hot spot in its middle); 0 goes back to the hand cursor.
  // BTNST_INVALIDRESOURCE when there is no such image.
  int LoadButtonCursor(unsigned id, bool repaint = true);
  int SetDrawBorder(bool border, bool repaint = true);
  int SetFlatFocus(bool flatFocus, bool repaint = true);
  void SetTooltipText(const std::string& text, bool activate = true);
  void EnableTooltip(bool enable);
  bool IsDefault() const { return m_bDefault; }
  void SetDefault(bool isDefault) { m_bDefault = isDefault; }
  int SetTransparent(bool repaint = true);
  int SetURL(const std::string& url);
  std::string GetURL() const { return m_szUrl; }
  // The menu dropped down under the button on click: the first popup of menu resource
  // `menuId` (0: none), drawn flat when `flatStyle`, with the images of toolbar resource
  // `toolbarId` (0: none) at the given size and mask colour. The chosen command is posted as
  // WM_COMMAND to `owner`. BTNST_INVALIDRESOURCE when a resource does not load.
  int SetMenu(unsigned menuId, QObject* owner, bool flatStyle = true, unsigned toolbarId = 0, int imageWidth = 16,
              int imageHeight = 15, COLORREF maskColor = RGB(192, 192, 192), bool repaint = true);
  class BCMenu* Menu() const { return m_menu; }
  // The message a chosen menu command arrives in at the owner (the command id in wParam).
  static constexpr unsigned kWmCommand = 0x0111;
  bool HasMenu() const;

  // ---- State, as the painting uses it ----
  bool IsHovered() const { return m_bHover; }
  bool IsFlat() const { return m_bFlat; }
  // The image drawn now: 0 "in", 1 "out".
  int CurrentImageIndex() const;
  const QPixmap& Image(int index) const { return m_images[index]; }
  // Where the current image and caption go inside `item`.
  void PlaceImage(const QRect& item, QRect* image, QRect* caption) const;
  // A grey copy of an image (non-black pixels to their luma, black stays black).
  static QPixmap MakeGrayImage(const QPixmap& source);

 signals:
  void ClickedST();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Overridable parts of the drawing.
  virtual int DrawBackground(QPainter& p, const QRect& r);
  virtual int DrawBorder(QPainter& p, const QRect& r);

 private:
  void OnClicked();
  void EndHover();
  void FreeImages();
  bool IsPressedLook() const;

  bool m_bGrayDisabledBitmap = true;
  bool m_bFlat = true;
  bool m_bHover = false;
  bool m_bTransparent = false;
  bool m_bDefault = false;
  bool m_bCheckBox = false;
  int m_nAlign = ST_ALIGN_HORIZ;
  bool m_bBorder = true;
  bool m_bFlatFocus = false;
  COLORREF m_crSlots[BTNST_MAX_COLORS] = {};
  class BCMenu* m_menu = nullptr;  // owned
  QObject* m_hMenuOwner = nullptr;
  bool m_bMenuShown = false;
  bool m_bTrackAlways = true;
  int m_nCheckState = 0;
  std::string m_szUrl;
  QPixmap m_images[2];
  bool m_bTooltipActive = false;
  std::string m_strTooltip;
};
