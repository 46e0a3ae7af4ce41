// The firewall file: a table of its own that, on the control network's interface only, lets in
// the system's ports and what belongs to connections already made, and drops the rest. Other
// interfaces are left to the host's own rules. Written every time; loaded only when asked for.
#include <fstream>
#include <sstream>

#include "HostFiles.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

struct Port {
  const char* protocol;
  int first;
  int last;
  const char* what;
};

// The system's inbound ports.
const Port kPorts[] = {
    {"tcp", 7, 7, "echo"},
    {"tcp", 20, 21, "FTP for the panels' and cards' files"},
    {"udp", 6556, 6557, "host agent and controller status"},
    {"udp", 813, 814, "control panels"},
    {"udp", 7700, 7700, "SNMP"},
    {"udp", 49999, 49999, "discovery"},
    {"tcp", 9192, 9196, "log file server and client protocols"},
    {"tcp", 50001, 50002, "master control"},
    {"tcp", 5555, 5555, "router redundancy"},
    {"tcp", 12345, 12345, "native protocol"},
    {"tcp", 9165, 9169, "log echoes"},
    {"tcp", 9175, 9175, "log echo"},
    {"tcp", 46821, 46830, "log echoes"},
};

bool SafeInterfaceName(const std::string& name) {
  return !name.empty() && name.size() < 16 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-") == std::string::npos;
}

}  // namespace

std::string FirewallRules(const std::string& controlInterface) {
  std::ostringstream out;
  out << "# The LX4000 ports on the control network (" << controlInterface << "), written by LX4000Se.\n"
      << "table inet lx4000\n"
      << "delete table inet lx4000\n"
      << "table inet lx4000 {\n"
      << "  chain input {\n"
      << "    type filter hook input priority filter; policy accept;\n"
      << "    iifname != \"" << controlInterface << "\" accept\n"
      << "    ct state established,related accept\n"
      << "    meta l4proto { icmp, ipv6-icmp } accept\n";
  for (const Port& p : kPorts) {
    out << "    " << p.protocol << " dport " << p.first;
    if (p.last != p.first) out << '-' << p.last;
    out << " accept comment \"" << p.what << "\"\n";
  }
  out << "    drop\n  }\n}\n";
  return out.str();
}

bool WriteFirewallRules(SetupContext& c) {
  c.log.Print("Configuring the firewall for the control network " + c.options.controlInterface + "...");
  if (!SafeInterfaceName(c.options.controlInterface)) {
    c.log.Failure("Not an interface name: " + c.options.controlInterface);
    return false;
  }
  const std::filesystem::path file = c.Host("/etc/nftables.d/lx4000.nft");
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0755))) return false;
  const std::string rules = FirewallRules(c.options.controlInterface);
  std::ofstream(file, std::ios::trunc) << rules;
  std::ostringstream back;
  back << std::ifstream(file).rdbuf();
  if (back.str() != rules) {
    c.log.Failure("Cannot write " + file.string());
    return false;
  }
  c.log.Print("Written " + file.string() + (c.options.loadFirewall ? "" : " (load it with nft -f when wanted)"));
  if (c.options.loadFirewall && !Run(c, "/usr/sbin/nft", {"-f", file.string()})) return false;
  return true;
}

}  // namespace lx::setup
