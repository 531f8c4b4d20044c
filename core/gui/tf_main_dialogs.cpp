// The keyword, filter and trigger commands of the main window and the
// glyphs and menu images that show whether a table has a row on.
#include "gui/tf_filter.h"
#include "gui/tf_keywords.h"
#include "gui/tf_main.h"
#include "gui/tf_trigger.h"

namespace kestrin {

// Keyword commands are enabled only in buffer mode and filter commands only in frame mode. The
// view-switch handlers keep this pairing when the mode changes.
void Tf_main::ConnectDialogCommands() {
  for (const char* name : {"B_KeyWord", "N_keyWord"}) {
    QAction* action = Act(QString::fromLatin1(name));
    action->setEnabled(state_.RecvBufMode);
    connect(action, &QAction::triggered, this, [this] { N_keyWordClick(); });
  }
  for (const char* name : {"B_Filter", "N_Filter"}) {
    QAction* action = Act(QString::fromLatin1(name));
    action->setEnabled(!state_.RecvBufMode);
    connect(action, &QAction::triggered, this, [this] { N_FilterClick(); });
  }
  for (const char* name : {"B_trigger", "N_trigger"}) {
    connect(Act(QString::fromLatin1(name)), &QAction::triggered, this, [this] { N_triggerClick(); });
  }
  SetKeywordGlyph(false);
  SetFilterGlyph(false);
  // The trigger button keeps its design-time picture until the first OK.
  SetMenuImage(Act(QStringLiteral("N_trigger")), 13);
}

// Created on first use and reused afterwards, so the form keeps its contents between runs.
Tf_keywords* Tf_main::f_keywords() {
  if (!keywordsForm_) keywordsForm_ = new Tf_keywords(*this);
  return keywordsForm_;
}

Tf_filter* Tf_main::f_filter() {
  if (!filterForm_) filterForm_ = new Tf_filter(*this);
  return filterForm_;
}

Tf_trigger* Tf_main::f_trigger() {
  if (!triggerForm_) triggerForm_ = new Tf_trigger(*this);
  return triggerForm_;
}

// Maps a form class name to its lazily created form; any other name gives nullptr.
QWidget* Tf_main::CreateDialogForm(const QString& name) {
  if (name == QLatin1String("Tf_keywords")) return f_keywords();
  if (name == QLatin1String("Tf_filter")) return f_filter();
  if (name == QLatin1String("Tf_trigger")) return f_trigger();
  return nullptr;
}

void Tf_main::N_keyWordClick() {
  // Checks the mode again so that a direct call outside buffer mode does nothing.
  if (!state_.RecvBufMode) return;  // keywords are defined in the grid view
  PlayClick();
  f_keywords()->exec();
}

void Tf_main::N_FilterClick() {
  if (state_.RecvBufMode) return;  // filters act on the log view
  PlayClick();
  f_filter()->exec();
}

void Tf_main::N_triggerClick() {
  PlayClick();
  f_trigger()->exec();
}

// Sets the tool bar glyph and the menu image together: ON with image 10, or OFF with image 9.
void Tf_main::SetKeywordGlyph(bool on) {
  SetGlyph(Act(QStringLiteral("B_KeyWord")), on ? QStringLiteral("IDB_KEYWORDON") : QStringLiteral("IDB_KEYWORDOFF"));
  SetMenuImage(Act(QStringLiteral("N_keyWord")), on ? 10 : 9);
}

void Tf_main::SetFilterGlyph(bool on) {
  SetGlyph(Act(QStringLiteral("B_Filter")), on ? QStringLiteral("IDB_FILTERON") : QStringLiteral("IDB_FILTEROFF"));
  SetMenuImage(Act(QStringLiteral("N_Filter")), on ? 12 : 11);
}

void Tf_main::SetTriggerGlyph(bool on) {
  SetGlyph(Act(QStringLiteral("B_trigger")), on ? QStringLiteral("IDB_TRIGGERON") : QStringLiteral("IDB_TRIGGEROFF"));
  SetMenuImage(Act(QStringLiteral("N_trigger")), on ? 14 : 13);
}

// Switches off every trigger row but keeps the rows, then shows the off glyph.
void Tf_main::TriggerRepliesOff() {
  for (TriggerRow& row : state_.Triggers) row.enabled = false;
  SetTriggerGlyph(false);
}

}  // namespace kestrin
