#include "Platform/Service/SystemdBus.h"

namespace lx::systemd {

// Sends what is still queued, closes and frees the bus object however far its start got.
void BusCloser::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }

Bus OpenBus(const std::string& address, std::uint64_t callTimeoutUsec) {
  sd_bus* rawBus = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&rawBus) < 0) return nullptr;  // frees what it made on failure
    Bus bus(rawBus);
    if (sd_bus_set_method_call_timeout(bus.get(), callTimeoutUsec) < 0) return nullptr;
    return bus;
  }
  if (sd_bus_new(&rawBus) < 0) return nullptr;
  Bus bus(rawBus);
  // A bus daemon answers nothing before the client's Hello, which sd_bus_start sends for a bus
  // client; set before the start, the time-out covers that call too.
  if (sd_bus_set_address(bus.get(), address.c_str()) < 0 || sd_bus_set_bus_client(bus.get(), 1) < 0 ||
      sd_bus_set_method_call_timeout(bus.get(), callTimeoutUsec) < 0 || sd_bus_start(bus.get()) < 0) {
    return nullptr;
  }
  return bus;
}

CallError::~CallError() { sd_bus_error_free(&m_error); }

std::string CallError::Text(const std::string& fallback) const {
  if (!sd_bus_error_is_set(&m_error)) return fallback;
  std::string text = m_error.name;
  if (m_error.message != nullptr) text += std::string(": ") + m_error.message;
  return text;
}

}  // namespace lx::systemd
