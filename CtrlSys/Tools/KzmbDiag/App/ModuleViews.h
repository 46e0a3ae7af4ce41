// The module tool's three windows on Qt Widgets. Each is a thin form over its Qt-free command
// class: the Configuration window (software versions, 10/100BaseT address and mask), the
// Memory Read/Write window (single words, ranges in a grid, value files) and the Flash window
// (erase commands, the APP0 and PLD0 download with progress).
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "KzmbDiag/Core/MemoryCommands.h"
#include "KzmbDiag/Core/ModuleConfiguration.h"
#include "KzmbDiag/Core/ModuleFlash.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace lx::kzmbdiag {

class ConfigurationView : public QWidget {
 public:
  explicit ConfigurationView(KzmbConfigDoc& doc, QWidget* parent = nullptr);
  void ReadAll();
  void WriteAll();

 private:
  KzmbConfigDoc& m_doc;
  ModuleConfiguration m_config;
  QListWidget* m_versions;
  QLabel* m_inUseNote;
  QLineEdit* m_address;
  QLineEdit* m_mask;
};

class MemoryView : public QWidget {
 public:
  explicit MemoryView(KzmbConfigDoc& doc, QWidget* parent = nullptr);
  void ReadOne();
  void WriteOne();
  void ReadRange();
  void WriteRange();
  // The value file at `path` (the dialogs of the menu commands choose it).
  void LoadFile(const std::string& path);
  void SaveFile(const std::string& path);

 private:
  bool Hexadecimal() const;
  std::size_t ColumnCount() const;
  void Fill(const std::vector<std::uint32_t>& values);
  GridRows Rows() const;
  void Show(const std::string& text);

  KzmbConfigDoc& m_doc;
  MemoryCommands m_commands;
  QLineEdit *m_location, *m_value, *m_start, *m_wordCount, *m_columns;
  QRadioButton* m_hex;
  QTableWidget* m_grid;
};

class FlashView : public QWidget {
 public:
  explicit FlashView(KzmbConfigDoc& doc, QWidget* parent = nullptr);
  void SetFile(int row, const QString& path);
  FlashOutcome WriteFlash();
  void Erase(EraseTarget target);
  // Told every status of a download (tests watch the progress through it).
  std::function<void(const std::string&, int, int)> onProgress;

 private:
  bool Progress(const std::string& status, int position, int range);
  void ResetProgress();

  ModuleFlash m_flash;
  std::array<QLineEdit*, 2> m_files{};
  std::array<QProgressBar*, 2> m_bars{};
  QLabel* m_status;
  QPushButton* m_cancel;
  bool m_cancelled = false;
};

}  // namespace lx::kzmbdiag
