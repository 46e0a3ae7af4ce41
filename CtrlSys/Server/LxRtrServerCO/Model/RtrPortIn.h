// Input ports: the devices wired to an input, its logical source, and the outputs it feeds;
// virtual inputs are half of a virtual crosspoint pair.
#pragma once

#include <set>
#include <vector>

#include "RtrPort.h"

class CRtrPhysLvl;
class CRtrPortOut;
class CRtrPortVirtualOut;
class CDeviceLookup;

class CRtrPortAdvIn : public virtual CRtrPort {
 public:
  CRtrPortAdvIn(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name = "Input");

  void RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const;
  LxStatus OkToChangeInputLPR(std::int32_t user, LxLockProtRel requested) const;
  LxStatus OkToSwitch(LxTakeMode mode, std::int32_t user) const;
  virtual void AddOutput(CRtrPortOut* output);
  virtual void RemoveOutput(CRtrPortOut* output);
  void NotifyAll() { NotifyLPR(1); }
  void ClearDevices();
  void AddDevice(const LxDevIDAndVLID& device, bool atFront);
  // The logical source when both its IDs are set, else the first device; false with {0, 0}.
  bool GetDevice(LxDevIDAndVLID& device) const;
  LxStatus SetLogicalSrc(const LxGetLogicalSrcData3& logical);
  LxStatus GetLogicalSrc(LxGetLogicalSrcData3& logical) const;
  LxGetLogicalSrcData3 LogicalSrc() const;
  // The numbers of the outputs this input feeds, with the input's lock/protect state.
  virtual LxStatus GetOutputs(std::vector<std::int32_t>& outputs, LxLPR& lpr) const;
  virtual bool HasOutputs() const;
  bool HasOutput(const CRtrPortOut* output) const;
  virtual void CollectOutputNumbers(std::set<std::int32_t>& numbers) const;
  bool NotifyOutputChange(std::int32_t output, LxRtrNotifyProperties property);
  void ClearOutputs();
  void NotifyLPR(NotifyMode mode) override;

 protected:
  // The outputs this input feeds, ordered by address; read under the port lock.
  const std::set<CRtrPortOut*>& OutputSet() const { return m_outputs; }

 private:
  std::vector<LxDevIDAndVLID> m_devices;
  LxGetLogicalSrcData3 m_logical{sLxUnknownPortStatus, {0, 0}, {0, 0}};
  std::set<CRtrPortOut*> m_outputs;
};

class CRtrPortVirtualIn final : public CRtrPortAdvIn {
 public:
  CRtrPortVirtualIn(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink)
      : CRtrPort(level, port, sink, "Virtual Input"), CRtrPortAdvIn(level, port, sink, "Virtual Input") {}

  bool IsVirtual() const override { return true; }
  void SetPair(CRtrPortVirtualOut* pair) { m_pair = pair; }
  CRtrPortVirtualOut* GetPair() const { return m_pair; }

 private:
  CRtrPortVirtualOut* m_pair = nullptr;
};
