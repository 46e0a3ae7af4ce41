#include "LxRtrProtocolQuadrelCO/RtrProtocolQuadrel.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Comm/EnetConnLxep.h"

namespace lx::quadrel {
namespace {

constexpr std::uint32_t kTickMs = 100;
constexpr int kDetectCycles = 151, kHandshakeEvery = 31;
constexpr int kVerifyReads = 300;
constexpr auto kVerifyStep = std::chrono::milliseconds(20);

std::string LastError() { return std::to_string(errno); }

std::uint16_t LocalPort() {
  const std::uint32_t configured = ReadCtrlSysConfigDword("QuadrelLocalPort");
  return configured != 0 && configured <= 0xFFFF ? static_cast<std::uint16_t>(configured)
                                                 : CRtrProtocolQuadrel::kRouterPort;
}

}  // namespace

CRtrProtocolQuadrel::CRtrProtocolQuadrel() {
  m_inputs.fill(0);
  m_states.fill(sLxUnknownPortStatus);
  m_rawSources.fill(kNeverReported);
}

CRtrProtocolQuadrel::~CRtrProtocolQuadrel() {
  Log().Log(llmLxSystemEvents, "--Shutting down Receiver and Heart Beat Threads");
  m_heartBeatThread.Stop();
  CloseCommChannel();
  m_io.Stop();
}

LxStatus CRtrProtocolQuadrel::Initialize(std::int32_t, const std::string& initString) {
  Log().Log(llmLxSystemEvents, "Entering : CRtrProtocolQuadrel::Initialize");
  SetInitString(initString);
  m_wakeUpSeen = m_heartBeatsEnabled = m_responseSeen = m_routerActive = false;
  m_heartBeatThread.Start([this](Event& stop) { HeartBeats(stop); });
  std::uint32_t unused = 0;
  if (!CEnetConnLxep::ParseInitString(initString, m_routerIP, unused)) return sLxInvalidArgument;
  // Like the Ethernet routers, "E,<address>,H..<port>" names another port than the standard one.
  if (!CEnetConnLxep::ParseCustomPort(initString, m_routerPort)) m_routerPort = kRouterPort;
  if (m_messageText.empty()) {
    const std::string path = lx::ToLinuxPath(kMessageFile).value_or("");
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      Log().Log(llmLxErrors, "Error " + LastError() + " Cannot open configuration file: " + path);
    } else {
      std::ostringstream text;
      text << file.rdbuf();
      m_messageText = CleanMessageText(text.str());
      Log().Log(llmLxSystemEvents, "Processed Quadrel Config File: " + path);
    }
    std::vector<Frame>* lists[] = {&m_heartBeat100, &m_heartBeat1s, &m_heartBeat3s, &m_heartBeat15s};
    const char* names[] = {"[HeartBeat100Msg]", "[HeartBeat1sMsg]", "[HeartBeat3sMsg]", "[HeartBeat15sMsg]"};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
      auto frames = ReadSection(m_messageText, names[i]);
      if (!frames) {
        Log().Log(llmLxErrors, "Failed to find CPL Heart Beat Frames");
        return sLxFailed;
      }
      *lists[i] = std::move(*frames);
    }
  }
  return sLxSuccess;
}

LxStatus CRtrProtocolQuadrel::OpenCommChannel(bool) {
  CloseCommChannel();
  m_io.Start();  // false once it runs
  // Every Quadrel router answers to the same local port: each object's socket shares it and is
  // tied to its own router, so it hears only that router's datagrams.
  lx::net::UdpOptions options;
  options.local = {0, LocalPort()};
  options.reuseAddress = true;
  options.largestDatagram = kLargestDatagram;
  options.peer = Router();
  std::lock_guard guard(m_sendLock);
  if (const std::error_code error = m_socket.Open(options)) {
    Log().Log(llmLxErrors, "Error " + std::to_string(error.value()) + " opening the UDP socket");
    return sLxFailed;
  }
  m_socket.StartReceiving([this](const lx::net::Datagram& d) { Handle(d.bytes); },
                          [this](const std::error_code& error) {
                            // The socket hears nothing more: the channel reads as closed, so that
                            // it is opened again.
                            m_open = false;
                            Log().Log(llmLxErrors, "Error " + std::to_string(error.value()) +
                                                       " receiving from the router; the channel is closed");
                          });
  m_open = true;
  return sLxSuccess;
}

