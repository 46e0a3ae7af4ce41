// A fault that the build's sanitizer reports, for the tests of the launcher.
#pragma once

#include <thread>

namespace lx::testing {

#if defined(LX_ADDRESS_SANITIZER)
inline constexpr const char* kSanitizerFaultReport = "AddressSanitizer: heap-use-after-free";
#elif defined(LX_THREAD_SANITIZER)
inline constexpr const char* kSanitizerFaultReport = "ThreadSanitizer: data race";
#else
inline constexpr const char* kSanitizerFaultReport = nullptr;  // no sanitizer in this build
#endif

// Commits the fault kSanitizerFaultReport names; nothing in a build without a sanitizer.
inline void CommitSanitizerFault() {
#if defined(LX_ADDRESS_SANITIZER)
  int* volatile value = new int(7);
  delete value;
  [[maybe_unused]] volatile int read = *value;
#elif defined(LX_THREAD_SANITIZER)
  int shared = 0;
  std::thread first([&] { ++shared; });
  std::thread second([&] { ++shared; });
  first.join();
  second.join();
#endif
}

#if defined(LX_ADDRESS_SANITIZER)
// The address build checks for undefined behaviour too (UBSan, a runtime of its own).
inline constexpr const char* kUndefinedBehaviourReport = "runtime error: signed integer overflow";
#else
inline constexpr const char* kUndefinedBehaviourReport = nullptr;
#endif

#if defined(LX_ADDRESS_SANITIZER)
// The address build finds leaks at exit (LeakSanitizer, part of AddressSanitizer).
inline constexpr const char* kLeakReport = "LeakSanitizer: detected memory leaks";
#else
inline constexpr const char* kLeakReport = nullptr;
#endif

// Commits the undefined behaviour kUndefinedBehaviourReport names; nothing without UBSan.
inline void CommitUndefinedBehaviour() {
#if defined(LX_ADDRESS_SANITIZER)
  volatile int largest = 0x7FFFFFFF;
  [[maybe_unused]] volatile int beyond = largest + 1;
#endif
}

}  // namespace lx::testing
