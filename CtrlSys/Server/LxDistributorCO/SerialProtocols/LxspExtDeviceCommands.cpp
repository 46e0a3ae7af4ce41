// The commands by device (take, source query, names), the presence poll and the acknowledgement,
// and the device change reports a controller asks for (0x6A, 0x6B, unsolicited 0xEA).
#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "LxspExtProtocol.h"
#include "Platform/Text/TextCodec.h"
#include "Utilities/EECP/EECPStatus.h"

using namespace lx::lxsp_ext;

namespace {

constexpr std::uint8_t kDeviceTakeResult = 0x82;
constexpr std::uint8_t kName8 = 0x83;
constexpr std::uint8_t kName16 = 0x84;
constexpr std::uint8_t kNameUnknownForm = 0x22;
constexpr std::uint8_t kDeviceSource = 0xA1;
constexpr std::uint8_t kLevelDescription = 0xD9;
constexpr std::uint8_t kDeviceChange = 0xEA;
constexpr std::uint8_t kAsyncQueryResult = 0xEB;

// Status fields in the replies are two bytes wide, so the converted status is narrowed to 16 bits.
std::uint16_t WireStatus(LxStatus status) { return static_cast<std::uint16_t>(LxStatusToEECPStatus(status)); }

}  // namespace

void CLxspExtProtocol::HandleDevicePresentCmd(Frame& f) {
  if (!m_levelMapping) {
    Reply(f, kAck, 0);
    return;
  }
  // In level-mapping mode every second poll goes unanswered.
  if (m_devicePresentToggle) {
    m_devicePresentToggle = false;
    DiscardInput(0);
    return;
  }
  m_devicePresentToggle = true;
  RegisterForRouterChanges();
  std::vector<LevelDims> levels;
  {
    // Copied under the lock so that the replies below are sent without holding it.
    std::lock_guard guard(m_registrationLock);
    levels = m_levels;
  }
  for (const LevelDims& level : levels) {
    if (level.level != f[2]) continue;
    // Each matching level is answered from a fresh copy, which keeps f[2] of the request intact
    // for the comparisons that follow. A level with no match gets no reply.
    Frame reply = f;
    reply[7] = 0x09;
    Put16(reply, 8, level.firstInput);
    Put16(reply, 10, level.lastInput);
    Put16(reply, 12, 0x0001);
    Put16(reply, 14, 0x0001);
    Put16(reply, 16, level.firstOutput);
    Put16(reply, 18, level.lastOutput);
    Put16(reply, 20, 0x0001);
    // Byte 7 plus seven 16-bit values in bytes 8 to 21 make 15 bytes.
    Reply(reply, kLevelDescription, 15);
  }
}

void CLxspExtProtocol::HandleAckCmd(Frame& f) { Reply(f, kAck, 0); }

void CLxspExtProtocol::HandleDeviceTakeCmd(Frame& f) {
  const std::int32_t source = Data16(f, 0), destination = Data16(f, 2), level = f[2], user = Sender(f);
  std::vector<LxDevTakeData2> takes;
  // A non-zero level gives one take from that level to the same level: level 3 and source 12
  // become source 12, level 3 to destination level 3. Level 0 leaves the pairing of levels to
  // BuildTakeList; without the configuration the list stays empty and the request is refused.
  if (level != 0) {
    takes.push_back({level, source, level, tmLxAutomatic, {}});
  } else if (m_services.localDb) {
    m_deviceLogic->BuildTakeList(source, destination, takes);
  }
  Log(llmLxTransactions, Format("LXSP interface device take for user %d.", user));
  for (const LxDevTakeData2& t : takes) {
    Log(llmLxTransactions, Format("LXSP interface attempting device take: src level=%d src device=%d dst level=%d dst "
                                  "device=%d.",
                                  t.lSrcVLID, t.lSrcDevID, t.lDstVLID, destination));
  }
  if (takes.empty()) {
    SendRequesterError(f, ErrorByte::kCannotExecute);
    return;
  }
  // Remains the answer when the distributor cannot be reached. The statuses per take are not
  // passed on; the requester gets the overall one.
  LxStatus status = sLxFailed;
  if (ComPtr<ILxDevControl2Itf> control = DistributorAs<ILxDevControl2Itf>()) {
    std::vector<LxStatus> statuses;
    if (FAILED(control->TakeByMode(user, destination, lxbTrue, takes, &statuses, &status))) status = sLxFailed;
  }
  // Partial success counts as success for the log only; the reply still carries the partial
  // status.
  if (status == sLxSuccess || status == sLxPartialSuccess) {
    Log(llmLxDebug, "LXSP device take request succeeded.");
  } else {
    LogStatusWarning(status, "LXSP device take request failed");
  }
  Put16(f, 7, WireStatus(status));
  Reply(f, kDeviceTakeResult, 2);
}

