// Receive processing and the receive display: the engine behind
// ProcessRecvData, the batched log, the byte grid, the four display switches,
// the positions in status panel 1, the tool bar and always-on-top toggles.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <deque>
#include <limits>

#include "gui/caption_panel.h"
#include "gui/grid_recv.h"
#include "gui/status_panels.h"
#include "gui/text_codec.h"
#include "gui/tf_main.h"
#include "gui/ts_rich_edit.h"

namespace kestrin {
namespace {

// Shortest time between two redraws of the log and the grid while data pour
// in; a quiet line is drawn at once.
constexpr int kRedrawIntervalMs = 25;
// Under load the pause after a redraw is this many times as long as the
// redraw took, so that reading and processing blocks keep most of the time.
constexpr int kRedrawShare = 4;
constexpr int kLongestRedrawPauseMs = 1000;
// One redraw stops inserting lines once it has run this long, even within
// its slice, so that a slow moment of the machine does not stall the window.
constexpr qint64 kLongestSliceNs = 30'000'000;
// Lines are inserted in runs of at most this many characters (and the clock
// is read between them).
constexpr qsizetype kRunChars = 16384;

const QString kCapRecv = QStringLiteral("  接收报文");
const QString kCapRecvBuf = QStringLiteral("  接收报文缓冲区");
const QString kCapAllInOne = QStringLiteral("  发送和接收报文");

Rgb ToRgb(const QColor& c) { return MakeRgb(c.red(), c.green(), c.blue()); }

}  // namespace

// What the window hands the engine.
class WindowRecvSink : public RecvSink {
 public:
  explicit WindowRecvSink(Tf_main* window) : window_(window) {}

  void AppendLogLine(std::string_view line, std::optional<Rgb> colour, bool raw) override {
    const QString text = raw ? FromRawBytes(line)
                             : QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    window_->AppendRecvLog(text, colour ? QColor(RgbRed(*colour), RgbGreen(*colour), RgbBlue(*colour)) : QColor(),
                           !raw);
  }
  bool WriteAutoSaveRecord(std::string_view record) override {
    FileError error;
    if (window_->AutoSaveFile.Append(record, &error)) return true;
    lastError = QString::fromLocal8Bit(error.reason.c_str());
    return false;
  }
  // The engine sends nothing but trigger replies.
  void SendBytes(const std::uint8_t* bytes, int count) override { window_->SendTriggerReply(bytes, count); }
  void StopView() override { window_->Action_StopView(); }
  TimeOfDay Now() override { return clock ? clock() : LocalTimeOfDay(); }

  std::function<TimeOfDay()> clock;
  QString lastError;

 private:
  Tf_main* window_;
};

struct Tf_main::RecvSide {
  explicit RecvSide(Tf_main* window, Rgb pane) : engine(std::make_shared<RecvEngine>(pane)), sink(window) {}

  std::shared_ptr<RecvEngine> engine;
  WindowRecvSink sink;

