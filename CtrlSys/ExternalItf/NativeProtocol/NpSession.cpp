/*
 * Turns one request frame into a handler call and the handler's replies. HandleFrame refuses
 * over-long frames, finds the command by its two letters and passes the parameter on; the handler
 * reads tables and status through the link, builds messages and sends them through the session's
 * services. Takes share one path: names or indexes are resolved against the tables, entries are
 * collected, Execute runs them and AnswerTake picks the reply code. The session's echo flag, set
 * from the tables at the start and changed by BK,E, decides with the link's modes whether plain
 * acknowledgements are sent.
 */
#include "ExternalItf/NativeProtocol/NpSession.h"

#include <cctype>
#include <ctime>
#include <iterator>

#include "ExternalItf/NativeProtocol/NpRequest.h"

namespace lx::np {
namespace {

using namespace std::chrono_literals;

// Long replies pause after every this many messages.
constexpr int kPaceEvery = 11;

// Makes peer text fit for one log line by turning everything but letters and digits into '*', tabs
// and blanks included: "A 1" becomes "A*1". The cast matters because isalnum is undefined for
// negative values, which bytes above 0x7F can be where char is signed.
std::string Masked(std::string_view text) {
  std::string masked(text);
  for (char& c : masked) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '*';
  }
  return masked;
}

// Peer text as it may stand in a log line: control characters shown as '*'.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (std::iscntrl(static_cast<unsigned char>(c))) c = '*';
  }
  return shown;
}

// Text before the first tab, or the whole parameter when there is none; a leading tab gives an
// empty field. The result points into the parameter and is valid only as long as the frame's bytes
// are.
std::string_view FirstField(std::string_view parameter) {
  const std::size_t tab = parameter.find(kTab);
  return tab == std::string_view::npos ? parameter : parameter.substr(0, tab);
}

// A name of 16 substitute bytes is how NUL-padding peers send "no name".
bool IsPaddingName(std::string_view name) { return name == std::string(16, '\x1A'); }

}  // namespace

// One row of the command table. The handler is a plain function pointer, so the lambdas in the
// table capture nothing and get the session as an argument.
struct NpSession::Command {
  std::uint16_t key;
  const char* description;
  void (*handler)(NpSession& session, std::string_view parameter);
};

// The body is written in terms of s, the session, and p, the parameter text.
#define LX_NP_HANDLER(body) [](NpSession& s, std::string_view p) { body; }
// A command that is known by its letters but not served: it is logged, and the peer gets no reply.
#define LX_NP_UNASSIGNED(letters, text) {CommandKey(letters), text, LX_NP_HANDLER(s.LogUnassigned(letters, p))}

