// What the benchmarks of a distributor on a private bus share: the run's folder with its bus, and
// the servers registered, started and initialised as the system master would.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxCommon.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Com/Activation.h"

namespace lx::bench {

namespace fs = std::filesystem;

// A folder of the run's own with a private bus in it, for the servers started on demand.
class BenchRoot {
 public:
  bool Start(std::string* error) {
    std::string pattern = (fs::temp_directory_path() / "lxbench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    m_root = pattern;
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    ::setenv("LX_USERLOCAL_ROOT", (m_root + "/userlocal").c_str(), 1);
    ::unsetenv("LX_REGISTRY_DIR");
    m_bus = lx::bus::PrivateBus::Start(m_root + "/run", m_root + "/share/dbus-1/services", error);
    if (!m_bus) return false;
    ::setenv("LX_BUS_ADDRESS", m_bus->Address().c_str(), 1);
    return true;
  }
  // The servers end with their bus.
  ~BenchRoot() {
    m_bus.reset();
    std::error_code ec;
    if (!m_root.empty()) fs::remove_all(m_root, ec);
  }
  const std::string& Path() const { return m_root; }

 private:
  std::string m_root;
  std::unique_ptr<lx::bus::PrivateBus> m_bus;
};

inline bool Registered(std::initializer_list<const char*> programs) {
  return std::all_of(programs.begin(), programs.end(), [](const char* program) {
    return std::system(("'" + std::string(program) + "' /RegServer").c_str()) == 0;
  });
}

// As the system master: create the class and initialise it with the database server's object.
template <class I>
inline ComPtr<I> Started(const CLSID& clsid, ILxData* data) {
  ComPtr<I> itf;
  ComPtr<ILxMajorComponentItf> major;
  LxStatus status = sLxUnknownSWError;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::kIid, itf.PutVoid())) || FAILED(itf.As(major)) ||
      FAILED(major->Initialize(data, 0, &status))) {
    return nullptr;
  }
  return itf;
}

template <class I>
inline void Shutdown(const ComPtr<I>& itf) {
  ComPtr<ILxMajorComponentItf> major;
  if (itf && SUCCEEDED(itf.As(major))) major->Shutdown();
}

}  // namespace lx::bench
