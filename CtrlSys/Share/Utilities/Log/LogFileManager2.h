// A component's log front end: one local log file with the component's 8-character source
// name, its log mode, suppression of repeated errors and warnings, and a copy of every message
// for the central log file server. The work runs on background threads: lines reach the file
// and the log file server in batches (one write, one call per batch), and logging waits for the
// disk or the log file server only when a burst has filled a queue, and then at most kRoomWait
// before the oldest waiting line is dropped. Every loss is told: the file and the system log say
// how many lines were dropped, and where, with their next lines. The
// operations that read or change the file wait for the lines logged before them. A call that
// logs a line per item opens a Batch: its lines go to the queues together when it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxLogFileServerObj.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/BackgroundQueue.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogMessageBlock.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

class CLogFileManager2 {
 public:
  static constexpr std::uint64_t kLogSizeLimit = 1000000;
  // Lines waiting for the disk, and messages waiting for the log file server, at most.
  static constexpr std::size_t kQueueCapacity = 20000;
  // How long a caller waits for room in a full queue before a line is dropped.
  static constexpr std::chrono::milliseconds kRoomWait{100};
  // How long lines gather before they go to the log file server in one call: a component
  // logging a line or two per take would otherwise make a bus call per line.
  static constexpr std::chrono::milliseconds kForwardGathering{20};
  // How long lines gather before the writer takes them to the file: a component logging a line
  // per take would otherwise wake the writer once a take, and the writer's wake-up takes the
  // processor from the thread that logged. A flush or a close takes them at once.
  static constexpr std::chrono::milliseconds kWriteGathering{10};

  // Lines a Batch holds at most; at that many they go to the queues and the batch goes on.
  static constexpr std::size_t kBatchLines = 4096;

  // While a Batch of a log is open on a thread, the lines that thread logs there are held, in
  // their order, and go to the queues together (one push a queue) when the batch ends, so that
  // a call that logs a line per item (the takes of a salvo) does not pay for the queues, and
  // wake their threads, once a line. A Batch opened while one of the same log is open on the
  // thread holds nothing: the outer one keeps the lines in order. The operations of the log
  // that read or change its file or its mode first let go of what the thread's batch holds. A
  // Batch ends on the thread that opened it, before its log goes.
  class Batch {
   public:
    explicit Batch(CLogFileManager2& log);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    friend class CLogFileManager2;
    // Hands the held lines to the log's queues.
    void Release();

    CLogFileManager2& m_log;
    Batch* const m_outer;  // the batch open on the thread before this one (of any log), or null
    const bool m_holds;    // false: a batch of the same log was open already
    std::vector<std::pair<LxLocalLogMode, std::string>> m_lines;
  };

  CLogFileManager2();
  virtual ~CLogFileManager2();
  CLogFileManager2(const CLogFileManager2&) = delete;
  CLogFileManager2& operator=(const CLogFileManager2&) = delete;

  // Opens <logs directory><subDirectory><fileName> (a non-empty subDirectory ends in '/'),
  // creating the directory first.
  LxStatus InitLogFile(const CModuleVersionInfo& version, const std::string& sourceName, const std::string& fileName,
                       const std::string& subDirectory, LxLocalLogMode mode);
  // Reopens the local file at `path` with a 1000000-byte limit; from mode System Events on, the
  // first line names the module's part number, file version and original file name.
  LxStatus OpenLog(const CModuleVersionInfo& version, const std::string& sourceName, const std::string& path,
                   LxLocalLogMode mode);
  // Padded with blanks or cut to 8 characters.
  void SetSourceName(const std::string& name);
  std::string GetSourceName() const;

  // Lines already accepted are written under the mode they passed, so the queue is emptied first.
  void SetLogMode(LxLocalLogMode mode);
  LxLocalLogMode GetLogMode() const { return m_file.GetLogMode(); }
  bool IsLevelEnabled(LxLocalLogMode level) const { return m_file.IsLevelEnabled(level); }

