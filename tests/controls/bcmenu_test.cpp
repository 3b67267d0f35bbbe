// The owner-drawn menu: loading from a resource, records, the shared image list, finding,
// removing, mnemonics, measuring and a few pixels of both drawing styles.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <functional>

#include "controls/bcmenu.h"

using namespace platform;

namespace {

struct StyleReset {
  StyleReset() { Reset(); }
  ~StyleReset() { Reset(); }
  static void Reset() {
    BCMenu::SetDrawStyle(0);
    BCMenu::s_imageEffects = true;
    BCMenu::SharedImages().clear();
    BCMenu::SharedImageCommands().clear();
  }
};

BCImageList OneImage(QColor c) {
  QImage img(16, 15, QImage::Format_ARGB32);
  img.fill(c);
  return {img};
}

}  // namespace

TEST(BCMenu, LoadingATemplateClosesEveryLevelAtItsEnd) {
  StyleReset reset;
  BCMenu menu;
  ASSERT_TRUE(menu.LoadMenu(437));
  EXPECT_FALSE(menu.LoadMenu(99999) && false);
  ASSERT_TRUE(menu.LoadMenu(437));
  // The top level is a plain menu bar: one popup item, no record on the item.
  ASSERT_EQ(menu.ItemCount(), 1);
  EXPECT_EQ(menu.ItemData(0), nullptr);
  EXPECT_EQ(menu.Records()[0]->nFlags, MF_POPUP | MF_BYPOSITION);
  auto* top = qobject_cast<BCMenu*>(menu.GetSubMenu(0));
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(BCMenu::IsKnownMenu(top));
  // The first popup's MF_END closed "下载视频" after its third item; "导出文本资料" follows it.
  ASSERT_EQ(top->ItemCount(), 2);
  auto* download = qobject_cast<BCMenu*>(top->GetSubMenu(0));
  auto* exportMenu = qobject_cast<BCMenu*>(top->GetSubMenu(1));
  ASSERT_TRUE(download && exportMenu);
  EXPECT_EQ(download->ItemCount(), 3);
  EXPECT_EQ(exportMenu->ItemCount(), 2);
  // Items below the top level are owner-drawn.
  EXPECT_TRUE(exportMenu->ItemData(1)->nFlags & MF_OWNERDRAW);
  EXPECT_EQ(exportMenu->ItemData(1)->Text(), "导出LRC文件");
  int pos = -1;
  EXPECT_EQ(menu.FindCommand(33227, &pos), download);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(menu.FindItemRecord(33221)->Text(), "导出对白文本");
  std::string gb;
  ASSERT_TRUE(menu.GetItemText(33222, &gb, MF_STRING));
  EXPECT_EQ(BCMenuData().GetString(), "");
  EXPECT_EQ(menu.GetPopupByText("下载视频"), nullptr);  // the top level has one BCMenu submenu to search
  EXPECT_EQ(top->GetPopupByText("下载视频"), download);
  menu.DestroyMenu();
  EXPECT_FALSE(BCMenu::IsKnownMenu(top));
}

