// The filter dialog "过滤报文": up to three rules "only show the blocks whose
// byte P is V" for the hexadecimal receive log.
#pragma once

#include <array>

#include "gui/esc_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrin {

class Tf_main;

class Tf_filter : public EscDialog {
  Q_OBJECT
 public:
  explicit Tf_filter(Tf_main& window);

  // Row i (0..2): enable box "只显示第", position edit, "个字节为", value edit,
  // "的报文". Object names checkbox1/CheckBox2/CheckBox3, Edit1..Edit6,
  // Label1..Label6.
  std::array<QCheckBox*, 3> CheckBox{};
  std::array<QLineEdit*, 3> PosEdit{};    // Edit1, Edit3, Edit5
  std::array<QLineEdit*, 3> ValueEdit{};  // Edit2, Edit4, Edit6
  std::array<QLabel*, 3> PosLabel{};      // Label1, Label3, Label5
  std::array<QLabel*, 3> ValueLabel{};    // Label2, Label4, Label6
  QLabel* Panel2 = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  void CheckBoxClick(int i);
  void Edit1Change(QLineEdit* edit);  // position edits
  void Edit2Change(QLineEdit* edit);  // value edits
  // A value edit must hold a hexadecimal number; otherwise an error and "00".
  void CheckHexByteEdit(QLineEdit* edit);
  void Button_OKClick();
  void Button_CancelClick();

 private:
  Tf_main& window_;
};

}  // namespace kestrin
