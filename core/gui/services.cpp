#include "gui/services.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMessageBox>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

namespace kestrin {

void QtMessageService::Show(Icon icon, const QString& text) {
  QMessageBox::Icon qicon = icon == Icon::Warning ? QMessageBox::Warning
                            : icon == Icon::Error ? QMessageBox::Critical
                                                  : QMessageBox::Information;
  QMessageBox box(qicon, QApplication::applicationName(), text, QMessageBox::Ok, parent_);
  box.exec();
}

bool QtMessageService::AskYesNo(const QString& text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                  QMessageBox::Yes | QMessageBox::No, parent_);
  return box.exec() == QMessageBox::Yes;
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
