/*
 * Turns a panel's takes and lock requests into salvo steps in memory and writes them as one
 * numbered file in the panel's salvo folder. Steps gather in m_steps in the order they are
 * recorded, and a successful save empties the list. The recording calls do not look at the state,
 * so their caller decides when they apply. The folder must be set before a save.
 */
#include "LocalSalvoManager.h"

#include <filesystem>

#include "Platform/Sys/AtomicFile.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Salvo/SalvoWriter.h"

namespace lx::panel {

void CLxLocalSalvoMgr::SetLocalSalvoPath(const std::string& panelFolder) {
  m_folder = panelFolder + "localsalvos/";
  CPathCreator().CreatePath(m_folder);
}

bool CLxLocalSalvoMgr::HoldsSalvoFile(const std::string& path) const {
  namespace fs = std::filesystem;
  if (path.empty() || m_folder.empty()) return false;
  std::error_code ec;
  // Both paths are resolved before they are compared, so "localsalvos/../5.svo" has the panel
  // folder as its parent and is refused.
  const fs::path file = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  fs::path folder(m_folder);
  // m_folder ends in "/", which parent_path() of a file never does; without this step the
  // comparison would fail.
  if (!folder.has_filename()) folder = folder.parent_path();
  folder = fs::weakly_canonical(folder, ec);
  return !ec && file.has_filename() && file.parent_path() == folder;
}

std::string CLxLocalSalvoMgr::SalvoPath(std::int32_t number) const {
  return m_folder + std::to_string(number) + ".svo";
}

void CLxLocalSalvoMgr::StartRecording() {
  ClearSteps();
  m_state = kRecording;
}

void CLxLocalSalvoMgr::ClearSteps() {
  m_steps.clear();
  m_state = kIdle;
}

void CLxLocalSalvoMgr::RecordTake(std::int32_t destinationDevice, const std::vector<LxDevTakeData2>& takes) {
  for (const LxDevTakeData2& take : takes) {
    salvo::Operation step;
    step.keyword = salvo::Keyword::Take;
    step.destDevice = destinationDevice;
    step.destLevel = take.lDstVLID;
    step.sourceDevice = take.lSrcDevID;
    step.sourceLevel = take.lSrcVLID;
    const std::int8_t flag = take.oTakeFlags.cMCRouterFlag;
    step.master = flag == 1 ? salvo::Master::Source : flag == 2 ? salvo::Master::Broadcast : salvo::Master::None;
    m_steps.push_back(step);
  }
}

void CLxLocalSalvoMgr::RecordLockProtect(const std::vector<LxLPRSetData>& requests) {
  for (const LxLPRSetData& request : requests) {
    salvo::Operation step;
    step.keyword = request.eDirection != ddLxSource ? salvo::Keyword::DestLpr : salvo::Keyword::SourceLpr;
    step.device = request.lDevID;
    step.level = request.lVLID;
    step.lockOperation = request.eOperation;
    m_steps.push_back(step);
  }
}

bool CLxLocalSalvoMgr::SaveSalvo(std::int32_t number, std::string* path) {
  // Success without a file: *path stays as it was, so the caller cannot take true alone as proof
  // of a new salvo.
  if (m_steps.empty()) {
    ClearSteps();
    return true;
  }
  const std::optional<std::vector<std::string>> lines = salvo::FileLines({m_steps, {}});
  std::string content;
  for (const std::string& line : lines.value_or(std::vector<std::string>{})) content += line;
  const std::string file = SalvoPath(number);
  if (!lines || ReplaceFileContent(file, content) != AtomicWriteResult::kWritten) return false;
  *path = file;
  ClearSteps();
  return true;
}

}  // namespace lx::panel
