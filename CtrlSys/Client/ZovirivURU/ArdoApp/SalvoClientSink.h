// CLxSalvoClientSink: where the Salvos page hears how a salvo run ended, both from the
// controller (a system salvo, ILxSalvoClient2Itf) and from a local run (CLxSalvoResultClient).
// It holds a plain pointer to its receiver, which clears it before it goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/Salvo/SalvoResult.h"

class CSalvoRunReceiver {
 public:
  virtual ~CSalvoRunReceiver() = default;
  // True when the error list is wanted as well.
  virtual bool OnSalvoComplete(LxStatus status) = 0;
  virtual void OnSalvoErrors(const std::vector<SalvoErrorEntry>& errors) = 0;
};

class CLxSalvoClientSink : public ComObject<ILxSalvoClient2Itf>, public CLxSalvoResultClient {
 public:
  void SetReceiver(CSalvoRunReceiver* receiver) { m_receiver = receiver; }

  // ILxSalvoClient2Itf
  HRESULT SalvoCompleteCallback(std::int32_t lSalvoID, LxStatus eStatus) override;
  HRESULT SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& poErrorData) override;

  // CLxSalvoResultClient
  bool SalvoCompleteCallback(LxStatus status) override;
  void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) override;

 private:
  CSalvoRunReceiver* m_receiver = nullptr;
};
