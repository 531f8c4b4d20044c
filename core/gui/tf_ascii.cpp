#include "gui/tf_ascii.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/ascii_table.h"
#include "gui/build_profile.h"
#include "gui/esc_dialog.h"
#include "gui/tf_main.h"

namespace kestrin {
namespace {

QFont MemoFont(const BuildProfile& profile) {
  QFont font = profile.asciiFontFamily == QLatin1String("宋体") ? PaneFont() : QFont(profile.asciiFontFamily);
  if (profile.asciiFontFamily != QLatin1String("宋体")) font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(profile.asciiFontPixels);
  return font;
}

}  // namespace

Tf_ascii::Tf_ascii(const BuildProfile& profile, QWidget* owner)
    : QWidget(owner, Qt::Window), closeOnEscape_(profile.asciiCloseOnEscape) {
  setObjectName(QStringLiteral("f_ascii"));
  setWindowTitle(QStringLiteral("ASCII表"));
  QPalette form = palette();
  form.setColor(QPalette::Window, form.color(QPalette::Button));
  setPalette(form);
  setAutoFillBackground(true);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(MemoFont(profile));
  QPalette pal = Memo1->palette();
  pal.setColor(QPalette::Base, profile.paneColor);
  Memo1->setPalette(pal);
  // Columns: a tab stop a little wider than the widest heading keeps the
  // four columns apart and within the window's width.
  const QFontMetrics metrics = Memo1->fontMetrics();
  Memo1->setTabStopDistance(metrics.horizontalAdvance(QStringLiteral("CHAR")) + 2 * metrics.averageCharWidth());
  QStringList lines;
  for (const std::string& line : AsciiTableLines()) lines << QString::fromLatin1(line.c_str());
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);

  resize(kOuterWidth, kOuterHeight);
  move(kLeft, kTop);
}

Tf_ascii::~Tf_ascii() { AppEscHook::Remove(this); }

void Tf_ascii::ShowInFront() {
  show();
  raise();
  activateWindow();
}

void Tf_ascii::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  PlaceOnScreen();
  FormShow();
}

void Tf_ascii::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Some window managers make their frame known only after the window is
  // mapped, by moving it.
  PlaceOnScreen();
}

void Tf_ascii::PlaceOnScreen() {
  // The outer size and the place hold the window manager's frame; they are
  // set again only when the frame changes, so the user's moves stay.
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  if (placed_ && frame == frame_) return;
  placed_ = true;
  frame_ = frame;
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
  move(kLeft, kTop);
}

void Tf_ascii::FormShow() {
  if (closeOnEscape_) AppEscHook::Install(this);
}

bool Tf_ascii::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() && AppEscHook::Current() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) CloseOnEscape();
  }
  return QWidget::eventFilter(watched, event);  // the key goes on to its window
}

void Tf_ascii::CloseOnEscape() {
  // Closing an already hidden window changes nothing.
  if (isVisible()) close();
}

}  // namespace kestrin
