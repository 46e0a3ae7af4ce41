// StatusGrid: the status client's table of cells. Row 0 is the header row; in the levels layout
// column 0 (the destinations' names) is fixed as well. Every change of a status cell flashes it
// and fades it to its colour, one step per 50-millisecond tick, on the user-interface thread.
#pragma once

#include <QTableWidget>
#include <QTimer>

#include <string>
#include <vector>

#include "CellLook.h"

namespace lx::statusdeck {

class StatusGrid : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kFadeTickMs = 50;

  explicit StatusGrid(QWidget* parent = nullptr);

  // Empties the grid and gives it that shape; `fixedColumns` (0 or 1) leading columns look fixed.
  void Reset(int rows, int columns, int fixedColumns);

  void SetText(int row, int column, const std::string& text);
  std::string Text(int row, int column) const;
  void SetBackColour(int row, int column, Colour colour);
  Colour BackColour(int row, int column) const;
  // Rows `firstRow` to `lastRow` of a column in one colour.
  void FillColumn(int column, int firstRow, int lastRow, Colour colour);

  // A fade of the cell from `from` to `to`; it replaces a fade of that cell still under way.
  void StartFade(int row, int column, Colour from, Colour to);
  // Ends the cell's fade where it is.
  void StopFade(int row, int column);
  bool IsFading(int row, int column) const;
  // One step of every fade; a fade that reached its colour is dropped (at most one per tick).
  void FadeTick();

 private:
  struct CellFade {
    int row, column;
    Colour current, target;
  };
  QTableWidgetItem& Item(int row, int column);
  std::vector<CellFade>::iterator FindFade(int row, int column);

  std::vector<CellFade> m_fades;  // the user-interface thread's alone
  QTimer m_fadeTimer;
  int m_fixedColumns = 1;
};

}  // namespace lx::statusdeck
