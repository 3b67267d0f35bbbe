// The dictionary windows nothing opens: the word-list page, the form view's split and the
// two-list view's layout.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "common/test_support.h"
#include "core/quillmere.h"
#include "dictionary/dormantviews.h"
#include "dictionary/explorer1.h"

namespace {
std::string Cell(const std::string& cls, const std::string& w) {
  return std::string("<td width=\"7%\"><font size=\"2\" face=\"HGPGyoshotai\" color=\"") +
         (cls == "maincss" ? "#8B2252" : "#0000EE") + "\"><strong>" + w + "</strong></font></td>";
}
}  // namespace

TEST(DormantViews, WordListPageRows) {
  // Eleven words on "a" make two rows of one class; "b" toggles the class and pads the row
  // it closes to ten cells; blank lines are skipped; the last row is not padded.
  std::string words;
  for (int i = 0; i < 11; ++i) words += "a" + std::to_string(i) + "\r\n";
  words += "\nb1\n猫\n";
  std::string want = "<html>\n<body>\n";
  want += "</tr>\n<tr class=\"altcss\">\n";
  for (int i = 0; i < 10; ++i) want += Cell("altcss", "a" + std::to_string(i));
  want += "</tr>\n<tr class=\"altcss\">\n" + Cell("altcss", "a10");
  for (int i = 0; i < 9; ++i) want += Cell("altcss", "");
  want += "</tr>\n<tr class=\"maincss\">\n" + Cell("maincss", "b1");
  for (int i = 0; i < 9; ++i) want += Cell("maincss", "");
  want += "</tr>\n<tr class=\"altcss\">\n" + Cell("altcss", "猫");
  want += "</tr>\n</tbody>\n</table>\n</body>\n</html>\n";
  EXPECT_EQ(BuildWordListRows("<html>\r\n<body>", words), want);

  const std::string home = qmtest::UseFreshProgramFolder();
  theApp.m_strAppDir = home;
  CWordView view;
  EXPECT_FALSE(view.BuildWordListPage());  // no header
  qmtest::WriteFile(home + "AppData/word/header.html", "<html>\n<body>\n");
  qmtest::WriteFile(home + "AppData/word/wordlist.data", words);
  ASSERT_TRUE(view.BuildWordListPage());
  EXPECT_EQ(qmtest::ReadFile(home + "AppData/word/word.html"), want);
}

TEST(DormantViews, FormSplitAndListLayout) {
  CDictionaryFormView form;
  form.Layout(800, 600);
  EXPECT_EQ(form.m_wndCombo->geometry(), QRect(10, 0, 780, 50));
  EXPECT_EQ(form.m_wndBrowser1->geometry(), QRect(10, 0, 780, 550));
  EXPECT_EQ(form.m_wndBrowser2->geometry(), QRect(10, 0, 1, 1));
  form.m_bSplit = true;
  form.Layout(800, 600);
  EXPECT_EQ(form.m_wndBrowser1->geometry(), QRect(10, 0, 780, 300));
  EXPECT_EQ(form.m_wndBrowser2->geometry(), QRect(10, 300, 780, 250));

  CDictView lists;
  lists.Layout(1000, 500);
  EXPECT_EQ(lists.m_wndList1->geometry(), QRect(0, 0, 200, 500));
  EXPECT_EQ(lists.m_wndList2->geometry(), QRect(200, 0, 800, 500));
  EXPECT_EQ(lists.m_wndList2->palette().color(QPalette::Text), QColor(0, 125, 0));
}
