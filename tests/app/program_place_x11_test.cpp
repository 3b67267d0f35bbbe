// The built program's frame under a window manager, on a laptop's 1366 x 768 screen: it starts
// maximised; restored (as a double click on its title bar does) it is smaller than the work
// area and lies inside it, its title bar on the screen; the place the learner gives it is the
// place it is restored to in the next run. On a screen narrower than its bars need, and with a
// long message shown, it stays within the screen.
#include <gtest/gtest.h>

#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "common/test_support.h"
#include "platform/paths.h"

// Last: Xlib's macros (KeyPress, Status, ...) would clash with Qt's names.
#include "common/private_x_server.h"

namespace {

using qmtest::PrivateXServer;

// The program started on the X server with its own program folder and profile; stopped, and
// awaited, through the window manager's close when the run ends.
class ProgramRun {
 public:
  ProgramRun(const PrivateXServer& x, const std::string& home, const std::string& program = QM_PROGRAM_DIR "/Quillmere")
      : x_(x), output_(home + "program-output.txt") {
    pid_ = qmtest::Spawn({program},
                         qmtest::EnvironmentWith({{"DISPLAY", x.name()},
                                                  {"QUILLMERE_HOME", home},
                                                  {"XDG_CONFIG_HOME", home + "config"},
                                                  {"QT_QPA_PLATFORM", "xcb"}}),
                         output_);
  }
  ~ProgramRun() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string Output() const { return qmtest::ReadFile(output_).substr(0, 4000); }
  // The frame's own window once the window manager has maximised it, as the program asks.
  PrivateXServer::Area MaximisedFrame() const {
    PrivateXServer::Area frame;
    qmtest::WaitFor([&] { return (frame = x_.ClientWindowOf(pid_)).window != 0 && x_.Maximized(frame.window); },
                    60000, 100);
    return frame;
  }
  // Restores the frame as a double click on its title bar does; its place then, its frame
  // included, or an empty place when it stayed maximised.
  QRect Restore(const PrivateXServer::Area& frame) const {
    x_.SetMaximized(frame.window, false);
    PrivateXServer::Area now;
    if (!qmtest::WaitFor([&] { return !x_.Maximized(frame.window); }, 10000, 50)) return {};
    // The manager's configure follows its state: wait until the place stays.
    QRect place, last;
    qmtest::WaitFor(
        [&] {
          last = place;
          now = x_.ClientWindowOf(pid_);
          place = now.window ? x_.FrameOf(now) : QRect();
          return place == last && place.isValid();
        },
        10000, 200);
    return place;
  }
  // Closes the frame with the window manager's close button; true when the program ended well.
  bool Close(const PrivateXServer::Area& frame) {
    x_.Close(frame.window);
    int status = -1;
    if (!qmtest::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 30000, 100)) return false;
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  const PrivateXServer& x_;
  std::string output_;
  pid_t pid_ = -1;
};

}  // namespace

TEST(ProgramX11, TheRestoredFrameLiesInsideTheWorkAreaAndKeepsItsPlace) {
  PrivateXServer x("1366x768", true);
  ASSERT_NE(x.display(), nullptr) << "no private X server";
  ASSERT_TRUE(x.HasWindowManager()) << "openbox did not start (scripts/packages.txt)";
  const QRect work = x.WorkArea();
  const std::string home = qmtest::MakeTempDir("program");
  platform::MakeDirectories(home + "config");

  QRect given;
  {
    ProgramRun run(x, home);
    ASSERT_GT(run.pid(), 0);
    const PrivateXServer::Area frame = run.MaximisedFrame();
    ASSERT_NE(frame.window, 0u) << "the frame was not maximised; " << run.Output();
    // Nothing kept yet: four fifths of the work area, centred (or as wide as the frame's
    // bars need, a little more on this screen), title bar and borders on the screen.
    const QRect restored = run.Restore(frame);
    ASSERT_TRUE(restored.isValid()) << "the frame stayed maximised";
    EXPECT_TRUE(work.contains(restored)) << "frame " << restored.x() << "," << restored.y() << " " << restored.width()
                                         << "x" << restored.height();
    EXPECT_LT(restored.width(), work.width());
    EXPECT_LE(restored.height(), work.height() * 4 / 5 + 40);
    EXPECT_NEAR(restored.center().x(), work.center().x(), 40);
    EXPECT_NEAR(restored.center().y(), work.center().y(), 40);

    // The learner moves and resizes it, maximises it again and closes the program.
    // The manager places the frame's decorations or its client at the point asked for, as its
    // gravity has it: the frame lands within a title bar of it.
    auto landed = [](const QRect& at) {
      return std::abs(at.x() - 40) <= 10 && std::abs(at.y() - 30) <= 40 && at.width() >= 1200;
    };
    ASSERT_TRUE(x.Do("windowsize " + std::to_string(frame.window) + " 1200 560"));
    ASSERT_TRUE(x.Do("windowmove " + std::to_string(frame.window) + " 40 30"));
    // Until it has landed and stays there.
    qmtest::WaitFor(
        [&] {
          const QRect last = std::exchange(given, x.FrameOf(x.ClientWindowOf(run.pid())));
          return given == last && landed(given);
        },
        10000, 200);
    ASSERT_TRUE(landed(given)) << "the frame is at " << given.x() << "," << given.y() << " " << given.width() << "x"
                          << given.height();
    // The program has seen its new place before the manager maximises it.
    ASSERT_TRUE(x.Ping(frame.window)) << "the program did not answer";
    x.SetMaximized(frame.window, true);
    ASSERT_TRUE(qmtest::WaitFor([&] { return x.Maximized(frame.window); }, 10000, 50));
    ASSERT_TRUE(run.Close(frame)) << run.Output();
  }

  // The next run starts maximised and restores to that place.
  ProgramRun run(x, home);
  const PrivateXServer::Area frame = run.MaximisedFrame();
  ASSERT_NE(frame.window, 0u) << "the frame was not maximised; " << run.Output();
  const QRect restored = run.Restore(frame);
  EXPECT_EQ(restored, given) << "restored to " << restored.x() << "," << restored.y() << " " << restored.width() << "x"
                             << restored.height();
  EXPECT_TRUE(run.Close(frame)) << run.Output();
}

