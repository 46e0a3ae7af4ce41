// A service program of the wrapper alone: its body says when it runs and waits to be stopped.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Platform/ServiceWrapper/ServiceWrapper.h"

int main(int argc, char** argv) {
  lx::ServiceWrapper wrapper("LxWrapperTestService");
  std::mutex lock;
  std::condition_variable stopped;
  bool stop = false;
  const auto body = [&] {
    std::puts("body running");
    std::fflush(stdout);
    std::unique_lock held(lock);
    stopped.wait(held, [&] { return stop; });
    std::puts("body returns");
    std::fflush(stdout);
  };
  const auto requestStop = [&] {
    std::lock_guard held(lock);
    stop = true;
    stopped.notify_all();
  };
  return wrapper.RunCommandLine({argv + 1, argv + argc}, body, requestStop,
                                "  LxWrapperTestService [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]");
}
