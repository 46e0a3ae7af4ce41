// The connections view: the crosspoints of a range of outputs in a grid, read from the card,
// and the takes made from it. The tabs are those of the router model: "X-Y/Standard" (one
// row per output) and, for mono models, "X-Y/Mono" (one row per output channel, with the
// mono take), and "Machine Control" for the machine-control ports of machine-control routers
// (whose takes go in the format the operator chose). With the card's output-follow level, over
// Ethernet, the takes can be output-follow takes. Every number typed is checked against the model's limits before anything is
// sent; the limits are the frame's own for a standalone frame and the expanded system's
// otherwise. Clicking a row of the grid makes its output the single take's output.
//
// The salvo window (shown from the context menu, and whenever the salvo changes) holds a list
// of takes that is edited, saved to and loaded from salvo files, and executed in one go; its
// takes are checked against the model's limits before any is sent. The connection report
// writes the rows the grid shows into a text file, or prints them into a PDF file.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "OmniConfig/App/OptionsSheet.h"
#include "OmniConfig/App/RouterView.h"
#include "OmniConfig/Core/ConnectionReport.h"
#include "OmniConfig/Core/ConnectionTakes.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

// The operator's preferences of the view, as the records of the "Connection Options" pages;
// the salvo page's values live in the view's two salvo actions.
struct ConnectionOptions {
  ConnPrefSettings prefs;
  MachineControlTakeFormat takeFormat = kReverseTakeFormat;
  ConnOtherSettings other;
};

class ConnectionsView : public RouterView {
 public:
  explicit ConnectionsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QTabBar& Tabs() { return *m_tabs; }
  QLineEdit& StartEdit() { return *m_start; }
  QLineEdit& EndEdit() { return *m_end; }
  QPushButton& ReadButton() { return *m_read; }
  QTableWidget& Grid() { return *m_grid; }
  QLabel& ConnectionsLabel() { return *m_connectionsLabel; }
  QGroupBox& RangeGroup() { return *m_rangeGroup; }
  QLineEdit& TakeInput() { return *m_input; }
  QLineEdit& TakeOutput() { return *m_output; }
  QPushButton& TakeButton() { return *m_take; }
  QGroupBox& MonoGroup() { return *m_monoGroup; }
  QLineEdit& MonoInput() { return *m_monoInput; }
  QComboBox& MonoInputChannel() { return *m_monoInputChannel; }
  QLineEdit& MonoOutput() { return *m_monoOutput; }
  QComboBox& MonoOutputChannel() { return *m_monoOutputChannel; }
  QPushButton& MonoTakeButton() { return *m_monoTake; }
  QPushButton& RangeButton() { return *m_rangeButton; }
  QPushButton& DiagonalButton() { return *m_diagonalButton; }
  QAction& ReverseDiagonalAction() { return *m_reverseDiagonal; }
  QAction& FollowAction() { return *m_followAction; }
  QGroupBox& MultipleTakesGroup() { return *m_multipleTakes; }
  const ConnectionOptions& Options() const { return m_options; }
  // "Options...": the connection options sheet; its values apply after OK.
  void OpenOptions();
  void ApplyOptions(const ConnectionOptions& options, const SalvoPrefSettings& salvo);
  QLabel& TakeInputLabel() { return *m_inputLabel; }
  bool InMachineControlMode() const { return m_machineControlMode; }
  std::uint32_t InputLimit() const { return m_inputLimit; }
  std::uint32_t OutputLimit() const { return m_outputLimit; }

  bool ReadOutputs();
  bool Take();
  bool MonoTake();
  bool MultipleTake(RangeShape shape);
  // "Chop Take...": the chop dialog, then the chop (stereo, or mono on mono routers).
  bool ChopTake();
  QAction& ChopAction() { return *m_chopAction; }

  QGroupBox& SalvoGroup() { return *m_salvoGroup; }
  QLabel& SalvoFileLabel() { return *m_salvoFile; }
  QTableWidget& SalvoList() { return *m_salvoList; }
  QPushButton& SalvoExecuteButton() { return *m_salvoExecute; }
  QAction& AddTakeAction() { return *m_addTake; }
  QAction& ModifyTakeAction() { return *m_modifyTake; }
  QAction& SaveSalvoAction() { return *m_saveSalvo; }
  QAction& ClearSalvoAction() { return *m_clearSalvo; }
  QAction& ShowSalvoAction() { return *m_showSalvo; }
  QAction& SendReadsToSalvoAction() { return *m_sendReadsToSalvo; }
  const std::vector<TakePair>& Salvo() const { return m_salvo; }
  // The salvo of the file at `path`; one that does not parse says where and changes nothing.
  bool ReadSalvoFile(const QString& path);
  bool WriteSalvoFile(const QString& path);
  bool SaveSalvo();
  bool ExecuteSalvo();
  void AddSingleTake();
  bool ModifySingleTake(int row);
  void ClearSalvo();
  bool WriteReport(const QString& path);
  // The same report printed into a PDF file.
  bool PrintReport(const QString& path);

