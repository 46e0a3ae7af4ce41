/*
 * Runs SQL on the catalogs from within the process, either on a connection opened for one
 * statement or on the shared one. The first CLxDbConn constructed picks the database host and
 * builds the three connection strings; the string getters construct one themselves, so they never
 * return an unfinished string. DoGenericSQL looks at the catalog a string names and uses the
 * shared connection if that is the control catalog and OpenSharedConnection has been called.
 * Otherwise RunOwn opens a read-only connection and drops it after the statement. All objects
 * share the one ProcessState, so the objects themselves carry no data.
 */
#include "Utilities/Db/LxDbConn.h"

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <memory>
#include <mutex>

#include "Platform/Net/Ping.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Db/DbSettings.h"

namespace {

// Applies to each host in turn: if neither primary nor secondary answers, the two time-outs add up
// to 5000 ms in the first constructor.
constexpr std::uint32_t kPingTimeoutMs = 2500;

// The three strings are written once, by the host choice, and only read afterwards: readers
// need no lock once the choice is made (std::call_once orders them after it). The shared
// connection runs one statement at a time and has a lock of its own, so that nothing else
// waits for a statement on it.
struct ProcessState {
  std::once_flag hostChosen;
  std::string controlReadOnly, controlAdmin, errorMsgs;

  std::mutex probeLock;
  std::function<bool(const std::string&, std::uint32_t)> probe;

  std::mutex sharedLock;
  bool sharedExists = false;
  std::unique_ptr<lx::db::Connection> shared;  // null while sharedExists when its opening failed
};

// A function-local static is built on first use, under the language's own lock, so this also works
// when called from another unit's static initialiser.
ProcessState& State() {
  static ProcessState s;
  return s;
}

std::string BaseString(const char* catalog, const char* login, const std::string& password) {
  return std::string("PROVIDER=SQLOLEDB;Initial Catalog=") + catalog + ";User ID=" + login + ";Password=" + password;
}

// Runs inside std::call_once, so neither this function nor a probe it calls may construct a
// CLxDbConn or use the string getters: that would wait on itself. If it throws, the flag stays
// unset and the next constructor tries again.
void ChooseHost() {
  ProcessState& s = State();
  const lx::DbSettings& settings = lx::GetDbSettings();
  DbHostChoiceInputs in;
  in.controllerNumber = ReadControllerNumber();
  in.primaryIp = ReadCtrlSysConfigString("PrimaryHostIP");
  in.primaryName = ReadCtrlSysConfigString("PrimaryHostName");
  in.secondaryIp = ReadCtrlSysConfigString("SecondaryHostIP");
  in.secondaryName = ReadCtrlSysConfigString("SecondaryHostName");
  {
    std::lock_guard lock(s.probeLock);
    // The probe is copied so that pinging happens after probeLock is released.
    in.isReachable = s.probe ? s.probe : &CLxDbConn::IsHostReachable;
  }
  const std::string suffix = ChooseDbServerSuffix(in);
  s.controlReadOnly = BaseString("control", "LxDataRdr", settings.readerPassword) + suffix;
  s.controlAdmin = BaseString("control", "LxSa", settings.adminPassword) + suffix;
  s.errorMsgs = BaseString("ErrorMsgs", "LxDataRdr", settings.readerPassword) + suffix;
}

bool IsControlCatalog(const lx::db::ConnectTarget& t) { return t.catalog == "control"; }

// The caller gets the opening's HRESULT if no connection was made, else the query's. The error
// text is not passed on.
HRESULT RunOwn(const std::string& connect, const std::string& command, ResultTable* rows) {
  HRESULT hr = S_OK;
  std::string error;
  auto c = lx::db::Connection::Open(lx::ToConnectTarget(connect, lx::GetDbSettings()), lx::db::AccessMode::ReadOnly,
                                    &hr, &error);
  if (!c) return hr;
  return c->Query(command, rows, &error);
}

}  // namespace

