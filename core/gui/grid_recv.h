// The byte grid of the receive panel: a table view over the receive engine's
// ring of 128 rows by 32 cells, with the offsets as header row and column.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>

#include "engine/recv_engine.h"

namespace kestrin {

// The ring as a table: model row r, column c is grid row r + 1, column c + 1.
class RecvGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  RecvGridModel(std::shared_ptr<const RecvEngine> engine, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Tells the view that cells changed, when they did since the last call.
  void Refresh();

 private:
  std::shared_ptr<const RecvEngine> engine_;
  std::uint64_t shownVersion_ = 0;
};

class GridRecv : public QTableView {
  Q_OBJECT
 public:
  GridRecv(std::shared_ptr<const RecvEngine> engine, const QColor& paneColour, bool blueSelection,
           QWidget* parent = nullptr);

  RecvGridModel* GridModel() const { return model_; }
  // Sets the font of the cells; each header gets the same family at the
  // largest size (at most the cells') at which every one of its texts fits
  // its fixed section, since the cell widths never change.
  void SetGridFont(const QFont& font);
  // Offset (row - 1) * 32 + (col - 1) of the current cell; row 1, column 1
  // when there is none.
  int CurrentOffset() const;
  // The selection's rectangle as text: each cell's text and a blank, CR LF
  // after each row. Without a selection, the current cell alone.
  QString SelectionText() const;
  // Selects columns 1..32 of rows 1..lastRow.
  void SelectRows(int lastRow);
  // After the cells were emptied: no selection, the current cell at row 1,
  // column 1 and the view scrolled back to the top left.
  void ResetView();
  // Makes (row, col), 1-based, the current and only selected cell and, with
  // `scroll`, brings it into view (a hidden grid does so when shown).
  void MoveTo(int row, int col, bool scroll = true);

 private:
  RecvGridModel* model_;
};

// Calls a function for the events of the objects it is installed on; the
// function returns true to swallow an event.
class EventTap : public QObject {
 public:
  using Handler = std::function<bool(QObject*, QEvent*)>;
  EventTap(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

 private:
  Handler handler_;
};

}  // namespace kestrin