 private:
  QGroupBox* BuildRangeGroup();
  QGroupBox* BuildSingleTakeGroup();
  QGroupBox* BuildMonoTakeGroup();
  QGroupBox* BuildMultipleTakesGroup();
  void BuildContextMenu();
  QGroupBox* BuildSalvoGroup();
  void BuildSalvoActions();
  void ShowSalvo();
  void SendReadToSalvo(std::uint32_t start);
  void SetSalvoWindowShown(bool shown);
  void SetSalvoPath(const QString& path);
  void OpenSalvo();
  void SaveSalvoAs();
  void WriteReportAs();
  void PrintReportAs();
  ConnectionReportInput ReportInput() const;
  enum TabKind { kStandardKind = 0, kMonoKind = 1, kMachineControlKind = 2 };
  void FillTabs(int set);
  int KindOf(int index) const;
  void SelectKind(int kind);
  void OnTabChanged();
  void SetRangeEdits(const std::pair<QString, QString>& range);
  void LimitEdits(std::uint32_t factor);
  void EnterXyMode();
  void EnterMachineControlMode();
  void ShowTab();
  void ShowTakeLabels();
  bool FollowAvailable() const;
  MachineControlFormat TakeFormat() const;
  void UpdateActions();
  bool ReadMachineControl(std::uint32_t start, std::uint32_t end);
  void AfterTake(QLineEdit& input, QLineEdit& output, int delayMs);
  void RefreshAfterTake(int delayMs);
  bool OnMonoTab() const;
  bool HasFollowLevel() const;
  bool HasProductId();
  void Refuse(const std::string& text);
  void SetColumns();
  bool ReadPlain(std::uint32_t start, std::uint32_t end);
  bool ReadWithFollow(std::uint32_t start, std::uint32_t end);
  void AddRow(const std::vector<std::string>& cells, std::uint32_t output);
  bool ExecuteList(const std::vector<TakePair>& pairs);

  RouterModel m_model;
  bool m_machineControlRouter = false, m_combined = false, m_machineControlMode = false;
  ConnectionOptions m_options;
  QGroupBox* m_multipleTakes = nullptr;
  QAction* m_rangeAction = nullptr;
  QAction* m_chopAction = nullptr;
  ChopRecord m_chop{1, 1, 1, 0, 1, 1, 1};  // the dialog opens with the last chop
  bool m_monoChop = false;
  int m_previousKind = kStandardKind, m_currentKind = kStandardKind;
  std::pair<QString, QString> m_xyRange{"1", "1"}, m_machineControlRange{"1", "1"};
  QLabel* m_inputLabel = nullptr;
  QAction* m_followAction = nullptr;
  std::uint32_t m_inputLimit = 1, m_outputLimit = 1;
  std::uint32_t m_frameOutputs = 1;
  QTabBar* m_tabs;
  QLabel* m_connectionsLabel;
  QTableWidget* m_grid;
  QGroupBox* m_rangeGroup = nullptr;
  QLineEdit* m_start = nullptr;
  QLineEdit* m_end = nullptr;
  QPushButton* m_read = nullptr;
  QLineEdit* m_input = nullptr;
  QLineEdit* m_output = nullptr;
  QPushButton* m_take = nullptr;
  QGroupBox* m_monoGroup = nullptr;
  QLineEdit* m_monoInput = nullptr;
  QComboBox* m_monoInputChannel = nullptr;
  QLineEdit* m_monoOutput = nullptr;
  QComboBox* m_monoOutputChannel = nullptr;
  QPushButton* m_monoTake = nullptr;
  QPushButton* m_rangeButton = nullptr;
  QPushButton* m_diagonalButton = nullptr;
  QAction* m_reverseDiagonal = nullptr;
  std::vector<TakePair> m_salvo;
  QString m_salvoPath;
  QGroupBox* m_salvoGroup = nullptr;
  QLabel* m_salvoFile = nullptr;
  QTableWidget* m_salvoList = nullptr;
  QPushButton* m_salvoExecute = nullptr;
  QAction* m_addTake = nullptr;
  QAction* m_modifyTake = nullptr;
  QAction* m_saveSalvo = nullptr;
  QAction* m_clearSalvo = nullptr;
  QAction* m_showSalvo = nullptr;
  QAction* m_sendReadsToSalvo = nullptr;
};

}  // namespace lx::omniconfig
