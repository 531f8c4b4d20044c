// The trigger dialog through its real widgets.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "dialog_fixture.h"
#include "gui/tf_trigger.h"

namespace kestrin::test {
namespace {

class TriggerDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The dialog is taken from the window that the base SetUp has just created.
    dlg = window->f_trigger();
  }
  // Fills row r the way a user would: ticks its box, then types its frame and its reply.
  void Row(int r, const QString& frame, const QString& reply) {
    dlg->CheckBox[r]->setChecked(true);
    dlg->FrameEdit[r]->setText(frame);
    dlg->ReplyEdit[r]->setText(reply);
  }
  // Only the first frameLength entries of the stored slot are returned, so the unused tail of the
  // fixed array does not affect comparisons.
  std::vector<int> Frame(int r) {
    const TriggerRow& t = window->State().Triggers[r];
    return {t.frame.begin(), t.frame.begin() + t.frameLength};
  }
  std::vector<int> Reply(int r) {
    const TriggerRow& t = window->State().Triggers[r];
    return {t.reply.begin(), t.reply.begin() + t.replyLength};
  }
  // Across the tests below, "glyph" becomes IDB_TRIGGERON and "imageIndex" becomes 14 while any
  // row is enabled, and they are IDB_TRIGGEROFF and 13 when none is.
  QVariant Glyph() { return window->Act("B_trigger")->property("glyph"); }
  QVariant Image() { return window->Act("N_trigger")->property("imageIndex"); }
  Tf_trigger* dlg = nullptr;
};

TEST_F(TriggerDialogTest, FirstShowingAndStartState) {
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("触发器"));
  EXPECT_EQ(dlg->size(), QSize(539, 318));
  EXPECT_TRUE(dlg->Memo1->isReadOnly());
  const QStringList help = dlg->Memo1->toPlainText().split('\n');
  ASSERT_EQ(help.size(), 4);
  EXPECT_EQ(help[0], QStringLiteral("提示：报文格式为16进制，用空格隔开，如：\"68 0A 0A 68 30...\",支持"));
  EXPECT_EQ(help[3], QStringLiteral("避免嵌套触发，否则程序将进入死循环，造成无响应"));
  EXPECT_EQ(dlg->GroupBox1->title(), QStringLiteral("触发报文"));
  EXPECT_EQ(dlg->SeSkinButton2->text(), QStringLiteral("确认"));
  EXPECT_TRUE(dlg->SeSkinButton2->isDefault());
  EXPECT_EQ(dlg->SeSkinButton1->text(), QStringLiteral("取消"));
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(dlg->CheckBox[r]->text(), QStringLiteral("当接收报文"));
    EXPECT_FALSE(dlg->CheckBox[r]->isChecked());
    EXPECT_FALSE(dlg->FrameEdit[r]->isEnabled());
    EXPECT_FALSE(dlg->ReplyEdit[r]->isEnabled());
    EXPECT_FALSE(dlg->Label[r]->isEnabled());
    EXPECT_EQ(dlg->Label[r]->text(), QStringLiteral("触发发送报文"));
  }
  // The edits take texts of any length; the parse judges them.
  const QString longText = QStringLiteral("AB ").repeated(12000);
  // The text is 36000 characters; both edits keep it whole.
  dlg->FrameEdit[0]->setText(longText);
  dlg->ReplyEdit[3]->setText(longText);
  EXPECT_EQ(dlg->FrameEdit[0]->text().size(), longText.size());
  EXPECT_EQ(dlg->ReplyEdit[3]->text().size(), longText.size());
  dlg->FrameEdit[0]->clear();
  dlg->ReplyEdit[3]->clear();
  // Row 3's edits are also found under these object names.
  EXPECT_EQ(dlg->findChild<QLineEdit*>("Edit7"), dlg->FrameEdit[3]);
  EXPECT_EQ(dlg->findChild<QLineEdit*>("Edit8"), dlg->ReplyEdit[3]);
  EXPECT_EQ(Image(), QVariant(13));
  EXPECT_FALSE(Glyph().isValid());  // the design-time picture until the first OK
  EXPECT_TRUE(window->Act("N_trigger")->isEnabled());
}

