/*
 * Connects a hand-over queue to Qt: its first hook queues a call on the receiver object, and that
 * call runs what is waiting in the queue.
 */
#include "UiHandOver.h"

#include "Utilities/QtHandOver/QueuedCall.h"

namespace lx::client {

UiHandOver::UiHandOver(std::string name, std::function<void(const std::string&)> log, std::size_t capacity)
    : m_receiver(std::make_unique<QObject>()),
      m_queue(std::move(name), capacity,
              HandOverQueue::Hooks{
                  [this] { lx::qt::QueueCall(m_receiver.get(), [this] { m_queue.RunQueued(); }); },
                  [this] {
                    // Does nothing while no resync function is set.
                    if (m_resync) m_resync();
                  },
                  std::move(log)}) {}

UiHandOver::~UiHandOver() = default;

}  // namespace lx::client