// Scans a table built once on first use and returns null for letters that are not listed. Case
// counts: QD and Qd are separate commands with different replies, and QJ and Qj differ in reply
// letters and pacing, while QI and Qi behave alike.
const NpSession::Command* NpSession::FindCommand(std::uint16_t key) {
  static const Command kCommands[] = {
      LX_NP_UNASSIGNED("AS", "Machine Assign"),
      {CommandKey("BK"), "Background Activities", LX_NP_HANDLER(s.Background(p))},
      LX_NP_UNASSIGNED("CH", "Request Chop"),
      {CommandKey("CT"), "Request Clear Destination Tielines", LX_NP_HANDLER(s.Nothing(p))},
      LX_NP_UNASSIGNED("DA", "Machine Unassign"),
      {CommandKey("PR"), "Request Protect", LX_NP_HANDLER(s.Protect(p, true))},
      LX_NP_UNASSIGNED("QA", "Query Machine Assignment Status"),
      {CommandKey("QC"), "Query Combined Destination Status", LX_NP_HANDLER(s.QueryCombined(p))},
      {CommandKey("QD"), "Query Destination Status", LX_NP_HANDLER(s.QueryByName(p))},
      {CommandKey("Qd"), "Query destination Status", LX_NP_HANDLER(s.QueryByNameKeep(p))},
      LX_NP_UNASSIGNED("QE", "Query Error Definition"),
      {CommandKey("QI"), "Query Destination by Index", LX_NP_HANDLER(s.QueryByIndex(p, "IQ", false, 0ms))},
      {CommandKey("Qi"), "Query Destination by index", LX_NP_HANDLER(s.QueryByIndex(p, "IQ", false, 0ms))},
      {CommandKey("QJ"), "Query Destination by Index for All Levels",
       LX_NP_HANDLER(s.QueryByIndex(p, "JQ", true, 0ms))},
      {CommandKey("Qj"), "Query Destination by index for All Levels",
       LX_NP_HANDLER(s.QueryByIndex(p, "jQ", true, 10ms))},
      LX_NP_UNASSIGNED("QL", "Query Destination Status with Tieline Information"),
      LX_NP_UNASSIGNED("Ql", "Query Destination Status with tieline Information"),
      {CommandKey("QN"), "Query Names", LX_NP_HANDLER(s.QueryNames(p))},
      {CommandKey("QT"), "Query Date and Time", LX_NP_HANDLER(s.QueryTime(p))},
      LX_NP_UNASSIGNED("QV", "Query Salvo Status"),
      {CommandKey("ST"), "Request Set Date and Time", LX_NP_HANDLER(s.SetTime(p))},
      {CommandKey("TA"), "Request Take", LX_NP_HANDLER(s.TakeSeveral(p))},
      {CommandKey("TD"), "Request Take Destination", LX_NP_HANDLER(s.TakeByName(p))},
      {CommandKey("TI"), "Request Take Index with Level Index", LX_NP_HANDLER(s.TakeByIndex(p))},
      {CommandKey("TJ"), "Request Take Index with Level Bit Map", LX_NP_HANDLER(s.TakeSeveralByIndex(p))},
      LX_NP_UNASSIGNED("TM", "Request Take Monitor Destination"),
      LX_NP_UNASSIGNED("TS", "Request Take Salvo"),
      {CommandKey("UP"), "Request Unprotect", LX_NP_HANDLER(s.Protect(p, false))},
  };
  for (const Command& command : kCommands) {
    if (command.key == key) return &command;
  }
  return nullptr;
}

#undef LX_NP_UNASSIGNED
#undef LX_NP_HANDLER

// The echo flag is copied from the tables once; a later change of the tables does not reach a
// session already open. Without tables the flag keeps its initial value.
NpSession::NpSession(INpLink& link, NpSessionServices services) : m_link(link), m_services(std::move(services)) {
  if (const auto tables = m_link.Tables()) m_echo = tables->echo;
  if (m_link.Modes().v833) m_link.ClearFullStatusFlag();
}

void NpSession::HandleFrame(std::string_view frame) {
  if (IsTooLongFrame(frame)) {
    // A request longer than the protocol allows (a take of more than 32 entries, say) fails.
    const std::string command(frame.substr(3, 2));
    // The command letters come from a frame that has not passed CheckFrame, so they are masked
    // before they are logged.
    m_services.log(llmLxWarnings, "Request [" + Masked(command) + "] longer than " + std::to_string(kMaxFrame) +
                                      " bytes refused");
    SendEr("03", command, true);
    return;
  }
  // A key of 0 means the frame was not accepted. Such a frame and one with unlisted letters both
  // end here without a reply.
  const std::uint16_t key = CheckFrame(frame);
  const Command* command = key == 0 ? nullptr : FindCommand(key);
  if (command != nullptr) command->handler(*this, RequestParameter(frame));
}

// False means that the send service refused the frame, which the list senders take as the sign to
// stop. A message that could not be finished counts as sent, so a list goes on with its next one.
bool NpSession::Send(NpMessage& message) {
  const std::optional<std::string> frame = message.Finish();
  return !frame || m_services.send(*frame);  // a message that does not fit is left out
}

// With `always` false the reply is a courtesy acknowledgement, sent only when the echo flag or the
// pembrin mode is on. With both off, a TD that succeeds is answered with nothing, while its
// failures pass true and do go out.
void NpSession::SendEr(std::string_view code, std::string_view command, bool always) {
  if (!always && !m_echo && !m_link.Modes().pembrin) return;
  NpMessage reply;
  reply.SetCommand("ER");
  reply.AddField(code);
  reply.AddField(command);
  reply.AddClosingTabs(1);
  Send(reply);
}

// Answers a BK request, `sub` repeating its sub-command letter. With closingTabs at 0 the message
// ends right after the value.
void NpSession::SendKb(std::string_view sub, std::string_view value, int closingTabs) {
  NpMessage reply;
  reply.SetCommand("KB");
  reply.AddField(sub);
  reply.AddField(value);
  if (closingTabs > 0) reply.AddClosingTabs(closingTabs);
  Send(reply);
}