  struct Pending {
    QString text;
    QColor colour;
  };
  std::deque<Pending> pending;  // log lines not drawn yet
  qsizetype pendingChars = 0;   // their characters, a line break each included
  // Lines at the top of the log that are older than lines dropped before
  // they were drawn: the budget would have dropped them first, so they go
  // before the backlog is drawn, and the log never shows a hole.
  int staleLines = 0;
  bool dataSinceRedraw = false;
  bool gridDirty = false;
  bool followNewest = false;  // move the grid's current cell to the newest byte
  QTimer redraw;
  QElapsedTimer sinceRedraw;
  qint64 redrawPauseMs = kRedrawIntervalMs;  // pause before the next redraw
};

// ---- building ---------------------------------------------------------------

void Tf_main::BuildRecvView() {
  recv_ = std::make_shared<RecvSide>(this, ToRgb(profile_.paneColor));
  recv_->redraw.setSingleShot(true);
  connect(&recv_->redraw, &QTimer::timeout, this, [this] { DrawRecvSlice(); });
  recv_->sinceRedraw.start();

  // The log keeps no undo history: it would grow with every received line.
  RichEdit_Recv->setUndoRedoEnabled(false);

  Grid_Recv = new GridRecv(recv_->engine, profile_.paneColor, profile_.kind != BuildProfile::Kind::Line, Pa_recv);
  Grid_Recv->setObjectName(QStringLiteral("Grid_Recv"));
  Grid_Recv->SetGridFont(RichEdit_Recv->font());
  Grid_Recv->setVisible(false);
  Pa_recv->AddContent(Grid_Recv, 1);

  // Grid popup: copy and select all, their shortcuts active while the grid has the focus.
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  QAction* copy = Act(QStringLiteral("Menu_Copy"));
  copy->setText(QStringLiteral("复制"));
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  copy->setShortcutContext(Qt::WidgetShortcut);
  QAction* selectAll = Act(QStringLiteral("Menu_SelectAll"));
  selectAll->setText(QStringLiteral("全选"));
  selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  selectAll->setShortcutContext(Qt::WidgetShortcut);
  PopupMenu2->addAction(copy);
  PopupMenu2->addAction(selectAll);
  Grid_Recv->addAction(copy);
  Grid_Recv->addAction(selectAll);
  Grid_Recv->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid_Recv, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu2->popup(Grid_Recv->viewport()->mapToGlobal(at)); });
  connect(copy, &QAction::triggered, this, [this] { Menu_CopyClick(); });
  connect(selectAll, &QAction::triggered, this, [this] { Menu_SelectAllClick(); });

  // Positions in status panel 1. A key press shows the position before the
  // key acts, its release the one after; a mouse press or release shows the
  // position after the control has handled it.
  auto* paneTap = new EventTap([this](QObject* watched, QEvent* event) {
    TSRichEdit* pane = qobject_cast<TSRichEdit*>(watched);
    if (!pane && watched->parent()) pane = qobject_cast<TSRichEdit*>(watched->parent());
    if (!pane) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        RichEdit_SendKeyDown(pane);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        QTimer::singleShot(0, pane, [this, pane] { RichEdit_SendMouseDown(pane); });
        break;
      default:
        break;
    }
    return false;
  }, this);
  for (TSRichEdit* pane : {RichEdit_Send, RichEdit_Recv}) {
    pane->installEventFilter(paneTap);
    pane->viewport()->installEventFilter(paneTap);
  }
  auto* gridTap = new EventTap([this](QObject*, QEvent* event) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        Grid_RecvKeyDown();
        break;
      case QEvent::MouseButtonPress:
        // The click comes after the blocks already processed: their move to
        // the newest byte, not drawn yet, is made now (without scrolling
        // the cells under the mouse away) so that it cannot undo the click.
        if (recv_->followNewest) {
          recv_->followNewest = false;
          if (state_.GridCol > 0) Grid_Recv->MoveTo(state_.GridRow, state_.GridCol, false);
        }
        QTimer::singleShot(0, Grid_Recv, [this] { Grid_RecvMouseDown(); });
        break;
      case QEvent::MouseButtonRelease:
        QTimer::singleShot(0, Grid_Recv, [this] { Grid_RecvMouseDown(); });
        break;
      default:
        break;
    }
    return false;
  }, this);
  Grid_Recv->installEventFilter(gridTap);
  Grid_Recv->viewport()->installEventFilter(gridTap);

  // The display switches and their start state.
  QAction* bAsc = Act(QStringLiteral("B_RecvASC"));
  QAction* nAsc = Act(QStringLiteral("N_RecvASC"));
  SetGlyph(bAsc, QStringLiteral("IDB_RECVASC"));
  for (QAction* a : {bAsc, nAsc}) a->setText(QStringLiteral("接收切换到ASCII方式"));
  bAsc->setToolTip(QStringLiteral("接收切换到ASCII方式"));
  SetMenuImage(nAsc, 18);
  connect(bAsc, &QAction::triggered, this, [this] { B_RecvASCClick(); });
  connect(nAsc, &QAction::triggered, this, [this] { B_RecvASCClick(); });

  QAction* time = Act(QStringLiteral("N_ShowRecvTime"));
  time->setText(QStringLiteral("显示接收帧时间"));
  time->setCheckable(true);
  time->setChecked(false);
  connect(time, &QAction::triggered, this, [this] { N_ShowRecvTimeClick(); });

  QAction* frameMode = Act(QStringLiteral("B_RecvFrameMode"));
  QAction* bufMode = Act(QStringLiteral("B_RecvBufMode"));
  auto* views = new QActionGroup(this);
  views->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (QAction* a : {frameMode, bufMode}) {
    a->setCheckable(true);
    views->addAction(a);
  }
  frameMode->setChecked(true);
  QAction* showMode = Act(QStringLiteral("N_RecvShowMode"));
  showMode->setText(QStringLiteral("接收切换为缓冲区模式"));
  SetMenuImage(showMode, 23);
  connect(frameMode, &QAction::triggered, this, [this] { B_RecvFrameModeClick(); });
  connect(bufMode, &QAction::triggered, this, [this] { B_RecvBufModeClick(); });
  connect(showMode, &QAction::triggered, this, [this] { N_RecvShowModeClick(); });

  QAction* bAll = Act(QStringLiteral("B_AllInOne"));
  QAction* nAll = Act(QStringLiteral("N_AllInOne"));
  bAll->setCheckable(true);
  bAll->setChecked(false);
  SetGlyph(bAll, QStringLiteral("IDB_ALLINONE"));
  bAll->setToolTip(QStringLiteral("发送报文和接收报文位于同一窗口"));
  bAll->setText(QStringLiteral("发送报文和接收报文位于同一窗口"));
  nAll->setText(QStringLiteral("接收与发送位于同一窗口"));
  SetMenuImage(nAll, 20);
  connect(bAll, &QAction::triggered, this, [this] { B_AllInOneClick(); });
  connect(nAll, &QAction::triggered, this, [this] { B_AllInOneClick(); });

  for (const char* name : {"B_KeyWord", "N_keyWord"}) Act(QString::fromLatin1(name))->setEnabled(false);
  for (const char* name : {"B_Filter", "N_Filter", "B_AllInOne", "N_AllInOne"}) {
    Act(QString::fromLatin1(name))->setEnabled(true);
  }

  QAction* toolbar = Act(QStringLiteral("N_showtoolbar"));
  toolbar->setText(QStringLiteral("工具条"));
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  connect(toolbar, &QAction::triggered, this, [this] { N_showtoolbarClick(); });
  QAction* top = Act(QStringLiteral("N_Top"));
  top->setText(QStringLiteral("窗口总在最前"));
  top->setCheckable(true);
  top->setChecked(false);
  connect(top, &QAction::triggered, this, [this] { N_TopClick(); });
}