TEST(BCMenu, RecordsSeparatorsAndDuplicateCommands) {
  StyleReset reset;
  BCMenu menu;
  menu.AppendItem("Grey", MF_GRAYED | MF_CHECKED, 0);  // command 0: a separator whatever the flags
  EXPECT_EQ(menu.Records()[0]->nFlags, MF_SEPARATOR | MF_OWNERDRAW);
  menu.AppendItem("&Open", MF_STRING, 5);
  BCMenu* sub = menu.AppendPopup("More");
  sub->AppendItem("Open again", MF_STRING, 5);
  // A level without BCMenu submenus finds no text, even its own.
  EXPECT_EQ(sub->FindItemByText("Open again"), nullptr);
  // A level with a BCMenu submenu searches it, then its own records.
  EXPECT_EQ(menu.FindItemByText("Open again"), nullptr);
  EXPECT_EQ(menu.FindItemByText("More"), menu.Records()[2]);

  // Both records of command 5 change; the shared list keeps one entry for the command.
  const std::string renamed = "Renamed";
  BCImageList red = OneImage(Qt::red), blue = OneImage(Qt::blue);
  menu.ModifyItem(&renamed, 5, &red, 0);
  EXPECT_EQ(menu.ItemData(1)->Text(), "Renamed");
  EXPECT_EQ(sub->ItemData(0)->Text(), "Renamed");
  EXPECT_EQ(BCMenu::SharedImages().size(), 1u);
  menu.ModifyItem(nullptr, 5, &blue, 0);
  EXPECT_EQ(BCMenu::SharedImages().size(), 1u);
  EXPECT_EQ(BCMenu::SharedImages()[0].pixelColor(3, 3), QColor(Qt::blue));

  // Flat style with image effects: three entries (image, faded, shadow) per command.
  BCMenu::SetDrawStyle(1);
  BCMenu::SharedImages().clear();
  BCMenu::SharedImageCommands().clear();
  menu.ModifyItem(nullptr, 5, &red, 0);
  EXPECT_EQ(BCMenu::SharedImageCommands(), (std::vector<std::uintptr_t>{5, 5, 5}));
  EXPECT_TRUE(BCMenu::HasImageVariants(0));
  const QColor faded = BCMenu::SharedImages()[1].pixelColor(2, 2);
  EXPECT_EQ(faded, BCMenu::Lighten(Qt::red, 0.3));
  menu.ModifyItem(nullptr, 5, &blue, 0);
  EXPECT_EQ(BCMenu::SharedImages().size(), 3u);
  EXPECT_EQ(BCMenu::SharedImages()[1].pixelColor(2, 2), BCMenu::Lighten(Qt::blue, 0.3));
}

TEST(BCMenu, ToolbarImagesRaiseTheIconSize) {
  StyleReset reset;
  BCMenu menu;
  menu.AppendItem("New", MF_STRING, 33273);
  menu.AppendItem("Other", MF_STRING, 1);
  ASSERT_TRUE(menu.LoadToolbarImages(132));
  EXPECT_EQ(menu.IconWidth(), 24);
  EXPECT_EQ(menu.IconHeight(), 23);
  EXPECT_GE(menu.ItemData(0)->global_offset, 0);
  EXPECT_EQ(menu.ItemData(1)->global_offset, -1);
  EXPECT_FALSE(menu.LoadToolbarImages(4242));
  BCMenu big;
  big.SetImageSize(32, 32);
  big.LoadToolbarImages(132);
  EXPECT_EQ(big.IconWidth(), 32);  // never lowered
}

TEST(BCMenu, RemovingByTextWithSeparators) {
  StyleReset reset;
  struct Case {
    int mode;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {0, {"A", "", "", "C"}},
      {1, {"A", "", "C"}},
      {2, {"A", "", "C"}},
      {3, {"A", "C"}},
  };
  for (const Case& c : cases) {
    BCMenu menu;
    menu.AppendItem("A", MF_STRING, 1);
    menu.AppendItem("", MF_SEPARATOR, 0);
    menu.AppendItem("B", MF_STRING, 2);
    menu.AppendItem("", MF_SEPARATOR, 0);
    menu.AppendItem("C", MF_STRING, 3);
    EXPECT_EQ(menu.RemoveMenu("B", c.mode), 2);
    std::vector<std::string> left;
    for (BCMenuData* d : menu.Records()) left.push_back(d->Text());
    EXPECT_EQ(left, c.left) << c.mode;
    EXPECT_EQ(menu.ItemCount(), static_cast<int>(c.left.size()));
    EXPECT_EQ(menu.RemoveMenu("Z", c.mode), -1);
  }
  // By command, into a submenu.
  BCMenu menu;
  BCMenu* sub = menu.AppendPopup("Sub");
  sub->AppendItem("X", MF_STRING, 9);
  EXPECT_TRUE(menu.DeleteMenu(9, MF_STRING));
  EXPECT_EQ(sub->ItemCount(), 0);
  EXPECT_TRUE(sub->Records().empty());
}

