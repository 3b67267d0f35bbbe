// Talk downloads handed over on the X clipboard: the downloader takes the entries, downloads
// them into the catalogue media folder and clears the clipboard.
#include <QApplication>
#include <QClipboard>

#include "downloader_fixture.h"

namespace {

using namespace dltest;

TEST(DownloaderClipboard, TakesTalkEntriesIntoThePlaylistFolder) {
  const std::string media = MakeMedia(64 * 1024);
  MediaServer server(media);
  server.SetPauseMs(5);
  const std::string entries = "OrvelSoftDL:" + server.Url("/media/a.mp4") + "  OrvelSoftDL:" + server.Url("/media/b-light.mp4") + "  ";
  QApplication::clipboard()->setText(QString::fromStdString(entries));

  DownloaderRun run(DisplayKind::X11);
  const std::string playlist = run.Home() + "Playlist/";
  ASSERT_TRUE(run.WaitFor([&] { return qmtest::ReadFile(playlist + "a.mp4") == media && qmtest::ReadFile(playlist + "b-light.mp4") == media; },
                          20s));
  // Taken once: the entries are gone from the clipboard.
  EXPECT_TRUE(run.WaitFor([] { return QApplication::clipboard()->text().isEmpty(); }, 5s));
  EXPECT_EQ(server.Ranges().size(), 2u);
}

}  // namespace
