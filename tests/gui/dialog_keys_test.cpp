// Esc and Enter in the modal dialogs, shown through the filter and keyword
// dialogs (all modal dialogs share the Esc handling).
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <functional>
#include <vector>

#include "dialog_fixture.h"
#include "gui/esc_dialog.h"
#include "gui/tf_filter.h"
#include "gui/tf_keywords.h"
#include "gui/tf_trigger.h"

namespace kestrin::test {
namespace {

// Fixture for key handling, driven through the filter dialog.
class DialogKeysTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dlg = window->f_filter();
  }
  // Leaves row 0 ticked with position 4 and value AB, with the focus in the position edit.
  void FillRow() {
    dlg->CheckBox[0]->setChecked(true);
    dlg->PosEdit[0]->setText("4");
    dlg->ValueEdit[0]->setText("AB");
    dlg->PosEdit[0]->setFocus();
  }
  Tf_filter* dlg = nullptr;
};

// Esc inside the dialog closes it as a rejection with one click, and nothing from the filled row
// reaches the state.
TEST_F(DialogKeysTest, EscClosesAsCancelWithAClickAndStoresNothing) {
  const bool open = RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    FillRow();
    click.clicks = 0;
    QTest::keyClick(dlg->PosEdit[0], Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(open);
  // After the loop ends, result() holds the reject code, the same as after Cancel.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(window->State().Filters[0].enabled);
  EXPECT_TRUE(window->State().Filters[0].rule.byteValue.empty());
  // 11 is the filter's off image, which shows that no filter was stored.
  EXPECT_EQ(window->Act("N_Filter")->property("imageIndex"), QVariant(11));
  // The controls keep what the user left in them.
  EXPECT_EQ(dlg->ValueEdit[0]->text(), QStringLiteral("AB"));
}

// close() also ends the dialog without storing anything, but unlike Esc or Cancel it makes no
// click.
TEST_F(DialogKeysTest, CloseBoxClosesWithoutClick) {
  const bool open = RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    FillRow();
    click.clicks = 0;
    dlg->close();
    EXPECT_EQ(click.clicks, 0);
  });
  EXPECT_FALSE(open);
  EXPECT_FALSE(window->State().Filters[0].enabled);
}

// After the filter dialog is left by Cancel and the trigger dialog by Esc, Esc in the main window
// or its send pane makes no click and shows neither dialog again.
TEST_F(DialogKeysTest, EscLaterElsewhereDoesNothing) {
  RunModal(dlg, [&] { window->N_FilterClick(); }, [&] { dlg->Button_Cancel->click(); });
  RunModal(window->f_trigger(), [&] { window->N_triggerClick(); }, [&] { QTest::keyClick(window->f_trigger(), Qt::Key_Escape); });
  click.clicks = 0;
  window->show();
  QTest::keyClick(window->RichEdit_Send, Qt::Key_Escape);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(click.clicks, 0);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(window->f_trigger()->isVisible());
}

// Ctrl+A selects the position text, so typing "12" replaces it, and neither key closes the dialog.
// Return then acts as OK: one click, and the row is stored with the new position.
TEST_F(DialogKeysTest, OtherKeysPassAndEnterPressesOk) {
  const bool open = RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    FillRow();
    QTest::keyClick(dlg->PosEdit[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dlg->PosEdit[0], "12");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->PosEdit[0]->text(), QStringLiteral("12"));
    click.clicks = 0;
    QTest::keyClick(dlg->PosEdit[0], Qt::Key_Return);
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(open);
  EXPECT_TRUE(window->State().Filters[0].enabled);
  EXPECT_EQ(window->State().Filters[0].rule.bytePos, "12");
}

// For each of the three dialogs, Return on a focused cancel button rejects: the dialog closes and
// its filled first row is not stored. The trigger dialog's cancel button is SeSkinButton1.
TEST_F(DialogKeysTest, EnterOnTheFocusedCancelButtonCancels) {
  // Log view for the filter case. The keyword case switches to buffer mode in its own open step,
  // because that command opens only there.
  window->State().RecvBufMode = false;
  Tf_keywords* k = window->f_keywords();
  Tf_trigger* t = window->f_trigger();
  struct Case { QDialog* dialog; std::function<void()> open, fill; QPushButton* cancel; std::function<bool()> stored; };
  const std::vector<Case> cases = {
      {dlg, [&] { window->N_FilterClick(); }, [&] { FillRow(); }, dlg->Button_Cancel,
       [&] { return window->State().Filters[0].enabled; }},
      {k, [&] { window->State().RecvBufMode = true; window->N_keyWordClick(); },
       [&] { k->Check_Key[0]->setChecked(true); k->Edit_KeyWord[0]->setText("01 02"); }, k->Button_Cancel,
       [&] { return window->State().Keywords[0].enabled; }},
      {t, [&] { window->N_triggerClick(); },
       [&] { t->CheckBox[0]->setChecked(true); t->FrameEdit[0]->setText("01"); t->ReplyEdit[0]->setText("02"); },
       t->SeSkinButton1, [&] { return window->State().Triggers[0].enabled; }},
  };
  for (const Case& c : cases) {
    const bool open = RunModal(c.dialog, c.open, [&] {
      c.fill();
      c.cancel->setFocus();
      QTest::keyClick(c.cancel, Qt::Key_Return);
      EXPECT_FALSE(c.dialog->isVisible()) << c.dialog->objectName().toStdString();
    });
    EXPECT_FALSE(open);
    EXPECT_FALSE(c.stored()) << c.dialog->objectName().toStdString();
  }
}

