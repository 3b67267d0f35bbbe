// Skinned button, colour button, bitmap strip, seek slider and thumb, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>

#include "common/test_support.h"
#include "controls/bititem.h"
#include "controls/bitslider.h"
#include "controls/bitwnd.h"
#include "controls/btnst.h"
#include "controls/colorbutton.h"
#include "controls/navigatetoolbar.h"
#include "controls/resource_images.h"
#include "core/quillmere.h"
#include "dictionary/minihtmldlg.h"
#include "platform/command_ui_clock.h"
#include "platform/shell.h"
#include "practice/exercisesentencedlg.h"

namespace {

// Drives the controls with synthetic events and drawn pixmaps, then checks status codes, geometry,
// frame numbers and single pixels. Events go through QApplication::sendEvent, which returns after
// the widget has handled them, so a test can check the result on its next line. Tests on the
// ControlsTest fixture begin with qmtest::ResetApp, and SliderTest adds a slider with its strips
// on top of that. The slider communicates through theApp, reading the media length and writing the
// seek request there. The pane toolbar test stands outside the fixture and drives the command
// clock by hand.
QPixmap Solid(int w, int h, QColor c) {
  QPixmap pm(w, h);
  pm.fill(c);
  return pm;
}

// A strip of `frames` cells of 6 x 12, frame i filled with grey level 40 * (i + 1).
QPixmap Frames(int frames) {
  QPixmap pm(6 * frames, 12);
  QPainter p(&pm);
  // The level goes into the red channel alone, so a test tells frames apart with qRed: frame 1
  // reads 80. Six frames reach 240; a seventh would ask for 280, outside QColor's range.
  for (int i = 0; i < frames; ++i) p.fillRect(QRect(6 * i, 0, 6, 12), QColor(40 * (i + 1), 0, 0));
  return pm;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  // The last button argument is what is still held after the event, so a release reports none
  // while a press reports the left button.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint at = {2, 2}) { Mouse(w, QEvent::MouseButtonPress, at); }
void Release(QWidget* w, QPoint at = {2, 2}) { Mouse(w, QEvent::MouseButtonRelease, at); }
void Click(QWidget* w, QPoint at = {2, 2}) {
  Press(w, at);
  Release(w, at);
}

void Enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { qmtest::ResetApp(); }
};

TEST_F(ControlsTest, ButtonColourOffsetsAndStatusCodes) {
  CButtonST b;
  // The starting colour for the whole table, whose rows build on each other. Green can rise only
  // 55, so an offset of 100 becomes 55 for all three channels: 155, 255, 105. From there blue can
  // fall only 105, so -200 becomes -105: 50, 150, 0. Reordering the rows changes the expected
  // values.
  ASSERT_EQ(b.SetColor(0, RGB(100, 200, 50)), 0);
  struct Case { int offset; int status; COLORREF expect; };
  const Case cases[] = {
      {100, 0, RGB(155, 255, 105)},   // one common step, limited by green
      {-300, 5, RGB(155, 255, 105)},  // outside -255..255: refused, unchanged
      {256, 5, RGB(155, 255, 105)},
      {-200, 0, RGB(50, 150, 0)},     // limited by blue, one step for all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.OffsetColor(0, c.offset), c.status) << c.offset;
    COLORREF got = 0;
    b.GetColor(0, &got);
    EXPECT_EQ(got, c.expect) << c.offset;
  }
  COLORREF dummy = 0;
  // A bad colour index answers 3, distinct from 5 for a bad offset and 4 for a bad alignment.
  EXPECT_EQ(b.SetColor(6, 0), 3);
  EXPECT_EQ(b.GetColor(6, &dummy), 3);
  EXPECT_EQ(b.OffsetColor(7, 10), 3);
  EXPECT_EQ(b.SetImageAlign(3), 4);
  EXPECT_EQ(b.SetImageAlign(2), 0);
}

TEST_F(ControlsTest, ButtonImageFollowsHoverPressAndGreyCopy) {
  CButtonST b;
  b.resize(40, 40);
  // Only an "in" image: shown in every state.
  b.SetIconHandles(Solid(32, 32, QColor(200, 50, 50)), QPixmap());
  EXPECT_EQ(b.CurrentImageIndex(), 0);
  // A grey copy for "out": out while resting, in while hovered.
  b.SetIconHandles(Solid(32, 32, QColor(200, 50, 50)), QPixmap(), true);
  EXPECT_EQ(b.CurrentImageIndex(), 1);
  QRgb grey = b.Image(1).toImage().pixel(5, 5);
  // 59.8 + 29.35 + 5.7 is 94.85, and the cast truncates it to 94. A grey copy that rounded to 95
  // would fail here.
  int level = static_cast<int>(0.299 * 200 + 0.587 * 50 + 0.114 * 50);
  EXPECT_EQ(qRed(grey), level);
  EXPECT_EQ(qGreen(grey), level);
  EXPECT_EQ(qBlue(grey), level);
  Enter(&b);
  EXPECT_TRUE(b.IsHovered());
  EXPECT_EQ(b.CurrentImageIndex(), 0);
  Leave(&b);
  EXPECT_FALSE(b.IsHovered());
  EXPECT_EQ(b.CurrentImageIndex(), 1);
  // Registered images by number.
  controls::RegisterImage(90001, [] { return Solid(16, 16, Qt::green); });
  // One registered number fills both slots: image 0 is the 16 x 16 picture and image 1 the grey
  // copy made for the resting state.
  EXPECT_EQ(b.SetIcon(90001, CButtonST::kGrayOut), 0);
  EXPECT_EQ(b.Image(0).size(), QSize(16, 16));
  EXPECT_FALSE(b.Image(1).isNull());
}

TEST_F(ControlsTest, ButtonImagePlacement) {
  CButtonST b;
  b.SetIconHandles(Solid(20, 10, Qt::white), QPixmap());
  // Centring a 20 x 10 image here gives left (100 - 20) / 2 = 40 and top (40 - 10) / 2 = 15. With
  // a caption the image keeps 3 pixels from its edge: left 3, top 3, or left 100 - 3 - 20 = 77.
  // The caption then starts after it, at 3 + 20 = 23 for the left alignment.
  const QRect item(0, 0, 100, 40);
  struct Case { int align; const char* caption; QRect image; int captionLeft; int captionTop; };
  const Case cases[] = {
      {0, "", QRect(40, 15, 20, 10), 0, 0},
      {0, "Go", QRect(3, 15, 20, 10), 23, 0},
      {1, "", QRect(40, 15, 20, 10), 0, 0},
      {1, "Go", QRect(40, 3, 20, 10), 0, 10},
      {2, "", QRect(40, 0, 20, 10), 0, 0},
      {2, "Go", QRect(77, 15, 20, 10), 3, 0},
  };
  for (const Case& c : cases) {
    b.SetImageAlign(c.align);
    b.setText(c.caption);
    QRect image, caption;
    b.PlaceImage(item, &image, &caption);
    EXPECT_EQ(image, c.image) << c.align << " '" << c.caption << "'";
    EXPECT_EQ(caption.left(), c.captionLeft) << c.align;
    EXPECT_EQ(caption.top(), c.captionTop) << c.align;
  }
}

TEST_F(ControlsTest, ButtonCheckBoxModeAndUrl) {
  std::vector<std::string> opened;
  platform::SetShellOpenHook([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  CButtonST b;
  b.resize(40, 20);
  b.SetCheckBoxMode(true);
  b.SetURL("https://example.org/help");
  int clicks = 0;
  QObject::connect(&b, &CButtonST::ClickedST, [&] { ++clicks; });
  Click(&b);
  EXPECT_EQ(b.GetCheckState(), 1);
  Click(&b);
  EXPECT_EQ(b.GetCheckState(), 0);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(opened.empty());  // a check box never opens its address
  b.SetCheck(5);
  EXPECT_EQ(b.GetCheckState(), 1);
  // A plain button opens its address through the desktop shell.
  b.SetCheckBoxMode(false);
  Click(&b);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/help"});
  b.SetURL(std::string(300, 'a'));
  EXPECT_EQ(b.GetURL().size(), 259u);
  // The hook captures the local vector by reference, so it is taken out before that vector goes
  // out of scope.
  platform::SetShellOpenHook({});
}

TEST_F(ControlsTest, ColourButtonPaintsFaceAndCutsCaption) {
  CMyButton b;
  b.resize(80, 30);
  EXPECT_EQ(b.TextColor(), RGB(220, 0, 0));  // red until the owner sets one
  b.SetFaceColor(RGB(0, 128, 255));
  EXPECT_EQ(b.TextColor(), RGB(220, 0, 0));  // the face colour leaves the caption's alone
  b.SetTextColor(RGB(255, 255, 0));
  QImage shot = b.grab().toImage();
  // No caption is set yet, so this point shows the bare face colour.
  EXPECT_EQ(shot.pixelColor(10, 15), QColor(0, 128, 255));
  b.setText(QString(300, QChar('x')));
  EXPECT_EQ(b.DrawnCaption().size(), 259u);
}

TEST_F(ControlsTest, BitItemFramesAndBounds) {
  CBitItem strip(Frames(3), 6, 12);
  EXPECT_EQ(strip.GetFrameCount(), 3u);
  EXPECT_FALSE(strip.IsVertical());
  QRect r;
  // Frames count from 0, so frame 2 starts at 2 * 6 = 12, and index 3, equal to the count, is
  // refused.
  ASSERT_TRUE(strip.GetFrameRect(&r, 2, true));
  EXPECT_EQ(r, QRect(12, 0, 6, 12));
  EXPECT_FALSE(strip.GetFrameRect(&r, 3, true));
  QImage canvas(6, 12, QImage::Format_RGB32);
  QPainter p(&canvas);
  QPoint origin(0, 0);
  EXPECT_TRUE(strip.DrawFrame(&p, 1, false, &origin));
  EXPECT_FALSE(strip.DrawFrame(&p, 3, false, &origin));
  EXPECT_FALSE(strip.DrawFrame(nullptr, 0));
  p.end();
  // 80 is 40 * (1 + 1), which shows that frame 1 was copied and that the refused draws left it
  // alone.
  EXPECT_EQ(qRed(canvas.pixel(3, 6)), 80);
  // With a frame width of 0 the strip is cut by height: 40 / 10 gives four frames, one above the
  // other.
  CBitItem tall(Solid(10, 40, Qt::red), 0, 10);
  EXPECT_TRUE(tall.IsVertical());
  EXPECT_EQ(tall.GetFrameCount(), 4u);
}

TEST_F(ControlsTest, ThumbFramesFollowMouse) {
  QWidget parent;
  CBitItem three(Frames(3), 6, 12), one(Frames(1), 6, 12);
  // Made after the parent so that they are destroyed before it. A Qt parent deletes the children
  // it still has, and these live on the stack.
  CBitWnd thumb(&parent, 7), plain(&parent, 8);
  thumb.SetBitmap(&three);
  plain.SetBitmap(&one);
  EXPECT_EQ(thumb.size(), QSize(6, 12));
  int commands = 0;
  // Adding up the ids checks both number and count: one command from thumb 7 gives 7, a repeated
  // one would give 14.
  QObject::connect(&thumb, &CBitWnd::Command, [&](int id) { commands += id; });
  Enter(&thumb);
  EXPECT_EQ(thumb.Frame(), 1);
  Press(&thumb);
  EXPECT_EQ(thumb.Frame(), 2);
  Release(&thumb);
  EXPECT_EQ(thumb.Frame(), 1);
  EXPECT_EQ(commands, 7);
  Leave(&thumb);
  EXPECT_EQ(thumb.Frame(), 0);
  // A one-frame strip stays on frame 0.
  Enter(&plain);
  EXPECT_EQ(plain.Frame(), 0);
  Press(&plain);
  EXPECT_EQ(plain.Frame(), 0);
}

class SliderTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    played = std::make_unique<CBitItem>(Solid(2005, 15, QColor(0, 0, 250)));
    rest = std::make_unique<CBitItem>(Solid(2002, 15, QColor(90, 90, 90)));
    thumbItem = std::make_unique<CBitItem>(Frames(3), 6, 12);
    slider.SetThumb(thumbItem.get());
    slider.SetChannelBitmaps(rest.get(), played.get());
    // With the width of 1000 set next, one pixel is worth 10 units, the factor behind the expected
    // seek requests.
    slider.setRange(0, 10000);
    slider.resize(1000, 15);
  }
  // The slider gets raw pointers to these items. Members are destroyed in reverse order, so
  // declaring the items first keeps them alive until the slider is gone.
  std::unique_ptr<CBitItem> played, rest, thumbItem;
  CBitSlider slider;
};

TEST_F(SliderTest, ReleasePublishesAPositiveSeekRequest) {
  struct Case { int x; int request; };
  // A release at the very start asks for the start (1), never for a negative position.
  for (Case c : {Case{0, 1}, Case{500, 5000}, Case{999, 9990}, Case{1000, 10000}}) {
    // Cleared each round so that a request left by the previous click cannot pass for a new one.
    theApp.m_nSeekRequest = 0;
    Click(&slider, QPoint(c.x, 7));
    EXPECT_EQ(theApp.m_nSeekRequest, c.request) << c.x;
    EXPECT_GE(slider.value(), 0);
  }
  // Pressing the thumb goes to the slider, and the release point decides.
  theApp.m_nSeekRequest = 0;
  QRect t = slider.GetThumbRect();
  Click(slider.Thumb());
  // The click lands at x = 2 inside the thumb, which is left + 2 on the slider, times 10 units a
  // pixel. The tolerance of 20 allows two pixels.
  EXPECT_NEAR(theApp.m_nSeekRequest, (t.left() + 2) * 10, 20);
}

TEST_F(SliderTest, TimeTipForShortAndLongMedia) {
  theApp.m_nMediaLength = 500;  // under a second: the tip keeps its previous text
  slider.UpdateTimeTip(1000);
  EXPECT_EQ(slider.TipText(), "");
  struct Case { std::int64_t length; int x; const char* tip; };
  const Case cases[] = {
      {1900, 1000, "00:01"},        // short media no longer shows 00:00 everywhere
      {1900, 0, "00:00"},
      {600000, 500, "05:00"},
      {600000, -40, "00:00"},       // left of the channel
      {3723000, 1000, "62:03"},
  };
  // The tip is the length scaled by x over the 1000-pixel width, cut to whole seconds: 600000 *
  // 500 / 1000 is 300 s, or 05:00. Minutes do not roll over into hours, so 3723 s reads 62:03.
  for (const Case& c : cases) {
    theApp.m_nMediaLength = c.length;
    slider.UpdateTimeTip(c.x);
    EXPECT_EQ(slider.TipText(), c.tip) << c.length << " @" << c.x;
  }
  EXPECT_EQ(slider.toolTip().toStdString(), "62:03");
  EXPECT_EQ(slider.Thumb()->toolTip().toStdString(), "62:03");
}

TEST_F(SliderTest, WideChannelIsPaintedAndWheelChangesNothing) {
  slider.resize(4200, 15);  // wider than both strips
  // 7000 of 10000 puts the thumb near 0.7 * 4200 = 2940. Pixel 2500 is therefore in the played
  // part and 4150 in the rest, both beyond the roughly 2000 pixels their strips cover.
  slider.setValue(7000);
  QImage shot = slider.grab().toImage();
  int thumbLeft = slider.GetThumbRect().left();
  EXPECT_EQ(shot.pixelColor(2500, 7), QColor(0, 0, 250));   // played part past its strip's width
  EXPECT_EQ(shot.pixelColor(4150, 7), QColor(90, 90, 90));  // rest past its strip's width
  EXPECT_GT(thumbLeft, 2900);
  QWheelEvent wheel(QPointF(100, 7), QPointF(100, 7), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&slider, &wheel);
  EXPECT_EQ(slider.value(), 7000);
}

}  // namespace

