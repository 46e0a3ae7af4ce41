/*
 * Turns the display configuration into grid cells and keeps them current. Build lays out the grid
 * and must run first, because in the primary-level layout it also chooses the level that the later
 * steps ask for and compare with. FillInitialStatus then reads the whole status, and Apply follows
 * with single changes. In the level layout a cell's last status and lock state are kept in
 * m_cells, from which the colour is worked out; the primary-level layout colours whole columns
 * instead.
 */
#include "StatusBoard.h"

#include <algorithm>

namespace lx::statusdeck {

namespace {

constexpr std::int32_t kAllLevels = 3;  // GetDeviceLevels: every level of the device

// Partial success counts as an answer, because each result carries its own destination status,
// which CellText shows.
bool Answered(HRESULT hr, LxStatus status) {
  return SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess);
}

}  // namespace

// The name is cleared on failure. Status cells ask for the placeholder; destination names do not,
// so that the caller can recognise an empty one.
std::string StatusBoard::SourceName(std::int32_t device, std::int32_t level, bool placeholder) const {
  std::string name;
  if (m_db == nullptr || FAILED(m_db->GetDeviceNameForLevel(device, level, &name))) name.clear();
  return placeholder && name.empty() ? kUnknownSourceText : name;
}

// No value means the device could not be asked; an empty list means it has no levels.
// BuildLevelGrid leaves the row unmarked in the first case and marks every level column in the
// second.
std::optional<std::vector<tagLEVELINFO>> StatusBoard::DeviceLevels(std::int32_t device) const {
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  if (m_db == nullptr || FAILED(m_db->GetDeviceLevels(device, kAllLevels, &count, &levels))) return std::nullopt;
  // The list is cut to the reported count, with a negative count taken as 0 and never lengthened:
  // a count of 5 with 3 entries leaves 3.
  levels.resize(std::min<std::size_t>(levels.size(), static_cast<std::size_t>(std::max(count, 0))));
  return levels;
}

std::string StatusBoard::CellText(LxStatus status, std::int32_t source, std::int32_t level) const {
  return ShowsSourceName(status) ? SourceName(source, level, true) : StatusText(status);
}

void StatusBoard::Build() {
  // The states are keyed by row and column, so those of the previous layout would be attached to
  // the wrong cells.
  m_cells.clear();
  if (m_config.primaryLevelLayout) {
    BuildPrimaryLevelGrid();
  } else {
    BuildLevelGrid();
  }
}

void StatusBoard::BuildLevelGrid() {
  const int columns = m_config.maxLevelColumn;
  // Row 0 holds the headers and column 0 the destination names: a greatest row of 10 and a
  // greatest level column of 4 make 11 rows and 5 columns.
  m_grid.Reset(m_config.maxRow + 1, columns + 1, 1);
  for (const auto& [column, level] : m_config.columnToLevel) {
    std::string name;
    if (m_db != nullptr && SUCCEEDED(m_db->GetLevelName(level, &name))) m_grid.SetText(0, column, name);
  }
  for (const auto& [device, entry] : m_config.destinations) {
    const std::string name = SourceName(device, 0, false);
    if (name.empty()) continue;
    m_grid.SetText(entry.lRow, 0, name);
    const auto levels = DeviceLevels(device);
    if (!levels) continue;
    for (int column = 1; column <= columns; ++column) {
      const auto mapped = m_config.columnToLevel.find(column);
      const std::int32_t level = mapped == m_config.columnToLevel.end() ? 0 : mapped->second;
      const bool has = std::any_of(levels->begin(), levels->end(), [&](const tagLEVELINFO& l) { return l.fLevelID == level; });
      if (!has) m_grid.SetText(entry.lRow, column, kMissingLevelText);
    }
  }
}

