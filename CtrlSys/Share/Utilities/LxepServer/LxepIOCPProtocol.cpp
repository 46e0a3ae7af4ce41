#include "Utilities/LxepServer/LxepIOCPProtocol.h"

#include <cstdio>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/LxepServer/ConnectionLink.h"

CLxepIOCPProtocol::CLxepIOCPProtocol(std::uint32_t protocolId) : m_protocolId(protocolId) {}

CLxepIOCPProtocol::~CLxepIOCPProtocol() = default;

bool CLxepIOCPProtocol::OnAccept() { return true; }

std::shared_ptr<lx::lxep::ConnectionLink> CLxepIOCPProtocol::Link() {
  std::lock_guard guard(m_linkLock);
  return m_link.lock();
}

bool CLxepIOCPProtocol::CloseConnection() {
  if (const auto link = Link()) link->Close("was closed by its handler");
  return true;
}

void CLxepIOCPProtocol::SendReply() { Send(m_reply.Take()); }

void CLxepIOCPProtocol::SendUnsolicited(std::span<const std::uint8_t> message) { Send(message); }

void CLxepIOCPProtocol::Send(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Not under the link lock: queueing may close the connection at once (a client that reads
  // nothing), and closing detaches the link under that lock.
  const std::shared_ptr<lx::lxep::ConnectionLink> link = Link();
  if (!link) return;
  if (IsVerbose()) LogMessage(SentTrace(bytes));
  link->Queue(bytes);
}

void CLxepIOCPProtocol::InitReplyHeader(std::uint32_t code) {
  m_reply.Begin(m_protocolId, NextSequence(), code, m_answeredRaw);
}

void CLxepIOCPProtocol::SetAckReply() { InitReplyHeader(lx::lxep::kAckReply); }

void CLxepIOCPProtocol::SetErrorReply(std::uint32_t value) {
  // A refusal of a request no reply was begun for gets its own header: without one it would go
  // out with no protocol id and no sequence, and the caller would drop it as stale.
  if (!m_reply.Begun()) InitReplyHeader(lx::lxep::kErrorReply);
  m_reply.MakeError(value);
}

void CLxepIOCPProtocol::SetListReply(std::uint32_t value, std::span<const std::uint32_t> list) {
  InitReplyHeader(lx::lxep::kValuesReply);
  m_reply.AppendWord(value);
  m_reply.AppendIntList(list);
}

void CLxepIOCPProtocol::AppendIntList(std::span<const std::uint32_t> list) { m_reply.AppendIntList(list); }

void CLxepIOCPProtocol::FillStatusList(std::uint32_t n) { m_reply.FillStatusList(n); }

void CLxepIOCPProtocol::AppendWideString(const std::string& text) { m_reply.AppendWideString(text); }

std::string CLxepIOCPProtocol::RemoteAddressText() const {
  const std::uint32_t a = m_remoteAddress;
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

std::string CLxepIOCPProtocol::SentTrace(std::span<const std::uint8_t> bytes) const {
  std::string text = "Message sent to " + RemoteAddressText() + ":";
  char word[12];
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const std::uint32_t value = std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 |
                                std::uint32_t{bytes[i + 2]} << 8 | bytes[i + 3];
    std::snprintf(word, sizeof word, " %08x", value);
    text += word;
  }
  return text;
}
