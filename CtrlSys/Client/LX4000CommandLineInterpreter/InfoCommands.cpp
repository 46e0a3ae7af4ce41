#include "LX4000CommandLineInterpreter/InfoCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <iomanip>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::cli {

namespace {

// The name lists of the controller's mnemonic manager; any other number is an alias list.
enum MnemonicKind : std::int32_t {
  kSources = 2,
  kDestinations = 3,
  kCategories = 4,
  kSalvos = 5,
  kSourceCategories = 6,
  kDestinationCategories = 7,
  kTielines = 8,
};

struct ShowOption {
  const char* option;
  std::int32_t kind;
};
// The options that name a kind (--A names an alias list by number).
constexpr std::array kShowOptions{
    ShowOption{"--S", kSources},          ShowOption{"--D", kDestinations},
    ShowOption{"--C", kCategories},       ShowOption{"--X", kSourceCategories},
    ShowOption{"--Y", kDestinationCategories}, ShowOption{"--V", kSalvos},
    ShowOption{"--T", kTielines},
};

struct KindHeading {
  std::int32_t kind;
  const char* heading;
};
constexpr std::array kHeadings{
    KindHeading{kSources, "ALL LX4000 SOURCES:"},
    KindHeading{kDestinations, "ALL LX4000 DESTINATIONS:"},
    KindHeading{kCategories, "ALL LX4000 CATEGORIES:"},
    KindHeading{kSalvos, "ALL LX4000 SALVOS:"},
    KindHeading{kSourceCategories, "ALL LX4000 SOURCE CATEGORIES:"},
    KindHeading{kDestinationCategories, "ALL LX4000 DESTINATION CATEGORIES:"},
};

std::string Heading(std::int32_t kind) {
  for (const KindHeading& h : kHeadings) {
    if (h.kind == kind) return h.heading;
  }
  return "All LX4000 ALIASES FOR ALIAS " + std::to_string(kind);
}

constexpr const char* kOwnModule = "LX4000.EXE";

// An alias list is named by its number alone: digits, nothing before or after them.
bool IsAliasListNumber(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

// ---- SHOW -------------------------------------------------------------------------------------

std::string CShowCommandProcessor::Usage() {
  return UsageEntry("SHOW [--S] [--D] [--C] [--X] [--Y] [--V] [--T] [ --A ALIASNUM]",
                    {"Shows a list of mnemonics or aliases.", "\t--S\tShow source names",
                     "\t--D\tShow destination names", "\t--C\tShow category names",
                     "\t--X\tShow source category names", "\t--Y\tShow destination category names",
                     "\t--V\tShow salvo names", "\t--T\tShow tieline names", "\t--A\tShow a list of aliases",
                     "\tALIASNUM\tNumeric index of the alias list [0..N]"});
}

// The last option given names the list.
bool CShowCommandProcessor::ParseArguments() {
  for (const CommandArguments::GivenOption& given : Options()) {
    const auto* match = std::find_if(kShowOptions.begin(), kShowOptions.end(),
                                     [&](const ShowOption& o) { return given.name == o.option; });
    if (match != kShowOptions.end()) {
      m_kind = match->kind;
    } else if (IsAliasListNumber(given.value)) {
      m_kind = ReadNumber(given.value);
    } else {
      return ParseFailure("SHOW: " + given.name + " " + given.value + " is no alias list number.");
    }
  }
  if (m_kind < 0) return ParseFailure("Unable to parse arguments to SHOW command.");
  return true;
}

bool CShowCommandProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("SHOW: no connection to the system.");
  std::map<std::int32_t, std::string> names;
  client->GetMnemonicsEx(static_cast<std::uint32_t>(m_kind), names);
  if (names.empty()) return RunFailure("Error reading mnemonics from LX4000.");
  std::ostream& out = Out();
  out << Heading(m_kind) << '\n';
  if (m_kind == kSourceCategories || m_kind == kDestinationCategories) PrintCategoryContents(*client, names);
  out << "      ID    Mnemonic\n";
  for (const auto& [id, name] : names) {
    out << std::setw(8) << id << std::setw(12) << name << '\n';
    if (!name.empty() && name.back() == ' ') out << "GOT A SPACE!\n";
  }
  return true;
}

void CShowCommandProcessor::PrintCategoryContents(CEECPProtocolClient& client,
                                                  const std::map<std::int32_t, std::string>& categories) {
  std::vector<std::int32_t> ids;
  for (const auto& entry : categories) ids.push_back(entry.first);
  std::map<std::int32_t, std::vector<EECPNamedID>> contents;
  client.GetContentsForCategory(m_kind == kSourceCategories ? 0 : 1, ids, contents);
  for (const auto& [category, members] : contents) {
    Out() << "Category " << category << " contains: \n";
    for (const EECPNamedID& member : members) Out() << '\t' << member.lID << '\t' << member.name << '\n';
  }
}

// ---- VER --------------------------------------------------------------------------------------

std::string CVersionInfoCommandProcessor::Usage() {
  return UsageEntry("VER",
                    {"\t\tDisplays the version information for this installation\n\t\tof LX4000 and the version "
                     "information for this program."});
}

bool CVersionInfoCommandProcessor::Execute() {
  std::string version;
  CModuleVersionInfo(kOwnModule).GetFileVersion(version);
  Out() << "LX4000 Command Line Interpreter Version [" << version << "]\n";
  Out() << "LX4000 Controller Installation Version [" << ReadCtrlSysConfigString("InstalledVersion") << "]\n";
  return true;
}

}  // namespace lx::cli