void NpSession::LogUnassigned(std::string_view letters, std::string_view parameter) {
  m_services.log(llmLxWarnings, "Unassigned Request [" + std::string(letters) + "] Buffer: " + std::string(letters) +
                                    "*" + Masked(parameter));
}

// Logs a known command whose selector is not served. The selector is the first two characters,
// with a tab in second place shown as a blank: for BK with "R", a tab and "5" the line shows
// parameter [R ] and buffer BK*R**5. `letters` must hold two characters.
void NpSession::LogUnassignedParameter(std::string_view letters, std::string_view parameter) {
  const std::string selector(parameter.substr(0, 2));
  std::string shown = selector;
  if (shown.size() > 1 && shown[1] == kTab) shown[1] = ' ';
  m_services.log(llmLxWarnings, "Unassigned Parameter Request [" + std::string(1, letters[0]) + "," +
                                    std::string(1, letters[1]) + "], Parameter [" + shown + "] Buffer: " +
                                    std::string(letters) + "*" + Masked(selector) + "*" +
                                    Masked(parameter.substr(selector.size())));
}

// Status replies ------------------------------------------------------------------------------

bool NpSession::SendStatus(const NpDestinationStatus& status, std::string_view command, char address,
                           int closingTabs, bool byIndex, bool withBitmaps) {
  NpMessage reply;
  reply.SetCommand(command);
  reply.SetAddress(address);
  // The same status serves both families of replies: by index a destination or source is four hex
  // digits, by name it is its text.
  reply.AddField(byIndex ? Hex(static_cast<std::uint32_t>(status.destinationIndex), 4) : status.destinationName);
  // In zmx mode a DQ reply does not list levels: it carries a count of 1, the first entry's source
  // and a full bitmap, and ignores further entries. A destination without entries gets a blank
  // source name.
  const bool allLevels = m_link.Modes().zmx && !byIndex && command == "DQ";
  if (allLevels) {
    reply.AddField("1");
    reply.AddField("N");
    reply.AddField("N");
    reply.AddField(status.entries.empty() ? std::string() : status.entries.front().sourceName);
    reply.AddBitmap(0xFFFFFFFFu);
  } else {
    // The count says how many entries the message carries: those that fit.
    std::size_t room = reply.Room(closingTabs);
    // Three characters are set aside for the count, two hex digits and a tab. The test keeps the
    // unsigned subtraction from wrapping to a huge room when fewer are left.
    room = room > 3 ? room - 3 : 0;
    std::vector<std::string> sources;
    for (const NpStatusEntry& entry : status.entries) {
      std::string source = byIndex ? Hex(static_cast<std::uint32_t>(entry.sourceIndex), 4) : entry.sourceName;
      // Two "N" fields with their tabs take 4, the source its length plus a tab, a bitmap 8 digits
      // plus a tab: "CAM1" with a bitmap needs 4 + 1 + 4 + 9 = 18. This must match what the loop
      // below adds, or the count would be wrong for the message.
      const std::size_t size = 4 + 1 + source.size() + (withBitmaps ? 9 : 0);
      // Stops at the first entry that does not fit instead of trying shorter ones after it, so
      // `sources` stays a prefix of the status entries and the same index finds the matching
      // bitmap below.
      if (size > room) break;
      room -= size;
      sources.push_back(std::move(source));
    }
    reply.AddField(Hex(static_cast<std::uint32_t>(sources.size()), 2));
    for (std::size_t i = 0; i < sources.size(); ++i) {
      reply.AddField("N");
      reply.AddField("N");
      reply.AddField(sources[i]);
      if (withBitmaps) reply.AddBitmap(status.entries[i].bitmap);
    }
  }
  reply.AddClosingTabs(allLevels ? 3 : closingTabs);
  return Send(reply);
}

