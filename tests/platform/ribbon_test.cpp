#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFile>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "platform/command.h"
#include "platform/icons.h"
#include "platform/ribbon.h"

using platform::RibbonElement;
using Kind = RibbonElement::Kind;

namespace {

// Loaded on the first call and kept until the program ends, so references and pointers into it
// stay valid across calls. A failed load is reported in the test that asked first, and an empty
// definition is handed out from then on.
const platform::RibbonDefinition& Definition() {
  static platform::RibbonDefinition def = [] {
    // This comes before the load because the ":/" path names a file in the Qt resources.
    platform::InitResources();
    std::string error;
    auto d = platform::LoadRibbonDefinition(":/ribbon.xml", &error);
    EXPECT_TRUE(d) << error;
    return d.value_or(platform::RibbonDefinition{});
  }();
  return def;
}

// The tab and panel an element is in, "" when it is in none.
std::string PlaceOf(unsigned id) {
  // The search goes depth first into menus, so a menu item reports the panel its button stands in:
  // 33344 lies in a menu and still gives "主页/常用功能". It is a std::function because a lambda held in
  // an auto variable could not call itself by name.
  const auto& def = Definition();
  std::function<bool(const std::vector<RibbonElement>&)> holds = [&](const std::vector<RibbonElement>& list) {
    for (const RibbonElement& e : list)
      if (e.id == id || holds(e.items)) return true;
    return false;
  };
  // The application menu is searched first, then the tabs in order, and the first hit wins. An id
  // offered on two tabs therefore reports only the earlier one.
  if (holds(def.applicationButton.items)) return "application";
  for (const auto& c : def.categories)
    for (const auto& p : c.panels)
      if (holds(p.elements)) return c.name + "/" + p.name;
  return "";
}

}  // namespace

