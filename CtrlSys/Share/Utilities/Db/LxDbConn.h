// CLxDbConn: the in-process ILxData. Runs SQL on the configuration catalogs directly, owns the
// process's three connection strings and the one-time choice of the database host that
// completes them, and an optional process-wide shared read/write connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Interfaces/LXDBLib.h"

// The host choice as a function of its inputs: the server suffix (";Server=<host>" or "").
struct DbHostChoiceInputs {
  std::uint32_t controllerNumber = 0;
  std::string primaryIp, primaryName, secondaryIp, secondaryName;
  std::function<bool(const std::string& host, std::uint32_t timeoutMs)> isReachable;
};
std::string ChooseDbServerSuffix(const DbHostChoiceInputs& in);

class CLxDbConn : public ILxData {
 public:
  // Makes the host choice if no CLxDbConn of this process has made it yet.
  CLxDbConn();
  virtual ~CLxDbConn() = default;

  // Not reference counted: the object lives on its user's stack or inside another object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }

  // Runs the statement; an empty bsConnect means the control catalog's read-only string. The
  // shared connection serves statements for the control catalog only: a string naming another
  // catalog gets a connection of its own.
  HRESULT DoGenericSQL(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows) override;
  // As DoGenericSQL, always on a connection of its own.
  HRESULT DoGenericSQLOwnConnection(const std::string& bsConnect, const std::string& bsCommand, ResultTable* varRows);

  static void OpenSharedConnection();
  static void CloseSharedConnection();

  // Resolves the host (first IPv4 address) and sends one ICMP echo with the time-out: true when
  // it answered, or when echoes are not permitted here (lx::WorthConnecting).
  static bool IsHostReachable(const std::string& host, std::uint32_t timeoutMs);

  // The three process-wide strings, complete with the server suffix once a CLxDbConn exists.
  static std::string GetControlConnectString();
  static std::string GetControlAdminConnectString();
  static std::string GetErrorMsgsConnectString();

  // Replaces the pinger the host choice uses (for hosts where tests stand in for the network).
  static void SetReachabilityProbe(std::function<bool(const std::string&, std::uint32_t)> probe);
};
