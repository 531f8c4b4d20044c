/*
 * Shows the receive engine's grid in a read-only table. RecvGridModel holds no copy of the cells:
 * each data() call reads text and colour straight from the engine. Refresh compares the grid's
 * version with the last one announced, so the view repaints only after a change. GridRecv fixes
 * every section to a constant pixel size, colours the pane and headers, and converts between the
 * model's 0-based indexes and the 1-based rows and columns its callers pass. SetGridFont shrinks
 * the header fonts until the offset labels fit those fixed sections.
 */
#include "gui/grid_recv.h"

#include <algorithm>

#include <QBrush>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelection>
#include <QScrollBar>

namespace kestrin {
namespace {

constexpr int kRows = RecvGrid::kRows;
constexpr int kCols = RecvGrid::kCols;

QColor ToQColor(Rgb c) { return QColor(RgbRed(c), RgbGreen(c), RgbBlue(c)); }

// Pixel sizes of the row-offset header column, each cell's width and each row's height; sections
// never resize, so FittingHeaderFont measures against these constants.
constexpr int kHeaderColumnWidth = 30;
constexpr int kCellWidth = 22;
constexpr int kRowHeight = 18;

// The largest size from the font's own down at which every header text of
// the orientation leaves a pixel free on either side of its section.
QFont FittingHeaderFont(const QFont& font, const QAbstractItemModel& model, Qt::Orientation orientation) {
  const int count = orientation == Qt::Horizontal ? model.columnCount() : model.rowCount();
  // One pixel free on each side: a column header has 22 - 2 = 20 pixels for its text, a row header
  // 28.
  const int room = (orientation == Qt::Horizontal ? kCellWidth : kHeaderColumnWidth) - 2;
  QFont fitted = font;
  // pixelSize() is -1 for a font set in points, so the size actually rendered is taken from
  // QFontInfo instead.
  const int start = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  // If no size down to 6 fits, the loop ends with fitted already set to 6, and that size is
  // returned.
  for (int size = start; size >= 6; --size) {
    fitted.setPixelSize(size);
    const QFontMetrics metrics(fitted);
    int widest = 0;
    for (int i = 0; i < count; ++i)
      widest = std::max(widest, metrics.horizontalAdvance(model.headerData(i, orientation, Qt::DisplayRole).toString()));
    if (widest <= room && metrics.height() <= kRowHeight) break;
  }
  return fitted;
}

}  // namespace

RecvGridModel::RecvGridModel(std::shared_ptr<const RecvEngine> engine, QObject* parent)
    : QAbstractTableModel(parent), engine_(std::move(engine)) {}

int RecvGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRows; }
int RecvGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCols; }

QVariant RecvGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const RecvGrid& grid = engine_->Grid();
  // Flat offset into the grid's colours: row 2, column 3 gives 2 * kCols + 3.
  const int cell = index.row() * kCols + index.column();
  switch (role) {
    case Qt::DisplayRole:
      // CellText takes 1-based row and column, while Colour below takes the 0-based flat offset.
      return QString::fromLatin1(grid.CellText(index.row() + 1, index.column() + 1));
    case Qt::BackgroundRole:
      return QBrush(ToQColor(grid.Colour(cell)));
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    default:
      return {};
  }
}

QVariant RecvGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // The column offset in upper-case hex without padding: section 10 gives "+A".
  if (orientation == Qt::Horizontal) return QStringLiteral("+%1").arg(section, 0, 16).toUpper();
  // The row's first offset as four hex digits: with kCols of 32, row 3 gives 96, shown as "0060".
  return QStringLiteral("%1").arg(section * kCols, 4, 16, QLatin1Char('0')).toUpper();
}

Qt::ItemFlags RecvGridModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecvGridModel::Refresh() {
  const std::uint64_t version = engine_->Grid().Version();
  // shownVersion_ starts at 0, so a grid still at version 0 raises no dataChanged.
  if (version == shownVersion_) return;
  shownVersion_ = version;
  // One signal covers the whole table and names only the two roles that change, so the view
  // repaints every cell at once.
  emit dataChanged(index(0, 0), index(kRows - 1, kCols - 1), {Qt::DisplayRole, Qt::BackgroundRole});
}

