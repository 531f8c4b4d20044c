// The keyword dialog through its real widgets.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "dialog_fixture.h"
#include "gui/tf_keywords.h"

namespace kestrin::test {
namespace {

// Fixture for the keyword dialog. SetUp turns buffer mode on, because the keyword command opens
// only in that view.
class KeywordDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    window->State().RecvBufMode = true;  // the command works in the grid view
    dlg = window->f_keywords();
  }
  // Ticks row k, then sets its text and pause box; ticking comes first because it enables the
  // row's controls.
  void Row(int k, const QString& text, bool pause = false) {
    dlg->Check_Key[k]->setChecked(true);
    dlg->Edit_KeyWord[k]->setText(text);
    dlg->Check_PauseRecv[k]->setChecked(pause);
  }
  // Copies the first length bytes of row k from the state, so stored keywords compare as short
  // vectors.
  std::vector<int> Bytes(int k) {
    const KeywordRow& r = window->State().Keywords[k];
    return {r.bytes.begin(), r.bytes.begin() + r.length};
  }
  QVariant Glyph() { return window->Act("B_KeyWord")->property("glyph"); }
  QVariant Image() { return window->Act("N_keyWord")->property("imageIndex"); }
  Tf_keywords* dlg = nullptr;
};

// Before the first showing there are three unticked rows, with their edits, colour boxes and pause
// boxes disabled. Each row has a preset colour and twenty colours in its box.
TEST_F(KeywordDialogTest, FirstShowingAndStartState) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("关键字定义"));
  EXPECT_EQ(dlg->Panel2->text(), QStringLiteral("提示：关键字为16进制,中间用空格分开，如 \"68 0A 0A 68 \""));
  EXPECT_EQ(dlg->size(), QSize(392, 210));
  // Default colour of rows 0, 1 and 2, in that order.
  const std::array<Rgb, 3> presets = {MakeRgb(255, 0, 0), MakeRgb(255, 0, 255), MakeRgb(128, 0, 128)};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(dlg->Check_Key[k]->isChecked());
    EXPECT_EQ(dlg->Check_Key[k]->text(), QStringLiteral("关键字%1").arg(k + 1));
    EXPECT_TRUE(dlg->Edit_KeyWord[k]->text().isEmpty());
    EXPECT_FALSE(dlg->Edit_KeyWord[k]->isEnabled());
    EXPECT_FALSE(dlg->ColorBox[k]->isEnabled());
    EXPECT_FALSE(dlg->Check_PauseRecv[k]->isEnabled());
    EXPECT_EQ(dlg->SelectedColour(k), presets[k]);
    ASSERT_EQ(dlg->ColorBox[k]->count(), 20);
  }
  // The colour list in its order: the sixteen standard colours, then four more.
  const std::vector<Rgb> expected = {
      MakeRgb(0, 0, 0),       MakeRgb(128, 0, 0),     MakeRgb(0, 128, 0),     MakeRgb(128, 128, 0),
      MakeRgb(0, 0, 128),     MakeRgb(128, 0, 128),   MakeRgb(0, 128, 128),   MakeRgb(128, 128, 128),
      MakeRgb(192, 192, 192), MakeRgb(255, 0, 0),     MakeRgb(0, 255, 0),     MakeRgb(255, 255, 0),
      MakeRgb(0, 0, 255),     MakeRgb(255, 0, 255),   MakeRgb(0, 255, 255),   MakeRgb(255, 255, 255),
      MakeRgb(192, 220, 192), MakeRgb(166, 202, 240), MakeRgb(255, 251, 240), MakeRgb(160, 160, 164)};
  // Only box 1 is compared item by item; the count check above covers all three boxes.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dlg->ColorBox[1]->itemData(i).value<Rgb>(), expected[i]) << i;

  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_KEYWORDOFF")));
  EXPECT_EQ(Image(), QVariant(9));
  // A second call to f_keywords returns the same dialog.
  EXPECT_EQ(window->f_keywords(), dlg);  // created once
}

