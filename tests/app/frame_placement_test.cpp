// Where the restored frame goes on a work area: four fifths of it, centred, without a kept
// place; a kept place as it was where it fits, else brought back onto the work area with its
// title bar, its client area moving and shrinking with it; nothing usable kept, the default.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <optional>

#include "app/frame_placement.h"
#include "common/test_support.h"

using frame::FitRestoredPlace;
using frame::RestoredPlace;

namespace {

// A kept place with a title bar of 20 and borders of 1 and 5 pixels around its client.
RestoredPlace Kept(int x, int y, int width, int height) {
  const QRect frame(x, y, width, height);
  return {frame, frame.marginsRemoved(QMargins(1, 20, 1, 5))};
}

}  // namespace

TEST(FramePlacement, TheRestoredFrameFitsTheWorkArea) {
  const QRect laptop(0, 0, 1366, 768);
  const QRect belowPanel(0, 30, 1600, 970);  // a panel along the top
  const QRect secondMonitor(1600, 0, 1280, 1024);
  const struct Case {
    const char* name;
    std::optional<RestoredPlace> kept;
    QRect available;
    QSize least;
    RestoredPlace expected;
  } cases[] = {
      {"nothing kept", std::nullopt, laptop, {}, {QRect(137, 77, 1092, 614), QRect(137, 77, 1092, 614)}},
      {"nothing kept, below a panel", std::nullopt, belowPanel, {}, {QRect(160, 127, 1280, 776), QRect(160, 127, 1280, 776)}},
      {"nothing kept, bars wider than four fifths", std::nullopt, laptop, {1120, 274},
       {QRect(123, 77, 1120, 614), QRect(123, 77, 1120, 614)}},
      {"kept, and it fits", Kept(40, 30, 1202, 585), laptop, {}, Kept(40, 30, 1202, 585)},
      {"kept on a monitor no longer there", Kept(1700, 100, 1000, 700), laptop, {}, Kept(366, 68, 1000, 700)},
      {"kept on the second monitor, which is there", Kept(1700, 100, 1000, 700), secondMonitor, {},
       Kept(1700, 100, 1000, 700)},
      {"kept on a larger screen", Kept(0, 0, 1600, 1000), laptop, {}, Kept(0, 0, 1366, 768)},
      {"its title bar above the work area", Kept(100, -20, 1000, 600), belowPanel, {}, Kept(100, 30, 1000, 600)},
      {"its client narrower than the bars need", Kept(100, 100, 900, 600), laptop, {1120, 274},
       Kept(100, 100, 1122, 600)},
      {"a client outside its frame", RestoredPlace{QRect(0, 0, 800, 600), QRect(900, 0, 100, 100)}, laptop, {},
       {QRect(137, 77, 1092, 614), QRect(137, 77, 1092, 614)}},
      {"an empty place", RestoredPlace{QRect(10, 10, 0, 600), QRect(10, 10, 0, 600)}, laptop, {},
       {QRect(137, 77, 1092, 614), QRect(137, 77, 1092, 614)}},
      {"a place no screen reaches", Kept(2000000000, 0, 800, 600), laptop, {},
       {QRect(137, 77, 1092, 614), QRect(137, 77, 1092, 614)}},
  };
  for (const Case& c : cases) {
    const RestoredPlace got = FitRestoredPlace(c.kept, c.available, c.least);
    EXPECT_EQ(got.frame, c.expected.frame) << c.name;
    EXPECT_EQ(got.client, c.expected.client) << c.name;
    EXPECT_TRUE(c.available.contains(got.frame)) << c.name;
  }
}

// What the profile holds is read back, and what it should not hold (another program's
// values, a hand edit) leaves the default place.
TEST(FramePlacement, TheProfileGivesThePlaceBackOrNothing) {
  QSettings profile(QString::fromStdString(qmtest::MakeTempDir("profile") + "p.ini"), QSettings::IniFormat);
  auto restoredFrom = [&](const QVariant& frame, const QVariant& client) {
    profile.setValue("Frame/RestoredFrame", frame);
    profile.setValue("Frame/RestoredClient", client);
    QWidget window;
    frame::FramePlacement placement(&window, [] { return false; });
    placement.Load(profile);
    placement.ShowMaximized();
    return placement.Restored();
  };
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const RestoredPlace fallback = FitRestoredPlace(std::nullopt, available, {});
  const RestoredPlace kept = Kept(available.x() + 10, available.y() + 10, 300, 200);
  const RestoredPlace got = restoredFrom(kept.frame, kept.client);
  EXPECT_EQ(got.frame.topLeft(), kept.frame.topLeft());
  EXPECT_EQ(got.client.topLeft(), kept.client.topLeft());
  for (const auto& [frame, client] : {std::pair<QVariant, QVariant>{"junk", kept.client},
                                      {kept.frame, QVariant()},
                                      {QRect(0, 0, -5, 10), kept.client}})
    EXPECT_EQ(restoredFrom(frame, client).frame.topLeft(), fallback.frame.topLeft()) << frame.toString().toStdString();
}
