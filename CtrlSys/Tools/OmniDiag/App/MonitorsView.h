// The "Monitors" view: which router output each monitor output of the frame shows (level 1's
// crosspoints), read with "Read" and set through the range dialog's monitor form. Shown only
// with a valid configuration of a router that has monitor outputs.
#pragma once

#include <QCheckBox>
#include <QListWidget>

#include "OmniDiag/App/DiagView.h"

namespace lx::omnidiag {

class MonitorsView : public DiagView {
 public:
  MonitorsView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  void Read();
  void Set();

 private:
  int m_monitors = 0;
  QListWidget* m_list;
  QCheckBox* m_autoRead;
};

}  // namespace lx::omnidiag
