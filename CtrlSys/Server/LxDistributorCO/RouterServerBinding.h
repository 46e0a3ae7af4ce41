// The distributor's reference to the router server's object, made through activation (which
// starts the router server when it is not running) and made again after a call through it failed,
// so that a router server that died or was restarted is reached again by the next call; a call
// that meets a router server gone since the reference was made is sent again through a fresh one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "Interfaces/LxCommon.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;

class CRouterServerBinding {
 public:
  // An interface of the router server and the connection it came through.
  template <class I>
  struct Ref {
    ComPtr<I> itf;
    std::uint64_t connection = 0;
    explicit operator bool() const { return static_cast<bool>(itf); }
  };

  explicit CRouterServerBinding(CLogFileManager2& log) : m_log(log) {}

  // Drops the held reference and creates the router server's object anew.
  void Connect();
  // After a failed call through `connection`: connects again, unless another caller already has.
  void ConnectAfterFailure(std::uint64_t connection);
  // Raised with every reference made: a change tells that the router server was reached anew.
  std::uint64_t Generation() const { return m_connection.load(); }

  // Calls `call` (HRESULT from I*) through the router server's interface I. A call that fails
  // because the router server is gone (it died, or was restarted since the reference was made)
  // is made once more through a fresh reference; after any other failure the reference is made
  // anew for the next caller. The last call's HRESULT; none when the router server cannot be
  // reached.
  template <class I, class Call>
  std::optional<HRESULT> CallRetryingOnceIfGone(const char* interfaceName, Call call) {
    for (int attempt = 1;; ++attempt) {
      bool gone = false;
      Ref<I> ref = Obtain<I>(interfaceName, gone);
      if (!ref && gone && attempt == 1) continue;  // the held reference was of a router server gone
      if (!ref) return std::nullopt;
      const HRESULT hr = call(ref.itf.Get());
      if (SUCCEEDED(hr)) return hr;
      gone = IsGone(hr, ref.itf.Get());
      ConnectAfterFailure(ref.connection);
      if (!gone || attempt == 2) return hr;
    }
  }

 private:
  // The router server's interface I (its name for the log), connecting first when no reference
  // is held; empty when the router server cannot be reached. `gone` tells that the reference held
  // refused the interface because its router server is gone (the reference is made anew).
  template <class I>
  Ref<I> Obtain(const char* interfaceName, bool& gone) {
    Ref<I> ref;
    auto [server, connection] = CurrentOrConnect();
    if (!server) return ref;
    const HRESULT hr = server->QueryInterface(I::kIid, ref.itf.PutVoid());
    if (FAILED(hr) || !ref.itf) {
      ref.itf = nullptr;
      gone = IsGone(hr, server.Get());
      LogFailure(std::string("Failed to obtain ") + interfaceName + " reference, error code =", hr);
      ConnectAfterFailure(connection);
      return ref;
    }
    ref.connection = connection;
    return ref;
  }

  std::pair<ComPtr<ILxComponent3Itf>, std::uint64_t> CurrentOrConnect();
  void ConnectLocked();
  void LogFailure(const std::string& text, HRESULT hr);
  // Whether the failed call `hr` through `itf` shows the router server's process gone.
  static bool IsGone(HRESULT hr, IUnknown* itf);

  CLogFileManager2& m_log;
  std::mutex m_lock;  // guards the reference; held while a new one is made, so one caller makes it
  ComPtr<ILxComponent3Itf> m_server;
  std::atomic<std::uint64_t> m_connection{0};  // raised with every reference made, under m_lock
};
