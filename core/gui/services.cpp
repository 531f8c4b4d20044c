#include "gui/services.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

namespace kestrin {

namespace {

// The active modal dialog (or box) when there is one: a box under a dialog
// that stays on top would be hidden and unreachable.
QWidget* BoxParent(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->isVisible() ? modal : window;
}

int RunBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons, QWidget* window) {
  QWidget* parent = BoxParent(window);
  QMessageBox box(icon, QApplication::applicationName(), text, buttons, parent);
  // Above a parent that stays on top, the box has to as well.
  if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // A short text gives a narrow box whose title bar cuts the caption: keep
  // room for the caption (title fonts are often bold) and the frame's icon
  // and buttons.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  const int captionWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle());
  const int buttonsWidth = 4 * QFontMetrics(titleFont).height() * 2;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(captionWidth + buttonsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box.exec();
}

}  // namespace

void QtMessageService::Show(Icon icon, const QString& text) {
  QMessageBox::Icon qicon = icon == Icon::Warning ? QMessageBox::Warning
                            : icon == Icon::Error ? QMessageBox::Critical
                                                  : QMessageBox::Information;
  RunBox(qicon, text, QMessageBox::Ok, window_);
}

bool QtMessageService::AskYesNo(const QString& text) {
  return RunBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, window_) == QMessageBox::Yes;
}

class SoundClickService::Impl {
 public:
  QSoundEffect effect;
  bool usable = false;
};

SoundClickService::SoundClickService() : impl_(new Impl) {
  // Silent where the machine has no audio output at all.
  impl_->usable = !QMediaDevices::audioOutputs().isEmpty();
  if (impl_->usable) {
    impl_->effect.setSource(QUrl(QStringLiteral("qrc:/sounds/IDB_NIMClick.wav")));
    impl_->effect.setVolume(0.6f);
  }
}

SoundClickService::~SoundClickService() { delete impl_; }

void SoundClickService::PlayClick() {
  if (impl_->usable) impl_->effect.play();  // asynchronous; failures are ignored
}

bool ProcessLauncherService::Launch(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

}  // namespace kestrin
