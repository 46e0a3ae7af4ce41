// The small value dialog of takes and monitors: an input and an output (single), an input and
// an output range (range), or an output and a monitor without range check on the first
// (monitor). Values outside their ranges keep it open with "Invalid Input", "Invalid Output"
// or "Invalid End Output"; tri-state-capable routers offer "Tri-State" for the input.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "OmniDiag/Core/DiagResults.h"

namespace lx::omnidiag {

class RangeDialog : public QDialog {
 public:
  enum class Mode { kSingle, kRange, kMonitor };
  struct Setup {
    Mode mode = Mode::kSingle;
    QString caption, okText = "OK", cancelText = "Cancel";
    int routerType = 255, inputCount = 0, outputCount = 0;
    QString firstLabel = "Input", secondLabel = "Output";
  };
  RangeDialog(const Setup& setup, IMessageSink& sink, int input, int output, int end,
              QWidget* parent);

  int Input() const { return m_input->text().toInt(); }
  int Output() const { return m_output->text().toInt(); }
  int End() const { return m_end->text().toInt(); }

 private:
  void Accept();

  Setup m_setup;
  IMessageSink& m_sink;
  QLineEdit *m_input, *m_output, *m_end;
  QCheckBox* m_triState;
};

}  // namespace lx::omnidiag
