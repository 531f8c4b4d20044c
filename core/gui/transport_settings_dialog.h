// Base of the transports' settings dialogs (F_csn): a fixed dialog that stays
// on top of the window, closes on Esc with the click (EscDialog), and
// refills its controls from the transport's settings at every showing made by
// the program. Also the helper that places the dialogs' controls.
#pragma once

#include <QString>

#include "gui/esc_dialog.h"

class QLineEdit;

namespace kestrin {

class TransportHost;

// A child control with its object name and place; the text overload sets a
// group box's title, or any other control's text.
template <class W>
W* PlaceChild(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}
template <class W>
W* PlaceChild(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  W* widget = PlaceChild<W>(parent, name, x, y, w, h);
  if constexpr (requires { widget->setTitle(text); }) {
    widget->setTitle(text);
  } else {
    widget->setText(text);
  }
  return widget;
}

class TransportSettingsDialog : public EscDialog {
  Q_OBJECT
 public:
  TransportSettingsDialog(TransportHost& host, const QString& title, QWidget* parent);

  // Before the controls are refilled; nothing by default.
  virtual void FormShow() {}
  // Refills the controls from the transport's settings.
  virtual void FormActivate() = 0;
  // The click, and the dialog closes with nothing stored.
  void Button_CancelClick();

 protected:
  // Every showing installs the Esc hook; one made by the program (not the
  // window system's) runs FormShow and FormActivate.
  void showEvent(QShowEvent* event) override;

  // A port edit after a change: a text that is no port shows the error
  // message (unless an Esc is closing the dialog), is replaced by fallback
  // and selected; anything else is left as typed.
  void CheckPortEdit(QLineEdit* edit, bool isPort, const QString& message, const QString& fallback);

  TransportHost& host_;
};

}  // namespace kestrin
