// The ribbon: a tab row with the application button, and per tab a strip of captioned
// panels holding large buttons (image over text), columns of small buttons and check
// boxes, split buttons with menus, font and size boxes, colour buttons and edit boxes.
// It is built from a RibbonDefinition (res/ribbon.xml) and sends every element's command
// number through commandTriggered(); the owner routes it (CommandRouter) and asks the same
// router for each element's enabled and checked state (UpdateCommandUI).
#pragma once

#include <QColor>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "platform/ribbon_def.h"

class QTabBar;
class QStackedWidget;
class QToolButton;
class QMenu;

namespace platform {

class CommandRouter;

// The colours of one look of the ribbon.
struct RibbonColors {
  QColor tabStrip{"#2d2d30"};      // row behind the tabs
  QColor tabText{"#e8e8e8"};
  QColor tabSelectedText{"#1e1e1e"};
  QColor bodyTop{"#f4f6f8"};       // panel area, top to bottom
  QColor bodyBottom{"#dfe3e8"};
  QColor border{"#9aa4ae"};
  QColor panelSeparator{"#c3c9cf"};
  QColor panelCaption{"#4a525a"};
  QColor text{"#1e1e1e"};
  QColor hover{"#fde9a9"};
  QColor hoverBorder{"#e3b44b"};
  QColor pressed{"#f9c76b"};
  QColor appButtonTop{"#3f8ee0"};
  QColor appButtonBottom{"#1b5aa8"};
};

class RibbonBar : public QWidget {
  Q_OBJECT

 public:
  explicit RibbonBar(QWidget* parent = nullptr);
  ~RibbonBar() override;

  // Builds the ribbon from a definition file or resource; false (ribbon left empty) when it
  // cannot be read.
  bool LoadFromResource(const QString& path);
  void Build(const RibbonDefinition& definition);
  const RibbonDefinition& Definition() const { return definition_; }

  // The router asked for menu states before a menu opens (may be null).
  void SetCommandRouter(CommandRouter* router) { router_ = router; }
  // Asks the router for the state of every element of the tab on show (and of those outside
  // the tabs) and shows it; the elements of a tab are brought up to date when it is shown
  // (with the router given to SetCommandRouter).
  void UpdateCommandUI(CommandRouter& router);

  // ---- Tabs ----
  int GetCategoryCount() const;
  std::string GetCategoryName(int index) const;
  int GetActiveCategory() const;
  std::string GetActiveCategoryName() const;
  // Selects a tab; with notify false no activeCategoryChanged is sent (the owner puts the
  // ribbon back on a tab whose change it refused).
  void SetActiveCategory(int index, bool notify = false);
  void ShowCategory(int index, bool show);
  bool IsCategoryVisible(int index) const;

  // Shows or hides the panels of the tabs (only the tab row stays).
  void ShowElements(bool show);
  bool ElementsShown() const;

  // ---- Elements by command number (the first one when an id appears twice) ----
  QWidget* ElementWidget(unsigned id) const;
  std::vector<QWidget*> ElementWidgets(unsigned id) const;
  // Text of a font, size or edit box; caption of a button.
  std::string ElementText(unsigned id) const;
  void SetElementText(unsigned id, const std::string& text);
  // Colour of a colour button.
  QColor ElementColor(unsigned id) const;
  void SetElementColor(unsigned id, const QColor& color);

  QToolButton* ApplicationButton() const { return appButton_; }
  QTabBar* TabBar() const { return tabs_; }

  void SetColors(const RibbonColors& colors);

 signals:
  void commandTriggered(unsigned id);
  // The learner selected another tab (after the tab changed).
  void activeCategoryChanged(int index);

 private:
  QWidget* MakeLarge(const RibbonElement& e);
  QWidget* MakeSmall(const RibbonElement& e, bool iconOnly);
  QWidget* MakeColorButton(const RibbonElement& e, bool iconOnly);
  QMenu* MakeMenu(const std::vector<RibbonElement>& items, QWidget* parent);
  QWidget* MakePanel(const RibbonPanel& panel);
  void Register(unsigned id, QWidget* w);
  void ApplyTooltip(QWidget* w, const RibbonElement& e) const;
  QIcon ColorIcon(const RibbonElement& e, const QColor& c) const;

  RibbonDefinition definition_;
  QToolButton* appButton_ = nullptr;
  QMenu* appMenu_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* body_ = nullptr;
  CommandRouter* router_ = nullptr;
  // The widgets of the elements by command number (menu items are brought up to date
  // when their menu opens).
  std::multimap<unsigned, QWidget*> slots_;
  std::map<QWidget*, int> pageOf_;  // the tab page of each element on one
  std::map<unsigned, QColor> colors_;
  std::map<unsigned, const RibbonElement*> colorElements_;
};

}  // namespace platform
