// The scripted hybrid frame (hybrid_frame_sim.py) as a python3 process of the test, listening on
// a free loopback port.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Sys/ChildProcess.h"

namespace lx::hybrid::test {

// Owns the simulator process and its port file; destroying the object ends the frame, which tests
// use to break a session.
class FrameSimProcess {
 public:
  // Returns once the simulator has written its port, or after about 20 s with a test failure and
  // port 0.
  explicit FrameSimProcess(const std::vector<std::string>& options = {}) {
    static int instance = 0;
    // The process id and the counter give every instance its own file, so two frames in one test
    // program do not mix up their ports.
    m_portFile = (std::filesystem::path(::testing::TempDir()) /
                  ("hybrid-frame-" + std::to_string(::getpid()) + "-" + std::to_string(++instance) + ".port"))
                     .string();
    // A leftover file would otherwise be read as the port of the new process.
    std::filesystem::remove(m_portFile);
    std::vector<std::string> arguments{LX_HYBRID_FRAME_SIM, "--port-file", m_portFile};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::string error;
    m_process = ChildProcess::Start("/usr/bin/python3", arguments, &error);
    EXPECT_TRUE(m_process) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Port 0 means not yet known. A missing or still empty file leaves it at 0, so the loop tries
    // again; a process that failed to start skips the loop.
    while (m_process && m_port == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(m_portFile);
      if (!(in >> m_port)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(m_port, 0) << "the frame simulator did not start";
  }
  ~FrameSimProcess() {
    // The process is stopped before its port file is removed.
    if (m_process) m_process->Stop(SIGTERM, std::chrono::milliseconds(2000));
    std::filesystem::remove(m_portFile);
  }

  std::uint16_t Port() const { return m_port; }

 private:
  std::string m_portFile;
  std::unique_ptr<ChildProcess> m_process;
  std::uint16_t m_port = 0;
};

}  // namespace lx::hybrid::test
