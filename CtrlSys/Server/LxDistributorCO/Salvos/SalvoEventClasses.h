// The event classes behind MakeSalvoEvent: the takes (one level, all levels, the previous
// source), lock/protect of source or destination levels, and the pause.
#pragma once

#include "SalvoEvent.h"

namespace lx::salvo {

// The events that make takes to one destination device in one TakeByMode call.
class CLxTakesSalvoEvent : public CLxSalvoEvent {
 public:
  using CLxSalvoEvent::CLxSalvoEvent;
  bool Execute(const SalvoContext& context) override;
  void Preview(const SalvoContext& context, ReleasedItems& released, std::vector<std::string>* lines) override;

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