TEST(RibbonDefinition, HoldsEveryTabPanelAndElementWithItsCommand) {
  const auto& def = Definition();
  std::vector<std::string> tabs;
  for (const auto& c : def.categories) tabs.push_back(c.name);
  // The order counts too: the tests below use 1 for "播放列表", 2 for "词汇管理" and 3 for "口语练习".
  EXPECT_EQ(tabs, (std::vector<std::string>{"主页", "播放列表", "词汇管理", "口语练习", "配置"}));

  struct Row {
    unsigned id;
    const char* name;
    const char* caption;
    const char* place;
    Kind kind;
  } rows[] = {
      {210, "ID_VIEW_APPLOOK_VS_2008", "Gray", "application", Kind::MenuItem},
      {219, "ID_VIEW_APPLOOK_WINDOWS_7", "Windows 7(&D)", "application", Kind::MenuItem},
      {216, "ID_VIEW_APPLOOK_OFF_2007_BLACK", "Office 2007 (黑色样式)(&L)", "application", Kind::MenuItem},
      {57664, "ID_APP_ABOUT", "关于", "application", Kind::MenuItem},
      {32969, "ID_OPENDICT", "词典窗口", "主页/常用功能", Kind::Button},
      {33344, "ID_MAIN_ONLINE_WORD", "使用网络词典", "主页/常用功能", Kind::MenuItem},
      {32814, "ID_STATUSBAR_PROGRESS_PANE", "播放器", "主页/常用功能", Kind::Button},
      {33122, "ID_CLICK_GETWORD", "鼠标取词", "主页/常用功能", Kind::CheckBox},
      {33360, "ID_RATE_SLOW5", "慢速播放5", "主页/常用功能", Kind::MenuItem},
      {33349, "ID_CLICKMODE_CONTINUE", "点读后继续播放", "主页/常用功能", Kind::MenuItem},
      {4021, "ID_DOWNLOADER_PLAY", "播放模式", "主页/常用功能", Kind::MenuItem},
      {33239, "ID_BUTTON4", "", "主页/段落控制", Kind::Button},
      {33256, "ID_SCRIPT_DOUBLE", "英汉对照", "主页/段落控制", Kind::Button},
      {32951, "ID_BILINGUAL_VIEW", "双语视图", "主页/段落控制", Kind::Button},
      {32797, "ID_FONT_FONT", "", "主页/字体与颜色", Kind::FontBox},
      {32798, "ID_FONT_FONTSIZE", "", "主页/字体与颜色", Kind::ComboBox},
      {32906, "ID_BUTTON_TEMP1", "", "主页/字体与颜色", Kind::Button},
      {32787, "ID_FONT_COLOR", "字体颜色", "主页/字体与颜色", Kind::ColorButton},
      {32788, "ID_BUTTON_BACKCOLOR", "背景颜色", "主页/字体与颜色", Kind::ColorButton},
      {33337, "ID_SCRIPT_DIFF_NEW", "偏移量", "主页/字幕微调", Kind::EditBox},
      {33383, "ID_SAVE_SCRIPTCHANGE", "保存", "主页/字幕微调", Kind::Button},
      {33261, "ID_SHOWTALKINFO", "简介", "播放列表/播放列表", Kind::Button},
      {33064, "ID_PLAYLIST_SCRIPT", "未下载", "播放列表/有无视频筛选", Kind::Button},
      {33039, "ID_PALYLIST_ISSUES", "全球问题", "播放列表/演讲类别", Kind::Button},
      {33046, "ID_PLAYLIST_SORTDURATION", "演讲长度", "播放列表/排序", Kind::Button},
      {33067, "ID_PLAYLIST_SEARCH", "检索", "播放列表/检索", Kind::Button},
      {33277, "ID_DELETE_ALLWORD", "清空生词库", "词汇管理/我的词汇", Kind::MenuItem},
      {33278, "ID_CURRENTUNITUNKOWNW", "生词", "词汇管理/当前单元", Kind::Button},
      {33011, "ID_EXERCISE_COLLEGE4", "整句听写练习", "词汇管理/词汇练习", Kind::MenuItem},
      {33172, "ID_JUDGEUNKOWN", "不认识", "词汇管理/判断", Kind::Button},
      {33124, "ID_SENTENCE_AUTO", "自动", "口语练习/训练模式", Kind::MenuItem},
      {33132, "ID_ALLTEXT_FINISH", "结束", "口语练习/训练模式", Kind::MenuItem},
      {33118, "ID_RECORD_STOP", "停止", "口语练习/录音DIY", Kind::Button},
      {33129, "ID_SPEECH_EXPORT", "导出", "口语练习/导出音频", Kind::Button},
      {33382, "ID_GET_RESOURCE", "资源", "配置/视听资源", Kind::Button},
      {33384, "ID_BROWSER_VIEW", "浏览器", "配置/视听资源", Kind::Button},
      {33157, "ID_UPDATE_SOFT", "更新软件", "配置/软件更新", Kind::Button},
  };
  for (const Row& r : rows) {
    const RibbonElement* e = def.Find(r.id);
    // A missing id ends the test here, since the checks below read through the pointer.
    ASSERT_NE(e, nullptr) << r.id;
    EXPECT_EQ(e->name, r.name) << r.id;
    EXPECT_EQ(e->caption, r.caption) << r.id;
    EXPECT_EQ(e->kind, r.kind) << r.id;
    EXPECT_EQ(PlaceOf(r.id), r.place) << r.id;
  }
  // ID_PLAYLIST is offered on two tabs.
  int playlist = 0;
  // Each comparison adds 0 or 1. The count needs the whole list, because Find gives a single
  // element for an id.
  for (const RibbonElement* e : def.AllElements()) playlist += e->id == 32899;
  EXPECT_EQ(playlist, 2);
  // Split buttons carry their own command and a menu; the look items form a radio group.
  EXPECT_TRUE(def.Find(33243)->IsSplit());
  EXPECT_EQ(def.Find(33361)->items.size(), 11u);
  EXPECT_TRUE(def.Find(218)->radio);
  // The boxes start as the frame expects.
  EXPECT_EQ(def.Find(32797)->text, "Arial");
  EXPECT_EQ(def.Find(32798)->text, "16");
  EXPECT_EQ(def.Find(32798)->options.size(), 14u);
  EXPECT_EQ(def.Find(32798)->options.back(), "");
  EXPECT_EQ(def.Find(33337)->width, 50);
  EXPECT_TRUE(def.tooltips && def.tooltipDescriptions && def.keyTips);
}

TEST(RibbonDefinition, MalformedOrUnknownContentIsRefused) {
  std::string error;
  // This text is well-formed XML, so it is the unknown element inside the panel that must be
  // refused, and the message has to name it.
  EXPECT_FALSE(platform::ParseRibbonDefinition("<ribbon><category name='a'><panel name='p'><knob/></panel></category></ribbon>",
                                               &error));
  EXPECT_NE(error.find("knob"), std::string::npos);
  // Here the XML itself breaks off, while the next text is well formed but has the wrong root
  // element.
  EXPECT_FALSE(platform::ParseRibbonDefinition("<ribbon><category", &error));
  EXPECT_FALSE(platform::ParseRibbonDefinition("<menu/>", &error));
}