void StatusBoard::BuildPrimaryLevelGrid() {
  // Pairs count from 0 and take two columns each: a greatest pair of 2 gives 6 columns, and pair 1
  // uses columns 2 and 3.
  m_grid.Reset(m_config.maxRow + 1, 2 * m_config.maxPair + 2, 0);
  for (int p = 0; p <= m_config.maxPair; ++p) {
    m_grid.SetText(0, 2 * p, "Destination");
    m_grid.SetText(0, 2 * p + 1, "Status");
  }
  for (auto& [device, entry] : m_config.destinations) {
    const auto levels = DeviceLevels(device);
    if (!levels || levels->empty()) continue;
    // The primary level is the one with the lowest selection index; among equal indexes the first
    // in the list wins. It is stored in the entry for the status requests and the event filter.
    const auto primary = std::min_element(levels->begin(), levels->end(), [](const tagLEVELINFO& a, const tagLEVELINFO& b) {
      return a.fSelectionIndex < b.fSelectionIndex;
    });
    entry.lPrimaryVLID = primary->fLevelID;
    m_grid.SetText(entry.lRow, 2 * entry.lPair, SourceName(device, entry.lPrimaryVLID, false));
  }
}

std::vector<DevNotifyRequest> StatusBoard::NotificationRequests() const {
  std::vector<DevNotifyRequest> requests;
  for (const auto& [device, entry] : m_config.destinations) {
    requests.push_back({device, dncLxXPT});
    requests.push_back({device, dncLxDstLPR});
  }
  return requests;
}

bool StatusBoard::FillInitialStatus(ILxDevControl2Itf& control) {
  return m_config.primaryLevelLayout ? FillPrimaryLevelStatus(control) : FillLevelStatus(control);
}

// A device may stand on several DEVICE lines, so one result can change cells in several rows. A
// level without a column is ignored.
template <class Fn>
void StatusBoard::ForLevelCells(std::int32_t device, std::int32_t level, Fn apply) {
  const auto column = m_config.levelToColumn.find(level);
  if (column == m_config.levelToColumn.end()) return;
  const auto [first, last] = m_config.destinations.equal_range(device);
  for (auto it = first; it != last; ++it) apply(it->second, column->second);
}

bool StatusBoard::FillLevelStatus(ILxDevControl2Itf& control) {
  // The binary search needs sorted levels; a copy is sorted so that the configuration keeps the
  // order of its lines.
  std::vector<std::int32_t> sorted = m_config.levels;
  std::sort(sorted.begin(), sorted.end());
  std::vector<LxDevIDAndVLID> requests;
  for (const auto& [device, entry] : m_config.destinations) {
    // A device whose levels cannot be read adds no requests and does not make the whole fill fail.
    for (const tagLEVELINFO& level : DeviceLevels(device).value_or(std::vector<tagLEVELINFO>{})) {
      if (std::binary_search(sorted.begin(), sorted.end(), level.fLevelID)) requests.push_back({device, level.fLevelID});
    }
  }
  std::vector<LxDevDstXPTAndLPRInfo> results;
  // With 300 requests the slices hold 128, 128 and 44.
  for (std::size_t start = 0; start < requests.size(); start += kStatusSlice) {
    const std::vector<LxDevIDAndVLID> slice(requests.begin() + start,
                                            requests.begin() + std::min(requests.size(), start + kStatusSlice));
    std::vector<LxDevDstXPTAndLPRInfo> answer;
    LxStatus status = sLxFailed;
    const HRESULT hr = control.GetXPTAndLPRForDsts(slice, &answer, &status);
    // Results are matched to requests by position alone, so an answer of another length cannot be
    // used. Returning here leaves the cells as they were, since they are written only after the
    // last slice.
    if (!Answered(hr, status) || answer.size() != slice.size()) return false;
    results.insert(results.end(), answer.begin(), answer.end());
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const LxDevDstXPTAndLPRInfo& result = results[i];
    ForLevelCells(requests[i].lDevID, requests[i].lVLID, [&](const DestinationEntry& entry, int column) {
      // The state is stored before the colour is set, because SetCellColour reads it back from
      // m_cells.
      m_cells[{entry.lRow, column}] = {result.eDstStatus, result.oDstLPR.eState};
      m_grid.SetText(entry.lRow, column, CellText(result.eDstStatus, result.lSrcDevID, requests[i].lVLID));
      SetCellColour({entry.lRow, column}, false);
    });
  }
  return true;
}