// Every button of the small windows and pane toolbars shows a picture or a caption.
TEST_F(ControlsTest, EveryButtonOfTheSmallWindowsShowsAPictureOrACaption) {
  auto shows = [](const QAbstractButton* b) {
    // A CButtonST keeps its picture in its own image slots, so it is asked for image 0; other
    // buttons are asked for their QIcon.
    if (auto* st = qobject_cast<const CButtonST*>(b)) return !st->Image(0).isNull() || !st->text().isEmpty();
    return !b->icon().isNull() || !b->text().isEmpty();
  };
  CMiniHtmlDlg popup;
  popup.Create();
  CExerciseSentenceDlg dictation;
  struct Row {
    const char* window;
    const QAbstractButton* button;
  };
  std::vector<Row> rows;
  for (int id : {CMiniHtmlDlg::IDC_PREVIOUS, CMiniHtmlDlg::IDC_NEXT, CMiniHtmlDlg::IDC_SAVE, CMiniHtmlDlg::IDC_DELETE,
                 CMiniHtmlDlg::IDC_EXIT})
    rows.push_back({"mini popup", popup.Button(id)});
  rows.push_back({"dictation jump", dictation.m_btnJump});
  rows.push_back({"dictation play", dictation.m_btnPlayPause});
  for (const Row& r : rows) {
    // Stops the test on a missing button, since the check below dereferences the pointer.
    ASSERT_NE(r.button, nullptr) << r.window;
    EXPECT_TRUE(shows(r.button)) << r.window << " " << r.button->property("controlId").toInt();
  }
  for (unsigned toolbar : {130u, 131u, 132u, 133u}) {
    // A new bar for each number, so the actions checked belong to that toolbar alone.
    CNavigateToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(toolbar));
    for (QAction* a : bar.actions()) {
      if (a->isSeparator()) continue;
      EXPECT_TRUE(!a->icon().isNull() || !a->text().isEmpty()) << toolbar << " " << a->toolTip().toStdString();
    }
  }
}

