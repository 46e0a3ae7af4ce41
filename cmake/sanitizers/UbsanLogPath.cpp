// Linked into every program of the address build: GCC's UndefinedBehaviorSanitizer runtime, a
// library of its own beside AddressSanitizer's, ignores log_path in UBSAN_OPTIONS and writes its
// reports to standard error, where nobody sees those of a process whose end is ignored. Its
// report path is set here, from that option, before main runs.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// The value of the last log_path in UBSAN_OPTIONS (options are separated by ':'); empty if none.
std::string UbsanLogPath() {
  const char* options = std::getenv("UBSAN_OPTIONS");
  if (options == nullptr) return {};
  const std::string text = options;
  const std::string key = "log_path=";
  std::string path;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    if (at != 0 && text[at - 1] != ':') continue;
    const std::size_t start = at + key.size();
    const std::size_t end = text.find(':', start);
    path = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return path;
}

__attribute__((constructor)) void DirectUbsanReports() {
  const std::string path = UbsanLogPath();
  if (path.empty()) return;
  void* ubsan = ::dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (ubsan == nullptr) return;
  // The runtime's own copy of the function: the one the program would bind to is ASan's.
  using SetReportPath = void (*)(const char*);
  if (auto set = reinterpret_cast<SetReportPath>(::dlsym(ubsan, "__sanitizer_set_report_path"))) set(path.c_str());
}

}  // namespace