bool StatusBoard::FillPrimaryLevelStatus(ILxDevControl2Itf& control) {
  std::vector<LxDevIDAndVLID> requests;
  for (const auto& [device, entry] : m_config.destinations) requests.push_back({device, entry.lPrimaryVLID});
  std::vector<LxDevDstXPTInfo> results;
  LxStatus status = sLxFailed;
  // Without destinations the controller is not called, and the fill still succeeds.
  if (!requests.empty()) {
    const HRESULT hr = control.GetXPTForDsts(requests, &results, &status);
    if (!Answered(hr, status) || results.size() != requests.size()) return false;
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Each result is dressed as a crosspoint event, so that initial and later status reach the
    // cells by the same route.
    LxDevNotifyData event{};
    event.oNotifyRequest = {requests[i].lDevID, dncLxXPT};
    event.lDstDevID = requests[i].lDevID;
    event.lDstVLID = requests[i].lVLID;
    event.lSrcDevID = results[i].lSrcDevID;
    event.eDstStatus = results[i].eDstStatus;
    ApplyToPrimaryLevelCells(event);
  }
  for (int p = 0; p <= m_config.maxPair; ++p) {
    // In this layout the colours belong to the columns, not to the status: every row below the
    // header gets the same pair of colours.
    m_grid.FillColumn(2 * p + 1, 1, m_config.maxRow, kPaleGreen);
    m_grid.FillColumn(2 * p, 1, m_config.maxRow, kGold);
  }
  return true;
}

void StatusBoard::Apply(const std::vector<LxDevNotifyData>& events) {
  for (const LxDevNotifyData& event : events) {
    if (m_config.primaryLevelLayout) {
      ApplyToPrimaryLevelCells(event);
    } else {
      ApplyToLevelCells(event);
    }
  }
}

void StatusBoard::ApplyToLevelCells(const LxDevNotifyData& event) {
  const LxDevNotifyCriteria criterion = event.oNotifyRequest.eCriteria;
  ForLevelCells(event.lDstDevID, event.lDstVLID, [&](const DestinationEntry& entry, int column) {
    // A cell that had no initial result gets its default state here: failed and released.
    CellState& state = m_cells[{entry.lRow, column}];
    const bool crosspoint = criterion == dncLxXPT;
    if (criterion == dncLxDstLPR) state.lockProtect = event.oLPR.eState;
    if (crosspoint) {
      state.status = event.eDstStatus;
      m_grid.SetText(entry.lRow, column, CellText(event.eDstStatus, event.lSrcDevID, event.lDstVLID));
    }
    // Only a crosspoint change flashes. A lock or protect change keeps the text and goes straight
    // to the steady colour.
    SetCellColour({entry.lRow, column}, crosspoint);
  });
}

void StatusBoard::ApplyToPrimaryLevelCells(const LxDevNotifyData& event) {
  // Lock and protect changes have no place in this layout, though they are registered for in both.
  if (event.oNotifyRequest.eCriteria != dncLxXPT) return;
  const auto [first, last] = m_config.destinations.equal_range(event.lDstDevID);
  for (auto it = first; it != last; ++it) {
    const DestinationEntry& entry = it->second;
    if (entry.lPrimaryVLID != event.lDstVLID) continue;
    m_grid.SetText(entry.lRow, 2 * entry.lPair + 1, CellText(event.eDstStatus, event.lSrcDevID, event.lDstVLID));
  }
}

// Without a flash, a running fade is stopped before the steady colour is set. With one, the cell
// fades from the flash colour to its target; when the state has no target, the colour is left
// alone.
void StatusBoard::SetCellColour(Cell cell, bool flash) {
  const CellState& state = m_cells[cell];
  const auto [row, column] = cell;
  if (!flash) {
    m_grid.StopFade(row, column);
    m_grid.SetBackColour(row, column, SteadyColour(state.status, state.lockProtect));
    return;
  }
  if (const auto target = FadeTarget(state.status, state.lockProtect)) m_grid.StartFade(row, column, kFlashGreen, *target);
}

}  // namespace lx::statusdeck
