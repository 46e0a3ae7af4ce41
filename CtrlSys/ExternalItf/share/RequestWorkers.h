// lx::extitf::RequestWorkers: a fixed number of threads that carry out the requests of many
// peers away from the network loop. Each peer has a queue of its own: its requests run one at a
// time and in the order they came (so its answers keep their order), while a request that waits
// for the controller holds up no other peer beyond the number of threads. A queue is bounded: a
// task past its limit is refused, and the owner counts and logs it or holds its peer back first.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace lx::extitf {

class RequestWorkers {
 public:
  struct Shared;
  class Queue {
   public:
    // Any thread: false (nothing queued) once the queue is closed, the workers stopped or
    // `limit` tasks wait already.
    bool Post(std::function<void()> task);
    // Drops the tasks that wait; one under way finishes on its worker. Never waits.
    void Close();
    // Closes, then waits until the task under way has finished (for an owner whose tasks use
    // it). Not from a task.
    void CloseAndWait();
    // Tasks queued and not yet finished (the one under way counted).
    std::size_t Pending() const;

   private:
    friend class RequestWorkers;
    struct State;
    explicit Queue(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
  };

  explicit RequestWorkers(std::size_t threads);
  ~RequestWorkers();
  RequestWorkers(const RequestWorkers&) = delete;
  RequestWorkers& operator=(const RequestWorkers&) = delete;

  // A queue of its own for one peer, holding at most `limit` tasks.
  Queue MakeQueue(std::size_t limit);
  // Lets the tasks under way finish, drops the rest and joins the threads; queues refuse
  // from then on. Not from a task.
  void Stop();

 private:
  void Run();

  std::shared_ptr<Shared> m_shared;
  std::vector<std::thread> m_threads;
};

}  // namespace lx::extitf