// A pane's toolbar asks its owner for the states when it is shown and whenever the program
// brings command states up to date, and never while its pane is hidden.
TEST(PaneToolBar, UpdatesItsStatesOnlyWhileShown) {
  // Counts how often the bar asks for a state. Declared before the pane, it outlives the bar,
  // which is the pane's child and is deleted with it.
  struct Owner : platform::CommandTarget {
    int asked = 0;
    bool enabled = true;
    bool OnUpdateCommand(unsigned, platform::CmdUI& ui) override {
      ++asked;
      ui.Enable(enabled);
      return true;
    }
  } owner;
  QWidget pane;
  auto* bar = new CNavigateToolBar(&pane);
  ASSERT_TRUE(bar->LoadToolBar(132));
  bar->SetOwner(&owner);
  // Tries both ways a hidden bar might ask: an explicit tick, then 300 ms of event processing for
  // any timer of its own.
  platform::CommandUIClock::Instance().Tick();
  qmtest::ProcessEvents(300);
  EXPECT_EQ(owner.asked, 0) << "hidden";

  pane.show();
  // Checked straight after show(), with no tick in between, so showing the pane itself triggers
  // the round. Toolbar 132 has four buttons, and each later round adds four more.
  EXPECT_EQ(owner.asked, 4) << "once per button when shown";
  owner.enabled = false;
  platform::CommandUIClock::Instance().Tick();
  EXPECT_EQ(owner.asked, 8);
  EXPECT_FALSE(bar->ButtonAction(33273)->isEnabled());
  // Time passes here without a tick, so a count still at 8 shows that only the shared clock drives
  // the updates.
  qmtest::ProcessEvents(300);
  EXPECT_EQ(owner.asked, 8) << "no clock of its own";

  pane.hide();
  platform::CommandUIClock::Instance().Tick();
  EXPECT_EQ(owner.asked, 8) << "hidden again";
  pane.show();
  EXPECT_EQ(owner.asked, 12);
}