void CLxspExtProtocol::HandleAllLevelTakeCmd(Frame& f) {
  const std::int32_t destination = Data16(f, 0), level = f[2];
  std::vector<LxDevIDAndVLID> levels;
  if (level != 0) {
    levels.push_back({destination, level});
  } else if (m_services.localDb) {
    m_deviceLogic->BuildLevelListForDevice(destination, levels, false);
  }
  // The reply has room for one source, so for level 0 the first listed level stands for the whole
  // device. When no level is found, the pair with level 0 serves only the log line, because the
  // empty list skips the query below.
  const LxDevIDAndVLID asked = levels.empty() ? LxDevIDAndVLID{destination, 0} : levels.front();
  Log(llmLxAllEvents, Format("LXSP interface getting status for device %d on level %d.", asked.lDevID, asked.lVLID));
  std::int32_t source = 0;
  LxStatus status = sLxSuccess;
  if (ComPtr<ILxDevControl2Itf> control = DistributorAs<ILxDevControl2Itf>()) {
    std::vector<LxDevDstXPTInfo> info;
    LxStatus callStatus = sLxFailed;
    if (levels.empty() || FAILED(control->GetXPTForDsts({asked}, &info, &callStatus)) || info.empty()) {
      status = sLxInvalidDst;
    } else {
      source = info[0].lSrcDevID;
      status = info[0].eDstStatus;
    }
  }
  Put16(f, 7, static_cast<std::uint32_t>(source));
  Put16(f, 9, static_cast<std::uint32_t>(destination));
  Put16(f, 11, WireStatus(status));
  // Source, destination and status take two bytes each, from byte 7 on.
  Reply(f, kDeviceSource, 6);
}

void CLxspExtProtocol::HandleNameRequestCmd(Frame& f) {
  const std::int32_t kind = Data16(f, 0), id = Data16(f, 2);
  const std::uint8_t form = f[11];
  std::string name;
  if (ILxLocalDB6Itf* db = m_services.localDb) {
    switch (kind) {
      case 0: db->GetDeviceName(id, &name); break;
      case 1: db->GetLevelName(id, &name); break;
      case 4: db->GetCategoryName(id, &name); break;
      // An unknown kind leaves the name empty, as does a missing configuration; the reply then
      // carries no characters.
      default: break;
    }
  }
  const std::u16string characters = lx::Utf8ToUtf16(name);
  if (form != 0 && form != 1) {
    Reply(f, kNameUnknownForm, 0);
    return;
  }
  // Form 0 sends one byte per character and form 1 sends two, the first being zero: "A" goes out
  // as 41 or as 00 41. Ten characters therefore need 10 or 20 bytes.
  const std::size_t width = form == 0 ? 1 : 2;
  if (1 + width * characters.size() > kMaxLength) {
    // A name longer than one frame holds.
    SendRequesterError(f, ErrorByte::kCannotExecute);
    return;
  }
  std::size_t at = 7;
  for (const char16_t c : characters) {
    if (width == 2) f[at++] = 0x00;
    f[at++] = static_cast<std::uint8_t>(c & 0xFF);
  }
  Reply(f, form == 0 ? kName8 : kName16, width * characters.size());
}