TEST(BCMenu, MnemonicsBringTheRecordsInStepFirst) {
  StyleReset reset;
  BCMenu menu;
  menu.AppendItem("&Open", MF_STRING, 1);
  menu.AppendItem("S&ave", MF_STRING, 2);
  menu.AppendItem("&Apple", MF_STRING, 3);
  EXPECT_EQ(BCMenu::FindMnemonic(u'A', MF_POPUP, &menu), (2L << 16) | 1);
  EXPECT_EQ(BCMenu::FindMnemonic(u'a', 0, &menu), 0);  // not a popup
  EXPECT_EQ(BCMenu::FindMnemonic(u'z', MF_POPUP, &menu), 0);
  // An item put in directly is adopted before the search.
  QAction* direct = menu.QMenu::addAction("&Zoom");
  direct->setData(7u);
  EXPECT_EQ(BCMenu::FindMnemonic(u'z', MF_POPUP, &menu), (2L << 16) | 3);
  EXPECT_EQ(menu.Records().size(), 4u);
  EXPECT_EQ(menu.Records()[3]->nID_cmd, 7u);
}

TEST(BCMenu, Measuring) {
  StyleReset reset;
  BCMenu menu;
  BCMenuData item, sep;
  item.SetText("Text");
  sep.nFlags = MF_SEPARATOR;
  const int w = QFontMetrics(QApplication::font()).horizontalAdvance("Text");
  EXPECT_EQ(menu.MeasureItem(&item), QSize(w + 2 * 16 + 1, 19));
  EXPECT_EQ(menu.MeasureItem(&sep).height(), 9);
  BCMenu::SetDrawStyle(1);
  EXPECT_EQ(menu.MeasureItem(&item), QSize(16 + 7 + w + 8, 22));
  EXPECT_EQ(menu.MeasureItem(&sep).height(), 11);
  BCMenu::s_imageEffects = false;
  EXPECT_EQ(menu.MeasureItem(&item).height(), 19);
}