std::string ChooseDbServerSuffix(const DbHostChoiceInputs& in) {
  if (in.controllerNumber != 0) return ";Server=127.0.0.1";
  for (const std::string* host : {in.primaryIp.empty() ? &in.primaryName : &in.primaryIp,
                                  in.secondaryIp.empty() ? &in.secondaryName : &in.secondaryIp}) {
    if (!host->empty() && in.isReachable && in.isReachable(*host, kPingTimeoutMs)) return ";Server=" + *host;
  }
  return {};
}

CLxDbConn::CLxDbConn() { std::call_once(State().hostChosen, ChooseHost); }

HRESULT CLxDbConn::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_NOINTERFACE;
  *ppv = nullptr;
  // *ppv is already null here, so a caller asking for an unsupported interface does not keep an
  // old pointer.
  if (riid != IUnknown::kIid && riid != ILxData::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxData*>(this);
  return S_OK;
}

HRESULT CLxDbConn::DoGenericSQL(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows) {
  if (varRows == nullptr) return E_POINTER;
  const std::string connect = bsConnect.empty() ? GetControlConnectString() : bsConnect;
  const lx::db::ConnectTarget target = lx::ToConnectTarget(connect, lx::GetDbSettings());
  ProcessState& s = State();
  if (IsControlCatalog(target)) {
    // Held for the whole statement, since the shared connection runs one at a time. If there is no
    // shared connection, the lock is released at the end of this block and RunOwn works without
    // it.
    std::lock_guard lock(s.sharedLock);
    if (s.sharedExists) {
      std::string error;
      HRESULT hr = S_OK;
      // The opening failed earlier. Each statement tries again with its own target, read-only, and
      // returns that failure if it fails too. Once a connection is there, the string serves only
      // to select the catalog; its login and server are not used.
      if (!s.shared) {
        s.shared = lx::db::Connection::Open(target, lx::db::AccessMode::ReadOnly, &hr, &error);
        if (!s.shared) return hr;
      }
      return s.shared->Query(bsCommand, varRows, &error);
    }
  }
  return RunOwn(connect, bsCommand, varRows);
}

HRESULT CLxDbConn::DoGenericSQLOwnConnection(const std::string& bsConnect, const std::string& bsCommand,
                                             ResultTable* varRows) {
  if (varRows == nullptr) return E_POINTER;
  return RunOwn(bsConnect.empty() ? GetControlConnectString() : bsConnect, bsCommand, varRows);
}

void CLxDbConn::OpenSharedConnection() {
  CLxDbConn made;  // the strings must be complete
  const std::string admin = GetControlAdminConnectString();
  ProcessState& s = State();
  std::lock_guard lock(s.sharedLock);
  if (s.sharedExists) return;
  HRESULT hr = S_OK;
  std::string error;
  s.shared = lx::db::Connection::Open(lx::ToConnectTarget(admin, lx::GetDbSettings()), lx::db::AccessMode::ReadWrite,
                                      &hr, &error);
  // Set even if the opening failed, which leaves the retry to DoGenericSQL. A second
  // OpenSharedConnection then returns early until CloseSharedConnection resets the flag.
  s.sharedExists = true;
}

void CLxDbConn::CloseSharedConnection() {
  ProcessState& s = State();
  std::lock_guard lock(s.sharedLock);
  s.shared.reset();
  s.sharedExists = false;
}

bool CLxDbConn::IsHostReachable(const std::string& host, std::uint32_t timeoutMs) {
  if (host.empty()) return false;
  addrinfo hints{};
  // Limiting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // Copied out first, because freeaddrinfo releases the memory that ai_addr points to.
  const in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return lx::WorthConnecting(address.s_addr, timeoutMs);
}

std::string CLxDbConn::GetControlConnectString() {
  CLxDbConn made;
  return State().controlReadOnly;
}

std::string CLxDbConn::GetControlAdminConnectString() {
  CLxDbConn made;
  return State().controlAdmin;
}

std::string CLxDbConn::GetErrorMsgsConnectString() {
  CLxDbConn made;
  return State().errorMsgs;
}

// Has an effect only before the first CLxDbConn of the process is made, as the host choice is not
// repeated. An empty function brings back IsHostReachable.
void CLxDbConn::SetReachabilityProbe(std::function<bool(const std::string&, std::uint32_t)> probe) {
  std::lock_guard lock(State().probeLock);
  State().probe = std::move(probe);
}
