// Results of socket and LXEP operations: the socket-level status, the LXEP status that adds
// the LXEP code and the error ID of the last error reply, and the exception thrown with the
// same fields.
#pragma once

#include <cstdint>
#include <string>

// The outcome of one socket operation: error flag, text, and the WinSock error number
// (-1 where no number applies, 0 for an unreachable host).
class CEnetConnectionStatus {
 public:
  CEnetConnectionStatus() = default;
  CEnetConnectionStatus(bool error, std::string text, std::int32_t code)
      : m_error(error), m_text(std::move(text)), m_code(code) {}
  CEnetConnectionStatus(const CEnetConnectionStatus&) = default;
  CEnetConnectionStatus& operator=(const CEnetConnectionStatus&) = default;
  virtual ~CEnetConnectionStatus() = default;

  virtual const std::string& GetText() const { return m_text; }
  virtual std::int32_t GetErrorCode() const { return m_code; }
  virtual bool IsError() const { return m_error; }

  // Marks a socket-level failure.
  void SetError(std::string text, std::int32_t code) {
    m_error = true;
    m_text = std::move(text);
    m_code = code;
  }
  // Copies the socket-level fields from another status (an exception, say).
  void SetSocketFields(const CEnetConnectionStatus& other) {
    m_error = other.m_error;
    m_text = other.m_text;
    m_code = other.m_code;
  }
  void ClearError() { *this = CEnetConnectionStatus(); }

 private:
  bool m_error = false;
  std::string m_text;
  std::int32_t m_code = 0;
};

// LXEP status codes the client sets itself (texts: GetStatusText).
namespace lx::lxep {
enum StatusCode : std::int32_t {
  kStatusSuccess = 0,
  kStatusBodyTooLong = 1,
  kStatusUnknown = 2,
  kStatusBusy = 6,
  kStatusBadRequestLength = 7,
  kStatusNoSocket = 22,
  kStatusTransmitFailure = 23,
  kStatusResponseTimeout = 31,
  kStatusInvalidData = 32,
  kStatusSequenceError = 37,
  kStatusTransitionInProcess = 38,
  kStatusCommandResult = 40,
  kStatusErrorReply = 49,
};
}  // namespace lx::lxep

class CEnetConnLxepStatus : public CEnetConnectionStatus {
 public:
  // True when the socket error flag is clear and the status code is 0.
  bool IsSuccess() const { return !IsError() && m_status == 0; }

  std::int32_t m_status = lx::lxep::kStatusUnknown;
  std::int32_t m_errorId = 0;
};

// Thrown by value, caught by reference; carries the same three fields.
class CSocketException : public CEnetConnectionStatus {
 public:
  using CEnetConnectionStatus::CEnetConnectionStatus;
};

// Fills `text` with the status's text: empty for a success, the socket text after
// "Ethernet socket error: " when the error flag is set, else the text of the code.
void GetStatusText(const CEnetConnLxepStatus& status, std::string& text);
