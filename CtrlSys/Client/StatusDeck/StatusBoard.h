// StatusBoard: fills the status grid from the display configuration, the local database's names
// and levels, the controller's initial status and its device notifications. Each status cell
// keeps its own last status and lock/protect state, from which its colour follows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DisplayFile.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"
#include "StatusGrid.h"

namespace lx::statusdeck {

class StatusBoard {
 public:
  // The initial status is asked for in slices of at most this many destination levels.
  static constexpr std::size_t kStatusSlice = 128;

  StatusBoard(DisplayConfig& config, StatusGrid& grid) : m_config(config), m_grid(grid) {}

  void SetLocalDB(ILxLocalDB6Itf* db) { m_db = db; }

  // Builds the grid for the configured layout; the primary-level layout chooses each entry's level.
  void Build();
  // Two requests per destination entry: its crosspoints and its destination lock/protect.
  std::vector<DevNotifyRequest> NotificationRequests() const;
  // Fills the status cells from the controller; false when a request failed.
  bool FillInitialStatus(ILxDevControl2Itf& control);
  void Apply(const std::vector<LxDevNotifyData>& events);

 private:
  struct CellState {
    LxStatus status = sLxFailed;  // nothing known yet
    LxLockProtRel lockProtect = lprLxRelease;
  };
  using Cell = std::pair<int, int>;

  std::string SourceName(std::int32_t device, std::int32_t level, bool placeholder) const;
  std::optional<std::vector<tagLEVELINFO>> DeviceLevels(std::int32_t device) const;
  std::string CellText(LxStatus status, std::int32_t source, std::int32_t level) const;
  void BuildLevelGrid();
  void BuildPrimaryLevelGrid();
  bool FillLevelStatus(ILxDevControl2Itf& control);
  bool FillPrimaryLevelStatus(ILxDevControl2Itf& control);
  void ApplyToLevelCells(const LxDevNotifyData& event);
  void ApplyToPrimaryLevelCells(const LxDevNotifyData& event);
  void SetCellColour(Cell cell, bool flash);
  // Calls `apply(entry, column)` for every entry of the device whose level has a column.
  template <class Fn>
  void ForLevelCells(std::int32_t device, std::int32_t level, Fn apply);

  DisplayConfig& m_config;
  StatusGrid& m_grid;
  ILxLocalDB6Itf* m_db = nullptr;
  std::map<Cell, CellState> m_cells;
};

}  // namespace lx::statusdeck
