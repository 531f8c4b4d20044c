// The auto-save dialog "收报自动保存": the file name and the minutes of a
// recording of the hexadecimal receive log. Created once at start-up; its
// edits keep their texts between openings.
#pragma once

#include <QWidget>

#include "gui/esc_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrin {

class Tf_main;

// The spin control beside an edit: its arrows step the number in the edit
// within a range, starting from what the edit holds.
class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent = nullptr);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void Step(int delta);
  QToolButton* UpButton = nullptr;
  QToolButton* DownButton = nullptr;

 private:
  QLineEdit* associate_;
  int min_;
  int max_;
  int position_;
};

class Tf_saverecv : public EscDialog {
  Q_OBJECT
 public:
  explicit Tf_saverecv(Tf_main& window);

  QLabel* Panel2 = nullptr;  // the green note
  QLineEdit* Edit_savefilename = nullptr;
  QLineEdit* Edit_Savetime = nullptr;
  UpDown* UpDown1 = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

  // Every change of the minutes: a whole number of at least 1, else an
  // error and "30".
  void Edit_SavetimeChange();
  // Starts the recording (or only closes while one runs).
  void Button_OKClick();

 private:
  Tf_main& window_;
};

}  // namespace kestrin
