// The two floors of a call between two of the system's processes, measured with raw sd-bus and
// nothing of ours: the same small call through a bus daemon and over a direct peer-to-peer
// connection, each after a pause, as single takes meet them. A benchmark measures them once,
// before it starts anything of its own (they fork a server process), and prints them beside its
// figures.
#pragma once

#include <string>

namespace lx::bench {

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

struct BusFloors {
  Percentiles daemonCall;  // client -> dbus-daemon -> server and back
  Percentiles directCall;  // client -> server over a connected socket pair and back
};

// Starts a dbus-daemon of its own and a server process, measures, and stops both. Throws
// std::runtime_error when either cannot be started or a call fails.
BusFloors MeasureBusFloors(int samples = 1000);

// The floor of `calls` bus calls in a row, through the daemon and direct, from the medians, with
// one call's p99 of each; every call was made after a 500 us pause.
std::string FloorsText(const BusFloors& floors, int calls);

}  // namespace lx::bench