void NpSession::SendStatusList(const NpStatusTable& table, std::string_view command, bool split, int closingTabs,
                               bool byIndex, bool withBitmaps, std::chrono::milliseconds pace) {
  // Sends one message per destination and gives up at the first refused one. With `split` the
  // address character is '1' on every message but the last, telling the peer that more follow;
  // without it each message carries '0'. An empty table sends nothing.
  int sent = 0;
  for (auto it = table.begin(); it != table.end(); ++it) {
    const bool last = std::next(it) == table.end();
    if (!SendStatus(it->second, command, split && !last ? '1' : '0', closingTabs, byIndex, withBitmaps)) return;
    // Gives a slow peer time to take in the list: 25 destinations at 100 ms pause after the 11th
    // and the 22nd message. A pace of zero never pauses.
    if (++sent % kPaceEvery == 0 && pace.count() > 0) m_services.pause(pace);
  }
}

void NpSession::QueryByName(std::string_view parameter) {
  std::string name(FirstField(parameter));
  // For these peers the padding stands for an absent name, so the request is served as a query of
  // the whole list rather than of an unknown destination.
  if (m_link.Modes().pembrin && IsPaddingName(name)) name.clear();
  const auto tables = m_link.Tables();
  if (!name.empty()) {
    const NpDevice* destination = tables ? tables->DestinationNamed(name) : nullptr;
    // A name that is not a destination, or tables not there yet, gets no reply at all.
    if (destination == nullptr) return;
    m_link.RefreshDestination(destination->id);
    const NpStatusTable status = m_link.Status(false);
    const auto found = status.find(destination->id);
    // The destination exists but has no status yet: the peer still gets a well-formed reply, with
    // the source UNKNOWN on all levels.
    if (found == status.end()) {
      NpMessage reply;
      reply.SetCommand("DQ");
      reply.AddField(name);
      reply.AddField("1");
      reply.AddField("N");
      reply.AddField("N");
      reply.AddField("UNKNOWN");
      reply.AddBitmap(0xFFFFFFFFu);
      reply.AddClosingTabs(3);
      Send(reply);
      return;
    }
    SendStatus(found->second, "DQ", '0', 1, false, true);
    return;
  }
  m_link.RefreshAllIfDue();
  const NpStatusTable changed = m_link.Status(true);
  // An empty list would send nothing, so this reply tells the peer that its query was heard; it
  // goes out even with the echo off.
  if (changed.empty()) {
    SendEr("00", "QD", true);
    return;
  }
  SendStatusList(changed, "DQ", true, 3, false, true, 100ms);
  m_services.log(llmLxDebug, "QD response complete");
}

// Differs from QueryByName in that the list comes from Status(false) rather than Status(true) and
// goes out unsplit and without pauses. A destination without a status gets no reply here, where QD
// answers UNKNOWN.
void NpSession::QueryByNameKeep(std::string_view parameter) {
  const std::string name(FirstField(parameter));
  const auto tables = m_link.Tables();
  if (!name.empty()) {
    if (!tables) return;
    // This lookup is by device name and not limited to destinations; a device that has no entry in
    // the status table is dropped a few lines below.
    const auto device = tables->deviceByName.find(name);
    if (device == tables->deviceByName.end()) return;
    m_link.RefreshDestination(device->second);
    const NpStatusTable status = m_link.Status(false);
    if (const auto found = status.find(device->second); found != status.end()) {
      SendStatus(found->second, "dQ", '0', 1, false, true);
    }
    return;
  }
  m_link.RefreshAllIfDue();
  SendStatusList(m_link.Status(false), "dQ", false, 1, false, true, 0ms);
}

void NpSession::QueryByIndex(std::string_view parameter, std::string_view reply, bool withBitmaps,
                             std::chrono::milliseconds pace) {
  const std::string text(FirstField(parameter));
  // No index and the explicit index FFFF both ask for the whole list. Other text is read as hex,
  // so "0010" is destination 16.
  const std::uint32_t index = text.empty() ? 0xFFFF : ParseHexPrefix(text);
  if (index == 0xFFFF) {
    m_link.RefreshAllIfDue();
    SendStatusList(m_link.Status(true), reply, true, 1, true, withBitmaps, pace);
    return;
  }
  const auto tables = m_link.Tables();
  const NpDevice* destination = tables ? tables->DestinationAt(index) : nullptr;
  if (destination == nullptr) return;
  m_link.RefreshDestination(destination->id);
  const NpStatusTable status = m_link.Status(false);
  // An index without a destination or without a status goes unanswered, as does an empty list
  // above; unlike QD there is no substitute reply.
  if (const auto found = status.find(destination->id); found != status.end()) {
    SendStatus(found->second, reply, '0', 1, true, withBitmaps);
  }
}