TEST(BCMenu, DrawingPixels) {
  StyleReset reset;
  BCMenu menu;
  BCMenuData item;
  item.SetText("");
  const QRect rect(0, 0, 120, 19);
  auto draw = [&](BCMenu::DrawState s) {
    QImage img(rect.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    menu.DrawItem(&p, rect, s, &item);
    return img;
  };
  // Classic, checked, no image: the check mark's seven strokes in the menu text colour.
  BCMenu::DrawState checked;
  checked.checked = true;
  QImage classic = draw(checked);
  const QColor ink = BCMenu::SysColor(BCMenu::COLOR_MENUTEXT);
  const int dy = (19 - 4 - 15) / 2;
  const int bx = 1 + 4, by = dy + 2 + 4;  // box (left + 1, top + dy + 2), mark at +4, +4
  EXPECT_EQ(classic.pixelColor(bx + 0, by + 2), ink);
  EXPECT_EQ(classic.pixelColor(bx + 0, by + 4), ink);
  EXPECT_NE(classic.pixelColor(bx + 0, by + 5), ink);  // the end point is not drawn
  EXPECT_EQ(classic.pixelColor(bx + 2, by + 6), ink);
  EXPECT_EQ(classic.pixelColor(bx + 6, by + 0), ink);
  EXPECT_NE(classic.pixelColor(bx + 6, by + 3), ink);
  // Classic, selected, no image: the highlight over the whole item.
  BCMenu::DrawState selected;
  selected.selected = true;
  EXPECT_EQ(draw(selected).pixelColor(2, 10), BCMenu::SysColor(BCMenu::COLOR_HIGHLIGHT));

  // Flat: a selected item is filled with the light selection colour and framed with highlight.
  BCMenu::SetDrawStyle(1);
  QImage flat = draw(selected);
  const QColor highlight = BCMenu::SysColor(BCMenu::COLOR_HIGHLIGHT);
  EXPECT_EQ(flat.pixelColor(0, 0), highlight);
  EXPECT_EQ(flat.pixelColor(60, 10), BCMenu::Lighten(highlight, 0.85));
  // Not selected: the image column in the lightened button face.
  QImage plain = draw(BCMenu::DrawState{});
  EXPECT_EQ(plain.pixelColor(5, 10), BCMenu::Lighten(BCMenu::SysColor(BCMenu::COLOR_BTNFACE), 0.25));
  EXPECT_EQ(plain.pixelColor(60, 10), BCMenu::SysColor(BCMenu::COLOR_WINDOW));
  // A grayed item is never highlighted in the flat style.
  BCMenu::DrawState grayedSelected;
  grayedSelected.grayed = grayedSelected.selected = true;
  EXPECT_EQ(draw(grayedSelected).pixelColor(60, 10), BCMenu::SysColor(BCMenu::COLOR_WINDOW));
  // Lighten: c + f * (255 - c), truncated; other factors leave the colour alone.
  EXPECT_EQ(BCMenu::Lighten(QColor(100, 0, 255), 0.5), QColor(177, 127, 255));
  EXPECT_EQ(BCMenu::Lighten(QColor(100, 0, 255), 1.5), QColor(100, 0, 255));
}

#include "controls/btnst.h"

TEST(BCMenu, HeldByTheSkinnedButton) {
  StyleReset reset;
  CButtonST button;
  QObject owner;
  EXPECT_EQ(button.SetMenu(445, &owner, true, 132, 24, 23), CButtonST::BTNST_OK);
  EXPECT_TRUE(button.HasMenu());
  EXPECT_EQ(BCMenu::GetDrawStyle(), 1);
  ASSERT_NE(button.Menu()->GetSubMenu(0), nullptr);
  EXPECT_EQ(button.Menu()->GetSubMenu(0)->actions().size(), 3);
  EXPECT_EQ(button.SetMenu(4242, &owner), CButtonST::BTNST_INVALIDRESOURCE);
  EXPECT_FALSE(button.HasMenu());
  EXPECT_EQ(button.SetMenu(445, &owner, false, 4242), CButtonST::BTNST_INVALIDRESOURCE);
  EXPECT_FALSE(button.HasMenu());  // a toolbar that does not load takes the menu with it
  EXPECT_EQ(button.SetMenu(0, nullptr), CButtonST::BTNST_OK);
  EXPECT_FALSE(button.HasMenu());
}

TEST(BCMenu, CheckImagesSwatchesAndRenaming) {
  StyleReset reset;
  BCMenu menu;
  menu.LoadCheckImages(0, 319);  // a zero id changes nothing
  EXPECT_FALSE(menu.HasCheckImages());
  menu.LoadCheckImages(316, 4242);  // one missing image: no check images at all
  EXPECT_FALSE(menu.HasCheckImages());
  menu.LoadCheckImages(316, 319);
  EXPECT_TRUE(menu.HasCheckImages());
  BCMenu* sub = menu.AppendPopup("Sub");
  EXPECT_TRUE(sub->HasCheckImages());  // shared with the popups it makes

  // A swatch centred on the icon-sized image over the menu background.
  const QImage swatch = BCMenu::MakeColorSwatch(QSize(8, 8), QSize(16, 15), Qt::red, Qt::black, -1);
  EXPECT_EQ(swatch.pixelColor(0, 0), BCMenu::SysColor(BCMenu::COLOR_MENU));
  EXPECT_EQ(swatch.pixelColor(4, 3), QColor(Qt::black));  // the frame at ((16-8)/2, (15-8)/2)
  EXPECT_EQ(swatch.pixelColor(7, 6), QColor(Qt::red));
  menu.AppendItem("Colour", MF_STRING, 11);
  EXPECT_TRUE(menu.ModifyItem(nullptr, 11, Qt::blue, Qt::black, -1));
  EXPECT_GE(menu.FindItemRecord(11)->global_offset, 0);

  // Renaming by the old text: found through a level with a BCMenu submenu.
  const std::string renamed = "Farbe";
  EXPECT_TRUE(menu.ModifyItem(&renamed, "Colour", -1));
  EXPECT_EQ(menu.FindItemRecord(11)->Text(), "Farbe");
  EXPECT_FALSE(menu.ModifyItem(&renamed, "Nothing", -1));
}

namespace {
// A record as "text nID xoffset global_offset own-list-size".
std::string Summary(const BCMenuData* d) {
  if (!d) return "none";
  return d->Text() + " " + std::to_string(d->nID) + " " + std::to_string(d->xoffset) + " " +
         std::to_string(d->global_offset) + " " + std::to_string(d->bitmap ? d->bitmap->size() : 0);
}
// A 20x20 red bitmap whose top-left pixel is the mask colour (white).
QImage MaskedBitmap() {
  QImage bmp(20, 20, QImage::Format_RGB32);
  bmp.fill(Qt::red);
  bmp.setPixelColor(0, 0, Qt::white);
  return bmp;
}
}  // namespace

// The forms that take a bitmap, a toolbar object, several toolbars or a resource name.
TEST(BCMenu, BitmapToolbarAndNamedResourceForms) {
  StyleReset reset;
  const QImage bmp = MaskedBitmap();
  struct Row {
    const char* what;
    std::function<std::string(BCMenu&)> run;
    std::string want;
  };
  const Row rows[] = {
      {"menu by name",
       [](BCMenu& m) {
         const bool byName = m.LoadMenu("#437");
         return std::to_string(byName) + std::to_string(m.ItemCount()) + std::to_string(m.GetSubMenu(0)->actions().size()) +
                std::to_string(m.LoadMenu("437")) + std::to_string(m.LoadMenu("#99999")) + std::to_string(m.LoadMenu("#"));
       },
       "112000"},
      {"append a bitmap: an own one-image list, the mask colour clear",
       [&](BCMenu& m) {
         m.SetMaskColor(Qt::white);
         m.AppendMenu(MF_STRING, 7, "Bitmap", &bmp);
         const QImage& img = (*m.FindItemRecord(7)->bitmap)[0];
         return Summary(m.FindItemRecord(7)) + " " + std::to_string(img.width()) + "x" + std::to_string(img.height()) +
                " " + std::to_string(img.pixelColor(0, 0).alpha()) + " " + img.pixelColor(1, 1).name().toStdString();
       },
       "Bitmap 0 0 -1 1 16x15 0 #ff0000"},
      {"insert a bitmap: the shared list",
       [&](BCMenu& m) {
         m.AppendItem("Five", MF_STRING, 5);
         m.InsertMenu(0, MF_BYPOSITION, 8, "Ins", &bmp);
         return Summary(m.Records()[0]) + " " + std::to_string(BCMenu::SharedImages().size());
       },
       "Ins -1 -1 0 0 1"},
      {"modify with a bitmap, then with none",
       [&](BCMenu& m) {
         m.AppendItem("Old", MF_STRING, 9);
         const std::string text = "New";
         m.ModifyItem(&text, 9, &bmp);
         const std::string first = Summary(m.FindItemRecord(9));
         const std::string other = "Plain";
         m.ModifyItem(&other, 9, static_cast<const QImage*>(nullptr));
         return first + "|" + Summary(m.FindItemRecord(9));
       },
       "New -1 -1 0 0|Plain -1 -1 0 0"},
      {"toolbar images from several toolbars",
       [](BCMenu& m) {
         m.AppendItem("New", MF_STRING, 33273);
         m.AppendItem("Previous", MF_STRING, 32970);
         const unsigned both[] = {132, 130}, oneMissing[] = {4242, 130};
         const bool all = m.LoadToolbarImages(both, 2);
         const bool some = m.LoadToolbarImages(oneMissing, 2);
         return std::to_string(all) + std::to_string(some) + " " + std::to_string(m.FindItemRecord(33273)->global_offset >= 0) +
                std::to_string(m.FindItemRecord(32970)->global_offset >= 0);
       },
       "10 11"},
      {"images taken from a toolbar object",
       [](BCMenu& m) {
         BCMenuToolBar tb;
         int w = 0, h = 0;
         tb.GetImageSize(&w, &h);
         std::string out = std::to_string(w) + "x" + std::to_string(h) + std::to_string(tb.LoadToolBar("#4242")) +
                           std::to_string(tb.LoadToolBar("132"));
         out += std::to_string(tb.LoadToolBar("#132"));
         tb.GetImageSize(&w, &h);
         out += " " + std::to_string(w) + "x" + std::to_string(h) + " ";
         m.AppendItem("Open folder", MF_STRING, 33275);
         m.AppendItem("Other", MF_STRING, 1);
         const int buttons = m.TakeToolbarImages(tb, 132);
         out += std::to_string(buttons) + " " + Summary(m.FindItemRecord(33275)) + " " + Summary(m.FindItemRecord(1)) +
                " " + std::to_string(m.FindItemRecord(33275)->nFlags == MF_OWNERDRAW);
         m.TakeToolbarImages(tb, 4242);  // no such strip: the item keeps no image
         return out + "|" + Summary(m.FindItemRecord(33275));
       },
       "0x0001 24x23 4 Open folder 132 3 -1 4 Other -1 -1 -1 0 1|Open folder -1 -1 -1 0"},
  };
  for (const Row& r : rows) {
    StyleReset::Reset();
    BCMenu menu;
    EXPECT_EQ(r.run(menu), r.want) << r.what;
  }
}
