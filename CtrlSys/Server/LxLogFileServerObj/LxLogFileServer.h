// CLxLogFileServer, the object behind the class LxLogFileServer that every component's log front
// end creates, and CLogServerProcess, what all its objects in the server process share: the
// system log, the count of live objects that decides when the server ends, and the time-code
// reader, started with the first object and run until the server ends (whichever clients come and
// go meanwhile).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Interfaces/LxLogFileServerObj.h"
#include "Platform/Com/Unknown.h"
#include "Server/LxLogFileServerObj/ServerLifetime.h"
#include "Server/LxLogFileServerObj/SystemLog.h"
#include "Server/LxLogFileServerObj/TimeCodeReader.h"

namespace lx::logserver {

class CLogServerProcess {
 public:
  struct Options {
    std::uint16_t telnetPort = CSystemLog::kTelnetPort;
    std::chrono::milliseconds idleTime = CServerLifetime::kIdleTime;
    TimeCodeTimings timeCode;
  };

  // `onEnd` runs once, on the lifetime's own thread, when the server has decided to end.
  CLogServerProcess(std::function<void()> onEnd, Options options);
  CLogServerProcess(const CLogServerProcess&) = delete;
  CLogServerProcess& operator=(const CLogServerProcess&) = delete;

  // The state the class object's creation function uses; set by the program while it serves.
  static void Install(CLogServerProcess* process);
  static CLogServerProcess* Installed();

  CSystemLog& Log() { return m_log; }
  CServerLifetime& Lifetime() { return m_lifetime; }

  // "<logs directory><computer name>.log", with "System" for a name that cannot be read.
  static std::string SystemLogFileName();

  // The first call names the system log and starts the time-code reader; later calls do nothing.
  void StartOnce();

 private:
  const Options m_options;
  CSystemLog m_log;  // before the lifetime: objects released at the end still find it
  // Reports into the log: ends before it. Set once, by the call that named the log.
  std::unique_ptr<CTimeCodeReader> m_timeCode;
  CServerLifetime m_lifetime;
};

class CLxLogFileServer final : public ComObject<ILxLogFileServer, ILxSystemLogItf> {
 public:
  // The class object's creation function, on the installed process state. A creation after the
  // server has decided to end answers CO_E_SERVER_STOPPING.
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);
  static HRESULT CreateIn(CLogServerProcess& process, REFIID riid, void** ppv);

  // ILxLogFileServer: messages are only queued; all answer S_OK whatever happens to them there.
  // LogMessages answers E_INVALIDARG for fields that do not describe one batch, and the system
  // log says that a batch was refused and why.
  HRESULT SetLogMode(LxLocalLogMode eLxLocalLogMode) override;
  HRESULT LogMessage(LxLocalLogMode eLxLocalLogMode, const std::string& tbsUserName,
                     const std::string& tbsMessage) override;
  HRESULT LogMessages(const std::vector<LxLocalLogMode>& eLevels, const std::vector<std::uint32_t>& lSourceSizes,
                      const std::vector<std::uint32_t>& lTextSizes, const std::vector<std::uint8_t>& pbText) override;

  // ILxSystemLogItf: the server keeps no list of messages; both answer E_NOTIMPL.
  HRESULT GetLogMessageCount(std::int32_t* plNumLogMessages) override;
  HRESULT GetLogMessages(std::int32_t lMaxMessages, std::int32_t* plNumLogMessages, std::int32_t lFirstMessagePos,
                         std::vector<std::string>* pptbsLogMessages) override;

 private:
  explicit CLxLogFileServer(CLogServerProcess& process);
  ~CLxLogFileServer() override;

  CLogServerProcess& m_process;
};

}  // namespace lx::logserver
