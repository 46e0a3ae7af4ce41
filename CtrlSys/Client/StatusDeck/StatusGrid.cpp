/*
 * Shows a table of coloured text cells and animates their background colours. Reset fixes the
 * shape and drops old fades; after that, writes to cells beyond the grid are ignored. StartFade
 * merely queues a fade in m_fades, and the timer's FadeTick moves the queued ones a step at a time
 * through SetBackColour. A plain SetBackColour does not end a fade, so a caller that wants a
 * colour to stay also calls StopFade.
 */
#include "StatusGrid.h"

#include <QHeaderView>

#include <algorithm>

namespace lx::statusdeck {

namespace {

// A Colour keeps red in its lowest byte: 0xC8D0D4 gives QColor(212, 208, 200).
QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
Colour FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }
const QColor kFixedCellColour(212, 208, 200);

}  // namespace

StatusGrid::StatusGrid(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  connect(&m_fadeTimer, &QTimer::timeout, this, &StatusGrid::FadeTick);
  m_fadeTimer.start(kFadeTickMs);
}

void StatusGrid::Reset(int rows, int columns, int fixedColumns) {
  clear();
  // Fades are held by row and column, so one left over would paint a cell of the new layout.
  m_fades.clear();
  m_fixedColumns = fixedColumns;
  setRowCount(rows);
  setColumnCount(columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Item(r, c).setBackground(r == 0 || c < fixedColumns ? kFixedCellColour : QColor(Qt::white));
    }
  }
}

QTableWidgetItem& StatusGrid::Item(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    // The table owns the cell once it is set, which holds only for a place inside the grid; the
    // setters check that first.
    cell = new QTableWidgetItem();
    setItem(row, column, cell);
  }
  return *cell;
}

void StatusGrid::SetText(int row, int column, const std::string& text) {
  if (row < rowCount() && column < columnCount()) Item(row, column).setText(QString::fromStdString(text));
}

std::string StatusGrid::Text(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell == nullptr ? std::string() : cell->text().toStdString();
}

void StatusGrid::SetBackColour(int row, int column, Colour colour) {
  if (row < rowCount() && column < columnCount()) Item(row, column).setBackground(ToQColor(colour));
}

Colour StatusGrid::BackColour(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell == nullptr ? kWhite : FromQColor(cell->background().color());
}

void StatusGrid::FillColumn(int column, int firstRow, int lastRow, Colour colour) {
  for (int r = firstRow; r <= lastRow; ++r) SetBackColour(r, column, colour);
}

std::vector<StatusGrid::CellFade>::iterator StatusGrid::FindFade(int row, int column) {
  return std::find_if(m_fades.begin(), m_fades.end(), [&](const CellFade& f) { return f.row == row && f.column == column; });
}

void StatusGrid::StartFade(int row, int column, Colour from, Colour to) {
  // One fade per cell: two would paint it in turn. The cell keeps its colour until the next tick.
  StopFade(row, column);
  m_fades.push_back({row, column, from, to});
}

void StatusGrid::StopFade(int row, int column) {
  if (auto it = FindFade(row, column); it != m_fades.end()) m_fades.erase(it);
}

bool StatusGrid::IsFading(int row, int column) const {
  return std::any_of(m_fades.begin(), m_fades.end(), [&](const CellFade& f) { return f.row == row && f.column == column; });
}

void StatusGrid::FadeTick() {
  for (CellFade& fade : m_fades) {
    if (fade.current == fade.target) continue;
    fade.current = FadeStep(fade.current, fade.target);
    SetBackColour(fade.row, fade.column, fade.current);
  }
  // Of three fades that end together, one goes per tick, so IsFading stays true for the others a
  // little longer.
  const auto done = std::find_if(m_fades.begin(), m_fades.end(), [](const CellFade& f) { return f.current == f.target; });
  if (done != m_fades.end()) m_fades.erase(done);
}

}  // namespace lx::statusdeck
