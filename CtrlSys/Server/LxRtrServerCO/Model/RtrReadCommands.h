// The commands that read a router's state; the polling and the level reads run them directly
// through the control point manager, not through the queue.
#pragma once

#include "RtrCommand.h"

// Asks for one output number without naming a level.
class CRtrCommandGetMultiLevelOutputXPT final : public CRtrCommand {
 public:
  CRtrCommandGetMultiLevelOutputXPT(CLogFileManager2* log, std::int32_t output, std::vector<LxLvlNumAndPortNum>& entries)
      : CRtrCommand(log, "Get MultiLevel XPT command"), m_output(output), m_entries(entries) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;

 private:
  const std::int32_t m_output;
  // Refers to the caller's vector, which must outlive the command and is where the answer is found
  // after Execute.
  std::vector<LxLvlNumAndPortNum>& m_entries;
};

// Carries neither a level nor a single output number, so Describe has nothing to add to the
// command's name.
class CRtrCommandGetXPTUpdates final : public CRtrCommand {
 public:
  CRtrCommandGetXPTUpdates(CLogFileManager2* log, std::vector<std::int32_t>& outputs,
                           std::vector<LxLvlNumAndPortNum>& entries)
      : CRtrCommand(log, "Get XPT Updates command"), m_outputs(outputs), m_entries(entries) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream&) const override {}

 private:
  // Both vectors belong to the caller and are passed on as they are. Neither is cleared by
  // Execute, so old content is the caller's concern.
  std::vector<std::int32_t>& m_outputs;
  std::vector<LxLvlNumAndPortNum>& m_entries;
};

// Keeps its answer inside the command, unlike the reads that fill a caller's vector.
class CRtrCommandGetPhysLvlInfo final : public CRtrCommand {
 public:
  CRtrCommandGetPhysLvlInfo(CLogFileManager2* log, std::int32_t levelNumber)
      : CRtrCommand(log, "Get PhysLvl Info command"), m_levelNumber(levelNumber) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;
  // Refers into the command: copy it before the command is destroyed or executed again, and check
  // the status of Execute before using it.
  const LxPhysLvlInfoFromRtr& GetInfo() const { return m_info; }

 private:
  const std::int32_t m_levelNumber;
  LxPhysLvlInfoFromRtr m_info{};
};

// Whether a KM4471 machine-control card has the roles of source and destination reversed.
class CRtrCommandGetKM4471ReverseSrcDstFlag final : public CRtrCommand {
 public:
  CRtrCommandGetKM4471ReverseSrcDstFlag(CLogFileManager2* log, std::int32_t levelNumber)
      : CRtrCommand(log, "Get KM4471 Reverse Src/Dst command"), m_levelNumber(levelNumber) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;
  // False is also the value before any read and the one Execute starts from, so it means "not
  // reversed" only after a successful Execute.
  bool GetFlag() const { return m_reverse; }

 private:
  const std::int32_t m_levelNumber;
  bool m_reverse = false;
};

// Reads changes for a single level, given by number; the results go to the caller's vectors, which
// must live as long as the command.
class CRtrCommandGetOutputXPTAndLPRChanges final : public CRtrCommand {
 public:
  CRtrCommandGetOutputXPTAndLPRChanges(CLogFileManager2* log, std::int32_t levelNumber,
                                       std::vector<std::int32_t>& outputs, std::vector<LxOutputXPTAndLPR>& entries)
      : CRtrCommand(log, "Get Output XPT and LPR changes command"),
        m_levelNumber(levelNumber),
        m_outputs(outputs),
        m_entries(entries) {}
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;

 private:
  const std::int32_t m_levelNumber;
  std::vector<std::int32_t>& m_outputs;
  std::vector<LxOutputXPTAndLPR>& m_entries;
};

// A read of a block of outputs; T is what one output answers.
template <typename T>
class CRtrCommandGetXPTsTemplate : public CRtrCommand {
 public:
  CRtrCommandGetXPTsTemplate(CLogFileManager2* log, const char* description, std::int32_t levelNumber,
                             std::int32_t first, std::int32_t count)
      : CRtrCommand(log, description), m_levelNumber(levelNumber), m_first(first), m_count(count) {}

  // Holds what the block reads have in common: the null check, clearing old answers, running out
  // of memory and the report. A subclass should not repeat these steps.
  LxStatus Execute(CRtrControlPt* controlPoint) override;
  void Describe(std::ostream& out) const override;
  // Valid while the command lives; the next Execute empties the same vector.
  const std::vector<T>& Answers() const { return m_answers; }

 protected:
  // Called with an existing control point and an empty vector. It may let std::bad_alloc escape,
  // since Execute turns that into sLxMemoryError.
  virtual LxStatus Read(CRtrControlPt& controlPoint, std::vector<T>& answers) = 0;
  std::int32_t LevelNumber() const { return m_levelNumber; }
  std::int32_t First() const { return m_first; }
  std::int32_t Count() const { return m_count; }

 private:
  std::vector<T> m_answers;
  const std::int32_t m_levelNumber;
  // The block is a start and a length, not a start and an end: first 17 with count 16 means
  // outputs 17 to 32.
  const std::int32_t m_first;
  const std::int32_t m_count;
};

// Answers with crosspoints alone; use the variant with LPRs when lock and protect states are
// needed from the same read.
class CRtrCommandGetOutputXPTs final : public CRtrCommandGetXPTsTemplate<LxOutputXPT> {
 public:
  CRtrCommandGetOutputXPTs(CLogFileManager2* log, std::int32_t levelNumber, std::int32_t first, std::int32_t count)
      : CRtrCommandGetXPTsTemplate(log, "Get Output XPTs command", levelNumber, first, count) {}

 protected:
  LxStatus Read(CRtrControlPt& controlPoint, std::vector<LxOutputXPT>& answers) override;
};

class CRtrCommandGetOutputXPTsAndLPRs final : public CRtrCommandGetXPTsTemplate<LxOutputXPTAndLPR> {
 public:
  CRtrCommandGetOutputXPTsAndLPRs(CLogFileManager2* log, std::int32_t levelNumber, std::int32_t first,
                                  std::int32_t count)
      : CRtrCommandGetXPTsTemplate(log, "Get Output XPTs and LPRs command", levelNumber, first, count) {}

 protected:
  LxStatus Read(CRtrControlPt& controlPoint, std::vector<LxOutputXPTAndLPR>& answers) override;
};

// Uses the control point's KM4471 request instead of the general one, and has its own answer type.
class CRtrCommandGetKM4471XPTs final : public CRtrCommandGetXPTsTemplate<LxKM4471MCXPT> {
 public:
  CRtrCommandGetKM4471XPTs(CLogFileManager2* log, std::int32_t levelNumber, std::int32_t first, std::int32_t count)
      : CRtrCommandGetXPTsTemplate(log, "KM4471 MC Get Output XPTs command", levelNumber, first, count) {}

 protected:
  LxStatus Read(CRtrControlPt& controlPoint, std::vector<LxKM4471MCXPT>& answers) override;
};

// Keeps other source files from instantiating these classes themselves; the matching definitions
// are in RtrReadCommands.cpp.
extern template class CRtrCommandGetXPTsTemplate<LxOutputXPT>;
extern template class CRtrCommandGetXPTsTemplate<LxKM4471MCXPT>;
extern template class CRtrCommandGetXPTsTemplate<LxOutputXPTAndLPR>;