// ---- receive entry and the batched display --------------------------------

void Tf_main::ProcessRecvData(const std::uint8_t* bytes, int count) {
  if (bytes == nullptr || count <= 0) return;
  // Boxes asked for while the block is processed (a trigger reply that
  // cannot be sent, a record that cannot be written) open once this has
  // returned: their loops must not run the processing again inside it.
  MessageGate::DataEvent dataEvent(*gate_);
  const RecvEngine::Outcome outcome = recv_->engine->ProcessRecvData(state_, bytes, count, recv_->sink);
  recv_->gridDirty = true;
  recv_->followNewest = true;
  recv_->dataSinceRedraw = true;
  ScheduleRecvFlush();
  if (outcome == RecvEngine::Outcome::Done) return;
  // The record could not be written (the rest of the block was done): the
  // recording ends with the lines written so far, and the error is shown
  // once the data event has returned. The link stays up.
  const QString text = QStringLiteral("写自动保存文件出错: ") + recv_->sink.lastError;
  EndRecording();
  Messages().Error(text);
}

void Tf_main::AppendLogLine(const QString& line) { AppendRecvLog(line); }

void Tf_main::AppendRecvLog(const QString& line, const QColor& colour, bool bytePairs) {
  RecvSide& r = *recv_;
  qsizetype at = 0;
  do {  // an empty line is one empty piece
    qsizetype n = std::min<qsizetype>(kRecvLogLineChars, line.size() - at);
    if (at + n < line.size()) {
      if (bytePairs) {
        // Behind the last blank of the piece that a pair follows (a time
        // prefix ends in blanks too, and copies of a send line that ends in
        // a blank are joined by two).
        qsizetype blank = line.lastIndexOf(QLatin1Char(' '), at + n - 1);
        while (blank > at && line.at(blank + 1) == QLatin1Char(' '))
          blank = line.lastIndexOf(QLatin1Char(' '), blank - 1);
        if (blank >= at && line.at(blank + 1) != QLatin1Char(' ')) n = blank - at + 1;
      } else if (line.at(at + n - 1).isHighSurrogate()) {
        --n;  // keep a surrogate pair whole
      }
    }
    r.pending.push_back({at == 0 && n == line.size() ? line : line.mid(at, n), colour});
    r.pendingChars += n + 1;
    at += n;
  } while (at < line.size());
  // Lines that the budget would drop from the top of the log as soon as they
  // were drawn need not wait to be drawn; every line drawn so far is older
  // still and goes too.
  bool dropped = false;
  while (r.pending.size() > 1 && !FitsRecvLogBudget(r.pendingChars, static_cast<qsizetype>(r.pending.size()))) {
    r.pendingChars -= r.pending.front().text.size() + 1;
    r.pending.pop_front();
    dropped = true;
  }
  if (dropped) r.staleLines = RichEdit_Recv->LineCount();
  ScheduleRecvFlush();
}