// Each colour box, as laid out in the open dialog, and its drop-down list
// show every colour name whole beside its swatch (both elide a name they
// cannot hold).
TEST_F(KeywordDialogTest, ColourBoxesShowEveryNameWhole) {
  // The check runs inside the open dialog, so the layout has given the boxes their final widths.
  RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    for (QComboBox* box : dlg->ColorBox) {
      const std::string name = box->objectName().toStdString();
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.iconSize = box->iconSize();
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
      for (int i = 0; i < box->count(); ++i) {
        // Width a name needs: icon width plus a 4-pixel gap plus the text's advance. For example,
        // a 16-pixel icon and a 60-pixel name need a field at least 80 pixels wide.
        const int needed = box->iconSize().width() + 4 + box->fontMetrics().horizontalAdvance(box->itemText(i));
        EXPECT_GE(field.width(), needed) << name << " " << box->itemText(i).toStdString();
      }
      // The list: every row looks the same as in a list far wider than
      // needed (a cut name is drawn with an ellipsis), up to the right end
      // of the narrower list, where the selection band ends.
      box->setEnabled(true);
      QAbstractItemView* list = box->view();
      const int minimum = list->minimumWidth();
      // The list's width as shown, then its rows up to 12 pixels short of it.
      auto listWidth = [&] {
        box->showPopup();
        const int width = list->viewport()->width();
        box->hidePopup();
        return width;
      };
      auto rows = [&](int width) {
        box->showPopup();
        // Grabs the viewport from the left up to width - 12; for a 150-pixel list, that is its
        // first 138 columns.
        const QImage image = list->viewport()->grab(QRect(0, 0, width - 12, list->viewport()->height())).toImage();
        box->hidePopup();
        return image;
      };
      const int shown = listWidth();
      const QImage asShown = rows(shown);
      // With 300 more pixels every name has room, so if the grab at the shown width is the same,
      // the shown list cut no name.
      list->setMinimumWidth(shown + 300);
      const QImage wide = rows(shown);
      // Restores the original minimum before the next box is checked.
      list->setMinimumWidth(minimum);
      EXPECT_TRUE(asShown == wide) << name << " list cuts a name";
      box->setEnabled(false);
    }
  });
}

TEST_F(KeywordDialogTest, CommandOpensOnlyInTheGridView) {
  // Fresh window: log view, the command's controls disabled.
  Open();
  EXPECT_FALSE(window->Act("B_KeyWord")->isEnabled());
  EXPECT_FALSE(window->Act("N_keyWord")->isEnabled());
  window->N_keyWordClick();
  EXPECT_EQ(click.clicks, 0);
  EXPECT_FALSE(window->f_keywords()->isVisible());

  window->State().RecvBufMode = true;
  // The dialog is fetched again from the new window.
  Tf_keywords* k = window->f_keywords();
  RunModal(k, [&] { window->N_keyWordClick(); }, [&] { EXPECT_EQ(click.clicks, 1); });
}

// Unticking disables the row's edit, colour box and pause box but keeps their contents; ticking
// again restores them exactly as they were.
TEST_F(KeywordDialogTest, EnableBoxEnablesItsRowAndKeepsContents) {
  Row(1, QStringLiteral("01 02"), true);
  // Picks the list item with this colour.
  dlg->SelectColour(1, MakeRgb(0, 0, 128));
  EXPECT_TRUE(dlg->Edit_KeyWord[1]->isEnabled());
  EXPECT_TRUE(dlg->ColorBox[1]->isEnabled());
  EXPECT_TRUE(dlg->Check_PauseRecv[1]->isEnabled());
  EXPECT_FALSE(dlg->Edit_KeyWord[0]->isEnabled());
  dlg->Check_Key[1]->click();  // untick
  EXPECT_FALSE(dlg->Edit_KeyWord[1]->isEnabled());
  EXPECT_FALSE(dlg->ColorBox[1]->isEnabled());
  EXPECT_FALSE(dlg->Check_PauseRecv[1]->isEnabled());
  dlg->Check_Key[1]->click();
  EXPECT_EQ(dlg->Edit_KeyWord[1]->text(), QStringLiteral("01 02"));
  EXPECT_EQ(dlg->SelectedColour(1), MakeRgb(0, 0, 128));
  EXPECT_TRUE(dlg->Check_PauseRecv[1]->isChecked());
  // Tick, pause, untick, tick: each a click.
  EXPECT_EQ(click.clicks, 4);
}

// OK parses each ticked row's hex text into bytes and stores its colour and pause flag, then
// switches the command to the on glyph and image 10.
TEST_F(KeywordDialogTest, OkStoresTheRowsAndShowsTheOnGlyph) {
  const bool open = RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    // Mixed case and a trailing space still parse to four bytes.
    Row(0, QStringLiteral("68 0a 0A 68 "), true);
    dlg->SelectColour(0, MakeRgb(0, 128, 0));
    Row(2, QStringLiteral("16"));
    click.clicks = 0;
    dlg->Button_OK->click();
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(open);
  EXPECT_TRUE(messages.shown.empty());
  const TerminalState& s = window->State();
  EXPECT_TRUE(s.Keywords[0].enabled);
  EXPECT_EQ(Bytes(0), (std::vector<int>{0x68, 0x0A, 0x0A, 0x68}));
  EXPECT_EQ(s.Keywords[0].color, MakeRgb(0, 128, 0));
  EXPECT_TRUE(s.Keywords[0].pauseRecv);
  EXPECT_FALSE(s.Keywords[1].enabled);
  EXPECT_TRUE(s.Keywords[2].enabled);
  // No colour was chosen for row 2, so it keeps its preset.
  EXPECT_EQ(s.Keywords[2].color, MakeRgb(128, 0, 128));
  EXPECT_FALSE(s.Keywords[2].pauseRecv);
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_KEYWORDON")));
  EXPECT_EQ(Image(), QVariant(10));

  // All rows unticked: everything off, the off glyph, closed with a click.
  RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    dlg->Check_Key[0]->setChecked(false);
    dlg->Check_Key[2]->setChecked(false);
    click.clicks = 0;
    dlg->Button_OK->click();
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(s.Keywords[0].enabled || s.Keywords[1].enabled || s.Keywords[2].enabled);
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_KEYWORDOFF")));
  EXPECT_EQ(Image(), QVariant(9));
}

