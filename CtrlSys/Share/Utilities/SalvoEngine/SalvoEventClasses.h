// The event classes behind MakeSalvoEvent: the takes (one level, all levels, the previous
// source), lock/protect of source or destination levels, and the pause.
#pragma once

#include <span>

#include "Utilities/SalvoEngine/SalvoEvent.h"

namespace lx::salvo {

// The events that make takes to one destination device in one TakeByMode call.
class CLxTakesSalvoEvent : public CLxSalvoEvent {
 public:
  using CLxSalvoEvent::CLxSalvoEvent;
  bool Execute(const SalvoContext& context) override;
  void Preview(const SalvoContext& context, ReleasedItems& released, std::vector<std::string>* lines) override;

  // For a salvo that sends the takes of several lines in one call: the destination device, the
  // takes, and what the call answered for them (the line's errors; true when all succeeded).
  std::int32_t Destination() const { return m_operation.destDevice; }
  std::vector<LxDevTakeData2> PlannedTakes(const SalvoContext& context) const { return Takes(context); }
  bool Record(const SalvoContext& context, std::span<const LxDevTakeData2> takes, std::span<const LxStatus> statuses,
              LxStatus overall);
  // Whether the takes may be worked out before the lines ahead of this one have run.
  virtual bool PlannedAhead() const { return true; }

 protected:
  // The takes to make; empty when there are none or they cannot be worked out.
  virtual std::vector<LxDevTakeData2> Takes(const SalvoContext& context) const = 0;
};

// TAKE: one source level to one destination level.
class CLxTakeSalvoEvent final : public CLxTakesSalvoEvent {
 public:
  using CLxTakesSalvoEvent::CLxTakesSalvoEvent;
  std::string GetDescription(const SalvoNames& names) const override;

 protected:
  std::vector<LxDevTakeData2> Takes(const SalvoContext& context) const override;
};

// TAKE_ALL: the source device to the destination device on every level the preset mapping pairs.
class CLxTakeAllSalvoEvent final : public CLxTakesSalvoEvent {
 public:
  using CLxTakesSalvoEvent::CLxTakesSalvoEvent;
  std::string GetDescription(const SalvoNames& names) const override;

 protected:
  std::vector<LxDevTakeData2> Takes(const SalvoContext& context) const override;
};

// PREVSRC, PREVSRC_ALL: the previous source of one or every destination level, taken again.
class CLxPreviousSrcSalvoEvent final : public CLxTakesSalvoEvent {
 public:
  using CLxTakesSalvoEvent::CLxTakesSalvoEvent;
  std::string GetDescription(const SalvoNames& names) const override;
  // The previous source is read when the line runs: a line ahead may change it.
  bool PlannedAhead() const override { return false; }

 protected:
  std::vector<LxDevTakeData2> Takes(const SalvoContext& context) const override;
};

// SOURCE_LPR, SOURCE_LPR_ALL, DEST_LPR, DEST_LPR_ALL: one SetLockProtect call for one level or
// every level of the device in that direction.
class CLxLockProtectSalvoEvent final : public CLxSalvoEvent {
 public:
  using CLxSalvoEvent::CLxSalvoEvent;
  bool Execute(const SalvoContext& context) override;
  std::string GetDescription(const SalvoNames& names) const override;
  void Preview(const SalvoContext& context, ReleasedItems& released, std::vector<std::string>* lines) override;

 private:
  LxDevDirection Direction() const;
  bool AllLevels() const;
  // Empty when the device has no levels in that direction.
  std::vector<LxLPRSetData> Entries(const SalvoContext& context) const;
};

// PAUSE: waits before the next line runs (less when the salvo is stopped).
class CLxPauseSalvoEvent final : public CLxSalvoEvent {
 public:
  using CLxSalvoEvent::CLxSalvoEvent;
  bool Execute(const SalvoContext& context) override;
  std::string GetDescription(const SalvoNames& names) const override;
  void Preview(const SalvoContext& context, ReleasedItems& released, std::vector<std::string>* lines) override;
};

}  // namespace lx::salvo
