// The agent's run: brings its parts up in order (log, process table, COM classes, agent protocol
// and discovery, configuration watcher, controller-state service), serves until stopped, and
// takes them down in the reverse order, each part's threads ended before the part is freed.
#pragma once

#include <cstdint>

namespace lx::agent {

// The device type discovery announces: 147 on a predecessor-product installation, else 144 on
// controller 1 and 145 otherwise.
std::uint32_t AgentDeviceType();

// asService: runs until SIGTERM/SIGINT; otherwise also ends when the last object is released.
int RunAgent(bool asService);

}  // namespace lx::agent
