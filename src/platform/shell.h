// What the desktop shell does for the program: open a file, folder or address with the
// user's default application, and let the user choose a folder.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// Opens a file, folder or address with the desktop's default handler (xdg-open).
bool ShellOpen(const std::string& pathOrUrl);
// Shows a file or folder selected in the desktop's file manager (its "show items" call
// over D-Bus), else opens the containing folder with the default handler.
bool ShowInFolder(const std::string& path);
void SetShowInFolderHook(std::function<bool(const std::string&)> hook);
// The folder chooser: the chosen folder, or "" when the user cancels.
std::string BrowseForFolder(QWidget* owner, const std::string& title);
// The file-open chooser with one filter ("Name (*.ext)"): the chosen file, or "" on cancel.
std::string ChooseFileToOpen(QWidget* owner, const std::string& filter);

// The file-save chooser: filter ("Name (*.ext)"), suggested file name, suffix added to a
// name without one; asks before overwriting. The chosen path, or "" on cancel.
std::string ChooseFileToSave(QWidget* owner, const std::string& filter, const std::string& fileName,
                             const std::string& defaultSuffix);
void SetSaveChooserHook(std::function<std::string(const std::string& fileName)> hook);

// The user's desktop folder: $XDG_DESKTOP_DIR, else the one the XDG user-dirs name.
std::string DesktopFolder();

// Tests intercept these: the opener sees every ShellOpen, the choosers answer
// BrowseForFolder and ChooseFileToOpen.
void SetShellOpenHook(std::function<bool(const std::string&)> hook);
void SetFolderChooserHook(std::function<std::string(const std::string& title)> hook);
void SetFileChooserHook(std::function<std::string(const std::string& filter)> hook);

}  // namespace platform