void NpSession::QueryCombined(std::string_view parameter) {
  const std::string name(FirstField(parameter));
  if (name.empty()) {
    m_services.log(llmLxErrors, "We received a QC,no_param command (unimplemented)");
    SendEr("00", "QC", true);
    return;
  }
  NpMessage reply;
  reply.SetCommand("ER");
  reply.AddField("42");
  reply.AddField("QC");
  reply.AddField(name);
  reply.AddClosingTabs(3);
  Send(reply);
}

// Name lists ----------------------------------------------------------------------------------

void NpSession::QueryNames(std::string_view parameter) {
  if (parameter.empty()) {
    SendEr("00", "KB", false);
    return;
  }
  // D and S list destinations and sources by name; ID and IS add each device's index and pause 15
  // ms instead of 250 ms. An unknown selector is logged, an empty one is passed over, and neither
  // is answered.
  const std::string selector = QnSelector(parameter);
  if (selector == "L") SendLevelList();
  else if (selector == "D") SendNameList('D', false, 250ms);
  else if (selector == "ID") SendNameList('D', true, 15ms);
  else if (selector == "S") SendNameList('S', false, 250ms);
  else if (selector == "IS") SendNameList('S', true, 15ms);
  else if (!selector.empty()) LogUnassignedParameter("QN", parameter);
}

void NpSession::SendLevelList() {
  const auto tables = m_link.Tables();
  const std::vector<NpLevel> levels = tables ? tables->levels : std::vector<NpLevel>{};
  constexpr std::size_t kPerMessage = 7;
  std::size_t next = 0;
  int sent = 0;
  // Runs at least once, so a peer asking without any levels configured still gets a message, with
  // count 00 and address '0'.
  do {
    NpMessage reply;
    reply.SetCommand("NQ");
    reply.AddField("L");
    // The count is that of the whole list, repeated in each message: 16 levels go out as 7, 7 and
    // 2, each message saying 10 in hex. SendNameList counts per message instead.
    reply.AddField(Hex(static_cast<std::uint32_t>(levels.size()), 2));
    const std::size_t end = std::min(levels.size(), next + kPerMessage);
    for (; next < end; ++next) {
      reply.AddField(levels[next].name);
      reply.AddField(Hex(static_cast<std::uint32_t>(levels[next].bit), 2));
      reply.AddField("N");
    }
    reply.AddClosingTabs(1);
    // Set after the inner loop has moved `next` on, since only then is it known whether more
    // messages follow.
    reply.SetAddress(next < levels.size() ? '1' : '0');
    Send(reply);
    if (++sent % kPaceEvery == 0) m_services.pause(15ms);
  } while (next < levels.size());
}

void NpSession::SendNameList(char kind, bool withIndex, std::chrono::milliseconds pace) {
  const auto tables = m_link.Tables();
  const std::vector<NpDevice> empty;
  // `devices` refers into the tables, so `tables` must stay in scope until the last message is
  // sent. Without tables the empty list stands in, and one message with count 00 goes out.
  const std::vector<NpDevice>& devices = !tables ? empty : kind == 'D' ? tables->destinations : tables->sources;
  constexpr std::size_t kPerMessage = 4;
  std::size_t next = 0;
  int sent = 0;
  do {
    const std::size_t end = std::min(devices.size(), next + kPerMessage);
    NpMessage reply;
    reply.SetCommand("NQ");
    reply.AddField(std::string(1, kind));
    // Counts the devices in this message: ten devices give messages with 04, 04 and 02, addressed
    // '1', '1' and '0'.
    reply.AddField(Hex(static_cast<std::uint32_t>(end - next), 2));
    for (; next < end; ++next) {
      reply.AddField(devices[next].name);
      if (withIndex) reply.AddField(Hex(static_cast<std::uint32_t>(devices[next].index), 4));
      reply.AddField("N");
      reply.AddBitmap(devices[next].levelMask);
    }
    reply.AddClosingTabs(1);
    reply.SetAddress(next < devices.size() ? '1' : '0');
    if (!Send(reply)) return;
    if (++sent % kPaceEvery == 0) m_services.pause(pace);
  } while (next < devices.size());
}

// Time ----------------------------------------------------------------------------------------