TEST_F(TriggerDialogTest, HelpMemoShowsItsFourLinesWithoutScrolling) {
  for (const BuildProfile& profile : {BuildProfile::Net(), BuildProfile::Cast(), BuildProfile::Line()}) {
    Open(profile);
    // Open replaces the window, so the dialog must be fetched again from the new one.
    dlg = window->f_trigger();
    RunModal(dlg, [&] { window->N_triggerClick(); }, [&] {
      // A maximum of 0 means the four lines fit without any scrolling.
      EXPECT_EQ(dlg->Memo1->verticalScrollBar()->maximum(), 0) << profile.title.toStdString();
      EXPECT_FALSE(dlg->Memo1->verticalScrollBar()->isVisible()) << profile.title.toStdString();
    });
  }
}

TEST_F(TriggerDialogTest, EnableBoxEnablesItsRow) {
  // click() is used instead of setChecked so that the click service counts it. Unticking greys the
  // row again but keeps its text, and two clicks give a count of 2.
  dlg->CheckBox[2]->click();
  EXPECT_TRUE(dlg->FrameEdit[2]->isEnabled());
  EXPECT_TRUE(dlg->Label[2]->isEnabled());
  EXPECT_TRUE(dlg->ReplyEdit[2]->isEnabled());
  dlg->FrameEdit[2]->setText("01");
  dlg->CheckBox[2]->click();
  EXPECT_FALSE(dlg->ReplyEdit[2]->isEnabled());
  EXPECT_EQ(dlg->FrameEdit[2]->text(), QStringLiteral("01"));
  EXPECT_EQ(click.clicks, 2);
}

TEST_F(TriggerDialogTest, OkStoresEachRowInItsSlotAndCloses) {
  // RunModal returns whether the dialog was still open afterwards. Opening it through the
  // B_trigger action plays one click.
  const bool open = RunModal(dlg, [&] { window->Act("B_trigger")->trigger(); }, [&] {
    EXPECT_EQ(click.clicks, 1);
    EXPECT_EQ(dlg->pos(), QPoint(277, 247));
    // Bytes separated by hyphens are accepted: "68-0A-16" is stored as three bytes.
    Row(2, QStringLiteral("68-0A-16"), QStringLiteral("E5"));
    Row(3, QStringLiteral("01 ** 16 "), QStringLiteral("10 20 3"));
    click.clicks = 0;
    dlg->SeSkinButton2->click();
    EXPECT_EQ(click.clicks, 1);
  });
  EXPECT_FALSE(open);
  EXPECT_TRUE(messages.shown.empty());
  const auto& t = window->State().Triggers;
  EXPECT_FALSE(t[0].enabled || t[1].enabled);
  EXPECT_TRUE(t[2].enabled);
  EXPECT_EQ(Frame(2), (std::vector<int>{0x68, 0x0A, 0x16}));
  EXPECT_EQ(Reply(2), (std::vector<int>{0xE5}));
  EXPECT_TRUE(t[3].enabled);
  EXPECT_EQ(t[3].frameLength, 3);
  EXPECT_EQ(t[3].anyRunPos, 2);
  EXPECT_EQ(t[3].anyBytePos, 0);
  EXPECT_EQ(Reply(3), (std::vector<int>{0x10, 0x20}));
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_TRIGGERON")));
  EXPECT_EQ(Image(), QVariant(14));
}

TEST_F(TriggerDialogTest, RefusedRowsShowTheirMessagesInRowOrderAndStayOff) {
  const bool open = RunModal(dlg, [&] { window->N_triggerClick(); }, [&] {
    Row(0, QStringLiteral("01 ?? **"), QStringLiteral("02"));
    Row(1, QStringLiteral("01"), QStringLiteral("02 ??"));
    Row(2, QStringLiteral("03"), QStringLiteral("04"));
    Row(3, QStringLiteral(""), QStringLiteral("04"));
    click.clicks = 0;
    dlg->SeSkinButton2->click();
    EXPECT_EQ(click.clicks, 1);  // the click plays although the dialog stays
  });
  EXPECT_TRUE(open);
  ASSERT_EQ(messages.shown.size(), 3u);
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("触发报文通配符不能大于两个,请修改!"));
  EXPECT_EQ(messages.shown[1].text, QStringLiteral("发送报文存在无效字符，请修改"));
  EXPECT_EQ(messages.shown[2].text, QStringLiteral("不能为空串"));
  for (const auto& m : messages.shown) EXPECT_EQ(m.icon, MessageService::Icon::Error);
  const auto& t = window->State().Triggers;
  EXPECT_FALSE(t[0].enabled);
  EXPECT_FALSE(t[1].enabled);
  EXPECT_TRUE(t[2].enabled);
  EXPECT_FALSE(t[3].enabled);
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_TRIGGERON")));  // brought up to date anyway
  EXPECT_EQ(Image(), QVariant(14));
  EXPECT_EQ(dlg->FrameEdit[0]->text(), QStringLiteral("01 ?? **"));

  // All refused: the off glyph and image.
  messages.shown.clear();
  RunModal(dlg, [&] { window->N_triggerClick(); }, [&] {
    // With row 2 unticked, the three other rows are refused again, so no row is enabled.
    dlg->CheckBox[2]->setChecked(false);
    dlg->SeSkinButton2->click();
  });
  EXPECT_EQ(messages.shown.size(), 3u);
  EXPECT_FALSE(t[0].enabled || t[1].enabled || t[2].enabled || t[3].enabled);
  EXPECT_EQ(Glyph(), QVariant(QStringLiteral("IDB_TRIGGEROFF")));
  EXPECT_EQ(Image(), QVariant(13));
}

