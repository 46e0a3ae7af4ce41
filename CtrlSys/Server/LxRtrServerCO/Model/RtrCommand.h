// One unit of work for a router's control point: a take, a chop, a lock/protect change, a
// logical-source change or a read. Execute calls the plug-in through the control point, updates
// the level when the router confirmed, logs the outcome in one form and marks ports invalid when
// the router rejects their numbers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Interfaces/LxRtrProtocol.h"
#include "RtrTakeAnswers.h"

class CLogFileManager2;
class CRtrControlPt;
class CRtrPhysLvl;
class CRtrPortOut;

class CRtrCommand {
 public:
  CRtrCommand(CLogFileManager2* log, const char* description) : m_log(log), m_description(description) {}
  CRtrCommand(const CRtrCommand&) = delete;
  CRtrCommand& operator=(const CRtrCommand&) = delete;
  virtual ~CRtrCommand() = default;

  virtual LxStatus Execute(CRtrControlPt* controlPoint) = 0;
  // Whether the request that queued the command is answered only once it was carried out (a
  // change that the level's router keeps on disk); such a command is given its request's slot.
  virtual bool AnswersWhenMade() const { return false; }
  void SetAnswer(CRtrTakeAnswer answer) { m_answer = std::move(answer); }
  // Called with the status the command ended with, once it was carried out.
  virtual void Answer(LxStatus status) { m_answer.Fill(status); }
  // Whether Execute may leave the command waiting for the router's saves of its changes; then
  // AwaitsSaves is true once it did, and CompleteSaved ends it (on another thread), after which
  // Answer answers. A command that may not is carried out only once the commands before it ended.
  virtual bool MayAwaitSaves() const { return false; }
  virtual bool AwaitsSaves() const { return false; }
  // Waits at most `wait` for the saves, then does what a confirmed change does (the model, the
  // outcome logged); a change whose save did not reach the disk ends failed (44).
  virtual void CompleteSaved(std::chrono::milliseconds /*wait*/) {}
  virtual void Cancel() { LogWithText(llmLxErrors, "Cancelled"); }
  virtual void ReportResult(LxStatus status) { ReportOutcome(llmLxTransactions, status); }
  void LogWithText(LxLocalLogMode level, const std::string& text) const;
  void LogWithTextAndStatus(LxLocalLogMode level, LxStatus status, const std::string& text) const;
  void ReportReadResult(LxStatus status) { ReportOutcome(llmLxDebug, status); }
  void ReportOutcome(LxLocalLogMode level, LxStatus status);
  void ReportInvalidData() const;
  virtual void Describe(std::ostream& out) const = 0;
  const char* GetDescription() const { return m_description; }
  bool LogAccepts(LxLocalLogMode level) const;

 protected:
  static void DescribeInput(std::ostream& out, std::int32_t input, std::int32_t device, std::int32_t vlid);
  static void DescribeOutput(std::ostream& out, std::int32_t output, std::int32_t device, std::int32_t vlid);
  static void DescribeUser(std::ostream& out, std::int32_t user);
  static void DescribeLevel(std::ostream& out, std::int32_t levelNumber);
  void Log(LxLocalLogMode level, const std::string& text) const;
  CLogFileManager2* GetLog() const { return m_log; }

 private:
  CLogFileManager2* const m_log;
  const char* const m_description;
  CRtrTakeAnswer m_answer;
};

// A take of one input onto one output of a level.
class CRtrCommandSetXPT : public CRtrCommand {
 public:
  CRtrCommandSetXPT(CLogFileManager2* log, const char* description, std::int32_t user, std::int32_t dstDevice,
                    const LxDevTakeData2& take, std::int32_t input, std::int32_t output, CRtrPhysLvl* level);

  LxShareRtrXPT GetShareXPT() const;
  LxDevIDAndVLID GetSourceDevice() const { return {m_take.lSrcDevID, m_take.lSrcVLID}; }
  const LxDevTakeData2& GetTakeData() const { return m_take; }
  CRtrPhysLvl* GetLevel() const { return m_level; }
  std::int32_t GetInput() const { return m_input; }
  std::int32_t GetOutput() const { return m_output; }
  std::int32_t GetUser() const { return m_user; }
  // Takes that mirror the partner or restore saved state are not logged as transactions.
  bool IsSyncTake() const { return m_take.oTakeFlags.cSyncTakeFlag == 1 || m_take.oTakeFlags.cSyncTakeFlag == 2; }
  void Describe(std::ostream& out) const override;
  // The outcome logged; a refusal is also told to the destination's subscribers.
  void ReportResult(LxStatus status) override;
  bool AnswersWhenMade() const override;