bool Tf_main::FitsRecvLogBudget(qsizetype lineChars, qsizetype lines) {
  // The log's lines with their breaks and the empty line behind the last one.
  return lineChars + 1 <= kRecvLogBudgetChars && lines + 1 <= kRecvLogMaxLines;
}

void Tf_main::ScheduleRecvFlush() {
  if (recv_->redraw.isActive()) return;
  const qint64 since = recv_->sinceRedraw.elapsed();
  const qint64 pause = recv_->redrawPauseMs;
  recv_->redraw.start(since >= pause ? 0 : static_cast<int>(pause - since));
}

void Tf_main::FlushRecvDisplay() {
  recv_->redraw.stop();
  DrawRecvLog(std::numeric_limits<qsizetype>::max(), std::numeric_limits<qsizetype>::max(), false);
  DrawRecvGrid();
}

void Tf_main::DrawRecvSlice() {
  RecvSide& r = *recv_;
  r.redraw.stop();
  r.sinceRedraw.restart();
  const bool data = r.dataSinceRedraw;
  r.dataSinceRedraw = false;
  DrawRecvLog(kRecvLogSliceChars, kRecvLogSliceLines, true);
  DrawRecvGrid();
  // The pause is counted from the start of this redraw. Once the data have
  // stopped, the rest of the backlog is drawn at the shortest interval.
  const qint64 cost = r.sinceRedraw.elapsed();
  r.redrawPauseMs = data ? std::clamp<qint64>(cost * (kRedrawShare + 1), kRedrawIntervalMs, kLongestRedrawPauseMs)
                         : kRedrawIntervalMs;
  if (!r.pending.empty() || r.staleLines > 0) ScheduleRecvFlush();
}

int Tf_main::RecvLogPendingLines() const { return static_cast<int>(recv_->pending.size()); }

bool Tf_main::RecvLogDrawn() const { return recv_->pending.empty() && recv_->staleLines == 0; }

void Tf_main::DrawRecvGrid() {
  RecvSide& r = *recv_;
  if (r.gridDirty) {
    r.gridDirty = false;
    Grid_Recv->GridModel()->Refresh();
  }
  if (r.followNewest) {
    r.followNewest = false;
    if (state_.GridCol > 0) Grid_Recv->MoveTo(state_.GridRow, state_.GridCol);
  }
}

