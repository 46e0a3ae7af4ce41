#include "UiHandOver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace lx::client {
namespace {

int NewWakeDescriptor() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "UiHandOver: eventfd");
  return fd;
}

}  // namespace

UiHandOver::UiHandOver(std::string name, std::function<void(const std::string&)> log, std::size_t capacity)
    : m_wake(NewWakeDescriptor()),
      m_notifier(std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read)),
      m_queue(std::move(name), capacity,
              HandOverQueue::Hooks{[this] { Wake(); },
                                   [this] {
                                     if (m_resync) m_resync();
                                   },
                                   std::move(log)}) {
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnWoken(); });
}

UiHandOver::~UiHandOver() {
  m_notifier.reset();
  ::close(m_wake);
}

// The counter only grows (by one a wake-up, far from its limit), so the write cannot fail for
// want of room; it marks the descriptor readable until the building thread reads it.
void UiHandOver::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

// The counter is emptied before the queue runs: work posted while it runs writes it again, so no
// wake-up is lost (at worst one run finds the queue already empty).
void UiHandOver::OnWoken() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = ::read(m_wake, &count, sizeof count);
  m_queue.RunQueued();
}

}  // namespace lx::client
