/*
 * Implements three tieline commands: deleting a tieline's reservations in the database, listing or
 * monitoring reservations through the controller's client, and feeding the shared free-source
 * monitor. Each command parses its arguments first and acts in Execute, except that the
 * free-source command hands over its safe input while parsing. In monitoring, changes pass from
 * the client's callback through a queue to PrintChanges, so the queue must be started before the
 * subscription and stopped before the object goes.
 */
#include "LX4000CommandLineInterpreter/TielineCommands.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "LX4000CommandLineInterpreter/FreeSourceMonitor.h"
#include "Platform/Com/Guid.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::cli {

std::string CFreeTielineCommandProcessor::Usage() {
  return UsageEntry("FREETL TIELINE_ID", {"Frees the specified Tieline for use elsewhere.  Does not change any crosspoints.",
                                          "\tTIELINE_ID\tTieline ID"});
}

bool CFreeTielineCommandProcessor::ParseArguments() {
  if (!HasArgument(1)) return ParseFailure("Not enough arguments for free tieline command.");
  m_tieline = NumberArgument(1);
  if (m_tieline <= 0) return ParseFailure("FREETL: bad tieline " + Argument(1) + ".");
  return true;
}

namespace {

// The process's read/write connection to the control catalog (administrative login), open
// while the reservations are deleted.
struct WritableControlCatalog {
  WritableControlCatalog() { CLxDbConn::OpenSharedConnection(); }
  ~WritableControlCatalog() { CLxDbConn::CloseSharedConnection(); }
};

}  // namespace

bool CFreeTielineCommandProcessor::Execute() {
  // A named object, so the connection stays open for both statements below and is closed on every
  // return path.
  const WritableControlCatalog writable;
  const std::string connect = CLxDbUtils::GetControlAdminConnectString();
  // Both statements share this clause, so the check looks at exactly the rows the delete aimed at.
  // The ID is an integer and needs no quoting.
  const std::string where = " FROM TIELINE2RESERVATION WHERE TIELINE2RESERVATION_TIELINE2 = " + std::to_string(m_tieline);
  ResultTable rows;
  const LxStatus deleted = CLxDbUtils::ReadFromDatabase(connect, "DELETE" + where, &rows);
  // The delete yields no rows either way: the check that nothing is left tells whether it worked.
  const LxStatus left = CLxDbUtils::ReadFromDatabase(connect, "SELECT *" + where, &rows);
  // Only an empty result counts as freed, so a tieline that had no reservation also succeeds. A
  // check that itself fails is reported as an error, not taken for an empty table.
  if (left == sLxEmptyRecordSet) return true;
  const std::int32_t status = deleted != sLxSuccess ? deleted : left;
  return RunFailure("Error freeing tieline : (" + std::to_string(status) + "} " + CommandLine().LongErrorText(status));
}

namespace {

// The words of a reservation record as the controller's tieline monitor sends them.
enum ReservationWord : std::size_t {
  // These index the words array of a record. Words 4, 6 and 9 have no name because nothing here
  // prints them.
  kTieline = 0, kPath = 1, kUser = 2, kClientAddress = 3, kSrcLevel = 5, kSrcPort = 7, kDstLevel = 8,
  kDstPort = 10, kDownstreamPort = 11, kUpstreamPort = 12
};
// The change kinds of a change record, in its first field.
constexpr const char* kChangeHeadings[] = {"Source Changed: change #", "Destination Added: change #",
                                           "Destination Removed: change #"};

// The identifier in lower case without braces.
std::string ReservationId(const LxTielineStatus& r) {
  GUID id{};
  // The identifier is stored as raw bytes; copying them avoids reading through a pointer of the
  // wrong type or alignment.
  std::memcpy(&id, r.name.data(), sizeof id);
  std::string text = GuidToString(id);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '{' || c == '}'; }), text.end());
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// An IPv4 address held in network order, as a.b.c.d.
std::string DottedAddress(std::int32_t networkOrder) {
  std::uint8_t octets[4];
  // Copying the bytes keeps their order in memory, so the result is the same on little-endian and
  // big-endian hosts: bytes 10, 0, 0, 5 print as 10.0.0.5.
  std::memcpy(octets, &networkOrder, sizeof octets);
  return std::to_string(octets[0]) + '.' + std::to_string(octets[1]) + '.' + std::to_string(octets[2]) + '.' +
         std::to_string(octets[3]);
}

void PrintReservation(std::ostream& out, const LxTielineStatus& r) {
  const auto& w = r.words;
  out << "Reservation " << ReservationId(r) << " for user " << w[kUser] << " from " << DottedAddress(w[kClientAddress])
      << '\n'
      << "\tTL: " << w[kTieline] << " PATH: " << w[kPath] << " SRC: " << w[kSrcPort] << " LVL: " << w[kSrcLevel]
      << " DST: " << w[kDstPort] << " LVL: " << w[kDstLevel] << '\n'
      << " \tUPSTREAM: " << w[kUpstreamPort] << " DOWNSTREAM: " << w[kDownstreamPort] << '\n';
}

}  // namespace