void NpSession::QueryTime(std::string_view) {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills a structure of our own; localtime would share one buffer among the workers
  // that carry out requests at the same time.
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  NpMessage reply;
  // The reply uses the letters ST and the 14-digit layout that SetTime reads, so the two ends of
  // the conversion must change together.
  reply.SetCommand("ST");
  reply.AddField(text);
  Send(reply);
}

void NpSession::SetTime(std::string_view parameter) {
  const std::string field(FirstField(parameter));
  // Guards the fixed positions read below: substr throws when its start lies past the end of the
  // text. Characters after the 14th are not used.
  if (field.size() < 14) {
    m_services.log(llmLxWarnings, "Set Date and Time command ignored, not 14 digits: " + Masked(field));
    return;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    return static_cast<int>(ParseDecimalPrefix(std::string_view(field).substr(at, length)));
  };
  std::tm local{};
  // struct tm counts years from 1900 and months from 0, so the month "03" is stored as 2.
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(4, 2) - 1;
  local.tm_mday = number(6, 2);
  local.tm_hour = number(8, 2);
  local.tm_min = number(10, 2);
  local.tm_sec = number(12, 2);
  // A negative value leaves it to the conversion to find out whether daylight saving applies; 0
  // would claim standard time and be an hour off in summer.
  local.tm_isdst = -1;
  // The outcome goes to the log only; the peer gets no reply either way.
  const bool set = m_services.setClock(local);
  m_services.log(llmLxSystemEvents, std::string(set ? "Set Date and Time command executed: "
                                                    : "Set Date and Time command not executed: ") +
                                        Masked(field));
}

// Takes and protects --------------------------------------------------------------------------

void NpSession::AnswerTake(std::string_view command, int result, bool byIndex) {
  // Maps an outcome to the reply code: 42 and 43 for an unknown destination and source by name, 92
  // and 94 by index, 03 for the rest. Refusals are sent whatever the echo flag says.
  switch (result) {
    case kResultDone:
      // Success is acknowledged only with the echo on, except for TI, which is answered each time.
      SendEr("00", command, command == "TI");
      return;
    case kResultUnknownDestination:
      SendEr(byIndex ? "92" : "42", command, true);
      return;
    case kResultUnknownSource:
      SendEr(byIndex ? "94" : "43", command, true);
      return;
    default:
      SendEr("03", command, true);
  }
}

namespace {
// The take entries of one source on the listed levels of `bitmap`.
void AddEntries(const NpTables& tables, std::uint32_t bitmap, std::int32_t sourceId, NpTake& take) {
  // Bits without a listed level add nothing: with only level bit 0 listed, bitmap 5 yields one
  // entry. Repeated calls append, which is how a take of several sources is built up.
  for (const std::int32_t level : tables.LevelsOf(bitmap)) take.entries.push_back({level, sourceId});
}

// A take that selects no listed level would do nothing: it is not sent and answers failed.
int Execute(INpLink& link, const NpTake& take) {
  // Both parts are tested because a simple take rightly has no entries: its one source covers the
  // destination without naming levels.
  if (!take.simpleSourceId && take.entries.empty()) return kResultFailed;
  return link.ExecuteTake(take) ? kResultDone : kResultFailed;
}
}  // namespace

void NpSession::TakeByName(std::string_view parameter) {
  // The first field is used without a check, so SplitFields must return at least one field even
  // for an empty parameter. The optional ones are tested by count.
  const std::vector<std::string> fields = SplitFields(parameter);
  const std::string& destinationName = fields[0];
  const std::string sourceName = fields.size() > 1 ? fields[1] : std::string();
  const std::string bitmap = fields.size() > 2 ? fields[2] : std::string();
  const auto tables = m_link.Tables();
  // While the tables load, a missing name proves nothing, so the take is refused as failed rather
  // than as naming an unknown destination.
  if (!tables || m_link.TablesLoading()) return AnswerTake("TD", kResultFailed, false);
  const NpDevice* destination = tables->DestinationNamed(destinationName);
  if (destination == nullptr) return AnswerTake("TD", kResultUnknownDestination, false);
  const NpDevice* source = tables->SourceNamed(sourceName);
  if (source == nullptr) return AnswerTake("TD", kResultUnknownSource, false);
  NpTake take{destination->id, std::nullopt, {}};
  // No bitmap, or exactly this lower-case text, makes a simple take. Any other bitmap is spelled
  // out as one entry per listed level, so "00000003" covers bits 0 and 1.
  if (bitmap.empty() || bitmap == "ffffffff") take.simpleSourceId = source->id;
  else AddEntries(*tables, ParseHexPrefix(bitmap), source->id, take);
  const int result = Execute(m_link, take);
  m_services.log(result == kResultDone ? llmLxTransactions : llmLxErrors,
                 "Take (TD): Source  " + sourceName + " to Destination " + destinationName +
                     (result == kResultDone ? " succeeded " : " failed."));
  AnswerTake("TD", result, false);
}

