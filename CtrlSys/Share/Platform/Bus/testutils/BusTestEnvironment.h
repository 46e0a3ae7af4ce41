// A private bus for one test program or case: a temporary install root (registry, service
// directory) and a dbus-daemon on it, with LX_BUS_ADDRESS pointing there. Its tear-down ends the
// process's connection to that bus, so that a case after it in the same process connects to
// a bus of its own:
//   ::testing::AddGlobalTestEnvironment(new lx::bus::testing::BusTestEnvironment);
// or, in a test body, `lx::bus::testing::BusTestEnvironment bus; bus.SetUp();`.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"

namespace lx::bus::testing {

// The tests run with the socket buffers of the service account the system runs as, also when
// started as root: without CAP_NET_ADMIN the bus library cannot force its large buffers, for
// this process and for everything it starts (the daemon and the servers). The capability stays
// in this thread's permitted set only, so that a later case can still raise it for a moment to
// bring up the loopback of a network namespace of its own; nothing this process starts gets it.
inline void DropSocketBufferPrivilege() {
  ::prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  const unsigned bit = 1u << (CAP_NET_ADMIN % 32);
  data[CAP_NET_ADMIN / 32].effective &= ~bit;
  data[CAP_NET_ADMIN / 32].inheritable &= ~bit;
  ::syscall(SYS_capset, &header, data);
}

class BusTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DropSocketBufferPrivilege();
    std::string pattern = (std::filesystem::temp_directory_path() / "lxbus.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
    // Everything the daemon starts inherits this environment: the registry and service files of
    // the temporary root, and no other bus.
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    ::unsetenv("LX_REGISTRY_DIR");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DBUS_STARTER_ADDRESS");
    ::unsetenv("LX_BUS_ADDRESS");
    std::string error;
    m_bus = PrivateBus::Start(m_root + "/run", m_root + "/share/dbus-1/services", &error);
    if (!m_bus) throw std::runtime_error("private bus: " + error);
    ::setenv("LX_BUS_ADDRESS", m_bus->Address().c_str(), 1);
  }
  void TearDown() override {
    EndBusConnectionForTest();
    m_bus.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  const std::string& Root() const { return m_root; }
  const std::string& Address() const { return m_bus->Address(); }

 private:
  std::string m_root;
  std::unique_ptr<PrivateBus> m_bus;
};

}  // namespace lx::bus::testing
