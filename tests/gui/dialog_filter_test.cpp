// The filter dialog through its real widgets.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_fixture.h"
#include "gui/tf_filter.h"

namespace kestrin::test {
namespace {

using Icon = MessageService::Icon;

// Fixture for the filter dialog. SetUp runs after the base fixture builds the window and takes the
// window's own dialog instance.
class FilterDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg = window->f_filter();
  }
  // Glyph of the filter tool bar button and image index of its menu item; both change together
  // with the stored filter state.
  QVariant Glyph() { return window->Act("B_Filter")->property("glyph"); }
  QVariant Image() { return window->Act("N_Filter")->property("imageIndex"); }
  Tf_filter* dlg = nullptr;
};

// Before the first showing there are three rows, each with an unticked box and disabled position
// and value controls. Each value edit takes at most two characters, one hex byte.
TEST_F(FilterDialogTest, FirstShowingAndStartState) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("过滤报文"));
  EXPECT_EQ(dlg->Panel2->text(), QStringLiteral("字节数为10进制，报文为16进制,如“第11个字节为0A\""));
  EXPECT_EQ(dlg->size(), QSize(368, 210));
  const QStringList names = {"checkbox1", "CheckBox2", "CheckBox3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg->CheckBox[i]->objectName(), names[i]);
    EXPECT_EQ(dlg->CheckBox[i]->text(), QStringLiteral("只显示第"));
    EXPECT_FALSE(dlg->CheckBox[i]->isChecked());
    for (QWidget* w : {static_cast<QWidget*>(dlg->PosEdit[i]), static_cast<QWidget*>(dlg->ValueEdit[i]),
                       static_cast<QWidget*>(dlg->PosLabel[i]), static_cast<QWidget*>(dlg->ValueLabel[i])}) {
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_EQ(dlg->ValueEdit[i]->maxLength(), 2);
  }
  // The third value edit can be found by its object name.
  EXPECT_EQ(dlg->findChild<QLineEdit*>("Edit6"), dlg->ValueEdit[2]);
  EXPECT_EQ(dlg->findChild<QLabel*>("Label3")->text(), QStringLiteral("个字节为"));
  EXPECT_EQ(dlg->findChild<QLabel*>("Label4")->text(), QStringLiteral("的报文"));
  EXPECT_TRUE(window->Act("B_Filter")->isEnabled());
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_FILTEROFF")));
  // Image 11 goes with the off glyph; after an OK that stores a row, it becomes 12.
  EXPECT_EQ(Image(), QVariant(11));
}

// In buffer mode the command returns with no click and no dialog. In log mode the menu action
// opens the dialog modally with one click.
TEST_F(FilterDialogTest, CommandOpensOnlyInTheLogView) {
  window->State().RecvBufMode = true;
  window->N_FilterClick();
  EXPECT_EQ(click.clicks, 0);
  EXPECT_FALSE(dlg->isVisible());
  window->State().RecvBufMode = false;
  RunModal(dlg, [&] { window->Act("N_Filter")->trigger(); }, [&] { EXPECT_EQ(click.clicks, 1); });
}

