// Carries one output status up a chain of virtual crosspoints: when an output fed through
// virtual outputs becomes embedder bypassed, every virtual output on its chain shows it, and
// returns to 0 with it.
#pragma once

#include <map>

#include "Interfaces/LxTypes.h"

class CRtrPortOut;

class CVirtualPortStatusAdapterItf {
 public:
  virtual ~CVirtualPortStatusAdapterItf() = default;
  virtual void Apply(CRtrPortOut& output, LxStatus previous) const = 0;
};

class CVirtualPortEmbedderBypassAdapter final : public CVirtualPortStatusAdapterItf {
 public:
  void Apply(CRtrPortOut& output, LxStatus previous) const override;
};

class CVirtualPortSuccessAdapter final : public CVirtualPortStatusAdapterItf {
 public:
  void Apply(CRtrPortOut& output, LxStatus previous) const override;
};

class CVirtualPortStatusAdapterMgrItf {
 public:
  virtual ~CVirtualPortStatusAdapterMgrItf() = default;
  virtual void Apply(CRtrPortOut& output, LxStatus previous) = 0;
  virtual void RegisterAdapter(LxStatus status, const CVirtualPortStatusAdapterItf* adapter) = 0;
};

// The process's manager, holding the bypass adapter under 110 and the success adapter under 0.
class CVirtualPortStatusAdapterMgr final : public CVirtualPortStatusAdapterMgrItf {
 public:
  static CVirtualPortStatusAdapterMgr& Instance();

  // Only for an output whose source is a virtual input; the adapter of its current status.
  void Apply(CRtrPortOut& output, LxStatus previous) override;
  // A status already registered keeps its first adapter.
  void RegisterAdapter(LxStatus status, const CVirtualPortStatusAdapterItf* adapter) override;

 private:
  CVirtualPortStatusAdapterMgr();
  std::map<LxStatus, const CVirtualPortStatusAdapterItf*> m_adapters;
};
