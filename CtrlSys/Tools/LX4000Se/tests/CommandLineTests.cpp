// The command line: what selects which steps, what is refused, and a run's verdict.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "SetupFixture.h"
#include "SetupRun.h"
#include "SetupSteps.h"

namespace lx::setup::test {
namespace {

using Action = CommandLine::Action;

// Each row is parsed on its own. The steps come back in one fixed order and once each, however
// they were typed: /db /cu /db gives /cu, /db, and /r /w gives the same as /w /r.
TEST(SetupCommandLine, SelectsStepsInTheirOwnOrderAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> steps;
    // Whether the parser left an error text. The action alone cannot tell, since a plain request
    // for help is Usage too: /i /? ends in Usage with no error, /I ends in Usage with one.
    bool refused;
  };
  // No arguments at all is an Install with an empty step list, so an empty list does not by itself
  // mean a refusal. A switch counts only as a whole argument in its exact case. A line that ends
  // in Usage carries no steps, even where a valid switch came first. --controller=2 is refused
  // alone but accepted beside /k and --redundant.
  const Case cases[] = {
      {{}, Action::Install, {}, false},
      {{"/db", "/cu", "/db"}, Action::Install, {"/cu", "/db"}, false},
      {{"/w", "/r"}, Action::Install, {"/w", "/r"}, false},
      {{"/r", "/w"}, Action::Install, {"/w", "/r"}, false},
      {{"/I"}, Action::Usage, {}, true},
      {{"x/cux"}, Action::Usage, {}, true},
      {{"/i", "/?"}, Action::Usage, {}, false},
      {{"--help"}, Action::Usage, {}, false},
      {{"--controller=3"}, Action::Usage, {}, true},
      {{"--controller=2"}, Action::Usage, {}, true},
      {{"/k", "--controller=2", "--redundant"}, Action::Install, {"/k"}, false},
      {{"--root=relative"}, Action::Usage, {}, true},
      {{"/show"}, Action::ShowValues, {}, false},
      {{"/setdword", "DroppedPanel", "x"}, Action::Usage, {}, true},
      {{"/set", "SerialPort"}, Action::Usage, {}, true},
      {{"/show", "/k"}, Action::Usage, {}, true},
      {{"/w", "--no-load-firewall"}, Action::Install, {"/w"}, false},
      {{"/w", "--load-firewall", "--no-load-firewall"}, Action::Usage, {}, true},
  };
  for (const Case& k : cases) {
    std::string text;
    for (const auto& a : k.arguments) text += a + " ";
    SCOPED_TRACE(text);
    const CommandLine line = ParseCommandLine(k.arguments);
    EXPECT_EQ(line.action, k.action);
    EXPECT_EQ(line.steps, k.steps);
    EXPECT_EQ(!line.error.empty(), k.refused) << line.error;
  }
}

// Loading the firewall: on, off, or (neither named) what the earlier run chose.
TEST(SetupCommandLine, LoadingTheFirewallIsOnOffOrLeftToTheEarlierChoice) {
  // An empty optional is unequal to false, so this tells "not named" from --no-load-firewall. If
  // the two merged, a plain /w would read as a choice to switch loading off.
  EXPECT_EQ(ParseCommandLine({"/w"}).options.loadFirewall, std::nullopt);
  EXPECT_EQ(ParseCommandLine({"/w", "--load-firewall"}).options.loadFirewall, true);
  EXPECT_EQ(ParseCommandLine({"/w", "--no-load-firewall"}).options.loadFirewall, false);
}

// The firewall's movable ports: one port for the panel server and SNMP, a list (or none) for the
// Probel interfaces; anything else is refused.
TEST(SetupCommandLine, TheFirewallsPortsAreOnePortOrAListOfPorts) {
  using Ports = std::map<std::string, std::vector<int>>;
  // Three results are kept apart here: a refusal (no map), a setting with ports, and a setting
  // with an empty list, which --probel-ports= gives.
  const struct {
    std::string argument;
    std::optional<Ports> ports;  // nothing: refused
  } cases[] = {
      {"--panel-server-port=5432", Ports{{kPanelServerPortSetting, {5432}}}},
      {"--snmp-port=161", Ports{{kSnmpPortSetting, {161}}}},
      {"--probel-ports=10008,10009", Ports{{kProbelPortsSetting, {10008, 10009}}}},
      {"--probel-ports=", Ports{{kProbelPortsSetting, {}}}},
      {"--panel-server-port=", std::nullopt},
      {"--panel-server-port=1,2", std::nullopt},
      {"--snmp-port=65536", std::nullopt},
      {"--snmp-port=0", std::nullopt},
      {"--probel-ports=10008,", std::nullopt},
      {"--probel-ports=,10008", std::nullopt},
      {"--probel-ports=10008 ", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.argument);
    const CommandLine line = ParseCommandLine({"/w", k.argument});
    EXPECT_EQ(line.action == CommandLine::Action::Usage, !k.ports);
    if (k.ports) {
      // The whole map is compared, so an option must set its own setting and add no entry for the
      // others.
      EXPECT_EQ(line.options.firewallPorts, *k.ports);
    }
  }
}

TEST(SetupCommandLine, UsageListsEveryStepSwitch) {
  const std::string usage = UsageText();
  for (const Step& s : Steps()) {
    // The tabs and the line end belong to the search, so a switch mentioned inside other text, or
    // listed with a different description, does not count.
    EXPECT_NE(usage.find(std::string("\t") + s.switchText + "\t" + s.usage + "\n"), std::string::npos) << s.switchText;
  }
}

TEST(SetupCommandLine, AnUnknownArgumentIsRefusedOnStandardErrorAndHelpIsTheWelcomeText) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* errorStart;  // empty: nothing on standard error, the welcome text on standard output
  };
  // A refusal exits with 2 and a help request with 0. The name in the messages is the one passed
  // to AnswerUsage.
  const Case cases[] = {
      {{"--bogus"}, 2, "LX4000Se: unknown option --bogus\nusage: LX4000Se "},
      {{"/i", "extra"}, 2, "LX4000Se: unexpected argument extra\nusage: LX4000Se "},
      {{"/?"}, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arguments.front());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = AnswerUsage(ParseCommandLine(k.arguments), "LX4000Se");
    // Both captures end before the first expectation, because gtest prints failures on standard
    // output and they would be swallowed.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, k.exitCode);
    if (*k.errorStart) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(err.rfind(k.errorStart, 0), 0u) << err;
      EXPECT_NE(err.find("\t/cu\t"), std::string::npos) << "the usage lists the switches: " << err;
      EXPECT_EQ(out, "") << "the welcome text is for a help request";
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(out, UsageText());
    }
  }
}