 protected:
  // 25 (after the invalid-data report) without a control point or level.
  bool CheckInputs(CRtrControlPt* controlPoint, LxStatus& status) const;
  void InvalidateRejectedOutput(LxStatus status) const;

  const std::int32_t m_user;
  const LxDevTakeData2 m_take;
  const std::int32_t m_dstDevice;
  const std::int32_t m_input;
  const std::int32_t m_output;
  const std::int32_t m_levelNumber;
  CRtrPhysLvl* const m_level;
};

class CRtrCommandSetStandardXPT final : public CRtrCommandSetXPT {
 public:
  CRtrCommandSetStandardXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                            std::int32_t input, std::int32_t output, CRtrPhysLvl* level)
      : CRtrCommandSetXPT(log, "Take command", user, dstDevice, take, input, output, level) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
};

// A take on a router that reports its own changes: the model follows when the change comes back.
class CRtrCommandSetChangeControlXPT final : public CRtrCommandSetXPT {
 public:
  CRtrCommandSetChangeControlXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice,
                                 const LxDevTakeData2& take, std::int32_t input, std::int32_t output, CRtrPhysLvl* level)
      : CRtrCommandSetXPT(log, "Take command", user, dstDevice, take, input, output, level) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
};

// A take with a virtual input or output (RtrVirtualXPT.cpp).
class CRtrCommandSetVirtualXPT final : public CRtrCommandSetXPT {
 public:
  // More hops than this through virtual crosspoints end the take with 107.
  static constexpr int kMaxReentries = 5;

  CRtrCommandSetVirtualXPT(CLogFileManager2* log, std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                           std::int32_t input, std::int32_t output, CRtrPhysLvl* level)
      : CRtrCommandSetXPT(log, "Take virtual XPT command", user, dstDevice, take, input, output, level) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  // The crosspoints only the server holds are saved by the server, when it keeps them at all:
  // such a take is answered once made, and made only once its record is on disk.
  bool AnswersWhenMade() const override;

 private:
  LxStatus Dispatch(CRtrControlPt* controlPoint);
  LxStatus PhysicalToVirtual(CRtrControlPt* controlPoint);
  LxStatus VirtualToPhysical(CRtrControlPt* controlPoint);
  LxStatus VirtualToVirtual(CRtrControlPt* controlPoint);
  LxStatus Retake(CRtrControlPt* controlPoint, std::int32_t physicalInput, std::int32_t output);
  LxStatus RetakeDownstream(CRtrControlPt* controlPoint, std::int32_t fromVirtualInput, std::int32_t physicalInput,
                            int& counter);
  LxStatus TooManyReentries(const char* what) const;
  // The output's record with this take's input saved before the take is made, when the server
  // keeps it; false (nothing made) when the save failed.
  bool SavedBeforeTake(const CRtrPortOut& output) const;
};

// Several standard takes carried out by one plug-in call when the control point can. On a
// control point that makes takes without waiting for their saves, a batch with a take answered
// once made leaves its saves to CompleteSaved: the router's thread goes on with the next
// commands while the disk catches up, and the model, the log and the answers follow the save.
class CRtrCommandSetXPTBatch final : public CRtrCommand {
 public:
  explicit CRtrCommandSetXPTBatch(CLogFileManager2* log) : CRtrCommand(log, "Take XPT batch command") {}
  // Takes ownership of standard takes only; anything else stays with the caller (false).
  bool AddToBatch(std::unique_ptr<CRtrCommand>& command);
  std::size_t Count() const { return m_takes.size(); }
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  // Each take answers the status it ended with in the last execution, or `status` if it never ran.
  void Answer(LxStatus status) override;
  void Describe(std::ostream& out) const override;
  bool MayAwaitSaves() const override { return AnyAnswersWhenMade(); }
  bool AwaitsSaves() const override { return m_saver != nullptr; }
  void CompleteSaved(std::chrono::milliseconds wait) override;