LxStatus CRtrProtocolQuadrel::CloseCommChannel() {
  {
    std::lock_guard guard(m_sendLock);
    m_open = false;
    m_socket.Close();
  }
  m_wakeUpSeen = m_heartBeatsEnabled = m_responseSeen = false;
  return sLxSuccess;
}

bool CRtrProtocolQuadrel::SendFrames(const std::vector<Frame>& frames, const char* failureLine, bool all) {
  bool ok = true;
  std::lock_guard guard(m_sendLock);
  for (const Frame& f : frames) {
    std::error_code error = m_open ? m_socket.SendTo(f, Router()) : std::make_error_code(std::errc::not_connected);
    if (!error) continue;
    Log().Log(llmLxErrors, "Error " + std::to_string(error.value()) + " " + failureLine);
    ok = false;
    if (!all) break;
  }
  return ok;
}

LxStatus CRtrProtocolQuadrel::PerformDetectRouter() {
  Log().Log(llmLxSystemEvents, "Entering : CRtrProtocolQuadrel::PerformDetectRouter");
  if (!m_open) {
    Log().Log(llmLxErrors, "Failed Com Port");
    return sLxFailedCommPort;
  }
  if (m_handshake.empty()) m_handshake = ReadSection(m_messageText, "[handshake]").value_or(std::vector<Frame>{});
  if (m_handshake.empty()) {
    Log().Log(llmLxErrors, "HandShakeMessage is empty ");
    return sLxFailed;
  }
  Log().Log(llmLxSystemEvents, "Waiting for Quadrel wake-up message..");
  bool lastSent = true;
  for (int cycle = 0; cycle < kDetectCycles && !m_wakeUpSeen; ++cycle) {
    if (cycle % kHandshakeEvery == 0) {
      lastSent = SendFrames(m_handshake, "sending handshake sequence", false);
      if (!lastSent) Log().Log(llmLxErrors, "sendCPLMessage failed..");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
  }
  const bool seen = m_wakeUpSeen.exchange(false);
  Log().Log(llmLxSystemEvents, seen ? "Detected Quadrel router" : "Failed to detect Quadrel router");
  if (!seen) return sLxRouterOffline;
  return lastSent ? sLxSuccess : sLxFailed;
}

LxStatus CRtrProtocolQuadrel::PerformInitializeRouter() {
  Log().Log(llmLxSystemEvents, "Entering : CRtrProtocolQuadrel::PerformInitializeRouter");
  if (!m_open) {
    Log().Log(llmLxErrors, "Failed Com Port");
    return sLxFailedCommPort;
  }
  const auto frames = ReadSection(m_messageText, "[Initialization]");
  if (!frames || frames->empty()) {
    Log().Log(llmLxErrors, "Failed to find CPL Initialization Frame");
    return sLxFailed;
  }
  if (!SendFrames(*frames, "Error sending initialization", true)) return sLxFailed;
  Log().Log(llmLxVerboseDebug, "Enabling Heart Beat messages");
  m_heartBeatsEnabled = true;
  const std::int32_t start = m_ticks;
  while (!m_routerActive && m_ticks - start <= 50) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (m_routerActive)
    Log().Log(llmLxSystemEvents, "Success: Quadrel router initialization complete in " +
                                     std::to_string((m_ticks - start) * kTickMs) + "ms");
  else
    Log().Log(llmLxVerboseDebug, "Quadrel router is not active!");
  return sLxSuccess;
}

void CRtrProtocolQuadrel::HeartBeats(Event& stop) {
  Log().Log(llmLxSystemEvents, "Heart Beat thread started...");
  std::int32_t enabledTicks = 0;
  while (!stop.Wait(kTickMs)) {
    ++m_ticks;
    if (!m_heartBeatsEnabled) {
      enabledTicks = 0;
      continue;
    }
    ++enabledTicks;
    if (enabledTicks % 2 == 0) SendFrames(m_heartBeat100, "sending heart-beat command.", true);
    if (enabledTicks % 11 == 0) SendFrames(m_heartBeat1s, "sending heart-beat command.", true);
    if (enabledTicks % 31 == 0) {
      SendFrames(m_heartBeat3s, "sending heart-beat command.", true);
      if (m_responseSeen.exchange(false)) {
        m_noResponseCount = 1;
        m_routerActive = true;
      } else if (m_noResponseCount++ > 3) {
        m_routerActive = false;
        Log().Log(llmLxVerboseDebug, "*****No response from Quadrel...");
      }
    }
    if (enabledTicks % 151 == 0) SendFrames(m_heartBeat15s, "sending heart-beat command.", true);
  }
}

lx::net::Ipv4Endpoint CRtrProtocolQuadrel::Router() const {
  // m_routerIP is kept as the parser gives it, in network order: its first byte is the first number.
  std::uint8_t bytes[4];
  std::memcpy(bytes, &m_routerIP, sizeof bytes);
  const std::uint32_t address = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                std::uint32_t{bytes[2]} << 8 | bytes[3];
  return {address, m_routerPort};
}

void CRtrProtocolQuadrel::Handle(std::span<const std::uint8_t> bytes) {
  const Datagram d = ParseDatagram(bytes);
  switch (d.kind) {
    case Datagram::Kind::WakeUp: m_wakeUpSeen = true; break;
    case Datagram::Kind::Answer: m_responseSeen = true; break;
    case Datagram::Kind::StatusBlock: {
      std::lock_guard guard(m_statusLock);
      for (std::size_t i = 0; i < d.sources.size(); ++i) {
        const std::size_t o = d.firstOutput + i;
        const std::int32_t s = d.sources[i];
        m_rawSources[o] = s;
        m_inputs[o] = s >= 512 ? 0 : s + 1;
        m_states[o] = s >= 512 ? sLxUnknownPortStatus : sLxSuccess;
      }
      m_responseSeen = true;
      break;
    }
    case Datagram::Kind::Ignored: break;
  }
}

LxStatus CRtrProtocolQuadrel::GetOutputXPTs(std::int32_t, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  if (!m_open) {
    Log().Log(llmLxErrors, "Failed Com Port");
    return sLxFailedCommPort;
  }
  if (!m_heartBeatsEnabled) return sLxRouterOffline;
  if (!m_routerActive) {
    Log().Log(llmLxVerboseDebug, "CRtrProtocolQuadrel::GetOutputXPTs router not active");
    return sLxRouterOffline;
  }
  if (startOutput < 1 || startOutput > static_cast<std::int32_t>(kOutputs)) return sLxRouterOffline;
  std::lock_guard guard(m_statusLock);
  for (std::size_t i = 0; i < xpts.size() && startOutput - 1 + i < kOutputs; ++i) {
    const std::size_t o = static_cast<std::size_t>(startOutput - 1) + i;
    xpts[i] = {m_inputs[o], m_states[o]};
  }
  return sLxSuccess;
}

LxStatus CRtrProtocolQuadrel::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t, std::int32_t input,
                                           std::int32_t output) {
  Log().Log(llmLxSystemEvents, "Entering : CRtrProtocolQuadrel::SetOutputXPT");
  const std::int32_t output0 = output - 1;
  Frame take;
  {
    std::lock_guard guard(m_statusLock);
    if (output0 >= 0 && output0 < static_cast<std::int32_t>(kOutputs) && m_rawSources[output0] > 2048)
      Log().Log(llmLxSystemEvents, "***Warning Dst: " + std::to_string(output) + " is not physically present");
    take = BuildTake(output0, input, m_rawSources);
  }
  if (!SendFrames({take}, "sending take command.", true)) return sLxFailed;
  for (int read = 1; read <= kVerifyReads; ++read) {
    std::this_thread::sleep_for(kVerifyStep);
    std::lock_guard guard(m_statusLock);
    if (output0 >= 0 && output0 < static_cast<std::int32_t>(kOutputs) && m_inputs[output0] == input) {
      Log().Log(llmLxSystemEvents, "*****Write to Read verify time :" + std::to_string(read * 20) + " ms");
      return sLxSuccess;
    }
  }
  Log().Log(llmLxSystemEvents, "*****Write to Read verify time :" + std::to_string((kVerifyReads + 1) * 20) + " ms");
  Log().Log(llmLxVerboseDebug, "***nFailed to change cross points..");
  return sLxFailed;
}

}  // namespace lx::quadrel
