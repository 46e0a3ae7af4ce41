// The connections view: "Read Outputs" fills the grid with the input of each output of a
// range, and "Take" switches one input to one output and reads the range again.
#pragma once

#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class ConnectionsView : public RouterView {
 public:
  explicit ConnectionsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  QSpinBox& FirstOutput() { return *m_first; }
  QSpinBox& OutputCount() { return *m_count; }
  QSpinBox& TakeInput() { return *m_input; }
  QSpinBox& TakeOutput() { return *m_output; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& TakeButton() { return *m_take; }
  QTableWidget& Grid() { return *m_grid; }

  bool ReadOutputs();
  bool Take();

 private:
  QSpinBox* m_first;
  QSpinBox* m_count;
  QSpinBox* m_input;
  QSpinBox* m_output;
  QPushButton* m_read;
  QPushButton* m_take;
  QTableWidget* m_grid;
};

}  // namespace lx::omniconfig
