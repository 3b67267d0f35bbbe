// The ribbon definition: tabs (categories), panels and their elements, read from an XML
// file (normally the resource ":/ribbon.xml"). Loading is separate from the widget so the
// definition can be checked without a window.
//
// Element tags: <button> (size="large" or "small"; with <item> children it is a split
// button when it has its own id, a menu button otherwise), <check>, <font>, <combo>,
// <color>, <edit>, <separator> and <group> (a row of elements). Attributes: id, name
// (the ID_ constant), caption, image (a key of the icon table), tip, desc, width, items
// (";"-separated options), text (initial text), color (#rrggbb), kind="radio"|"gallery".
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct RibbonElement {
  enum class Kind { Button, CheckBox, FontBox, ComboBox, ColorButton, EditBox, Separator, Group, MenuItem };
  Kind kind = Kind::Button;
  unsigned id = 0;
  std::string name;         // the ID_ constant
  std::string caption;
  std::string image;        // key of the icon table
  std::string tooltip;      // title of the tooltip; the caption when empty
  std::string description;  // text under the tooltip title
  bool large = false;
  bool radio = false;       // menu item of a radio group
  bool gallery = false;     // menu item shown as a gallery entry
  int width = 0;            // pixels, for boxes
  std::vector<std::string> options;  // combo entries
  std::string text;         // initial text of a box
  std::string color;        // initial colour of a colour button, "#rrggbb"
  std::vector<RibbonElement> items;  // menu items, or the members of a group

  bool HasMenu() const { return kind != Kind::Group && !items.empty(); }
  // A button with a menu that also runs its own command when its main part is clicked.
  bool IsSplit() const { return HasMenu() && id != 0; }
};

struct RibbonPanel {
  std::string name;
  std::string image;
  std::vector<RibbonElement> elements;
};

struct RibbonCategory {
  std::string name;
  std::string smallImages;  // image strips of the tab, as the definition names them
  std::string largeImages;
  std::vector<RibbonPanel> panels;
};

struct RibbonDefinition {
  bool tooltips = true;
  bool tooltipDescriptions = true;
  bool keyTips = true;
  bool printPreview = false;
  RibbonElement applicationButton;  // its items are the application menu
  std::vector<RibbonCategory> categories;

  // Every element with a command (buttons, boxes, menu items, the application menu), in
  // definition order; the same id may appear more than once.
  std::vector<const RibbonElement*> AllElements() const;
  // The first element with the command id, null when none.
  const RibbonElement* Find(unsigned id) const;
};

// Parses a definition; nullopt (and the reason in *error) when the XML is malformed or an
// element is unknown.
std::optional<RibbonDefinition> ParseRibbonDefinition(const QByteArray& xml, std::string* error = nullptr);
// Reads and parses a definition file or resource (":/ribbon.xml").
std::optional<RibbonDefinition> LoadRibbonDefinition(const QString& path, std::string* error = nullptr);

}  // namespace platform
