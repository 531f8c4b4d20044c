// The keyword dialog "关键字定义": three keywords searched in every received
// block, painted in the byte grid in their colour, optionally pausing the
// receive display.
#pragma once

#include <QColor>
#include <array>
#include <utility>

#include "engine/terminal_state.h"
#include "gui/esc_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrin {

class Tf_main;

class Tf_keywords : public EscDialog {
  Q_OBJECT
 public:
  explicit Tf_keywords(Tf_main& window);

  // The colours of the colour boxes, in the order they are offered.
  struct NamedColour { const char* name; Rgb rgb; };
  static const std::array<NamedColour, 20>& Colours();

  std::array<QCheckBox*, 3> Check_Key{};         // "关键字1".."关键字3"
  std::array<QLineEdit*, 3> Edit_KeyWord{};
  std::array<QComboBox*, 3> ColorBox{};
  std::array<QCheckBox*, 3> Check_PauseRecv{};   // "接收暂停"
  QLabel* Panel2 = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // Enable box of row k (0..2): click, then the row's controls follow it.
  void Check_KeyClick(int k);
  void Check_PauseRecvClick();
  void Button_OKClick();
  void Button_CancelClick();

  // The colour selected in row k's colour box.
  Rgb SelectedColour(int k) const;
  // Selects a colour of the list in row k's colour box; false when the list
  // does not offer it.
  bool SelectColour(int k, Rgb colour);

 private:
  Tf_main& window_;
};

}  // namespace kestrin
