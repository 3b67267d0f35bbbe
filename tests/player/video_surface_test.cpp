// Where a video surface's X windows go inside its top-level window: the clip window over
// the part of the surface its ancestors leave visible, the engine's window at the surface's
// whole size inside it.
#include <gtest/gtest.h>

#include "player/video_surface.h"

using video_surface::Place;

TEST(VideoSurfacePlacement, ClipsToTheVisiblePartAndKeepsTheVideoWhole) {
  struct Row {
    const char* name;
    QRect surface, visible;
    bool isVisible;
    double ratio;
    bool shown;
    QRect clip, video;
  };
  const Row rows[] = {
      {"wholly visible", {10, 20, 300, 200}, {0, 0, 1000, 700}, true, 1.0, true, {10, 20, 300, 200}, {0, 0, 300, 200}},
      // The pane is narrower than the surface on its left and top: the video keeps its size and
      // lies partly outside the clip window.
      {"cut on the left and top", {-50, -30, 300, 200}, {0, 0, 1000, 700}, true, 1.0, true, {0, 0, 250, 170},
       {-50, -30, 300, 200}},
      {"cut on the right", {800, 0, 300, 200}, {0, 0, 1000, 700}, true, 1.0, true, {800, 0, 200, 200}, {0, 0, 300, 200}},
      {"device pixels", {10, 20, 300, 200}, {0, 0, 1000, 700}, true, 2.0, true, {20, 40, 600, 400}, {0, 0, 600, 400}},
      {"fractional ratio meets its neighbour", {3, 3, 3, 3}, {0, 0, 100, 100}, true, 1.5, true, {5, 5, 4, 4}, {0, 0, 4, 4}},
      {"hidden", {10, 20, 300, 200}, {0, 0, 1000, 700}, false, 1.0, false, {}, {}},
      {"scrolled out of sight", {10, 800, 300, 200}, {0, 0, 1000, 700}, true, 1.0, false, {}, {}},
      {"no size", {10, 20, 0, 200}, {0, 0, 1000, 700}, true, 1.0, false, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const video_surface::Placement p = Place(r.surface, r.visible, r.isVisible, r.ratio);
    EXPECT_EQ(p.shown, r.shown);
    if (!r.shown) continue;
    EXPECT_EQ(p.clip, r.clip);
    EXPECT_EQ(p.video, r.video);
  }
}
