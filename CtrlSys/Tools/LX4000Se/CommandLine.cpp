/*
 * Turns the installer's arguments into a CommandLine: an action, option values, chosen steps, or
 * the reason for a refusal. ParseCommandLine goes through the arguments once from the left, trying
 * the value commands, then the step switches, then the options table, and checks which of them go
 * together after the loop. Refusals and help requests both end in the Usage action, and
 * AnswerUsage tells them apart by whether an error text is set. The usage text is built from the
 * same tables that the parser searches, so an entry added there is both accepted and explained.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "Platform/Sys/ProgramUsage.h"
#include "SetupSteps.h"

namespace lx::setup {

namespace {

// A row of the options table. The function pointer means that the lambdas in the table cannot
// capture anything; they work on the options passed in.
struct Option {
  const char* name;  // "--name" or "--name=" when it takes a value
  const char* usage;
  // Applies the value; false when it is not one.
  bool (*apply)(SetupOptions& o, const std::string& value);
};

// Accepts only a whole decimal number within the range: "12x" stops early and a number too big for
// int sets an error. `out` counts only when this returns true, because 70000 against a limit of
// 65535 is stored before it is refused.
bool Number(const std::string& text, int low, int high, int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

// Ports the firewall opens, kept by root's records as `setting`: one port, or a list.
bool FirewallPorts(SetupOptions& o, const char* setting, const std::string& value, bool one) {
  const std::optional<std::vector<int>> ports = ParsePortList(value);
  // With `one`, an empty list is refused just like a longer one; without it, an empty list is kept
  // as the setting.
  if (!ports || (one && ports->size() != 1)) return false;
  o.firewallPorts[setting] = *ports;
  return true;
}

const Option kOptions[] = {
    {"--root=", "install under this folder instead of /", [](SetupOptions& o, const std::string& v) {
       o.root = v;
       // Refuses an empty or relative folder. The test for empty comes first because front() needs
       // a character to read.
       return !v.empty() && v.front() == '/';
     }},
    {"--redundant", "a redundant pair (also on an installed controller: its role changes)", [](SetupOptions& o, const std::string&) {
       o.redundant = true;
       return true;
     }},
    {"--controller=", "with --redundant: this is controller 1 or 2 (default: the installed number, else 1)", [](SetupOptions& o, const std::string& v) {
       // Parsed into a local, so a refused number never reaches controllerNumber.
       int n = 0;
       if (!Number(v, 1, 2, n)) return false;
       o.controllerNumber = static_cast<std::uint32_t>(n);
       return true;
     }},
    {"--postgresql", "the catalogs on PostgreSQL (the superuser's password in PGPASSWORD, once: later runs take it kept root-only)",
     [](SetupOptions& o, const std::string&) { return o.postgresql = true; }},
    {"--sqlite", "the catalogs on SQLite in <install root>/db (also where PostgreSQL was chosen before)",
     [](SetupOptions& o, const std::string&) { return o.sqlite = true; }},
    {"--db-server=", "PostgreSQL server (default: the local socket)", [](SetupOptions& o, const std::string& v) {
       o.dbServer = v;
       return !v.empty();
     }},
    {"--db-port=", "PostgreSQL port", [](SetupOptions& o, const std::string& v) { return Number(v, 1, 65535, o.dbPort); }},
    {"--db-superuser=", "PostgreSQL superuser (default postgres)", [](SetupOptions& o, const std::string& v) {
       o.dbSuperuser = v;
       return !v.empty();
     }},
    {"--demo-configuration", "a new control catalog gets the demo configuration",
     [](SetupOptions& o, const std::string&) { return o.demoConfiguration = true; }},
    {"--load-firewall", "load the firewall file at once and at boot (and on every later run)",
     [](SetupOptions& o, const std::string&) {
       o.loadFirewall = true;
       return true;
     }},
    {"--no-load-firewall", "load the firewall file neither now nor at boot, and no more on later runs",
     [](SetupOptions& o, const std::string&) {
       o.loadFirewall = false;
       return true;
     }},
    {"--control-interface=", "the control network's interface (default: the one named before, else ctrlnet)",
     [](SetupOptions& o, const std::string& v) {
       o.controlInterface = v;
       return !v.empty();
     }},
    {"--panel-server-port=", "the panel server's TCP port the firewall opens (default 9195; kept for later runs)",
     [](SetupOptions& o, const std::string& v) { return FirewallPorts(o, kPanelServerPortSetting, v, true); }},
    {"--snmp-port=", "the SNMP master agent's UDP port the firewall opens (default 7700; kept for later runs)",
     [](SetupOptions& o, const std::string& v) { return FirewallPorts(o, kSnmpPortSetting, v, true); }},
    {"--probel-ports=", "the Probel interfaces' TCP ports the firewall opens, PORT,PORT... (empty: none; kept for later runs)",
     [](SetupOptions& o, const std::string& v) { return FirewallPorts(o, kProbelPortsSetting, v, false); }},
    {"--primary-ip=", "client computer: controller 1's address", [](SetupOptions& o, const std::string& v) {
       // Only an empty value is refused here; whether the text is an IPv4 address is checked in
       // WriteClientSettings.
       o.primaryHostIp = v;
       return !v.empty();
     }},
    {"--secondary-ip=", "client computer of a redundant system: controller 2's address",
     [](SetupOptions& o, const std::string& v) {
       o.secondaryHostIp = v;
       return !v.empty();
     }},
    {"--per-user", "client computer: the control GUI keeps a configuration per user (else per computer)",
     [](SetupOptions& o, const std::string&) { return o.perUserConfigurations = true; }},
    {"--single-instance", "client computer: the control GUI runs once at a time",
     [](SetupOptions& o, const std::string&) { return o.singleInstance = true; }},
};

// Returns whether the option is known, not whether its value was good. A bad value also returns
// true and is reported through line.action and line.error, which the caller has to look at.
bool ApplyOption(CommandLine& line, const std::string& argument) {
  for (const Option& o : kOptions) {
    const std::string name = o.name;
    const bool takesValue = name.back() == '=';
    // An option with a value matches by its beginning: "--db-port=5433" matches "--db-port=" and
    // passes on "5433". Others must match in full, so "--redundant=1" and "--db-port" are both
    // unknown.
    if (takesValue ? argument.rfind(name, 0) != 0 : argument != name) continue;
    if (!o.apply(line.options, takesValue ? argument.substr(name.size()) : std::string())) {
      line.error = "not a valid value: " + argument;
      line.action = CommandLine::Action::Usage;
    }
    return true;
  }
  return false;
}

// Compares whole arguments, so it finds only options without a value.
bool Given(const std::vector<std::string>& arguments, const std::string& option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

// Works on a copy of the line. An empty reason stands for a help request and not for an error.
CommandLine Refuse(CommandLine line, const std::string& reason) {
  line.action = CommandLine::Action::Usage;
  line.error = reason;
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  std::vector<std::string> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // The number of arguments after this one, which bounds how far the value commands below may
    // move i.
    const auto remaining = arguments.size() - i - 1;
    if (lx::IsHelpRequest(a)) return Refuse(line, "");
    if (a == "/show") {
      line.action = CommandLine::Action::ShowValues;
      // The name is optional: the next argument is taken unless it begins with "-" or "/", so in
      // "/show --sqlite" the option is left for the next round.
      if (remaining > 0 && arguments[i + 1].find_first_of("-/") != 0) line.valueName = arguments[++i];
    } else if (a == "/set" || a == "/setdword") {
      if (remaining < 2) return Refuse(line, a + " needs a value name and a value");
      line.action = a == "/set" ? CommandLine::Action::SetString : CommandLine::Action::SetDword;
      // Both are taken without a look at their form, so a text may begin with "-" or "/" and is
      // not parsed as an option.
      line.valueName = arguments[++i];
      line.value = arguments[++i];
      int ignored = 0;
      // Only checks the number; the value stays text in the line. 2147483647 is the largest
      // accepted, and negative numbers are refused.
      if (line.action == CommandLine::Action::SetDword && !Number(line.value, 0, 0x7FFFFFFF, ignored)) {
        return Refuse(line, "not a number: " + line.value);
      }
    } else if (std::any_of(Steps().begin(), Steps().end(), [&](const Step& s) { return a == s.switchText; })) {
      given.push_back(a);
    } else if (!ApplyOption(line, a)) {
      return Refuse(line, (a.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + a);
    }
    // Stops at a refused option value. Otherwise a later "/show" would replace the Usage action
    // and the error would go unreported.
    if (line.action == CommandLine::Action::Usage) return line;
  }
  // Checked after the loop, so the order of the switch and the value command makes no difference.
  if (line.action != CommandLine::Action::Install && !given.empty()) {
    return Refuse(line, "step switches and /show or /set do not go together");
  }
  const bool controllerGiven = std::any_of(arguments.begin(), arguments.end(),
                                           [](const std::string& a) { return a.rfind("--controller=", 0) == 0; });
  // Waiting until all arguments are read lets "--controller=2 --redundant" pass as well as the
  // other order.
  if (controllerGiven && !line.options.redundant) {
    return Refuse(line, "--controller= names a controller of a pair: it needs --redundant");
  }
  // Looks at the arguments because both options set the same field, which would show only the last
  // of them.
  if (Given(arguments, "--load-firewall") && Given(arguments, "--no-load-firewall")) {
    return Refuse(line, "--load-firewall and --no-load-firewall do not go together");
  }
  // Takes the steps in the order of Steps(), whatever order they were typed in, and a switch given
  // twice yields one step.
  for (const Step& s : Steps()) {
    if (std::find(given.begin(), given.end(), s.switchText) != given.end()) line.steps.push_back(s.switchText);
  }
  return line;
}

namespace {

constexpr const char* kSynopsis = " [step switches] [options] | /show [NAME] | /set NAME TEXT | /setdword NAME NUMBER";

// The step switches, the value commands and the options, a line each.
std::string Switches() {
  std::string text;
  for (const Step& s : Steps()) text += std::string("\t") + s.switchText + "\t" + s.usage + "\n";
  text += "\nRegistry values (HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG):\n"
          "\t/show [NAME]\t\tshow one value, or all\n"
          "\t/set NAME TEXT\t\tset a text value\n"
          "\t/setdword NAME NUMBER\tset a number value\n\nOptions:\n";
  for (const Option& o : kOptions) {
    const std::string name = o.name;
    // A name ending in "=" is shown with its placeholder, as in "--db-port=VALUE".
    text += "\t" + name + (name.back() == '=' ? "VALUE" : "") + "\t" + o.usage + "\n";
  }
  return text;
}

}  // namespace

std::string UsageText() {
  return "\nWelcome to the LX40000 Installer.\n\n"
         "Default behavior is to run this excecutable without any arguments, but the following arguments can be "
         "supplied, in no particular order, to customize the experience:\n\n" +
         Switches();
}

// An error goes to RefuseCommandLine, whose result becomes the exit code; a help request prints
// the full text on standard output and returns 0.
int AnswerUsage(const CommandLine& line, std::string_view program) {
  if (!line.error.empty()) return lx::RefuseCommandLine(program, line.error, std::string(program) + kSynopsis, Switches());
  std::cout << UsageText() << std::flush;
  return 0;
}

}  // namespace lx::setup