// A 1024 x 768 screen is narrower than the frame's ribbon and status bar would have it: the
// frame fills the work area and no more (they give way). The program is a copy without its web
// views' library, as a broken install is: the dictionary pane's page cannot show, and the
// learner is told why in a message naming the library's path, which wraps onto more lines of
// the message bar instead of making the frame wider than the screen.
TEST(ProgramX11, OnASmallScreenTheFrameStaysWithinItWhateverItShows) {
  PrivateXServer x("1024x768", true);
  ASSERT_NE(x.display(), nullptr) << "no private X server";
  ASSERT_TRUE(x.HasWindowManager()) << "openbox did not start (scripts/packages.txt)";
  const QRect work = x.WorkArea();
  const std::string home = qmtest::MakeTempDir("program");
  platform::MakeDirectories(home + "config");
  const std::string broken = qmtest::MakeTempDir("no-web-library") + "Quillmere";
  std::filesystem::copy_file(QM_PROGRAM_DIR "/Quillmere", broken);

  ProgramRun run(x, home, broken);
  ASSERT_GT(run.pid(), 0);
  const PrivateXServer::Area frame = run.MaximisedFrame();
  ASSERT_NE(frame.window, 0u) << "the frame was not maximised; " << run.Output();
  auto within = [&] {
    const PrivateXServer::Area now = x.ClientWindowOf(run.pid());
    return now.window != 0 && work.contains(x.FrameOf(now));
  };
  EXPECT_TRUE(within()) << "frame " << x.FrameOf(frame).width() << " px wide on a " << work.width() << " px work area";

  // "词典窗口" on the ribbon (squeezed to this width) opens the dictionary pane, whose page
  // needs the library: the message bar comes up in the error colour along the bottom.
  ASSERT_TRUE(x.Ping(frame.window)) << "the program did not answer";
  ASSERT_TRUE(x.Do("mousemove --sync " + std::to_string(frame.x + 84) + " " + std::to_string(frame.y + 70) + " click 1"));
  auto redRows = [&] {
    const PrivateXServer::Area now = x.ClientWindowOf(run.pid());
    const QImage strip = x.Grab({now.window, now.x + 3, now.y, 1, now.height});
    int rows = 0;
    for (int y = 0; y < strip.height(); ++y) {
      const QRgb c = strip.pixel(0, y);
      rows += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
    }
    return rows;
  };
  // Two lines of its 20-pixel text at the least: the message is far wider than the screen.
  EXPECT_TRUE(qmtest::WaitFor([&] { return redRows() >= 45; }, 30000, 200))
      << redRows() << " rows of the message bar; " << run.Output();
  ASSERT_TRUE(x.Ping(frame.window)) << "the program did not answer";
  EXPECT_TRUE(within()) << "frame " << x.FrameOf(x.ClientWindowOf(run.pid())).width() << " px wide on a "
                        << work.width() << " px work area";
  EXPECT_TRUE(run.Close(frame)) << run.Output();
}
