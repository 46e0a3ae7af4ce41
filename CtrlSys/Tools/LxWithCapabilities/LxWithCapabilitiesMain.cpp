// LxWithCapabilities PROGRAM [ARGUMENT...]: runs PROGRAM of its own folder with exactly the
// capabilities PROGRAM needs (lx_program_capabilities; none for a program that declares none), as
// ambient capabilities, for the starters that have no unit to give them: the system bus starts
// the servers it activates this way, and so do the supervisor and the private bus run by root.
//
// The setup program gives this file the capabilities of every program of the list, and lets
// only root and the services' group run it. A program can't carry capabilities on its own file:
// the loader then ignores the $ORIGIN library path the programs find their libraries by, whereas
// ambient capabilities leave the exec'd program an ordinary one. Only what the C library brings
// is used here, for the same reason.
//
// Run by root, the program stays root's but an exec no longer gives it every capability
// (SECBIT_NOROOT, locked), and the bounding set is cut to its own: neither it nor anything it
// runs (a set-user-ID or capability-carrying file included) can regain another capability.
// Run by another account, the bounding set is cut to the program's own as well (the setup gives
// this file CAP_SETPCAP for it). Whoever runs it, the program is started with no-new-privileges,
// as the units start theirs: nothing it runs gains a capability or an account from its file.
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Sys/DeclaredCapabilities.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "LxWithCapabilities: %s\n", message.c_str());
  return 1;
}

// The capabilities `program` declares; none when it declares none.
const std::vector<int>& DeclaredCapabilities(const std::string& program) {
  static const std::vector<int> kNone;
  const lx::DeclaredProgramCapabilities* declared = lx::DeclarationOf(program);
  return declared != nullptr ? declared->capabilities : kNone;
}

// A program's name, not a path that could lead out of this folder.
bool IsProgramName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Of `numbers`, those this process holds: root whose bounding set lacks one (a container, a
// test) cannot give it, and the program runs without it as it would have before.
std::vector<int> HeldOf(const std::vector<int>& numbers) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return {};
  std::vector<int> held;
  for (int n : numbers) {
    if ((data[n / 32].permitted & (1u << (n % 32))) != 0) held.push_back(n);
  }
  return held;
}

// Cuts the bounding set to `numbers` (this process holds CAP_SETPCAP).
bool CutBoundingSet(const std::vector<int>& numbers, std::string* error) {
  for (int n = 0; ::prctl(PR_CAPBSET_READ, n, 0, 0, 0) >= 0; ++n) {
    if (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) continue;
    if (::prctl(PR_CAPBSET_DROP, n, 0, 0, 0) != 0) {
      *error = "cannot drop capability " + std::to_string(n) + " from the bounding set: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Keeps root's exec from giving every capability, and cuts the bounding set to `numbers`.
bool LockOutRootCapabilities(const std::vector<int>& numbers, std::string* error) {
  if (::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED, 0, 0, 0) != 0) {
    *error = std::string("cannot keep root's exec from giving every capability: ") + std::strerror(errno);
    return false;
  }
  return CutBoundingSet(numbers, error);
}

// Another account (the system bus's servers run as the services' account): the bounding set is
// cut to `numbers` as a unit's CapabilityBoundingSet= cuts it, with the CAP_SETPCAP the setup
// gives this file (made effective for it); the program then holds no CAP_SETPCAP, as it is
// neither ambient nor given by its file.
bool CutBoundingSetAsAccount(const std::vector<int>& numbers, std::string* error) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0 || (data[0].permitted & (1u << CAP_SETPCAP)) == 0) {
    *error = "cannot cut the bounding set: this file is not given CAP_SETPCAP";
    return false;
  }
  data[0].effective |= 1u << CAP_SETPCAP;
  if (::syscall(SYS_capset, &header, data) != 0) {
    *error = std::string("capset: ") + std::strerror(errno);
    return false;
  }
  return CutBoundingSet(numbers, error);
}

// Makes `numbers` this process's inheritable and ambient capabilities (each must be permitted).
bool RaiseAmbient(const std::vector<int>& numbers, std::string* error) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) {
    *error = std::string("capget: ") + std::strerror(errno);
    return false;
  }
  data[0].inheritable = data[1].inheritable = 0;
  for (int n : numbers) data[n / 32].inheritable |= 1u << (n % 32);
  if (::syscall(SYS_capset, &header, data) != 0) {
    *error = std::string("capset: ") + std::strerror(errno) + " (are the capabilities given to this file?)";
    return false;
  }
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int n : numbers) {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, n, 0, 0) != 0) {
      *error = "cannot raise capability " + std::to_string(n) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

std::string OwnFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string self(path, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/'));
}

}  // namespace

constexpr char kUsage[] = "usage: LxWithCapabilities PROGRAM [ARGUMENT...]";

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "/?") {
    std::printf("%s\n"
                "Runs PROGRAM of this program's folder with the capabilities it needs, and no others.\n", kUsage);
    return 0;
  }
  if (first.empty()) return Fail(kUsage);
  if (first[0] == '-') return Fail(first + " is not a valid option\n" + kUsage);
  if (!IsProgramName(first)) return Fail(first + " is not a program of this program's folder");
  std::vector<int> capabilities = DeclaredCapabilities(first);
  std::string error;
  if (::getuid() == 0 || ::geteuid() == 0) {
    capabilities = HeldOf(capabilities);
    if (!LockOutRootCapabilities(capabilities, &error)) return Fail(first + ": " + error);
  } else if (!CutBoundingSetAsAccount(capabilities, &error)) {
    return Fail(first + ": " + error);
  }
  if (!RaiseAmbient(capabilities, &error)) return Fail(first + ": " + error);
  // As the units' NoNewPrivileges: nothing the program runs gains a capability or an account
  // from its file (a set-user-ID program, one given capabilities), whoever started it.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return Fail(first + ": cannot give up new privileges: " + std::strerror(errno));
  }
  const std::string program = OwnFolder() + "/" + first;
  argv[1] = const_cast<char*>(program.c_str());
  ::execv(program.c_str(), argv + 1);
  return Fail("cannot run " + program + ": " + std::strerror(errno));
}