TEST(SetupBackup, TheInstalledVersionNamesAFolderInsideTheBackUpOnly) {
  // Each character that is not kept becomes one underscore, then the number follows after another:
  // "a b;$(x)" turns into a_b___x_ and, with 7, a_b___x__7. Dots stay, but without slashes
  // ../../etc is a single folder name.
  const std::pair<const char*, const char*> cases[] = {
      {"4.0.0", "4.0.0_7"}, {"", "Unknown_Version_7"}, {"../../etc", ".._.._etc_7"}, {"a b;$(x)", "a_b___x__7"}};
  for (const auto& [version, folder] : cases) EXPECT_EQ(BackupFolderName(version, 7), folder) << version;
}

using SetupRun = ScratchRoot;

TEST_F(SetupRun, AFailedStepSaysFailureInTheLogAndEndsNonZero) {
  CommandLine line = ParseCommandLine({"/i", "/db", "--root=" + options.root.string()});
  ASSERT_EQ(line.action, Action::Install);
  EXPECT_EQ(RunInstallation(line), 0);
  const std::string first = Read(kInstallLog);
  EXPECT_NE(first.find("Verification is a SUCCESS"), std::string::npos);
  // A run of chosen steps says what it did, not that it installed (a removal runs /s /u).
  EXPECT_NE(first.find("\tSuccessfully done: Initialize Installation, Create DB\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("Successfully Installed"), std::string::npos) << first;
  // SQLite does not accept plain text as a database, so the same command that just succeeded now
  // fails.
  Write("opt/quorvex/ardo/db/control.db", "not a database");
  EXPECT_EQ(RunInstallation(line), 1);
  const std::string log = Read(kInstallLog);
  EXPECT_NE(log.find("\t[FAILURE] - "), std::string::npos) << log;
  EXPECT_NE(log.find("Verification is a FAILURE"), std::string::npos);
}

// The commands share nothing but the scratch root, so /show proves that the earlier two stored
// their values there.
TEST_F(SetupRun, ValuesAreSetAndShown) {
  const std::string root = "--root=" + options.root.string();
  EXPECT_EQ(RunValueCommand(ParseCommandLine({"/set", "EsBusSerialPort", "/dev/ttyS1", root})), 0);
  // Zero is a value like any other and must be shown as 0, not taken for a missing one.
  EXPECT_EQ(RunValueCommand(ParseCommandLine({"/setdword", "DroppedPanel", "0", root})), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunValueCommand(ParseCommandLine({"/show", root})), 0);
  const std::string shown = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("EsBusSerialPort = \"/dev/ttyS1\"\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DroppedPanel = 0\n"), std::string::npos) << shown;
  // Asking for a name that was not set exits with 1, which a calling script can test.
  EXPECT_EQ(RunValueCommand(ParseCommandLine({"/show", "Missing", root})), 1);
}

}  // namespace
}  // namespace lx::setup::test
