/*
 * Passes the outcome of a salvo run to one receiver. The controller's callbacks are converted and
 * sent through the overloads for local runs, so both kinds of run share one path; with no receiver
 * set, a result is dropped.
 */
#include "SalvoClientSink.h"

HRESULT CLxSalvoClientSink::SalvoCompleteCallback(std::int32_t, LxStatus eStatus) {
  SalvoCompleteCallback(eStatus);
  return S_OK;
}

HRESULT CLxSalvoClientSink::SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& poErrorData) {
  std::vector<SalvoErrorEntry> errors;
  for (const LxSalvoErrorData& error : poErrorData) errors.push_back({error.eStatus, error.tbsErrorText});
  SalvoErrorDataCallback(std::move(errors));
  return S_OK;
}

bool CLxSalvoClientSink::SalvoCompleteCallback(LxStatus status) {
  // False without a receiver, which also means that no error list is wanted.
  return m_receiver != nullptr && m_receiver->OnSalvoComplete(status);
}

void CLxSalvoClientSink::SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) {
  if (m_receiver != nullptr) m_receiver->OnSalvoErrors(errors);
}
