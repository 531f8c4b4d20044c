#include "gui/dialog_placement.h"

#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kestrin {
namespace {

QMargins KnownMargins(const QWidget* widget) {
  const QWindow* handle = widget ? widget->windowHandle() : nullptr;
  return handle ? handle->frameMargins() : QMargins();
}

// Applies a dialog's rule whenever the program shows it.
class Placer : public QObject {
 public:
  Placer(QWidget* dialog, QPointer<const QWidget> window, QPoint point)
      : QObject(dialog), dialog_(dialog), window_(std::move(window)), point_(point) {
    setObjectName(QStringLiteral("DialogPlacer"));
    dialog->installEventFilter(this);
    // Applying the rule counts as a placement of our own: the dialog does
    // not centre itself on its parent by guesswork first.
    dialog->setAttribute(Qt::WA_Moved);
    if (dialog->isVisible()) Apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_) return false;
    switch (event->type()) {
      case QEvent::Show:  // sent before the window is mapped
        if (!event->spontaneous()) Apply();
        break;
      case QEvent::Move:
      case QEvent::WindowActivate:
      case QEvent::Expose:
        // The first framing tells the dialog's own margins: redo the
        // placement if the borrowed ones were different.
        if (estimated_ && dialog_->isVisible()) {
          const QMargins own = KnownMargins(dialog_);
          if (!own.isNull()) {
            estimated_ = false;
            if (own != used_) Apply();
          }
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Apply() {
    QMargins margins = KnownMargins(dialog_);
    if (!margins.isNull()) {
      known_ = margins;
    } else if (!known_.isNull()) {
      margins = known_;  // hidden: the margins of the last framing
    } else {
      const QWidget* owner = window_ ? window_->window() : dialog_->parentWidget();
      margins = KnownMargins(owner ? owner->window() : nullptr);
      estimated_ = !margins.isNull();
    }
    used_ = margins;
    const QSize client = dialog_->size();
    QPoint frameTopLeft = point_;
    if (window_) {
      const QRect frame = window_->frameGeometry();
      const int frameWidth = client.width() + margins.left() + margins.right();
      const int frameHeight = client.height() + margins.top() + margins.bottom();
      frameTopLeft = QPoint(frame.x() + (frame.width() - frameWidth) / 2,
                            frame.y() + (frame.height() - frameHeight) / 2);
    }
    // Client coordinates: the window manager keeps the client where it is
    // asked to be and draws the frame around it.
    dialog_->setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), client));
  }

  QWidget* dialog_;
  QPointer<const QWidget> window_;  // centred on it; none: at point_
  QPoint point_;
  QMargins known_;  // the dialog's own margins, once framed
  QMargins used_;
  bool estimated_ = false;
};

void Install(QWidget* dialog, const QWidget* window, QPoint point) {
  delete dialog->findChild<QObject*>(QStringLiteral("DialogPlacer"), Qt::FindDirectChildrenOnly);
  new Placer(dialog, window, point);
}

}  // namespace

void OpenCentredOn(QWidget* dialog, const QWidget* window) { Install(dialog, window, QPoint()); }

void OpenAtScreenPoint(QWidget* dialog, QPoint frameTopLeft) { Install(dialog, nullptr, frameTopLeft); }

}  // namespace kestrin
