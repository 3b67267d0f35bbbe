// OrvelSoftDownloader: the download helper the player starts (hidden, without arguments) and
// drives through the command files below its program folder. It ends on SIGTERM, and by
// itself once no player runs on its folder any more and its last download has ended.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "downloader.h"
#include "platform/paths.h"
#include "platform/player_presence.h"
#include "protocol.h"
#include "task_window.h"

namespace {

std::atomic<bool> g_stopRequested{false};

void OnStopSignal(int) { g_stopRequested.store(true); }

// $QUILLMERE_HOME when set, else the folder above the downloader's own folder
// (<program folder>/Downloader/OrvelSoftDownloader).
std::string FindProgramFolder() {
  if (const char* home = std::getenv("QUILLMERE_HOME"); home && *home) return platform::WithTrailingSlash(home);
  std::string folder = platform::FolderOf(platform::ExecutablePath());  // .../Downloader/
  if (!folder.empty()) folder.pop_back();
  return platform::FolderOf(folder);
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether Qt can reach a display, tested before QApplication exists (which cannot recover
// from a missing one).
bool DisplayAvailable() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string qpaName = qpa ? qpa : "";
  if (qpaName.rfind("offscreen", 0) == 0 || qpaName.rfind("minimal", 0) == 0) return true;
  if (qpaName.rfind("wayland", 0) == 0) return EnvSet("WAYLAND_DISPLAY");
  if (EnvSet("WAYLAND_DISPLAY") && qpaName.empty()) return true;
  if (!EnvSet("DISPLAY")) return false;
  // A local X display ":N" has its socket in /tmp/.X11-unix.
  const std::string display = std::getenv("DISPLAY");
  if (display.rfind(':', 0) == 0) {
    const std::string number = display.substr(1, display.find('.') == std::string::npos ? std::string::npos : display.find('.') - 1);
    struct stat st {};
    return ::stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0;
  }
  return true;
}

// One instance at a time: an exclusive lock held for the life of the process. Returns the
// lock's descriptor, -1 when another instance holds it, -2 when it cannot be made.
int TakeInstanceLock(const std::string& programFolder) {
  const std::string dir = programFolder + "AppData/Temp/";
  platform::MakeDirectories(dir);
  const int fd = ::open((dir + "OrvelSoftDownloader.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -2;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string programFolder = FindProgramFolder();
  const int lockFd = TakeInstanceLock(programFolder);
  if (lockFd == -1) {
    std::cerr << "OrvelSoftDownloader: another instance is already running for " << programFolder << "\n";
    return 3;
  }
  if (lockFd < 0) {
    std::cerr << "OrvelSoftDownloader: cannot use the program folder " << programFolder << "\n";
    return 1;
  }

  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    qmdl::Downloader downloader(programFolder);
    std::string error;
    if (!downloader.Start(&error)) {
      std::cerr << "OrvelSoftDownloader: " << error << "\n";
      curl_global_cleanup();
      return 1;
    }

    // Qt is started only when a display can be reached: it serves the task window and the
    // clipboard hand-over of talk downloads. Without a display the downloader works alone.
    std::unique_ptr<QApplication> app;
    std::unique_ptr<qmdl::TaskWindow> window;
    if (DisplayAvailable()) {
      app = std::make_unique<QApplication>(argc, argv);
      QApplication::setQuitOnLastWindowClosed(false);
      QClipboard* clipboard = QApplication::clipboard();
      auto takeClipboard = [&downloader, clipboard, programFolder]() {
        const QString text = clipboard->text();
        const auto addresses = qmdl::ParseClipboardEntries(text.toStdString());
        if (addresses.empty()) return;
        // Talk downloads go to the catalogue media folder, where the playlist looks for them.
        for (const std::string& address : addresses) downloader.AddDownload(address, programFolder + "Playlist", {});
        // Taken: clear them so they are not taken twice.
        if (clipboard->text() == text) clipboard->clear();
      };
      QObject::connect(clipboard, &QClipboard::dataChanged, takeClipboard);
      takeClipboard();
    }

    auto lastRefresh = std::chrono::steady_clock::now();
    auto lastPlayerCheck = lastRefresh;
    while (!g_stopRequested.load()) {
      downloader.Step(app ? 50 : 100);
      if (app) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (downloader.TakeShowRequest()) {
        if (app) {
          if (!window) window = std::make_unique<qmdl::TaskWindow>();
          window->Refresh(downloader.Tasks());
          window->show();
          window->raise();
          window->activateWindow();
        } else {
          std::cerr << "OrvelSoftDownloader: no display to show the window on\n";
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (window && window->isVisible() && now - lastRefresh >= std::chrono::seconds(1)) {
        window->Refresh(downloader.Tasks());
        lastRefresh = now;
      }
      // The player that drives this program has ended and nothing is left to do: a
      // downloader kept waiting would still run at the player's next start, and beyond.
      if (now - lastPlayerCheck >= std::chrono::seconds(1)) {
        lastPlayerCheck = now;
        if (!downloader.HasDownloadLeft() && !downloader.CommandWaiting() && !(window && window->isVisible()) &&
            !platform::PlayerPresence::IsHeld(programFolder))
          break;
      }
    }
    // Records are renamed into place whole, so stopping here never leaves half a record.
    downloader.Shutdown();
    window.reset();
    app.reset();
  }
  curl_global_cleanup();
  ::close(lockFd);
  return 0;
}