TEST_F(TriggerDialogTest, CancelClicksOnlyInTheSerialProgram) {
  struct Case { BuildProfile profile; int clicks; };
  // Only the Line profile plays a click on cancel. For every profile, cancel leaves row 0
  // unstored: it stays disabled with a frame length of 0.
  for (const Case& c : {Case{BuildProfile::Net(), 0}, Case{BuildProfile::Cast(), 0}, Case{BuildProfile::Line(), 1}}) {
    Open(c.profile);
    dlg = window->f_trigger();
    RunModal(dlg, [&] { window->N_triggerClick(); }, [&] {
      Row(0, QStringLiteral("01"), QStringLiteral("02"));
      click.clicks = 0;
      dlg->SeSkinButton1->click();
      EXPECT_FALSE(dlg->isVisible());
      EXPECT_EQ(click.clicks, c.clicks) << c.profile.title.toStdString();
    });
    EXPECT_FALSE(window->State().Triggers[0].enabled);
    EXPECT_EQ(window->State().Triggers[0].frameLength, 0);
  }
}

// A message service that notes whether the row under parse still answers
// blocks while its message is shown.
struct ObservingMessages : RecordingMessages {
  // Runs before the message is recorded, so it sees the state at the moment the message appears.
  std::function<void()> onShow;
  void Show(Icon icon, const QString& text) override {
    if (onShow) onShow();
    RecordingMessages::Show(icon, text);
  }
};

// Builds its own window with the Net profile, because the message service has to be the observing
// one instead of the fixture's.
TEST(TriggerDialog, RefusedReparseKeepsTheOldFrameAndStopsAnswering) {
  ObservingMessages observing;
  CountingClick click;
  RecordingLauncher launcher;
  RecordingTransport transport;
  Tf_main window(BuildProfile::Net(), &transport, WindowServices{&observing, &click, &launcher});
  Tf_trigger* dlg = window.f_trigger();
  dlg->CheckBox[0]->setChecked(true);
  dlg->FrameEdit[0]->setText("11 22 33");
  dlg->ReplyEdit[0]->setText("AA");
  // The OK handler is called directly, without a modal loop.
  dlg->SeSkinButton2Click();
  TriggerRow& slot = window.State().Triggers[0];
  ASSERT_TRUE(slot.enabled);

  // The new frame fails at its fourth token, after three valid ones.
  bool enabledDuringMessage = true;
  observing.onShow = [&] { enabledDuringMessage = slot.enabled; };
  // "zz" is not hexadecimal. The first three tokens are valid, so this checks whether they were
  // written before the failure.
  dlg->FrameEdit[0]->setText("44 55 66 zz");
  dlg->SeSkinButton2Click();
  ASSERT_EQ(observing.shown.size(), 1u);
  EXPECT_EQ(observing.last(), QStringLiteral("触发报文存在无效字符，请修改"));
  // The row is already disabled while the message is shown. The slot still holds the old 11 22 33
  // with length 3, not 44 55 66, and the old one-byte reply stays as well.
  EXPECT_FALSE(enabledDuringMessage);
  EXPECT_FALSE(slot.enabled);
  EXPECT_EQ(slot.frameLength, 3);
  EXPECT_EQ(slot.frame[0], 0x11);
  EXPECT_EQ(slot.frame[2], 0x33);
  EXPECT_EQ(slot.replyLength, 1);
}

}  // namespace
}  // namespace kestrin::test
