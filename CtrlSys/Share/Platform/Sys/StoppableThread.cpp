/*
 * Runs a body on one thread and tracks its end by an event that starts out set, so stopping a
 * thread that was never started returns at once.
 */
#include "Platform/Sys/StoppableThread.h"

namespace lx {

StoppableThread::~StoppableThread() { Stop(); }

bool StoppableThread::Start(Body body) {
  if (thread_.joinable()) return false;
  exited_.Reset();
  thread_ = std::jthread([this, body = std::move(body)] {
    body(stop_);
    exited_.Set();
  });
  return true;
}

bool StoppableThread::WaitForExit(std::uint32_t timeoutMs) {
  if (!exited_.Wait(timeoutMs)) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

void StoppableThread::Stop() {
  RequestStop();
  WaitForExit();
}

}  // namespace lx