void CLxspExtProtocol::HandleEnAsyncStatusCmd(Frame& f) {
  ComPtr<ILxDevNotifySource2Itf> source = DistributorAs<ILxDevNotifySource2Itf>();
  // Stays in force for a wrong length, an unreachable distributor, a flag other than 0 or 1, and
  // switching off a device that is not registered; all of these are answered with kAcceptedNone.
  LxStatus status = sLxFailed;
  if (Length(f) == 5 && source) {
    const std::uint8_t flag = f[7];
    const std::int32_t device = Data16(f, 1);
    const DevNotifyRequest request{device, dncLxXPT};
    // Held from the lookup to the update of m_asyncDevices, so two requests for one device cannot
    // both register it.
    std::lock_guard guard(m_registrationLock);
    const bool known = m_asyncDevices.count(device) != 0;
    if (flag == 1 && known) {
      status = sLxSuccess;  // one registration per device
    } else if (flag == 1) {
      // Both the call and its status must succeed before the device is remembered, so
      // HandleQueryAsyncStatusCmd does not report a registration that was refused.
      if (SUCCEEDED(source->DevRegisterNotify(this, {request}, &status)) && status == sLxSuccess) {
        m_asyncDevices.emplace(device, f[4]);
        // Not cleared when single devices are switched off; CancelRegistrations reads it to decide
        // whether the distributor must be told.
        m_deviceSinkRegistered = true;
      }
    } else if (flag == 0 && known) {
      if (FAILED(source->DevUnregisterNotify(this, {request}, &status))) status = sLxFailed;
      m_asyncDevices.erase(device);
    }
  }
  if (status == sLxSuccess) {
    Reply(f, kAck, 0);
  } else {
    f[7] = static_cast<std::uint8_t>(ErrorByte::kAcceptedNone);
    Reply(f, kError, 1);
  }
}

void CLxspExtProtocol::HandleQueryAsyncStatusCmd(Frame& f) {
  // Has to be read before f[7] is overwritten with the answer, since the reply reuses the request
  // frame.
  const std::int32_t device = Data16(f, 0);
  {
    std::lock_guard guard(m_registrationLock);
    f[7] = m_asyncDevices.count(device) != 0 ? 1 : 0;
  }
  Reply(f, kAsyncQueryResult, 1);
}

HRESULT CLxspExtProtocol::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* peStatus) {
  // At most 41 changes fit one frame; more go out in further frames.
  for (std::size_t start = 0; start < events.size(); start += kEventsPerFrame) {
    const std::size_t count = std::min(kEventsPerFrame, events.size() - start);
    const auto firstLevel = static_cast<std::uint8_t>(events[start].lDstVLID);
    Frame f{};
    f[1] = 0xFE;
    // A frame has one level byte, filled from its first event. In level-mapping mode it holds the
    // controller's own number for that level, or 0xFF when the map has none.
    f[2] = m_levelMapping ? m_levelMaps.External(firstLevel).value_or(0xFF) : firstLevel;
    f[3] = 0xFE;
    f[4] = 0xFE;
    f[7] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      const LxDevNotifyData& e = events[start + i];
      // Each change takes six bytes: source, status, destination. The first starts at byte 8, the
      // second at byte 14.
      Put16(f, 8 + 6 * i, static_cast<std::uint32_t>(e.lSrcDevID));
      Put16(f, 10 + 6 * i, static_cast<std::uint32_t>(e.eDstStatus));
      Put16(f, 12 + 6 * i, static_cast<std::uint32_t>(e.lDstDevID));
    }
    // The count byte plus six bytes per change: a full frame of 41 holds 247.
    FinishReply(f, kDeviceChange, 1 + 6 * count);
    SendMessage(f);
  }
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}

void CLxspExtProtocol::CancelRegistrations() {
  bool device = false, router = false;
  {
    // The flags are read and cleared in one locked step, so a second call finds nothing left to
    // cancel. The distributor is called after the lock is released, so a slow answer does not hold
    // up handlers that need it.
    std::lock_guard guard(m_registrationLock);
    device = m_deviceSinkRegistered;
    router = m_routerRegistered;
    m_deviceSinkRegistered = m_routerRegistered = false;
    m_asyncDevices.clear();
  }
  LxStatus status = sLxSuccess;
  if (device) {
    if (auto source = DistributorAs<ILxDevNotifySource2Itf>()) source->DevCancelNotify(this, &status);
  }
  if (router) {
    if (auto source = DistributorAs<ILxRtrPortNotifySource4Itf>()) source->RtrPortCancelNotify(this, &status);
  }
}