void Tf_main::DrawRecvLog(qsizetype maxChars, qsizetype maxLines, bool timed) {
  RecvSide& r = *recv_;
  if (r.pending.empty() && r.staleLines == 0) return;
  QElapsedTimer clock;
  clock.start();
  QTextDocument* doc = RichEdit_Recv->document();
  QScrollBar* bar = RichEdit_Recv->verticalScrollBar();
  const bool atBottom = bar->value() >= bar->maximum();

  // The slice: the oldest pending lines, at least one.
  qsizetype lines = 0;
  qsizetype chars = 0;
  for (const RecvSide::Pending& p : r.pending) {
    const qsizetype n = p.text.size() + 1;
    if (lines > 0 && (lines >= maxLines || chars + n > maxChars)) break;
    chars += n;
    ++lines;
  }

  // One insertion per run of lines of the same colour and of bounded size;
  // every line ends with a line break, so the log always ends on an empty
  // line. Each run is an edit of its own: the text control does its work
  // for it at once, so the clock sees what the run cost.
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  if (lines > 0 && !doc->lastBlock().text().isEmpty()) cursor.insertBlock();
  const QColor plain = RichEdit_Recv->palette().color(QPalette::Text);
  QString run;
  QColor runColour;
  auto put = [&] {
    if (run.isEmpty()) return;
    QTextCharFormat format;
    format.setForeground(runColour.isValid() ? runColour : plain);
    cursor.insertText(run, format);
    run.clear();
  };
  for (qsizetype i = 0; i < lines; ++i) {
    RecvSide::Pending& p = r.pending.front();
    if (p.colour != runColour || run.size() >= kRunChars) {
      put();
      runColour = p.colour;
      if (timed && i > 0 && clock.nsecsElapsed() > kLongestSliceNs) break;  // the rest next time
    }
    run += p.text;
    run += QLatin1Char('\n');
    r.pendingChars -= p.text.size() + 1;
    r.pending.pop_front();
  }
  put();

  // Back within the budget: the oldest lines go, stale ones first (at most a
  // slice of them per redraw). Removed in an edit of its own, so that the
  // text control looks again only at the lines removed, not at the whole log.
  qsizetype docChars = doc->characterCount() - 1;  // without the last empty line
  qsizetype docLines = doc->blockCount() - 1;
  qsizetype staleChars = maxChars;
  int removed = 0;
  QTextBlock first = doc->firstBlock();
  while (first.isValid() && first != doc->lastBlock()) {
    const bool stale = removed < r.staleLines && staleChars > 0;
    if (!stale && FitsRecvLogBudget(docChars, docLines)) break;
    if (stale) staleChars -= first.length();
    docChars -= first.length();
    --docLines;
    ++removed;
    first = first.next();
  }
  r.staleLines = first == doc->lastBlock() ? 0 : std::max(0, r.staleLines - removed);
  if (removed > 0) {
    QTextCursor head(doc);
    head.setPosition(first.position(), QTextCursor::KeepAnchor);
    head.removeSelectedText();
  }
  if (atBottom) bar->setValue(bar->maximum());
}

void Tf_main::ClearRecvGrid() {
  recv_->engine->ClearGrid(state_);
  recv_->gridDirty = true;
  DrawRecvGrid();
  Grid_Recv->ResetView();
}

void Tf_main::ClearRecvLog() {
  recv_->pending.clear();
  recv_->pendingChars = 0;
  recv_->staleLines = 0;
  RichEdit_Recv->clear();
}

const RecvEngine& Tf_main::RecvEngineState() const { return *recv_->engine; }

void Tf_main::SetRecvClock(std::function<TimeOfDay()> clock) { recv_->sink.clock = std::move(clock); }

// ---- display switches ------------------------------------------------------

void Tf_main::B_RecvASCClick() {
  PlayClick();
  if (state_.RecvAscii) {
    Action_RecvASCDisabled();
  } else {
    Action_RecvASCEnabled();
  }
}

void Tf_main::Action_RecvASCEnabled() {
  if (state_.RecvAscii) return;
  state_.RecvAscii = true;
  const QString text = QStringLiteral("接收切换到16进制方式");
  QAction* button = Act(QStringLiteral("B_RecvASC"));
  QAction* item = Act(QStringLiteral("N_RecvASC"));
  SetGlyph(button, QStringLiteral("IDB_RECVBYTE"));
  button->setToolTip(text);
  button->setText(text);
  item->setText(text);
  SetMenuImage(item, 19);
  StatusBar1->SetPanelText(2, state_.SendAscii ? QStringLiteral("ASCII,ASCII") : QStringLiteral("HEX,ASCII"));
}

