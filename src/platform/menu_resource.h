// Menu and toolbar resources (res/menus.xml, res/toolbars.xml). A menu resource becomes the
// item sequence of a menu template: each entry has its flags (MF_POPUP opens a level,
// MF_END closes one after the entry), its command id and its caption. Plain menus are built
// from the same sequence, their commands going to a command target.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace platform {

constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_GRAYED = 0x0001;
constexpr unsigned MF_DISABLED = 0x0002;
constexpr unsigned MF_BITMAP = 0x0004;
constexpr unsigned MF_CHECKED = 0x0008;
constexpr unsigned MF_POPUP = 0x0010;
constexpr unsigned MF_MENUBARBREAK = 0x0020;
constexpr unsigned MF_MENUBREAK = 0x0040;
constexpr unsigned MF_END = 0x0080;
constexpr unsigned MF_OWNERDRAW = 0x0100;
constexpr unsigned MF_SEPARATOR = 0x0800;
constexpr unsigned MF_BYPOSITION = 0x0400;

struct MenuTemplateItem {
  unsigned flags = 0;
  unsigned id = 0;
  std::string text;
};

// The template's item sequence of menu resource `id`; nullopt when there is none.
std::optional<std::vector<MenuTemplateItem>> LoadMenuTemplate(unsigned id);

// A plain menu of the resource: its top-level popups as sub-menus of the result, each action
// carrying its command id; a triggered action calls onCommand. Null when there is none.
QMenu* BuildMenuFromResource(unsigned id, QWidget* parent, std::function<void(unsigned)> onCommand);

struct ToolbarResource {
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<unsigned> buttons;       // 0 a separator
  std::vector<std::string> prompts;    // "description\ntip", by the same index
};
std::optional<ToolbarResource> LoadToolbarResource(unsigned id);

// The number a resource name stands for. The program's resources are all numbered, and a
// name reaches one as "#<number>", as resource names write a number; nullopt for any other.
std::optional<unsigned> ResourceIdOfName(const std::string& name);

}  // namespace platform