CLxTielineStatusCmdProcessor::~CLxTielineStatusCmdProcessor() {
  // The queue's callback calls PrintChanges on this object, so it is stopped while the members are
  // still whole.
  m_batches.Stop();
  // Only a subscribed command has a client to leave: one that never ran (refused with its line,
  // say) must not connect to the controller on its way out.
  if (!m_subscribed) return;
  if (CEECPProtocolClient* client = CommandLine().GetClient()) client->UnregisterTielineChangeSubscriber(this);
}

std::string CLxTielineStatusCmdProcessor::Usage() {
  return UsageEntry("STATUSTL [--M]", {"Returns all tieline reservation statistics.", "\tSTATUSTL",
                                       "\t--M\tKeep the program open and monitor tieline changes."});
}

bool CLxTielineStatusCmdProcessor::ParseArguments() {
  m_monitor = OptionGiven("--M");
  return true;
}

bool CLxTielineStatusCmdProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("STATUSTL: no connection to the system.");
  std::vector<LxTielineStatus> reservations;
  const LxStatus read = client->GetTielineStatus(reservations);
  if (read != sLxSuccess) {
    return RunFailure("STATUSTL: the tieline reservations could not be read : (" + std::to_string(read) + "} " +
                      CommandLine().LongErrorText(read));
  }
  for (const LxTielineStatus& r : reservations) PrintReservation(Out(), r);
  Out() << std::flush;
  if (!m_monitor) return true;
  // The queue starts first so that a change announced as soon as the subscription takes effect
  // already has a consumer.
  m_batches.Start([this](const std::vector<std::vector<LxTielineStatus>>& batches) { PrintChanges(batches); });
  const LxStatus subscribed = client->RegisterTielineChangeSubscriber(this);
  // The destructor unsubscribes only when this is set, so a refused subscription is not withdrawn
  // later.
  m_subscribed = subscribed == sLxSuccess;
  if (m_subscribed) return true;
  m_monitor = false;  // nothing would come: the run need not wait
  return RunFailure("STATUSTL: the tieline changes could not be subscribed : (" + std::to_string(subscribed) + "} " +
                    CommandLine().LongErrorText(subscribed));
}

void CLxTielineStatusCmdProcessor::TielineStatusChange(const std::vector<LxTielineStatus>& changes) {
  // The changes of one call stay together as a batch, because PrintChanges numbers them from 1
  // within each batch.
  m_batches.Add({changes});
}

void CLxTielineStatusCmdProcessor::PrintChanges(const std::vector<std::vector<LxTielineStatus>>& batches) {
  for (const auto& batch : batches) {
    for (std::size_t n = 0; n < batch.size(); ++n) {
      // In a change record this field carries the kind of change. Kind 1 in the third record
      // prints "Destination Added: change #3"; a kind outside 0 to 2 gets no heading, but its
      // reservation is still printed.
      const std::int32_t kind = batch[n].lTielineID;
      if (kind >= 0 && kind < static_cast<std::int32_t>(std::size(kChangeHeadings))) {
        Out() << kChangeHeadings[kind] << n + 1 << '\n';
      }
      PrintReservation(Out(), batch[n]);
    }
  }
  Out() << std::flush;
}

std::string CTielineFreeSrcCommandProcessor::Usage() {
  return UsageEntry("FREESRC LEVEL_ID SAFE_INPUT",
                    {"Forces the system to route a safe source to the input of a tieline when the tieline is no longer "
                     "feeding any outputs.",
                     "\tLEVEL_ID\tPhysical Level ID", "\tSAFE_INPUT\tSafe input number to use."});
}

bool CTielineFreeSrcCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for free source command.");
  // The safe input is registered while parsing, so the monitor already knows it when this
  // command's Execute starts it.
  CommandLine().FreeSourceMonitor().AddSafeInput(NumberOrUnset(1), NumberOrUnset(2));
  return true;
}

bool CTielineFreeSrcCommandProcessor::Execute() {
  CFreeSrcTielineMonitor& monitor = CommandLine().FreeSourceMonitor();
  // The monitor is shared by the whole run: the first of several such commands starts it, and
  // later ones find it running.
  if (monitor.IsStarted()) return true;
  const LxStatus status = monitor.Initialize();
  if (status == sLxSuccess) return true;
  return RunFailure("FREESRC: the tieline monitor did not start : (" + std::to_string(status) + "} " +
                    CommandLine().LongErrorText(status));
}

}  // namespace lx::cli
