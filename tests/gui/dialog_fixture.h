// Runs a modal dialog the way the user meets it: the command opens it with
// exec(), and the test acts inside its event loop.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

#include "window_fixture.h"

namespace kestrin::test {

class DialogTest : public WindowTest {
 protected:
  // Calls `open` (a command that shows `dialog` modally) and, once the
  // dialog's loop runs, `inside`. Returns whether the dialog was still open
  // after `inside`; a dialog left open is then cancelled so the loop ends.
  bool RunModal(QDialog* dialog, const std::function<void()>& open, const std::function<void()>& inside) {
    bool ran = false;
    bool leftOpen = false;
    QTimer timer;  // dies with this call, so it never fires in a later test
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ran = true;
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(dialog->isModal());
      inside();
      leftOpen = dialog->isVisible();
      if (leftOpen) dialog->done(QDialog::Rejected);
    });
    timer.start(0);
    open();
    EXPECT_TRUE(ran) << "the command did not show the dialog";
    EXPECT_FALSE(dialog->isVisible());
    return leftOpen;
  }
};

}  // namespace kestrin::test