void NpSession::TakeSeveral(std::string_view parameter) {
  const std::optional<NpMultiTake> request = ParseTakeTA(parameter);
  const auto tables = m_link.Tables();
  if (!request || !tables || m_link.TablesLoading()) return AnswerTake("TA", kResultFailed, false);
  const NpDevice* destination = tables->DestinationNamed(request->destination);
  if (destination == nullptr) return AnswerTake("TA", kResultUnknownDestination, false);
  NpTake take{destination->id, std::nullopt, {}};
  // Every source is resolved before anything is executed: an unknown one in the third entry
  // refuses the whole take, and no level is switched.
  for (const NpTakeSource& entry : request->entries) {
    const NpDevice* source = tables->SourceNamed(entry.source);
    if (source == nullptr) return AnswerTake("TA", kResultUnknownSource, false);
    AddEntries(*tables, entry.bitmap, source->id, take);
  }
  AnswerTake("TA", Execute(m_link, take), false);
}

void NpSession::TakeByIndex(std::string_view parameter) {
  const NpIndexTake request = ParseTakeTI(parameter);
  const auto tables = m_link.Tables();
  if (!tables || m_link.TablesLoading()) return AnswerTake("TI", kResultFailed, true);
  const NpDevice* destination = tables->DestinationAt(request.destination);
  if (destination == nullptr) return AnswerTake("TI", kResultUnknownDestination, true);
  const NpDevice* source = tables->SourceAt(request.source);
  if (source == nullptr) return AnswerTake("TI", kResultUnknownSource, true);
  NpTake take{destination->id, std::nullopt, {}};
  // Without a level the take is a simple one. A level of kMaxLevels or more adds no entry, so
  // Execute refuses it with 03, and the range test also bounds the shift: level 3 gives the bitmap
  // 8.
  if (!request.level) {
    take.simpleSourceId = source->id;
  } else if (*request.level < static_cast<std::uint32_t>(kMaxLevels)) {
    AddEntries(*tables, 1u << *request.level, source->id, take);  // the one level the request names
  }
  AnswerTake("TI", Execute(m_link, take), true);
}

void NpSession::TakeSeveralByIndex(std::string_view parameter) {
  const std::optional<NpMultiTake> request = ParseTakeTJ(parameter);
  const auto tables = m_link.Tables();
  if (!request || !tables || m_link.TablesLoading()) return AnswerTake("TJ", kResultFailed, true);
  // TJ requests share their structure with TA, where both ends are text; here that text holds hex
  // indexes and is converted at the lookup.
  const NpDevice* destination = tables->DestinationAt(ParseHexPrefix(request->destination));
  if (destination == nullptr) return AnswerTake("TJ", kResultUnknownDestination, true);
  NpTake take{destination->id, std::nullopt, {}};
  for (const NpTakeSource& entry : request->entries) {
    const NpDevice* source = tables->SourceAt(ParseHexPrefix(entry.source));
    if (source == nullptr) return AnswerTake("TJ", kResultUnknownSource, true);
    AddEntries(*tables, entry.bitmap, source->id, take);
  }
  AnswerTake("TJ", Execute(m_link, take), true);
}

