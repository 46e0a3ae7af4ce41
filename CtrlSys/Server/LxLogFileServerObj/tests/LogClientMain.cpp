// A component for the log server's tests: a process that logs through its own log front end,
// "<source> line <n>" for n from 0 to count - 1, one every interval milliseconds, then lets the
// log file server go and ends. Given a file, it goes on logging after the count until that file
// exists, so that it holds the server for as long as a test needs.
//   LxLogServerTestClient <source> <count> [<interval ms> [<file>]]
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Com/Activation.h"
#include "Utilities/Log/LogFileManager2.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string source = argv[1];
  const int count = std::stoi(argv[2]);
  const std::chrono::milliseconds interval(argc > 3 ? std::stoi(argv[3]) : 0);
  const std::string until = argc > 4 ? argv[4] : "";
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    CLogFileManager2 log;
    log.SetSourceName(source);
    log.SetLogMode(llmLxVerboseDebug);
    for (int i = 0; i < count || (!until.empty() && !std::filesystem::exists(until)); ++i) {
      log.Log(llmLxSystemEvents, source + " line " + std::to_string(i));
      if (interval.count() > 0) std::this_thread::sleep_for(interval);
    }
    log.ReleaseLogServer();
  }
  CoUninitialize();
  return 0;
}