// Each case types a bad key into an emptied edit. The dialog shows exactly one message with the
// given icon, then puts back a reset text, which is left selected.
TEST_F(FilterDialogTest, EditsAreCheckedWhileTyping) {
  dlg->CheckBox[0]->setChecked(true);
  QLineEdit* pos = dlg->PosEdit[0];
  QLineEdit* value = dlg->ValueEdit[0];
  struct Case { QLineEdit* edit; QString typed; Icon icon; QString message; QString after; };
  const std::vector<Case> cases = {
      {pos, "a", Icon::Error, "请输入正整数!", "1"},
      {pos, "0", Icon::Warning, "请输入正整数1-32767范围内!", "1"},
      {value, "g", Icon::Error, "请输入正16进制整数!", "00"},
      {value, "$", Icon::Error, "请输入正16进制整数!", "00"},
  };
  for (const Case& c : cases) {
    // Emptying an edit resets it too; the reset text is selected, so the
    // typed key replaces it.
    c.edit->clear();
    messages.shown.clear();
    QTest::keyClicks(c.edit, c.typed);
    ASSERT_EQ(messages.shown.size(), 1u) << c.typed.toStdString();
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    EXPECT_EQ(messages.shown[0].text, c.message);
    EXPECT_EQ(c.edit->text(), c.after);
    EXPECT_EQ(c.edit->selectedText(), c.after);
  }
  // Text set from code is checked too: 40000 is above 32767, so the range warning appears and the
  // position resets to "1".
  pos->setText("40000");
  EXPECT_EQ(messages.last(), QStringLiteral("请输入正整数1-32767范围内!"));
  EXPECT_EQ(pos->text(), QStringLiteral("1"));
  messages.shown.clear();
  pos->setText("32767");
  // A single digit and lower case hex are accepted without a message.
  for (const char* v : {"5", "0a", "FF"}) value->setText(v);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(value->text(), QStringLiteral("FF"));
  // Deleting the last digit empties the edit: error and "00".
  value->setText("A");
  // end(false) puts the cursor after "A" without selecting it, so Backspace removes the only
  // character.
  value->end(false);
  QTest::keyClick(value, Qt::Key_Backspace);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.last(), QStringLiteral("请输入正16进制整数!"));
  EXPECT_EQ(value->text(), QStringLiteral("00"));
}

// OK stores a row only if it is ticked and both edits are filled. The value is stored as typed,
// except that a single digit is padded to two.
TEST_F(FilterDialogTest, OkStoresTickedFilledRowsAsTyped) {
  const bool open = RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    dlg->CheckBox[0]->setChecked(true);
    dlg->PosEdit[0]->setText("11");
    dlg->ValueEdit[0]->setText("0a");
    dlg->CheckBox[1]->setChecked(true);  // never filled: stored as off
    dlg->CheckBox[2]->setChecked(true);
    dlg->PosEdit[2]->setText("3");
    dlg->ValueEdit[2]->setText("5");     // one digit: the byte 05
    click.clicks = 0;
    dlg->Button_OK->click();
    EXPECT_EQ(click.clicks, 1);
  });
  // OK already closed the dialog inside the loop, so RunModal had nothing left to cancel.
  EXPECT_FALSE(open);
  EXPECT_TRUE(messages.shown.empty());
  const auto& f = window->State().Filters;
  EXPECT_TRUE(f[0].enabled);
  EXPECT_EQ(f[0].rule.bytePos, "11");
  EXPECT_EQ(f[0].rule.byteValue, "0a");
  // Ticked but never filled, row 1 is stored as off.
  EXPECT_FALSE(f[1].enabled);
  EXPECT_TRUE(f[2].enabled);
  EXPECT_EQ(f[2].rule.bytePos, "3");
  // "5" is padded to "05", while "0a" keeps its lower case.
  EXPECT_EQ(f[2].rule.byteValue, "05");
  // One stored row is enough for the on glyph and image 12.
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_FILTERON")));
  EXPECT_EQ(Image(), QVariant(12));

  // Cancel after editing keeps the table; the edits keep the new text.
  RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    dlg->ValueEdit[0]->setText("FF");
    dlg->CheckBox[2]->setChecked(false);
    dlg->Button_Cancel->click();
  });
  // f refers to the window's state, so here it shows the values after Cancel, unchanged.
  EXPECT_EQ(f[0].rule.byteValue, "0a");
  EXPECT_TRUE(f[2].enabled);
  // The dialog is hidden, not rebuilt, so the edit still holds the text typed before Cancel.
  EXPECT_EQ(dlg->ValueEdit[0]->text(), QStringLiteral("FF"));

  // All unticked: every row off, off glyph, the rules' texts kept.
  RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    // Row 2 is already unticked, left that way by the cancelled session, so after this every row
    // is unticked.
    dlg->CheckBox[0]->setChecked(false);
    dlg->CheckBox[1]->setChecked(false);
    click.clicks = 0;
    dlg->Button_OK->click();
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(f[0].enabled || f[1].enabled || f[2].enabled);
  // Turning a row off keeps its position and value texts in the state.
  EXPECT_EQ(f[2].rule.bytePos, "3");
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_FILTEROFF")));
  EXPECT_EQ(Image(), QVariant(11));
}

}  // namespace
}  // namespace kestrin::test