TEST(RibbonIcons, EveryImageTheRibbonAndBarsUseResolves) {
  // A set, because several elements may share a picture and each key needs checking just once.
  std::set<std::string> keys;
  std::function<void(const std::vector<RibbonElement>&)> collect = [&](const std::vector<RibbonElement>& list) {
    for (const RibbonElement& e : list) {
      // An element may have no picture, and an empty key would fail the lookup below.
      if (!e.image.empty()) keys.insert(e.image);
      collect(e.items);
    }
  };
  const auto& def = Definition();
  keys.insert(def.applicationButton.image);
  collect(def.applicationButton.items);
  for (const auto& c : def.categories)
    for (const auto& p : c.panels) collect(p.elements);
  // These pictures are added by number, as they are not gathered from the definition. Keys are
  // text, so 112 is looked up as "112".
  for (int id : {112, 316, 319, 359, 360, 367, 368, 369, 377, 421, 447, 448, 453, 454, 455}) keys.insert(std::to_string(id));
  for (const std::string& k : keys) {
    // Two separate conditions: the key must be known, and the icon made from it must not be null.
    EXPECT_TRUE(platform::HasIconKey(k)) << k;
    EXPECT_FALSE(platform::ResourceIcon(k).isNull()) << k;
  }
}

TEST(RibbonBar, BuildsTabsSendsCommandsAndShowsRoutedState) {
  platform::RibbonBar ribbon;
  ribbon.Build(Definition());
  EXPECT_EQ(ribbon.GetCategoryCount(), 5);
  EXPECT_EQ(ribbon.GetActiveCategoryName(), "主页");
  // Hiding a tab does not renumber the others: with 2 hidden, "口语练习" is still 3.
  ribbon.ShowCategory(2, false);
  EXPECT_FALSE(ribbon.IsCategoryVisible(2));
  EXPECT_TRUE(ribbon.IsCategoryVisible(3));

  std::vector<unsigned> commands;
  int tabs = 0;
  // Connected after the building and hiding above, so that nothing sent during the setup is
  // counted.
  QObject::connect(&ribbon, &platform::RibbonBar::commandTriggered, [&](unsigned id) { commands.push_back(id); });
  QObject::connect(&ribbon, &platform::RibbonBar::activeCategoryChanged, [&] { ++tabs; });
  auto* dict = qobject_cast<QToolButton*>(ribbon.ElementWidget(32969));
  ASSERT_NE(dict, nullptr);
  dict->click();
  EXPECT_EQ(commands, std::vector<unsigned>{32969u});
  EXPECT_TRUE(dict->toolTip().contains("词典窗口"));
  // One id can have several widgets, here one on each of the two tabs that offer it.
  EXPECT_EQ(ribbon.ElementWidgets(32899).size(), 2u);

  // Leaving tab 0 is also what makes the next step work: a tab bar signals only a change of index,
  // so setting 0 while on 0 would report nothing.
  ribbon.SetActiveCategory(3, false);  // silent
  EXPECT_EQ(tabs, 0);
  ribbon.TabBar()->setCurrentIndex(0);  // the learner's click
  EXPECT_EQ(tabs, 1);

  EXPECT_EQ(ribbon.ElementText(32797), "Arial");
  EXPECT_EQ(ribbon.ElementText(32798), "16");
  ribbon.SetElementText(32798, "20");
  EXPECT_EQ(ribbon.ElementText(32798), "20");
  EXPECT_EQ(ribbon.ElementColor(32787), QColor("#000000"));
  EXPECT_EQ(ribbon.ElementColor(32788), QColor("#ffffff"));

  platform::CommandTarget frame;
  frame.AddUpdate(33122, [](platform::CmdUI& ui) { ui.SetCheck(1); });
  frame.AddUpdate(33383, [](platform::CmdUI& ui) { ui.Enable(false); });
  // The router gets its targets from this function as plain pointers, so the frame has to live as
  // long as the router is used.
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{&frame}; });
  // Tab 0 is on show again since the click above. Both commands with a handler stand on it, and on
  // another tab they would not be asked.
  ribbon.UpdateCommandUI(router);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(ribbon.ElementWidget(33122))->isChecked());
  EXPECT_FALSE(ribbon.ElementWidget(33383)->isEnabled());
  // The frame has no handler for this command, and that alone must not disable its button.
  EXPECT_TRUE(ribbon.ElementWidget(32969)->isEnabled());

  // A disabled check box looks disabled: its caption turns grey.
  auto darkestCaptionPixel = [&] {
    // The widget is drawn into an image and its right two thirds are searched for the lowest grey
    // value, 0 being black and 255 white. The left third is skipped because the check mark's box
    // is drawn there and would hide a change in the caption.
    QWidget* box = ribbon.ElementWidget(33122);
    QImage img = box->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
      for (int x = img.width() / 3; x < img.width(); ++x) darkest = std::min(darkest, qGray(img.pixel(x, y)));
    return darkest;
  };
  ribbon.resize(1200, 130);
  // Measured before the next handler is added, while the box is still enabled.
  int enabled = darkestCaptionPixel();
  frame.AddUpdate(33122, [](platform::CmdUI& ui) { ui.Enable(false); });
  ribbon.UpdateCommandUI(router);
  // The margin keeps small drawing differences from passing as grey: if the enabled caption
  // reaches 0, the disabled one must stay at 61 or above.
  EXPECT_GT(darkestCaptionPixel(), enabled + 60);

  ribbon.ShowElements(false);
  EXPECT_FALSE(ribbon.ElementsShown());
}