// Esc in the keyword dialog makes one click and leaves the first keyword off with length 0.
TEST_F(DialogKeysTest, EscInTheKeywordDialogStoresNothing) {
  window->State().RecvBufMode = true;
  Tf_keywords* k = window->f_keywords();
  RunModal(k, [&] { window->N_keyWordClick(); }, [&] {
    k->Check_Key[0]->setChecked(true);
    k->Edit_KeyWord[0]->setText("01 02");
    click.clicks = 0;
    QTest::keyClick(k->Edit_KeyWord[0], Qt::Key_Escape);
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(window->State().Keywords[0].enabled);
  EXPECT_EQ(window->State().Keywords[0].length, 0);
}

// A dialog that raises a box while it is being shown, as a settings dialog
// does for a stored port that is no port; `whileTheBoxIsUp` runs in the
// box's loop.
class BoxWhileShownDialog : public EscDialog {
 public:
  // click runs on the dialog's clicks, as in the other dialogs. whileTheBoxIsUp runs once, from a
  // zero timer inside the box's loop.
  BoxWhileShownDialog(std::function<void()> click, std::function<void(BoxWhileShownDialog&)> whileTheBoxIsUp)
      : EscDialog(std::move(click)), whileTheBoxIsUp_(std::move(whileTheBoxIsUp)) {}
  // Points at the box only while its exec() runs; it is null before and after.
  QMessageBox* box = nullptr;

 protected:
  // On the first non-spontaneous show, the base handling runs and then a modal warning box opens
  // inside this show event. Spontaneous shows and any later show pass straight through.
  void showEvent(QShowEvent* event) override {
    EscDialog::showEvent(event);
    if (event->spontaneous() || raisedOnce_) return;
    // Set before exec(), so a show event that arrives while the box is up cannot open a second
    // box.
    raisedOnce_ = true;
    QMessageBox raised(QMessageBox::Warning, QStringLiteral("KestrinNet"), QStringLiteral("接收端口请输入正整数(1-65535)!"),
                       QMessageBox::Ok, this);
    box = &raised;
    // The box is the timer's context, so the callback runs only while the box exists, inside its
    // exec() loop.
    QTimer::singleShot(0, &raised, [this] { whileTheBoxIsUp_(*this); });
    raised.exec();
    box = nullptr;
  }

 private:
  std::function<void(BoxWhileShownDialog&)> whileTheBoxIsUp_;
  bool raisedOnce_ = false;
};

// While that box is up, the window system shows the dialog once more (a
// show event inside its show event); Esc on the box still closes the dialog
// once it is up, and its loop ends.
TEST(EscWhileShown, EscOnABoxRaisedDuringANestedShowClosesTheDialog) {
  int clicks = 0;
  // While the box is up, the callback sends a spontaneous show event straight to the dialog, then
  // presses Esc on the box.
  BoxWhileShownDialog dialog([&] { ++clicks; }, [](BoxWhileShownDialog& shown) {
    QShowEvent again;
    QSpontaneKeyEvent::setSpontaneous(&again);  // as the window system sends it
    QCoreApplication::instance()->notify(&shown, &again);
    ASSERT_NE(shown.box, nullptr);
    QTest::keyClick(shown.box, Qt::Key_Escape);
  });
  // Should the dialog's loop outlive the Esc, it is ended here and the test
  // fails instead of hanging.
  bool stuck = false;
  // A watchdog with the dialog as its context: after five seconds it shows and rejects the dialog,
  // so exec() returns and the test fails instead of hanging.
  QTimer::singleShot(5000, &dialog, [&] {
    stuck = true;
    dialog.show();
    dialog.reject();
  });
  // exec() shows the dialog, and that first show opens the box from showEvent.
  const int result = dialog.exec();
  EXPECT_FALSE(stuck) << "the dialog's loop ran on for a hidden dialog";
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  // The single Esc gives exactly one click.
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// CreateForm, given a class name, returns the dialog the window already holds, the same object its
// accessor returns, even on a second call; none of them is visible.
TEST_F(WindowTest, StartUpCreatesTheDialogsOnceHidden) {
  QWidget* keywords = window->CreateForm(QStringLiteral("Tf_keywords"));
  QWidget* filter = window->CreateForm(QStringLiteral("Tf_filter"));
  QWidget* trigger = window->CreateForm(QStringLiteral("Tf_trigger"));
  EXPECT_EQ(keywords, window->f_keywords());
  EXPECT_EQ(filter, window->f_filter());
  EXPECT_EQ(trigger, window->f_trigger());
  EXPECT_EQ(window->CreateForm(QStringLiteral("Tf_filter")), filter);
  for (QWidget* w : {keywords, filter, trigger}) EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace kestrin::test
