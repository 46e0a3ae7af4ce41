// A server process for the agent's tests: it registers its process object with the host agent
// (as every component process does, through CLxProcessWrapper) and runs until SIGTERM, when it
// unregisters and ends. Its file name carries a system image prefix; the tests copy it into the
// install's program folder, where the agent takes it for one of the system's programs.
#include <csignal>

#include "Platform/Com/Activation.h"
#include "Platform/Sys/Signals.h"
#include "Utilities/Component/LxProcessImpl.h"

int main() {
  const lx::SignalSet stop{SIGTERM};
  stop.Block();  // before any thread starts
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    CLxProcessWrapper process;
    while (stop.Wait(std::nullopt) == 0) {  // 0: interrupted, not asked to stop
    }
  }
  CoUninitialize();
  return 0;
}
