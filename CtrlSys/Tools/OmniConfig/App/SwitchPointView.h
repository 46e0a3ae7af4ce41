// The switch point setup view: the switch-point entries of a range of outputs in a list,
// choices applied to the selected outputs, the frame's dual video reference option, and
// "Write Changes" sending what was changed. Routers without switch points hide the view's
// frame; a slave frame shows the dual reference option only. The range is checked against
// the model (its own outputs on a standalone frame, the expanded system's otherwise) before
// anything is read. On main cards that have them, the NTSC/PAL reference options (the HD
// format each reference carries: one for both references with a redundant reference, one
// each with dual references) are edited here and written with the other changes.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <array>
#include <map>

#include "OmniConfig/App/RouterView.h"
#include "OmniConfig/Core/SwitchPointSetup.h"

namespace lx::omniconfig {

class SwitchPointView : public RouterView {
 public:
  explicit SwitchPointView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QLineEdit& StartEdit() { return *m_start; }
  QLineEdit& EndEdit() { return *m_end; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& ApplyButton() { return *m_apply; }
  QPushButton& WriteButton() { return *m_write; }
  QTableWidget& List() { return *m_list; }
  // The two boxes of a choice: the first sets the flag off (re-clock, field, HD, crossfade
  // off, reference 1), the second on.
  QCheckBox& Box(SwitchChoice choice, bool on);
  QRadioButton& RedundantButton() { return *m_redundant; }
  QRadioButton& DualButton() { return *m_dual; }
  QGroupBox& ReferenceOptionsGroup() { return *m_referenceGroup; }
  QLabel& ReferenceLabel(std::size_t reference) { return *m_referenceLabels.at(reference - 1); }
  // The radio of `format` (0 1080i, 1 1080p, 2 720p) of reference 1 or 2.
  QRadioButton& ReferenceFormat(std::size_t reference, std::uint32_t format);

  bool ReadOutputs();
  bool ApplyChanges();
  bool WriteChanges();

 private:
  struct Pair {
    QCheckBox* off;
    QCheckBox* on;
  };
  void BuildChoice(SwitchChoice choice, const char* off, const char* on);
  void ConfigureForModel();
  void ShowDualReference();
  void DualChosen(bool dual);
  void FillList();
  std::optional<bool> Chosen(SwitchChoice choice) const;
  QGroupBox* BuildReferenceOptions();
  void ShowReferenceOptions();
  void ReferenceFormatChosen(std::size_t reference, std::uint32_t format);
  bool WriteReferenceOptions();

  QLineEdit* m_start;
  QLineEdit* m_end;
  QPushButton* m_read;
  QPushButton* m_apply;
  QPushButton* m_write;
  QTableWidget* m_list;
  std::map<SwitchChoice, Pair> m_choices;
  QRadioButton* m_redundant;
  QRadioButton* m_dual;
  std::uint32_t m_productId = kNoProductId;
  std::uint32_t m_outputLimit = 0;
  std::uint32_t m_first = 0;
  std::vector<SwitchPointEntry> m_entries;
  bool m_entriesModified = false;
  bool m_dualModified = false;
  bool m_referenceModified = false;
  QGroupBox* m_referenceGroup = nullptr;
  std::array<QLabel*, 2> m_referenceLabels{};
  std::array<QButtonGroup*, 2> m_referenceFormats{};
};

}  // namespace lx::omniconfig
