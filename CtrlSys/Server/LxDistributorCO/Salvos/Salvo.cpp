/*
 * Turns a salvo file into a list of events, then executes, describes or previews that list. Each
 * Load replaces m_events, so the list belongs to the file loaded last. Configuration and device
 * control have to be set beforehand: execution reports an error without them, while descriptions
 * and previews add no lines when something they need is absent.
 */
#include "Salvo.h"

#include "SalvoNames.h"
#include "Utilities/Salvo/SalvoFile.h"

namespace lx::salvo {

void CLxSalvo::SetLocalDB(ILxLocalDB6Itf* localDb) {
  if (localDb == nullptr) return;
  try {
    // The mapping is loaded before m_localDb is assigned, so a set m_localDb means that its
    // mapping loaded. A failed load clears the pointer, and ExecuteSalvoFile then answers
    // sLxInvalidDB.
    m_presetMapper.LoadFromDatabase(localDb);
    m_localDb = localDb;
  } catch (...) {
    m_localDb = nullptr;
  }
}

void CLxSalvo::SetDevControl(ILxDevControl2Itf* devControl) {
  if (devControl != nullptr) m_devControl = devControl;
}

SalvoContext CLxSalvo::Context() const {
  return {m_devControl.Get(), m_localDb.Get(), m_userId, m_allowTielines, m_stop};
}

bool CLxSalvo::Load(const std::string& path, bool forExecution, std::vector<SalvoErrorEntry>* failure) {
  m_events.clear();
  // Running a salvo asks for write access while viewing asks only for read access, so a file can
  // be viewable and still refuse to run.
  LoadResult loaded = LoadSalvoFile(path, forExecution ? Access::ReadWrite : Access::ReadOnly);
  if (!loaded.ok()) {
    for (const ParseError& error : loaded.errors) failure->push_back({loaded.status, error.Text()});
    return false;
  }
  for (const Operation& operation : loaded.content.operations) m_events.push_back(MakeSalvoEvent(operation));
  m_buttonLegend = loaded.content.buttonLegend;
  return true;
}

LxStatus CLxSalvo::Report(LxStatus status, const std::vector<SalvoErrorEntry>& errors) {
  if (m_resultClient != nullptr) ReportResult(*m_resultClient, status, errors);
  return status;
}

LxStatus CLxSalvo::ExecuteSalvoFile(const std::string& path) {
  if (!m_localDb) return Report(sLxInvalidDB, {{sLxInvalidDB, "The salvo cannot run without the configuration."}});
  if (!m_devControl) return Report(sLxFailed, {{sLxFailed, "The salvo cannot run without device control."}});
  std::vector<SalvoErrorEntry> errors;
  if (!Load(path, true, &errors)) return Report(errors.front().eStatus, errors);
  const SalvoContext context = Context();
  std::size_t failures = 0;
  for (const auto& event : m_events) {
    bool ok = false;
    try {
      ok = event->Execute(context);
    } catch (...) {
      ok = false;
    }
    // A failed or throwing event does not stop the salvo. With five events of which two fail, all
    // five are tried and the status comes from OverallStatus(5, 2). Error texts are collected only
    // when a result client can receive them.
    if (ok) continue;
    ++failures;
    if (m_resultClient != nullptr) errors.insert(errors.end(), event->GetErrors().begin(), event->GetErrors().end());
  }
  const LxStatus status = Report(OverallStatus(m_events.size(), failures), errors);
  m_events.clear();
  return status;
}

std::string CLxSalvo::GetButtonLegend(const std::string& path) {
  // Cleared first, so a file that fails to load gives an empty legend instead of the previous
  // file's.
  m_buttonLegend.clear();
  std::vector<SalvoErrorEntry> failure;
  Load(path, false, &failure);
  return m_buttonLegend;
}

void CLxSalvo::GetDescriptions(const std::string& path, std::vector<std::string>* lines) {
  std::vector<SalvoErrorEntry> failure;
  if (!Load(path, false, &failure) || !m_localDb) return;
  const SalvoNames names(m_localDb.Get());
  for (const auto& event : m_events) lines->push_back(event->GetDescription(names));
}

void CLxSalvo::GetPreview(const std::string& path, std::vector<std::string>* lines) {
  std::vector<SalvoErrorEntry> failure;
  if (!Load(path, false, &failure) || !m_localDb || !m_devControl) return;
  const SalvoContext context = Context();
  // One object is passed through all events in file order, so a later line's preview can take
  // account of what earlier lines released.
  ReleasedItems released;
  for (const auto& event : m_events) event->Preview(context, released, lines);
}

}  // namespace lx::salvo
