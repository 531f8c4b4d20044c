// Where the keyword, filter and trigger dialogs open: at the same place on
// every opening, wherever the user dragged them before.
#include <QTest>
#include <functional>

#include "dialog_fixture.h"
#include "gui/dialog_placement.h"
#include "gui/tf_filter.h"
#include "gui/tf_keywords.h"
#include "gui/tf_trigger.h"

namespace kestrin::test {
namespace {

class DialogPlacementTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The window gets a known place and size and the test waits until it is exposed, so the frame
    // geometry that the dialogs are compared against is the one the desktop really gave it.
    window->setGeometry(140, 90, 1200, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
  }
  // Opens the dialog twice; at each opening notes where its frame is, then
  // drags it elsewhere as a user might.
  std::vector<QRect> OpenTwice(QDialog* dialog, const std::function<void()>& command) {
    std::vector<QRect> frames;
    for (int i = 0; i < 2; ++i) {
      RunModal(dialog, command, [&] {
        frames.push_back(dialog->frameGeometry());
        dialog->move(dialog->pos() + QPoint(37, -23));
      });
    }
    return frames;
  }
};

TEST_F(DialogPlacementTest, KeywordAndFilterOpenCentredOnTheMainWindowEachTime) {
  struct Case {
    const char* name;
    QDialog* dialog;
    std::function<void()> command;
  };
  // The keyword case runs first, with this mode on. The filter case's command switches the mode
  // off just before its own click, so the order of the cases matters.
  window->State().RecvBufMode = true;
  const std::vector<Case> cases = {
      {"keywords", window->f_keywords(), [&] { window->N_keyWordClick(); }},
      {"filter", window->f_filter(), [&] {
         window->State().RecvBufMode = false;
         window->N_FilterClick();
       }},
  };
  for (const Case& c : cases) {
    const std::vector<QRect> frames = OpenTwice(c.dialog, c.command);
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[0], frames[1]) << c.name;
    // The dialog's centre is measured against the window's centre. The test passes when the two
    // differ by at most one pixel in total, for example an offset of (1, 0), which allows for
    // halving an odd size.
    const QPoint offset = frames[0].center() - window->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 1) << c.name << " off by " << offset.x() << "," << offset.y();
  }
}

TEST_F(DialogPlacementTest, TriggerOpensAtItsScreenPointEachTime) {
  Tf_trigger* dialog = window->f_trigger();
  const std::vector<QRect> frames = OpenTwice(dialog, [&] { window->N_triggerClick(); });
  ASSERT_EQ(frames.size(), 2u);
  // Both openings land on the same top-left point even though the dialog was dragged 37 right and
  // 23 up in between.
  for (const QRect& frame : frames) EXPECT_EQ(frame.topLeft(), QPoint(277, 247));
  EXPECT_EQ(dialog->size(), QSize(539, 318));
}

TEST_F(DialogPlacementTest, CentringFollowsTheMainWindowAndALaterRuleReplacesIt) {
  Tf_filter* dialog = window->f_filter();
  // The first opening happens at the window's first place. Moving the window afterwards checks
  // that the centre is worked out again at every opening, not kept from the first one.
  RunModal(dialog, [&] { window->N_FilterClick(); }, [] {});
  window->move(300, 200);
  RunModal(dialog, [&] { window->N_FilterClick(); }, [&] {
    EXPECT_LE((dialog->frameGeometry().center() - window->frameGeometry().center()).manhattanLength(), 1);
  });
  // Once a screen point is set for the filter dialog, it opens with its frame's top-left there
  // instead of being centred.
  OpenAtScreenPoint(dialog, QPoint(50, 60));
  RunModal(dialog, [&] { window->N_FilterClick(); }, [&] {
    EXPECT_EQ(dialog->frameGeometry().topLeft(), QPoint(50, 60));
  });
}

}  // namespace
}  // namespace kestrin::test