void NpSession::Protect(std::string_view parameter, bool protect) {
  const std::vector<std::string> fields = SplitFields(parameter);
  const auto tables = m_link.Tables();
  int result = kResultFailed;
  if (tables && !m_link.TablesLoading()) {
    // A missing bitmap counts as 0, which selects no level and so fails the request.
    const std::vector<std::int32_t> levels = tables->LevelsOf(fields.size() > 1 ? ParseHexPrefix(fields[1]) : 0);
    const NpDevice* destination = tables->DestinationNamed(fields[0]);
    // Levels are judged before the destination, so a request wrong in both is logged with the
    // general failure code. The peer sees 03 in either case.
    if (levels.empty()) result = kResultFailed;
    else if (destination == nullptr) result = kResultUnknownDestination;
    else result = m_link.SetProtect(destination->id, levels, protect);
  }
  // SetProtect reports success with kResultProtectDone, not with the kResultDone of the takes; the
  // log line, the reply and any new caller must compare with that value.
  m_services.log(result == kResultProtectDone ? llmLxSystemEvents : llmLxErrors,
                 std::string(protect ? "Protect" : "UnProtect") + " Request " +
                     (result == kResultProtectDone ? "successful" : "error") + ", destination  " + Shown(fields[0]) +
                     (result == kResultProtectDone ? "" : ", error code " + std::to_string(result)));
  // PR and UP are both answered under the letters MC, and always, whatever the echo flag says.
  SendEr(result == kResultProtectDone ? "01" : "03", "MC", true);
}

// Background activities -----------------------------------------------------------------------

void NpSession::Background(std::string_view parameter) {
  if (parameter.empty()) {
    SendEr("00", "BK", false);
    return;
  }
  const char sub = parameter[0];
  // The parameter is a letter, a separator and the value: "E", a tab and "ON" give sub 'E' and
  // rest "ON". The separator itself is skipped unchecked, and a letter with nothing behind it
  // leaves rest empty.
  const std::string_view rest = parameter.size() > 2 ? parameter.substr(2) : std::string_view();
  const bool hasRest = parameter.size() > 1;
  switch (sub) {
    case 'F': {
      std::string flags = Hex(m_link.ChangeFlags(), 8);
      // Drops leading zeros but keeps at least four digits: 00000012 becomes 0012, 00012345
      // becomes 12345 and zero becomes 0000. The minimum also covers the all-zero case, where the
      // search finds nothing.
      flags.erase(0, std::min(flags.find_first_not_of('0'), flags.size() - 4));
      SendKb("F", flags, 0);
      return;
    }
    case 'f': {
      // Anything but exactly four characters is passed over without a reply, so one request
      // reaches the low 16 flags at most.
      if (!hasRest || rest.size() != 4) return;
      const std::uint32_t mask = ParseHexPrefix(rest);
      // A mask that selects no flag is refused with 8C, sent even with the echo off.
      if (mask == 0) {
        SendEr("8C", "BK", true);
        return;
      }
      m_link.ClearChangeFlags(mask);
      SendEr("00", "BK", false);
      return;
    }
    case 'D':
      m_link.ClearFullStatusFlag();
      SendEr("00", "BK", false);
      return;
    case 'A':
      SendEr("00", "QA", false);
      return;
    case 'N':
      SendKb("N", "LX4000", 0);
      return;
    case 'E': {
      const std::string value(FirstField(rest));
      if (value == "ON" || value == "OFF") m_echoStatus = value;
      // Another word than the two keeps the status text but still derives the flag from it,
      // replacing the value taken from the tables at the start. A query without a value changes
      // neither; the reply shows the status text in each case.
      if (!value.empty()) m_echo = m_echoStatus == "ON";
      SendKb("E", m_echoStatus, 1);
      return;
    }
    case 'I': {
      if (hasRest && !FirstField(rest).empty()) {
        // Only the first two characters count: "1E7" is kept as "1E", an interval of 30. Text and
        // number are set together so that a later query reports what is in force.
        const std::string value(FirstField(rest).substr(0, 2));
        const bool hex = value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!hex) {
          // A value that is not hex does not leave the old interval standing: it resets it to zero
          // before the refusal.
          m_refresh = 0;
          m_refreshText = "00";
          SendEr("8B", "KB", true);
          return;
        }
        m_refreshText = value;
        m_refresh = static_cast<std::uint16_t>(ParseHexPrefix(value));
      }
      // Without a value (the letter alone too) it is a query of the interval.
      SendKb("I", m_refreshText, 1);
      return;
    }
    case 'd':
      SendKb("d", "vMCPU", 1);
      return;
    // These letters are known but not served, so they leave a log line; any other letter is
    // dropped without one.
    case '2': case 'R': case 'T': case 't': case 'P':
      LogUnassignedParameter("BK", parameter);
      return;
    default:
      return;
  }
}

}  // namespace lx::np
