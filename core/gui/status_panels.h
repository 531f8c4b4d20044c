// The five-panel status bar of the main window.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <array>

namespace kestrin {

class StatusPanels : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusPanels(QWidget* parent = nullptr);
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;
  QLabel* Panel(int panel) const { return panels_.at(static_cast<std::size_t>(panel)); }

 private:
  std::array<QLabel*, 5> panels_{};
};

}  // namespace kestrin
