// What the end-to-end tests of the agents share: free ports, the registry's DWORD text, the SNMP
// command-line tools, a site of agents of the test's own and a trap receiver.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx::snmp::testing {

using namespace std::chrono_literals;

// A port nobody holds at the moment (of the given socket type) on 127.0.0.1.
std::uint16_t FreePort(int type);
// A DWORD as a registry file writes it ("0000ea61").
std::string Dword(std::uint32_t value);
// The tool's standard output (numeric OIDs, no retry); empty when it failed or refused. An answer
// gets 3 s: on a loaded machine (a sanitizer build's suite beside this one) an answer through the
// master agent and a subagent came after more than a second.
std::string SnmpTool(const std::string& tool, std::vector<std::string> arguments);
// SNMPv3 arguments with authentication and privacy for `target` (a default user by default).
std::vector<std::string> V3Access(const std::string& target, const std::string& user = "MD5DES_Admin",
                                  const std::string& phrase = "KT7WQZ_GLorbetVestaMank");
// Asks `holds` every 100 ms until it is true or `limit` has passed; whether it became true.
bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit = 15s);
std::string ReadWholeFile(const std::filesystem::path& file);
// A Unix socket's entry at `path` (its socket closed): whether it was made.
bool MakeSocketEntry(const std::filesystem::path& path);

// Agent programs from LX_BUILD_BIN (else the current folder) started as processes, each with
// its output in a file of its own in `dir`.
class AgentProcesses {
 public:
  explicit AgentProcesses(std::filesystem::path dir);
  std::unique_ptr<ChildProcess> Start(const std::string& program);
  std::string Output(const std::string& program) const;
  // Prints the output of every program started here (for a failed test).
  void PrintOutputs() const;

 private:
  std::filesystem::path m_dir;
  std::string m_bin;
  std::vector<std::string> m_started;
};

// The agents of one test on 127.0.0.1: a registry of its own whose settings key gives free SNMP
// and trap ports and a store folder inside it (which holds the master's AgentX socket); the
// programs' output beside the registry.
class AgentSite {
 public:
  AgentSite();
  // Writes the settings key: the ports, the store folder and `extraValues` (registry-file lines).
  void WriteSettings(const std::string& extraValues = "");
  std::unique_ptr<ChildProcess> Start(const std::string& program) { return m_processes.Start(program); }
  std::string Output(const std::string& program) const { return m_processes.Output(program); }
  void PrintOutputs() const { m_processes.PrintOutputs(); }

  const std::filesystem::path& Dir() const { return m_registry.Dir(); }
  const std::filesystem::path& Store() const { return m_store; }
  std::uint16_t TrapPort() const { return m_trapPort; }
  std::string Target() const;
  std::vector<std::string> V2c(const std::string& community = "tarnwig") const;
  std::vector<std::string> V3(const std::string& user = "MD5DES_Admin",
                              const std::string& phrase = "KT7WQZ_GLorbetVestaMank") const;
  // snmpwalk of `subtree` / snmpget / snmpset of `objects` (OID, type, value, ...) with `access`.
  std::string Walk(std::vector<std::string> access, const std::string& subtree) const;
  std::string Get(std::vector<std::string> access, const std::string& oid) const;
  std::string Set(std::vector<std::string> access, const std::vector<std::string>& objects) const;

 private:
  lx::testing::TempRegistry m_registry;
  AgentProcesses m_processes;
  std::filesystem::path m_store;
  std::uint16_t m_snmpPort, m_trapPort;
};

// snmptrapd on 127.0.0.1:`port`, accepting every notification and writing it to a file in `dir`.
class TrapReceiver {
 public:
  TrapReceiver(const std::filesystem::path& dir, std::uint16_t port);
  // Empty once it runs, else why it does not.
  const std::string& Error() const { return m_error; }
  // Waits until the received notifications hold `text`.
  bool Holds(const std::string& text, std::chrono::milliseconds limit = 15s) const;

 private:
  std::filesystem::path m_log;
  std::string m_error;
  std::unique_ptr<ChildProcess> m_process;
};

}  // namespace lx::snmp::testing
