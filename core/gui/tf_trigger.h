// The trigger dialog "触发器": up to four automatic replies, each pairing a
// trigger frame (with at most one wildcard) with a reply frame.
#pragma once

#include <QString>
#include <array>

#include "gui/esc_dialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrin {

class Tf_main;

class Tf_trigger : public EscDialog {
  Q_OBJECT
 public:
  explicit Tf_trigger(Tf_main& window);

  QPlainTextEdit* Memo1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  // Row r (0..3): "当接收报文" box, frame edit, "触发发送报文", reply edit.
  // Object names checkbox1/CheckBox2..4, Edit1..Edit8, Label1..Label4.
  std::array<QCheckBox*, 4> CheckBox{};
  std::array<QLineEdit*, 4> FrameEdit{};  // Edit1, Edit3, Edit5, Edit7
  std::array<QLineEdit*, 4> ReplyEdit{};  // Edit2, Edit4, Edit6, Edit8
  std::array<QLabel*, 4> Label{};
  QPushButton* SeSkinButton2 = nullptr;  // "确认"
  QPushButton* SeSkinButton1 = nullptr;  // "取消"

  void CheckBoxClick(int r);
  // Parses a row's texts into trigger slot `slot` (0..3). True when both
  // were stored; false after showing why one was refused, the slot then
  // switched off and otherwise untouched.
  bool ParseTrigger(int slot, const QString& frame, const QString& reply);
  void SeSkinButton2Click();  // OK
  void SeSkinButton1Click();  // cancel

 private:
  Tf_main& window_;
};

}  // namespace kestrin
