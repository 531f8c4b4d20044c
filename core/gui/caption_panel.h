// A panel with a caption bar on top and one content widget below.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrin {

class CaptionPanel : public QFrame {
  Q_OBJECT
 public:
  explicit CaptionPanel(const QString& caption, QWidget* parent = nullptr) : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new QLabel(caption, this);
    label_->setObjectName(QStringLiteral("Caption"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAutoFillBackground(true);
    label_->setBackgroundRole(QPalette::Mid);
    label_->setMinimumHeight(20);
    layout->addWidget(label_);
  }
  QString Caption() const { return label_->text(); }
  void SetCaption(const QString& caption) { label_->setText(caption); }
  // Adds a widget under the caption (and any widgets added before).
  void AddContent(QWidget* widget, int stretch = 0) {
    static_cast<QVBoxLayout*>(layout())->addWidget(widget, stretch);
  }

 private:
  QLabel* label_;
};

}  // namespace kestrin
