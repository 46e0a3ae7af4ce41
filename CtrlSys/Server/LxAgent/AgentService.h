// The agent's run: brings its parts up in order (log, process table, COM classes, agent protocol
// and discovery, configuration watcher, controller-state service), serves until stopped, and
// takes them down in the reverse order, each part's threads ended before the part is freed.
#pragma once

namespace lx::agent {

// asService: runs until SIGTERM/SIGINT; otherwise also ends when the last object is released.
int RunAgent(bool asService);

}  // namespace lx::agent
