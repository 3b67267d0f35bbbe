/*
 * Reads menus and toolbars from XML in the program's resources and turns menus into Qt ones.
 * LoadMenuTemplate flattens the nested XML into a list in document order, where MF_POPUP opens a
 * level and MF_END marks a level's last entry; BuildMenuFromResource walks that list with a stack
 * of open menus. Toolbars are read in the same way but have no nesting. Each call parses its
 * resource anew, and an id that is not found gives nullopt or a null menu.
 */
#include "platform/menu_resource.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QXmlStreamReader>

#include "platform/icons.h"

namespace platform {

namespace {

// InitResources must come first: the resources sit in a static library and cannot be opened until
// registered. A failed open gives empty bytes, which the readers then report as an id not found.
QByteArray ReadResource(const char* name) {
  InitResources();
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Looks for words anywhere in the attribute, so several can be combined in one text with any
// separator.
unsigned FlagsOf(const QXmlStreamAttributes& at) {
  unsigned flags = 0;
  const QString f = at.value("flags").toString();
  if (f.contains("grayed")) flags |= MF_GRAYED;
  if (f.contains("disabled")) flags |= MF_DISABLED;
  if (f.contains("checked")) flags |= MF_CHECKED;
  return flags;
}

}  // namespace

// A parse error also ends the loop, so a menu that had already begun is returned with the entries
// read up to there.
std::optional<std::vector<MenuTemplateItem>> LoadMenuTemplate(unsigned id) {
  QXmlStreamReader xml(ReadResource(":/menus.xml"));
  std::vector<MenuTemplateItem> items;
  bool inMenu = false;
  bool found = false;
  // Per open level: the index of its last entry, which gets MF_END when the level closes.
  std::vector<long> lastOfLevel;
  while (!xml.atEnd()) {
    xml.readNext();
    const QString name = xml.name().toString();
    if (xml.isStartElement()) {
      const auto at = xml.attributes();
      if (name == "menu") {
        inMenu = at.value("id").toUInt() == id;
        if (inMenu) {
          found = true;
          // Starts with one open level, the menu itself; -1 means that it has no entry yet.
          lastOfLevel.assign(1, -1);
        }
        continue;
      }
      if (!inMenu) continue;
      if (name == "popup" || name == "item" || name == "separator") {
        MenuTemplateItem item;
        item.flags = FlagsOf(at);
        if (name == "popup") item.flags |= MF_POPUP;
        if (name == "separator") item.flags |= MF_SEPARATOR;
        item.id = name == "item" ? at.value("id").toUInt() : 0;
        item.text = at.value("text").toString().toStdString();
        items.push_back(item);
        // The entry is recorded in its own level before a popup opens the next one. For item A and
        // popup P holding x, the stack goes [0], [1,-1], [1,2]; closing P marks x, and closing the
        // menu marks P.
        lastOfLevel.back() = static_cast<long>(items.size()) - 1;
        if (name == "popup") lastOfLevel.push_back(-1);
      }
    } else if (xml.isEndElement() && inMenu) {
      // Only popups and menus open levels, so the end tags of items and separators are passed
      // over.
      if (name == "popup" || name == "menu") {
        if (!lastOfLevel.empty() && lastOfLevel.back() >= 0) items[lastOfLevel.back()].flags |= MF_END;
        if (!lastOfLevel.empty()) lastOfLevel.pop_back();
        if (name == "menu") inMenu = false;
      }
    }
  }
  if (!found) return std::nullopt;
  return items;
}

// The returned menu belongs to parent; with a null parent the caller must delete it. Submenus are
// owned by the menu above them.
QMenu* BuildMenuFromResource(unsigned id, QWidget* parent, std::function<void(unsigned)> onCommand) {
  auto items = LoadMenuTemplate(id);
  if (!items) return nullptr;
  auto* root = new QMenu(parent);
  // The root stays at the bottom and is never popped, so back() is valid even after the menu's
  // last entry.
  std::vector<QMenu*> stack{root};
  for (const auto& item : *items) {
    QMenu* level = stack.back();
    if (item.flags & MF_POPUP) {
      QMenu* sub = level->addMenu(QString::fromStdString(item.text));
      stack.push_back(sub);
      continue;
    }
    if (item.flags & MF_SEPARATOR) {
      level->addSeparator();
    } else {
      QAction* a = level->addAction(QString::fromStdString(item.text));
      a->setData(item.id);
      a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
      if (item.flags & MF_CHECKED) {
        // Qt ignores setChecked on an action that is not checkable, so the order matters.
        a->setCheckable(true);
        a->setChecked(true);
      }
      // Copied by value because the item list is gone by the time the action is triggered.
      const unsigned cmd = item.id;
      QObject::connect(a, &QAction::triggered, root, [onCommand, cmd] {
        if (onCommand) onCommand(cmd);
      });
    }
    // MF_END closes this level and every level whose last entry this closes too.
    if (item.flags & MF_END) {
      if (stack.size() > 1) stack.pop_back();
    }
  }
  return root;
}

// buttons and prompts grow together and share their index; a separator takes a place in both, as
// id 0 with an empty prompt.
std::optional<ToolbarResource> LoadToolbarResource(unsigned id) {
  QXmlStreamReader xml(ReadResource(":/toolbars.xml"));
  ToolbarResource tb;
  bool in = false, found = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto at = xml.attributes();
      if (xml.name() == QStringLiteral("toolbar")) {
        in = at.value("id").toUInt() == id;
        if (in) {
          found = true;
          tb.imageWidth = at.value("width").toInt();
          tb.imageHeight = at.value("height").toInt();
        }
      } else if (in && xml.name() == QStringLiteral("button")) {
        tb.buttons.push_back(at.value("id").toUInt());
        tb.prompts.push_back(at.value("prompt").toString().toStdString());
      } else if (in && xml.name() == QStringLiteral("separator")) {
        tb.buttons.push_back(0);
        tb.prompts.emplace_back();
      }
    } else if (xml.isEndElement() && xml.name() == QStringLiteral("toolbar")) {
      in = false;
    }
  }
  if (!found) return std::nullopt;
  return tb;
}

// Accepts '#' and one to five decimal digits: "#316" gives 316, while "#0", "#65536" and "#12a"
// give nothing. The length limit keeps the sum at 99999 or less, so it cannot overflow before the
// range check.
std::optional<unsigned> ResourceIdOfName(const std::string& name) {
  if (name.size() < 2 || name[0] != '#' || name.size() > 6) return std::nullopt;
  unsigned id = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<unsigned>(name[i] - '0');
  }
  // Resource numbers are 16 bits wide.
  if (id == 0 || id > 0xFFFF) return std::nullopt;
  return id;
}

}  // namespace platform