// Like the class library's ribbon, only the tab on show is brought up to date; a tab's
// elements are brought up to date as it is shown, whoever shows it.
TEST(RibbonBar, ATabIsBroughtUpToDateWhenItIsShown) {
  platform::RibbonBar ribbon;
  ribbon.Build(Definition());
  platform::CommandTarget frame;
  bool enabled = false;
  int asked = 0;
  // The handler refers to both variables, so the test can change the answer later and count the
  // questions without adding another handler.
  frame.AddUpdate(33259, [&](platform::CmdUI& ui) {  // "英文", on the playlist tab only
    ++asked;
    ui.Enable(enabled);
  });
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{&frame}; });
  // The ribbon needs a router of its own to ask when a tab is shown, as a change of tab passes
  // none in.
  ribbon.SetCommandRouter(&router);
  ribbon.UpdateCommandUI(router);
  EXPECT_EQ(asked, 0);
  QWidget* english = ribbon.ElementWidget(33259);
  // Not asked yet, the element keeps the enabled state it was built with, although the frame would
  // already refuse it.
  EXPECT_TRUE(english->isEnabled());

  ribbon.TabBar()->setCurrentIndex(1);  // the learner's click
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(english->isEnabled());
  // The answer is not remembered: with the tab on show, each update asks again.
  ribbon.UpdateCommandUI(router);
  EXPECT_EQ(asked, 2);

  // Changing the answer does not reach the widget by itself. The tab has to be left and shown
  // again, and this must work through SetActiveCategory as well as through a click.
  enabled = true;
  ribbon.SetActiveCategory(0);  // silent, as the frame turns a refused tab back
  ribbon.SetActiveCategory(1);
  EXPECT_TRUE(english->isEnabled());
}

// A large element with a menu ("生成习题" and the others) has its arrow in an area of its
// own: on every tab the arrow lies inside its element, clear of the caption under the
// picture, and nothing is squeezed into a smaller height than it needs.
TEST(RibbonBar, ALargeElementsMenuArrowKeepsClearOfItsCaption) {
  platform::RibbonBar ribbon;
  ribbon.Build(Definition());
  ribbon.resize(1600, 130);
  ribbon.show();
  int checked = 0;
  for (const auto& category : Definition().categories) {
    for (const auto& panel : category.panels) {
      for (const RibbonElement& e : panel.elements) {
        if (!e.large || !e.HasMenu()) continue;
        auto* button = qobject_cast<QToolButton*>(ribbon.ElementWidget(e.id));
        ASSERT_NE(button, nullptr) << e.caption;
        // The tab's number is its distance from the start of the vector, so the third category
        // gives 2. This holds because the loop takes references and Definition returns the same
        // object on each call.
        ribbon.SetActiveCategory(static_cast<int>(&category - Definition().categories.data()), false);
        // Lets the newly shown tab be laid out before its positions are read.
        QCoreApplication::processEvents();
        QWidget* box = button->parentWidget();
        QToolButton* arrow = nullptr;
        // The arrow has no id to ask for, so it is found as the other tool button in the box that
        // holds the main one.
        for (auto* b : box->findChildren<QToolButton*>())
          if (b != button) arrow = b;
        ASSERT_NE(arrow, nullptr) << e.caption;
        // The caption: its text's width, centred, under the picture.
        const int textWidth = button->fontMetrics().horizontalAdvance(QString::fromStdString(e.caption));
        // For a button at x 0 that is 60 wide, with a text of 40, the caption starts at x 10. With
        // a picture 32 high in a button of 66, it takes the lower 34. The arrow's position is
        // relative to the same box, so the two can be compared directly.
        const QRect caption(button->x() + (button->width() - textWidth) / 2, button->y() + button->iconSize().height(),
                            textWidth, button->height() - button->iconSize().height());
        EXPECT_FALSE(arrow->geometry().intersects(caption)) << e.caption;
        EXPECT_TRUE(box->rect().contains(arrow->geometry())) << e.caption;
        EXPECT_GE(box->height(), box->minimumSizeHint().height()) << e.caption;
        ++checked;
      }
    }
  }
  // Without a least count the test would pass when the filter above lets no element through.
  EXPECT_GE(checked, 8);
}
