#include "LX4000CommandLineInterpreter/TielineCommands.h"

#include "LX4000CommandLineInterpreter/FreeSourceMonitor.h"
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
  const WritableControlCatalog writable;
  const std::string connect = CLxDbUtils::GetControlAdminConnectString();
  const std::string where = " FROM TIELINE2RESERVATION WHERE TIELINE2RESERVATION_TIELINE2 = " + std::to_string(m_tieline);
  ResultTable rows;
  const LxStatus deleted = CLxDbUtils::ReadFromDatabase(connect, "DELETE" + where, &rows);
  // The delete yields no rows either way: the check that nothing is left tells whether it worked.
  const LxStatus left = CLxDbUtils::ReadFromDatabase(connect, "SELECT *" + where, &rows);
  if (left == sLxEmptyRecordSet) return true;
  const std::int32_t status = deleted != sLxSuccess ? deleted : left;
  return RunFailure("Error freeing tieline : (" + std::to_string(status) + "} " + CommandLine().LongErrorText(status));
}

std::string CTielineFreeSrcCommandProcessor::Usage() {
  return UsageEntry("FREESRC LEVEL_ID SAFE_INPUT",
                    {"Forces the system to route a safe source to the input of a tieline when the tieline is no longer "
                     "feeding any outputs.",
                     "\tLEVEL_ID\tPhysical Level ID", "\tSAFE_INPUT\tSafe input number to use."});
}

bool CTielineFreeSrcCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for free source command.");
  CommandLine().FreeSourceMonitor().AddSafeInput(NumberOrUnset(1), NumberOrUnset(2));
  return true;
}

bool CTielineFreeSrcCommandProcessor::Execute() {
  CFreeSrcTielineMonitor& monitor = CommandLine().FreeSourceMonitor();
  if (monitor.IsStarted()) return true;
  const LxStatus status = monitor.Initialize();
  if (status == sLxSuccess) return true;
  return RunFailure("FREESRC: the tieline monitor did not start : (" + std::to_string(status) + "} " +
                    CommandLine().LongErrorText(status));
}

}  // namespace lx::cli
