// The module tool's three windows on Qt Widgets. Each is a thin form over its Qt-free command
// class: the Configuration window (software versions, 10/100BaseT address and mask), the
// Memory Read/Write window (single words, ranges in a grid, value files) and the Flash window
// (the erase commands its System menu calls, the APP0 and PLD0 download with progress behind a
// modal box whose Cancel stops it between records).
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
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace lx::kzmbdiag {

// The wait cursor over the whole program while it lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Long work of a window: the wait cursor, and the main window taking no input, until it ends.
class BusyWindow {
 public:
  explicit BusyWindow(QWidget* view);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  WaitCursor m_cursor;
  QWidget* m_window;
};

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
  // File "Read values from file..." and "Save values to file...": the file asked for first.
  void AskLoadFile();
  void AskSaveFile();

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
  bool Progress(QProgressDialog& box, const std::string& status, int position, int range);
  void ResetProgress();

  ModuleFlash m_flash;
  std::array<QLineEdit*, 2> m_files{};
  std::array<QProgressBar*, 2> m_bars{};
  QLabel* m_status;
};

}  // namespace lx::kzmbdiag
