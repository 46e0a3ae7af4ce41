// Holders of an HRESULT: CComHresult gives the system's text for it; CLoggingHresult also writes
// a failed value, with the source position, to a component's log at level Errors.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/Com/HResult.h"

class CLogFileManager2;

namespace lx {
// The system's message text for `hr` into `text`; false (text "Unknown Error") when it has none.
bool GetSystemErrorText(HRESULT hr, std::string& text);
}  // namespace lx

class CComHresult {
 public:
  CComHresult() = default;
  CComHresult(HRESULT hr) : m_hr(hr) {}
  virtual ~CComHresult() = default;

  CComHresult& operator=(HRESULT hr) {
    m_hr = hr;
    return *this;
  }
  operator HRESULT() const { return m_hr; }

  // Does nothing here; CLoggingHresult logs.
  virtual void LogIfFailedW(const std::string& sourcePath, int line);
  // The system's text for the value (at most size - 1 characters), "Unknown Error" when none.
  virtual void GetErrorText(char* buffer, std::size_t size) const;
  std::string GetErrorText() const;

 protected:
  HRESULT m_hr = S_OK;
};

class CLoggingHresult : public CComHresult {
 public:
  // The manager is not owned and may be null (then nothing is logged).
  explicit CLoggingHresult(CLogFileManager2* logFileManager = nullptr) : m_logFileManager(logFileManager) {}

  CLoggingHresult& operator=(HRESULT hr) {
    m_hr = hr;
    return *this;
  }

  // With a manager, a failed value other than E_NOCURRENTRECORD (an empty query result, an
  // ordinary outcome) logs "<file>(<line>) : error 0x<hex> : <text>" at level Errors.
  void LogIfFailedW(const std::string& sourcePath, int line) override;
  virtual void LogIfFailed(const std::string& sourcePath, int line) { LogIfFailedW(sourcePath, line); }

 private:
  CLogFileManager2* m_logFileManager;
};