// OK walks the rows in order. Rows before a bad one are stored and take effect at once; the bad
// row stays off with its text kept, one warning appears, and the dialog stays open with no click.
// The glyph stays off because the OK never completed.
TEST_F(KeywordDialogTest, BadRowWarnsKeepsDialogOpenAndTheRowsBeforeIt) {
  struct Case { QString text; QString warning; };
  const std::vector<Case> cases = {
      {QStringLiteral("68 0A//x"), QStringLiteral("关键字存在格式错误,请修改!")},
      {QStringLiteral("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21"),
       QStringLiteral("关键字长度超过32,请修改!")},
      // A text longer than a line edit's usual limit is kept whole and checked whole.
      {QStringLiteral("5A ").repeated(11000) + QStringLiteral("zz"), QStringLiteral("关键字存在格式错误,请修改!")},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh window, so rows stored in the previous case do not carry over.
    // Buffer mode and dlg are therefore set again.
    Open();
    window->State().RecvBufMode = true;
    dlg = window->f_keywords();
    messages.shown.clear();
    const bool open = RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
      Row(0, QStringLiteral("11"));
      Row(1, QStringLiteral("22 33"));
      Row(2, c.text);
      click.clicks = 0;
      dlg->Button_OK->click();
      EXPECT_EQ(click.clicks, 0);
      // Rows 1 and 2 already act while the dialog stays open.
      EXPECT_TRUE(window->State().Keywords[0].enabled);
      EXPECT_TRUE(window->State().Keywords[1].enabled);
    });
    // The dialog was still open after the failed OK, so RunModal cancelled it.
    EXPECT_TRUE(open);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].icon, MessageService::Icon::Warning);
    EXPECT_EQ(messages.shown[0].text, c.warning);
    EXPECT_EQ(Bytes(1), (std::vector<int>{0x22, 0x33}));
    EXPECT_FALSE(window->State().Keywords[2].enabled);
    EXPECT_EQ(dlg->Edit_KeyWord[2]->text(), c.text);  // the text stays for correction
    EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_KEYWORDOFF")));  // not until an OK completes
  }
}

// A one-character row ends the OK silently: the dialog closes with no click and no message. Rows
// before it are stored, the short row keeps its old bytes, and the rows after it are not reached.
TEST_F(KeywordDialogTest, SingleCharacterClosesSilently) {
  RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    // The first session stores "44" in row 1, so the second can show that this old value survives.
    Row(1, QStringLiteral("44"));
    dlg->Button_OK->click();
  });
  ASSERT_TRUE(window->State().Keywords[1].enabled);
  const bool open = RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    Row(0, QStringLiteral("11 22"));
    Row(1, QStringLiteral("7"));
    Row(2, QStringLiteral("33"));
    dlg->Check_Key[1]->setChecked(true);
    click.clicks = 0;
    dlg->Button_OK->click();
    // No click, as also happens when a row is rejected with a warning.
    EXPECT_EQ(click.clicks, 0);
  });
  EXPECT_FALSE(open);
  EXPECT_TRUE(messages.shown.empty());
  const TerminalState& s = window->State();
  EXPECT_EQ(Bytes(0), (std::vector<int>{0x11, 0x22}));
  EXPECT_EQ(Bytes(1), (std::vector<int>{0x44}));  // old value
  EXPECT_TRUE(s.Keywords[1].enabled);
  EXPECT_FALSE(s.Keywords[2].enabled);  // not reached
  EXPECT_EQ(Image(), QVariant(10));     // from the earlier OK, unchanged
}

// Cancel leaves the state untouched, but the controls keep the ticked row and its text for the
// next showing.
TEST_F(KeywordDialogTest, CancelStoresNothingAndKeepsTheControls) {
  RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    Row(0, QStringLiteral("AA BB"));
    click.clicks = 0;
    dlg->Button_Cancel->click();
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(window->State().Keywords[0].enabled);
  EXPECT_EQ(window->State().Keywords[0].length, 0);
  RunModal(dlg, [&] { window->N_keyWordClick(); }, [&] {
    EXPECT_EQ(dlg->Edit_KeyWord[0]->text(), QStringLiteral("AA BB"));
    EXPECT_TRUE(dlg->Check_Key[0]->isChecked());
  });
}

}  // namespace
}  // namespace kestrin::test
