/*
 * Builds a status bar of five fixed-width, sunken, plain-text labels and reads or writes their
 * text by panel index 0 to 4.
 */
#include "gui/status_panels.h"

#include <QHBoxLayout>

namespace kestrin {

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  // Panel widths and alignment; the last panel is the right-aligned credit.
  constexpr int widths[5] = {280, 120, 70, 300, 200};
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    label->setFixedWidth(widths[i]);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // Panels 0 to 3 keep their text at the left edge; panel 4 keeps it at the right.
    label->setAlignment((i == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    panels_[static_cast<std::size_t>(i)] = label;
    addWidget(label);
  }
}

// Both accessors go through Panel(), whose std::array::at throws std::out_of_range for any index
// outside 0..4.
void StatusPanels::SetPanelText(int panel, const QString& text) { Panel(panel)->setText(text); }

QString StatusPanels::PanelText(int panel) const { return Panel(panel)->text(); }

}  // namespace kestrin