void Tf_main::Action_RecvASCDisabled() {
  if (!state_.RecvAscii) return;
  state_.RecvAscii = false;
  const QString text = QStringLiteral("接收切换到ASCII方式");
  QAction* button = Act(QStringLiteral("B_RecvASC"));
  QAction* item = Act(QStringLiteral("N_RecvASC"));
  SetGlyph(button, QStringLiteral("IDB_RECVASC"));
  button->setToolTip(text);
  button->setText(text);
  item->setText(text);
  SetMenuImage(item, 18);
  StatusBar1->SetPanelText(2, state_.SendAscii ? QStringLiteral("ASCII,HEX") : QStringLiteral("HEX,HEX"));
}

void Tf_main::N_ShowRecvTimeClick() {
  PlayClick();
  state_.ShowRecvTime = !state_.ShowRecvTime;
  Act(QStringLiteral("N_ShowRecvTime"))->setChecked(state_.ShowRecvTime);
}

void Tf_main::Action_RecvSwitchToBufMode() {
  DrawRecvGrid();
  state_.RecvBufMode = true;
  QAction* item = Act(QStringLiteral("N_RecvShowMode"));
  item->setText(QStringLiteral("接收切换到帧模式"));
  Act(QStringLiteral("B_RecvBufMode"))->setChecked(true);
  Grid_Recv->setVisible(true);
  RichEdit_Recv->setVisible(false);
  Act(QStringLiteral("B_AllInOne"))->setEnabled(false);
  Act(QStringLiteral("N_AllInOne"))->setEnabled(false);
  SetMenuImage(item, 22);
}

void Tf_main::Action_RecvSwitchToFrameMode() {
  DrawRecvGrid();
  state_.RecvBufMode = false;
  QAction* item = Act(QStringLiteral("N_RecvShowMode"));
  item->setText(QStringLiteral("接收切换到缓冲区模式"));
  Act(QStringLiteral("B_RecvFrameMode"))->setChecked(true);
  Grid_Recv->setVisible(false);
  RichEdit_Recv->setVisible(true);
  Act(QStringLiteral("B_AllInOne"))->setEnabled(true);
  Act(QStringLiteral("N_AllInOne"))->setEnabled(true);
  SetMenuImage(item, 23);
}

namespace {
void SetEnabled(Tf_main* w, std::initializer_list<const char*> names, bool on) {
  for (const char* name : names) w->Act(QString::fromLatin1(name))->setEnabled(on);
}
}  // namespace

void Tf_main::B_RecvFrameModeClick() {
  PlayClick();
  if (!state_.RecvBufMode) {
    Act(QStringLiteral("B_RecvFrameMode"))->setChecked(true);
    return;
  }
  Action_RecvSwitchToFrameMode();
  Pa_recv->SetCaption(kCapRecv);
  SetEnabled(this, {"B_Filter", "N_Filter"}, true);
  SetEnabled(this, {"B_KeyWord", "N_keyWord"}, false);
}

void Tf_main::B_RecvBufModeClick() {
  PlayClick();
  if (state_.RecvBufMode) {
    Act(QStringLiteral("B_RecvBufMode"))->setChecked(true);
    return;
  }
  Action_RecvSwitchToBufMode();
  Pa_recv->SetCaption(kCapRecvBuf);
  SetEnabled(this, {"B_Filter", "N_Filter"}, false);
  SetEnabled(this, {"B_KeyWord", "N_keyWord"}, true);
}