 private:
  bool AnyAnswersWhenMade() const;
  // The plug-in's statuses (as many as takes) applied to the model and logged; what Answer answers.
  void Finish(std::vector<LxStatus> statuses);

  std::vector<std::unique_ptr<CRtrCommandSetStandardXPT>> m_takes;
  std::vector<LxStatus> m_ended;  // by take, once executed
  // While the saves are awaited: the plug-in's interface that waits, the call, its statuses.
  ComPtr<ILxRtrProtocolUnsavedTakesItf> m_saver;
  std::int32_t m_call = 0;
  std::vector<LxStatus> m_unsaved;
};

struct RtrChopRequest {
  std::int32_t user = 0;
  std::int32_t interval = 0;
  LxDevIDAndVLID firstSource{0, 0};
  std::int32_t dstDevice = 0;
  LxDevTakeData2 take{};
  std::int32_t firstInput = 0;
  std::int32_t secondInput = 0;
  std::int32_t output = 0;
};

class CRtrCommandSetChop final : public CRtrCommand {
 public:
  CRtrCommandSetChop(CLogFileManager2* log, const RtrChopRequest& chop, CRtrPhysLvl* level)
      : CRtrCommand(log, "Chop command"), m_chop(chop), m_level(level) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  bool AnswersWhenMade() const override;
  void Describe(std::ostream& out) const override;
  bool UsedFallback() const { return m_fallback; }
  const RtrChopRequest& Request() const { return m_chop; }

 private:
  const RtrChopRequest m_chop;
  bool m_fallback = false;
  CRtrPhysLvl* const m_level;
};

// A lock/protect change of one port.
class CRtrCommandPortLPR : public CRtrCommand {
 public:
  CRtrCommandPortLPR(CLogFileManager2* log, const char* description, const LxLPR& lpr, std::int32_t port,
                     CRtrPhysLvl* level, bool output)
      : CRtrCommand(log, description), m_lpr(lpr), m_port(port), m_level(level), m_output(output) {}
  void Describe(std::ostream& out) const override;
  // A state kept in the server alone (every source state, a destination state the router does
  // not hold) is carried out at once by its request: in force, saved and announced before the
  // request is answered, so that no take checked after the answer passes it.
  virtual LxStatus ExecuteInServer() = 0;

 protected:
  // 25 (after the invalid-data report) without a control point or level.
  bool CheckInputs(CRtrControlPt* controlPoint) const;

  const LxLPR m_lpr;
  const std::int32_t m_port;
  CRtrPhysLvl* const m_level;

 private:
  const bool m_output;
};

class CRtrCommandSetInputLPR final : public CRtrCommandPortLPR {
 public:
  CRtrCommandSetInputLPR(CLogFileManager2* log, const LxLPR& lpr, std::int32_t port, CRtrPhysLvl* level)
      : CRtrCommandPortLPR(log, "SetInputLPR command", lpr, port, level, false) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  LxStatus ExecuteInServer() override;
};

class CRtrCommandSetOutputLPR final : public CRtrCommandPortLPR {
 public:
  CRtrCommandSetOutputLPR(CLogFileManager2* log, const LxLPR& lpr, bool inRouter, std::int32_t port, CRtrPhysLvl* level)
      : CRtrCommandPortLPR(log, "SetOutputLPR command", lpr, port, level, true), m_inRouter(inRouter) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  LxStatus ExecuteInServer() override;
  bool IsInRouter() const { return m_inRouter; }

 private:
  // The model's part once the router (when it holds the state) has answered `status`.
  LxStatus Finish(LxStatus status);

  const bool m_inRouter;
};

class CRtrCommandSetLogicalSrc final : public CRtrCommand {
 public:
  CRtrCommandSetLogicalSrc(CLogFileManager2* log, const LxSetLogicalSrcData3& data, CRtrPhysLvl* level)
      : CRtrCommand(log, "Set Logical Src command"), m_data(data), m_level(level) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;

 private:
  const LxSetLogicalSrcData3 m_data;
  CRtrPhysLvl* const m_level;
};