GridRecv::GridRecv(std::shared_ptr<const RecvEngine> engine, const QColor& paneColour, bool blueSelection,
                   QWidget* parent)
    : QTableView(parent), model_(new RecvGridModel(std::move(engine), this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Contiguous selection keeps the selection a single rectangle, which is what SelectionText's
  // bounding box of the ranges copies.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);

  QHeaderView* top = horizontalHeader();
  QHeaderView* left = verticalHeader();
  for (QHeaderView* h : {top, left}) {
    h->setSectionResizeMode(QHeaderView::Fixed);
    // Lets the small fixed sizes below take effect instead of being raised to the style's minimum
    // section size.
    h->setMinimumSectionSize(1);
    h->setHighlightSections(false);
    h->setSectionsClickable(false);
    h->setDefaultAlignment(Qt::AlignCenter);
  }
  top->setDefaultSectionSize(kCellWidth);
  top->setFixedHeight(kRowHeight);
  left->setDefaultSectionSize(kRowHeight);
  left->setFixedWidth(kHeaderColumnWidth);

  QPalette pal = palette();
  pal.setColor(QPalette::Base, paneColour);
  pal.setColor(QPalette::Window, paneColour);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  if (blueSelection) pal.setColor(QPalette::Highlight, QColor(0, 0, 255));
  // The Active and Inactive groups are set as well, so the selection keeps the same colours when
  // the view loses focus.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::HighlightedText, Qt::white);
    if (blueSelection) pal.setColor(g, QPalette::Highlight, QColor(0, 0, 255));
  }
  setPalette(pal);
  // Header sections take the pane colour with no border or padding, leaving the whole fixed width
  // for the label.
  const QString header = QStringLiteral("QHeaderView::section { background-color: %1; border: none; padding: 0px; }")
                             .arg(paneColour.name());
  top->setStyleSheet(header);
  left->setStyleSheet(header);
  // The current cell starts at the top left without selecting it, so CurrentOffset reports 0 and
  // keyboard moves start from there.
  selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

void GridRecv::SetGridFont(const QFont& font) {
  setFont(font);
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    const QFont fitted = FittingHeaderFont(font, *model_, header->orientation());
    header->setFont(fitted);
    // The sections are painted on the viewport, which under a style sheet
    // does not take its header's font by itself.
    header->viewport()->setFont(fitted);
  }
}

int GridRecv::CurrentOffset() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return 0;
  return current.row() * kCols + current.column();
}

QString GridRecv::SelectionText() const {
  // The bounds start inverted so that any range narrows them; bottom still below 0 afterwards
  // means there was no range.
  int top = kRows, bottom = -1, leftCol = kCols, rightCol = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
    leftCol = std::min(leftCol, range.left());
    rightCol = std::max(rightCol, range.right());
  }
  if (bottom < 0) {
    // Without a selection or current cell, the top-left cell is copied.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : model_->index(0, 0);
    top = bottom = current.row();
    leftCol = rightCol = current.column();
  }
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = leftCol; c <= rightCol; ++c) {
      text += model_->data(model_->index(r, c), Qt::DisplayRole).toString();
      text += QLatin1Char(' ');
    }
    text += QStringLiteral("\r\n");
  }
  return text;
}

void GridRecv::SelectRows(int lastRow) {
  // lastRow 0 or less selects row 1 only; anything past kRows selects the whole grid.
  lastRow = std::clamp(lastRow, 1, kRows);
  const QItemSelection all(model_->index(0, 0), model_->index(lastRow - 1, kCols - 1));
  selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void GridRecv::ResetView() {
  selectionModel()->clearSelection();
  selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  scrollToTop();
  horizontalScrollBar()->setValue(0);
}

void GridRecv::MoveTo(int row, int col, bool scroll) {
  // Out-of-range coordinates are clamped to the nearest edge before being converted to 0-based.
  const QModelIndex index = model_->index(std::clamp(row, 1, kRows) - 1, std::clamp(col, 1, kCols) - 1);
  // The view scrolls to a new current cell by itself while auto-scroll is on.
  const bool autoScroll = hasAutoScroll();
  if (!scroll) setAutoScroll(false);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  // The caller's auto-scroll setting is restored whether or not it was switched off.
  setAutoScroll(autoScroll);
  // A hidden view is not scrolled here.
  if (scroll && isVisible()) scrollTo(index);
}

}  // namespace kestrin