void Tf_main::N_RecvShowModeClick() {
  PlayClick();
  if (state_.RecvBufMode) {
    Action_RecvSwitchToFrameMode();
    Pa_recv->SetCaption(kCapRecv);
    SetEnabled(this, {"B_Filter", "N_Filter"}, true);
    SetEnabled(this, {"B_KeyWord", "N_keyWord"}, false);
  } else {
    Action_RecvSwitchToBufMode();
    Pa_recv->SetCaption(kCapRecvBuf);
    SetEnabled(this, {"B_Filter", "N_Filter"}, false);
    SetEnabled(this, {"B_KeyWord", "N_keyWord"}, true);
  }
}

void Tf_main::B_AllInOneClick() {
  PlayClick();
  QAction* button = Act(QStringLiteral("B_AllInOne"));
  QAction* item = Act(QStringLiteral("N_AllInOne"));
  if (!state_.AllInOne) {
    button->setChecked(true);
    state_.AllInOne = true;
    Pa_recv->SetCaption(kCapAllInOne);
    const QString text = QStringLiteral("接收窗口仅显示接收报文");
    button->setToolTip(text);
    button->setText(text);
    item->setText(text);
    SetGlyph(button, QStringLiteral("IDB_SEPARATE"));
    SetMenuImage(item, 21);
  } else {
    button->setChecked(false);
    state_.AllInOne = false;
    Pa_recv->SetCaption(kCapRecv);
    const QString text = QStringLiteral("发送报文和接收报文位于同一窗口");
    button->setToolTip(text);
    button->setText(text);
    item->setText(text);
    SetGlyph(button, QStringLiteral("IDB_ALLINONE"));
    SetMenuImage(item, 20);
  }
}

// ---- positions --------------------------------------------------------------

void Tf_main::ShowCaretPosition(TSRichEdit* pane) {
  const int line = pane->CaretLine() + 1;
  const int column = pane->CaretColumn();
  const QString text = pane->Line(line - 1).left(4096);
  // A received line with the time prefix ("14:05:09  "): its bytes start
  // after ten characters.
  QString shown;
  if (text.indexOf(QLatin1Char(':')) == 2) {
    if (column <= 10) {
      shown = QStringLiteral("第%1帧").arg(line);
    } else {
      shown = QStringLiteral("第%1帧第%2字节").arg(line).arg((column - 10) / 3 + 1);
    }
  } else {
    shown = QStringLiteral("第%1帧第%2字节").arg(line).arg(column / 3 + 1);
  }
  StatusBar1->SetPanelText(1, shown);
}

void Tf_main::RichEdit_SendMouseDown(TSRichEdit* sender) { ShowCaretPosition(sender); }

void Tf_main::RichEdit_SendKeyDown(TSRichEdit* sender) { ShowCaretPosition(sender); }

void Tf_main::ShowGridPosition() {
  DrawRecvGrid();
  StatusBar1->SetPanelText(
      1, QStringLiteral("位置：0x") + QStringLiteral("%1").arg(Grid_Recv->CurrentOffset(), 4, 16, QLatin1Char('0')).toUpper());
}

void Tf_main::Grid_RecvMouseDown() { ShowGridPosition(); }

void Tf_main::Grid_RecvKeyDown() { ShowGridPosition(); }

// ---- tool bar, always on top, grid selection and copy ---------------------

void Tf_main::N_showtoolbarClick() {
  PlayClick();
  const bool show = ToolBar1->isHidden();
  Act(QStringLiteral("N_showtoolbar"))->setChecked(show);
  ToolBar1->setVisible(show);
}

void Tf_main::N_TopClick() {
  PlayClick();
  const bool pin = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  const bool shown = isVisible();
  // Changing the flag re-creates the native window; show it again without
  // taking the focus, at the same place and size.
  const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setWindowFlag(Qt::WindowStaysOnTopHint, pin);
  if (shown) show();
  setAttribute(Qt::WA_ShowWithoutActivating, quiet);
  Act(QStringLiteral("N_Top"))->setChecked(pin);
}

void Tf_main::Menu_SelectAllClick() {
  DrawRecvGrid();
  Grid_Recv->SelectRows(state_.GridRow);
}

void Tf_main::Menu_CopyClick() {
  DrawRecvGrid();
  QApplication::clipboard()->setText(Grid_Recv->SelectionText());
}

}  // namespace kestrin
