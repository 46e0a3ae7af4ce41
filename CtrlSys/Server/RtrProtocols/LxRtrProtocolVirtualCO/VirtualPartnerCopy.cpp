#include "LxRtrProtocolVirtualCO/VirtualPartnerCopy.h"

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LogFileManager2.h"

VirtualPartnerCopyFlags& VirtualPartnerCopyFlags::Process() {
  static VirtualPartnerCopyFlags flags;
  return flags;
}

VirtualPartnerCopy::VirtualPartnerCopy(CLogFileManager2& log, VirtualPartnerCopyFlags& flags,
                                       std::uint16_t partnerPort)
    : m_log(log), m_flags(flags), m_partnerPort(partnerPort) {}

VirtualPartnerCopy::~VirtualPartnerCopy() = default;

bool VirtualPartnerCopy::SettleOnPersistentLevel(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels) {
  for (std::size_t tried = 0; tried < levels.size(); ++tried) {
    if (m_levelIndex >= levels.size()) m_levelIndex = 0;
    const LxPhysLvlInfo3& info = levels[m_levelIndex]->GetLvlInfo();
    if (info.lSignalType == lx::virtualrtr::kSignalPersistentXY && info.lOutputEnd >= info.lOutputStart) return true;
    // A level that is not persistent, or has no outputs, is passed over, so the walk goes on
    // with the next one.
    ++m_levelIndex;
    m_nextOutput = -1;
  }
  return false;
}

void VirtualPartnerCopy::WarnNotRedundant() {
  if (m_flags.firstCopy) {
    m_log.Log(llmLxWarnings, "This system not configured for redundancy - cannot sync virtual routers");
  }
}

void VirtualPartnerCopy::MakeLink() {
  const std::uint32_t partner = ReadControllerNumber() == 1 ? 2 : 1;
  m_address = ReadCtrlSysConfigString("Controller" + std::to_string(partner) + "IP");
  const bool quiet = m_flags.suppressConnectMessages;
  if (!quiet) m_log.Log(llmLxSystemEvents, "Creating socket connection for virtual router updates to " + m_address);
  if (const auto address = lx::ParseDottedIPv4(m_address)) {
    m_link = std::make_unique<CEECPProtocolClient>(*address, m_partnerPort);
  }
  if (m_link && m_link->IsConnected()) {
    m_log.Log(llmLxSystemEvents, "Virtual router update connection made to " + m_address);
    return;
  }
  if (quiet) return;
  m_log.Log(llmLxErrors,
            m_link ? "RtrProtocolVirt::DoBackgroundUpdate 1: Failed to make Virtual router update connection to " + m_address
                   : "Failed to create Virtual router update connection to " + m_address);
  m_flags.suppressConnectMessages = true;
}

void VirtualPartnerCopy::CopyBlock(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels,
                                   const ApplyTakes& apply) {
  const LxPhysLvlInfo3& info = levels[m_levelIndex]->GetLvlInfo();
  std::vector<LxRtrPort2> outputs;
  for (std::int64_t output = m_nextOutput;
       output <= info.lOutputEnd && outputs.size() < static_cast<std::size_t>(kBlockSize); ++output) {
    outputs.push_back({info.lLvlID, static_cast<std::int32_t>(output)});
  }
  const std::string where = "Virtual Router Phys Level:" + std::to_string(info.lLvlID);
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxFailed;
  m_link->GetXPTForOutputs(outputs, &xpts, &status);
  if (status != sLxSuccess || xpts.size() != outputs.size()) {
    ReportUnanswered(where + " starting at output:" + std::to_string(m_nextOutput), status);
    Advance(levels, outputs.size());
    return;
  }
  m_unansweredReported = false;
  // Only what the partner answered is copied: an output it left out keeps its crosspoint.
  std::vector<LxShareRtrXPT> takes;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (xpts[i].eOutputStatus == sLxUnknownSWError || xpts[i].eOutputStatus == sLxUnknownPortStatus) continue;
    takes.push_back({static_cast<std::uint32_t>(info.lLvlNum), 0, static_cast<std::uint32_t>(xpts[i].lInput),
                     static_cast<std::uint32_t>(outputs[i].lPort)});
  }
  const std::string block = std::to_string(m_levelIndex) + " starting at output:" + std::to_string(m_nextOutput) +
                            " with " + std::to_string(takes.size()) + " outputs";
  if (!takes.empty()) {
    m_log.Log(llmLxDebug, where + " Sync updating level: " + block);
    apply(takes);
  }
  m_log.Log(llmLxDebug, where + " Sync for level: " + block);
  Advance(levels, outputs.size());
  m_flags.suppressConnectMessages = false;
}

void VirtualPartnerCopy::Advance(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, std::size_t count) {
  m_nextOutput += static_cast<std::int32_t>(count);
  if (m_nextOutput > levels[m_levelIndex]->GetLvlInfo().lOutputEnd) {
    m_levelIndex = (m_levelIndex + 1) % levels.size();
    m_nextOutput = levels[m_levelIndex]->GetLvlInfo().lOutputStart;
  }
}

void VirtualPartnerCopy::ReportUnanswered(const std::string& where, LxStatus status) {
  const LxLocalLogMode level = m_unansweredReported ? llmLxDebug : llmLxWarnings;
  m_unansweredReported = true;
  if (!m_log.IsLevelEnabled(level)) return;
  m_log.Log(level, where + " Sync: the partner did not answer the block (status " + std::to_string(status) +
                       "); it is passed over until the next round.");
}

void VirtualPartnerCopy::Step(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, const ApplyTakes& apply) {
  std::call_once(m_flags.redundancyRead,
                 [this] { m_flags.redundant = ReadCtrlSysConfigDword("PartnerControllerNumber") != 0; });
  if (levels.empty()) return;
  if (m_nextOutput < 0 || m_flags.firstCopy) {
    if (m_flags.firstCopy) m_levelIndex = 0;
    if (m_levelIndex >= levels.size()) m_levelIndex = 0;
    m_nextOutput = levels[m_levelIndex]->GetLvlInfo().lOutputStart;
  }
  if (!SettleOnPersistentLevel(levels)) return;
  if (m_nextOutput < 0) m_nextOutput = levels[m_levelIndex]->GetLvlInfo().lOutputStart;

  if (!m_flags.redundant) {
    WarnNotRedundant();
  } else if (!m_link) {
    MakeLink();
  }
  if (m_link && m_link->IsConnected()) {
    CopyBlock(levels, apply);
  } else if (m_link) {
    m_levelIndex = 0;
    m_nextOutput = -1;
    m_link.reset();
    m_log.Log(llmLxErrors, "RtrProtocolVirt::DoBackgroundUpdate 2: Failed to make Virtual router update connection to " +
                               m_address + ": Resetting connection");
  }
  m_flags.firstCopy = false;
}
