// A main window with recording services, for tests through the real widgets.
#pragma once

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <memory>

#include "doubles.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin::test {

class WindowTest : public ::testing::Test {
 protected:
  void Open(const BuildProfile& profile = BuildProfile::Net()) {
    window = std::make_unique<Tf_main>(profile, &transport,
                                       WindowServices{&messages, &click, &launcher});
  }
  void SetUp() override { Open(); }

  // Fills the send pane and puts the selection from (line a, col ca) to (line b, col cb).
  void SetSendText(const QString& text) { window->RichEdit_Send->setPlainText(text); }
  void Select(TSRichEdit* pane, int anchor, int position) {
    QTextCursor c = pane->textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
  }
  int PosOf(TSRichEdit* pane, int line, int column) {
    return pane->document()->findBlockByNumber(line).position() + column;
  }

  RecordingMessages messages;
  CountingClick click;
  RecordingLauncher launcher;
  RecordingTransport transport;
  std::unique_ptr<Tf_main> window;
};

}  // namespace kestrin::test
