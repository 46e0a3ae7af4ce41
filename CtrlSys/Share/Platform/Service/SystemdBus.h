// The D-Bus connection to systemd's manager that both systemd back ends use (sd-bus).
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace lx::systemd {

inline constexpr const char* kService = "org.freedesktop.systemd1";
inline constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
inline constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

struct BusCloser {
  void operator()(sd_bus* bus) const;
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// The system bus for an empty address, else the bus there; null when it cannot be reached.
// Every method call on it times out after callTimeoutUsec.
Bus OpenBus(const std::string& address, std::uint64_t callTimeoutUsec);

// The error a failed call fills in, freed with its owner.
class CallError {
 public:
  CallError() = default;
  ~CallError();
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  sd_bus_error* Get() { return &m_error; }
  // "name: message" of the error, or the fallback when the call set none.
  std::string Text(const std::string& fallback) const;

 private:
  sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

}  // namespace lx::systemd