  LxStatus Open();
  LxStatus CloseLogFile(bool deleteFile);
  LxStatus FlushLogFile();
  LxStatus SetFileName(const std::string& path);
  std::string GetFileName() const { return m_file.GetFileName(); }
  LxStatus GetSize(std::uint64_t& size);
  LxStatus SetSizeLimit(std::uint64_t bytes);
  std::uint64_t GetSizeLimit() const { return m_file.GetSizeLimit(); }
  // Drops the log file server connection; the next message makes a new one.
  void ReleaseLogServer();
  // Every line written to the file is also sent to the clients of `echo` (not owned; null: no
  // echo). The echo must outlive the manager or be unset first.
  void SetEcho(CLxTelnetLogServer* echo) { m_echo.store(echo); }

  void Log(LxLocalLogMode level, const std::string& message);
  // The same for a line made for the call: it is moved on, not copied.
  void Log(LxLocalLogMode level, std::string&& message);
  void LogNarrow(LxLocalLogMode level, const std::string& message) { Log(level, message); }
  void LogStream(LxLocalLogMode level, const std::ostringstream& stream) { Log(level, stream.str()); }
  // "<HRESULT text><text1> <text2>".
  void LogHresult(LxLocalLogMode level, HRESULT hr, const std::string& text1, const std::string& text2);
  // "Hr=<HRESULT text>, Status=<status name>, <text>" at successLevel when hr succeeded and the
  // status is 0, else at failureLevel.
  void LogResult(LxLocalLogMode successLevel, LxLocalLogMode failureLevel, HRESULT hr, LxStatus status,
                 const std::string& text);
  // "LxStatus: <status name>, <text1> <text2>".
  void LogStatus(LxLocalLogMode level, LxStatus status, const std::string& text1, const std::string& text2);

  // "S_OK", "E_FAIL", else the system's text followed by "--", or "Unknown Error".
  static std::string GetHresultText(HRESULT hr);

 private:
  using Entry = LxLogEntry;
  using Line = std::pair<LxLocalLogMode, std::string>;
  // The batch open on this thread that holds this log's lines, or null.
  Batch* OpenBatch() const;
  // Hands what this thread's open batch of this log holds to the queues.
  void ReleaseOpenBatch();
  // The lines that passed the mode through the repeat suppression to the queues, in their order,
  // one push a queue.
  void Queue(std::vector<Line>& lines);
  // Whether the message passes the repeat suppression; adds the pending "blocked" lines to
  // `toFile`. Called under m_lock.
  bool PassesSuppression(LxLocalLogMode level, const std::string& message, const std::string& source,
                         std::vector<Entry>& toFile);
  void WriteLines(std::deque<Entry>& batch, std::size_t dropped);
  void ForwardMessages(std::deque<Entry>& batch, std::size_t dropped);
  // Passes the messages to the log file server in calls of bounded size, in order, until one
  // fails; how many passed. Under m_serverLock.
  std::size_t SendToServer(const std::vector<Entry>& messages);
  void DrainAll();

  CLocalLogFile2 m_file;
  const bool m_predecessor;
  std::atomic<CLxTelnetLogServer*> m_echo{nullptr};

  mutable std::mutex m_lock;  // the source name and the suppression state
  std::string m_sourceName;
  std::string m_lastError;
  std::string m_lastWarning;
  std::uint32_t m_blockedWarnings = 0;
  std::uint32_t m_blockedErrors = 0;

  std::mutex m_serverLock;
  ComPtr<ILxLogFileServer> m_server;
  std::uint64_t m_unforwarded = 0;  // messages lost since the server was last reached
  CLogMessageBlock m_call;          // the call being made, kept for its room

  // Declared last: destroyed first, after handling what they hold.
  lx::BackgroundQueue<Entry> m_forwarder;
  lx::BackgroundQueue<Entry> m_writer;
};
