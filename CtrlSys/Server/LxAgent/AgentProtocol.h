// The agent protocol's server: one UDP socket on port 6556 of every interface, one thread that
// takes each datagram, decodes it and runs the handler of every opcode element in it, and the
// replies. Requests that change the host or hand out what it holds (kills, commands, services,
// registry, process objects) are refused unless the setting AgentRemoteControl is not 0, and
// then taken only from this host and the configured controllers.
#pragma once

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Service/ServiceControl.h"
#include "Server/LxAgent/AgentAddress.h"
#include "Server/LxAgent/AgentCommands.h"
#include "Server/LxAgent/AgentServiceActions.h"
#include "Utilities/Core/XmlParser.h"

class CLocalLogFile2;

namespace lx::agent {

class ProcessTable;

struct AgentProtocolSettings {
  std::uint16_t port = 6556;
  bool remoteControl = false;  // AgentRemoteControl
  ControllerAddresses controllers;
  std::string programFolder;               // the system's programs: its services are those
  std::vector<std::string> shellPrograms;  // AgentShellPrograms: what a command may run
  lx::ServiceBackEnd serviceBackEnd = lx::ServiceBackEnd::kSupervisor;  // whose names services go by
  ServiceActionTimes serviceTimes;
  // Throws std::invalid_argument for a bad $LX_SERVICE_CONTROL.
  static AgentProtocolSettings FromRegistry();
};

// Who sent the request being handled (host order).
struct RequestContext {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

class AgentProtocol {
 public:
  AgentProtocol(AgentProtocolSettings settings, ProcessTable& table, lx::IServiceControl& services,
                CLocalLogFile2* log);
  // Ends the service actions and the socket thread before anything they use goes away.
  ~AgentProtocol();
  AgentProtocol(const AgentProtocol&) = delete;
  AgentProtocol& operator=(const AgentProtocol&) = delete;

  // Chooses the agent address, opens the socket and starts the thread; false when the socket
  // cannot be opened (logged; the agent runs on without the protocol).
  bool Start();
  void Stop();
  std::uint32_t AgentAddress() const { return m_agentAddress; }

  // The opcode names that have handlers, in table order.
  static std::vector<std::string> HandledOpcodes();
  // Runs the handlers of one datagram as if it came from `from` (the socket thread's work).
  void HandleDatagram(std::string_view datagram, const RequestContext& from);

 private:
  using Handler = void (AgentProtocol::*)(const CXmlParseNode&, const RequestContext&);
  struct OpcodeEntry {
    const char* name;
    Handler handler;
  };
  static const OpcodeEntry kOpcodes[];

  void Receive();
  void Send(const std::string& text, std::uint32_t address, std::uint16_t port);
  void Reply(const std::string& text, const RequestContext& to);          // the request's port
  void ReplyToAgentPort(const std::string& text, const RequestContext& to);  // port 6556 there
  // A reply from another thread, sent by the socket thread.
  void PostReply(const std::string& text, const RequestContext& to);
  void SendAck(const RequestContext& to);
  void SendNack(const std::string& reason, const RequestContext& to);
  bool IsKnownSender(std::uint32_t address) const;
  // A request that changes the host: refused with an empty NACK unless allowed for this sender.
  bool MayChangeHost(const RequestContext& from);
  void Log(LxLocalLogMode level, const std::string& text);

  // Process requests.
  void OnTermProc(const CXmlParseNode& element, const RequestContext& from);
  void OnGetImage(const CXmlParseNode& element, const RequestContext& from);
  void OnExecShell(const CXmlParseNode& element, const RequestContext& from);
  void OnProcessObject(const CXmlParseNode& element, const RequestContext& from);
  // Service and registry requests.
  void OnControlService(const CXmlParseNode& element, const RequestContext& from);
  void OnServiceQuery(const CXmlParseNode& element, const RequestContext& from);
  void OnReadReg(const CXmlParseNode& element, const RequestContext& from);
  void OnWriteReg(const CXmlParseNode& element, const RequestContext& from);
  void OnDeleteReg(const CXmlParseNode& element, const RequestContext& from);

  const AgentProtocolSettings m_settings;
  ProcessTable& m_table;
  CLocalLogFile2* const m_log;
  const CommandRunner m_commands;
  std::uint32_t m_agentAddress = 0;
  bool m_lastSendFailed = false;

  asio::io_context m_io;
  asio::ip::udp::socket m_socket{m_io};
  asio::ip::udp::endpoint m_sender;
  std::vector<char> m_buffer;
  std::thread m_thread;
  // Last: its threads post replies to m_io, so they end before it goes.
  std::unique_ptr<ServiceActions> m_actions;
};

}  // namespace lx::agent
