#include "Server/LxAgent/LocalHost.h"

namespace lx::agent {

ProcessRecord& LocalHost::AddProcess(ProcessRecord record) {
  const std::int32_t id = record.processId;
  return m_records.try_emplace(id, std::move(record)).first->second;
}

ComPtr<ILxProcessItf> LocalHost::RemoveProcess(std::int32_t processId) {
  const auto found = m_records.find(processId);
  if (found == m_records.end()) return nullptr;
  ComPtr<ILxProcessItf> object = std::move(found->second.processObject);
  m_records.erase(found);
  return object;
}

ProcessRecord* LocalHost::FindProcess(std::int32_t processId) {
  const auto found = m_records.find(processId);
  return found == m_records.end() ? nullptr : &found->second;
}

std::vector<ProcessRecord*> LocalHost::GetProcesses() {
  std::vector<ProcessRecord*> records;
  records.reserve(m_records.size());
  for (auto& [id, record] : m_records) records.push_back(&record);
  return records;
}

}  // namespace lx::agent
