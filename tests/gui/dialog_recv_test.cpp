// What the dialogs store, acted on by the receive processing.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialog_fixture.h"
#include "gui/grid_recv.h"
#include "gui/tf_filter.h"
#include "gui/tf_keywords.h"
#include "gui/tf_trigger.h"

namespace kestrin::test {
namespace {

using DialogRecvTest = DialogTest;

// Copies the bytes into a vector so that ProcessRecvData gets a contiguous pointer and an int
// count. Each call is one received block.
void Receive(Tf_main& window, std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> block(bytes);
  window.ProcessRecvData(block.data(), static_cast<int>(block.size()));
}

TEST_F(DialogRecvTest, KeywordStoredByTheDialogColoursTheGridAndPauses) {
  window->B_RecvBufModeClick();  // the keyword command works in the grid view
  ASSERT_TRUE(window->Act("N_keyWord")->isEnabled());
  Tf_keywords* dlg = window->f_keywords();
  // The keyword "0a 0B" mixes upper and lower case. Row 0 colours its matches blue and pauses the
  // receive view.
  RunModal(dlg, [&] { window->Act("B_KeyWord")->trigger(); }, [&] {
    dlg->Check_Key[0]->setChecked(true);
    dlg->Edit_KeyWord[0]->setText("0a 0B");
    dlg->SelectColour(0, MakeRgb(0, 0, 255));
    dlg->Check_PauseRecv[0]->setChecked(true);
    dlg->Button_OK->click();
  });
  Receive(*window, {0x01, 0x0A, 0x0B, 0x02});
  // Flushing draws the grid before its cells are read; without it the model may not hold the block
  // yet.
  window->FlushRecvDisplay();
  auto colour = [&](int col) {
    const QModelIndex cell = window->Grid_Recv->GridModel()->index(0, col);
    return window->Grid_Recv->GridModel()->data(cell, Qt::BackgroundRole).value<QBrush>().color();
  };
  // The bytes 01 and 02 around the match keep the yellow background; only the columns of 0A 0B
  // take the keyword's blue.
  EXPECT_EQ(colour(0), QColor(255, 255, 0));
  EXPECT_EQ(colour(1), QColor(0, 0, 255));
  EXPECT_EQ(colour(2), QColor(0, 0, 255));
  EXPECT_EQ(colour(3), QColor(255, 255, 0));
  EXPECT_TRUE(window->State().RecvViewPaused);
}

TEST_F(DialogRecvTest, FilterStoredByTheDialogHidesLogLines) {
  Tf_filter* dlg = window->f_filter();
  RunModal(dlg, [&] { window->N_FilterClick(); }, [&] {
    dlg->CheckBox[0]->setChecked(true);
    // Position 2 is the block's second byte, the 0A of the first block. The second block has 0B
    // there, and the one-byte third block has no second byte, so neither of them is shown.
    dlg->PosEdit[0]->setText("2");
    dlg->ValueEdit[0]->setText("a");  // the byte 0A
    dlg->Button_OK->click();
  });
  Receive(*window, {0x68, 0x0A, 0x16});
  Receive(*window, {0x68, 0x0B, 0x16});
  Receive(*window, {0x68});
  window->FlushRecvDisplay();
  // Only the first block is shown: the value "a" is the byte 0A.
  EXPECT_EQ(window->RichEdit_Recv->toPlainText(), QStringLiteral("68 0A 16\n"));
}

TEST_F(DialogRecvTest, TriggerStoredByTheDialogRepliesThroughTheSeam) {
  Tf_trigger* dlg = window->f_trigger();
  RunModal(dlg, [&] { window->N_triggerClick(); }, [&] {
    dlg->CheckBox[1]->setChecked(true);
    dlg->FrameEdit[1]->setText("10 ?? 16");
    dlg->ReplyEdit[1]->setText("E5 01");
    dlg->SeSkinButton2->click();
  });
  Receive(*window, {0x10, 0x7F, 0x16});
  Receive(*window, {0x10, 0x7F, 0x17});
  ASSERT_EQ(transport.sent.size(), 1u);
  // The reply arrives as one SendBytes call; the string is built with an explicit length of 2 so
  // both bytes are compared exactly.
  EXPECT_EQ(transport.sent[0], std::string("\xE5\x01", 2));
}

}  // namespace
}  // namespace kestrin::test
