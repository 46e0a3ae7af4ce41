// Calls to subscribers' sinks that do not wait: a notifier sends a sink's call and hears how it
// went later (PostCall), over a direct link where the sink's process offers one (PreferDirectLink).
// A sink is an interface marked `sink` in its definition (Interfaces/README.md).
#pragma once

#include <cstddef>
#include <functional>

#include "Platform/Com/Unknown.h"

namespace lx::bus {

// How a call sent without waiting went: the callee's HRESULT, or the RPC HRESULT of a call that
// failed (RPC_S_SERVER_UNAVAILABLE: no answer in the method's time-out, the callee's process
// gone or its link lost; RPC_E_DISCONNECTED: this process's bus runtime ended).
using CallDone = std::function<void(HRESULT)>;

namespace detail {
// What PostCall tells the proxy its call goes through: the interface pointer it is for, and the
// completion, which the proxy takes when it sends the call.
class PostScope {
 public:
  PostScope(const void* target, CallDone& done, std::size_t callsAhead);
  ~PostScope();
  PostScope(const PostScope&) = delete;
  PostScope& operator=(const PostScope&) = delete;

  bool Taken() const { return m_taken; }
  static PostScope* Current();
  const void* Target() const { return m_target; }
  std::size_t CallsAhead() const { return m_callsAhead; }
  // The completion, for the call about to be sent; GiveBack returns it when sending failed.
  CallDone Take();
  void GiveBack(CallDone done);

 private:
  const void* const m_target;
  CallDone& m_done;
  const std::size_t m_callsAhead;
  bool m_taken = false;
  PostScope* const m_outer;
};
}  // namespace detail

// Makes one call of a sink's method on `object` through `call` (`call(object)` calls that one
// method and answers its HRESULT) without waiting for the reply when `object` is a proxy of
// another process's object: `call` returns once the message is sent, the method's status left as
// the caller set it, and `done` gets the outcome later, on the thread that reads the reply, once
// its read has returned. Calls to one object that the caller sends one after another arrive and
// run in that order. Otherwise (an object of this process, a method of an interface that is not
// a sink, a call that could not be sent) the call runs or fails as any call, and `done` gets its
// HRESULT before PostCall returns; an exception escaping an object's method counts as
// RPC_E_SERVERFAULT. `done` runs exactly once; it must not block nor wait for a call.
// `callsAhead`: the caller's calls to the object sent before and not answered yet, which the
// object runs first: the call's time-out (the method's) counts once for each of them too, so that
// a sink answering each call in its time stays within the time-out of every call.
template <class I, class Call>
void PostCall(I* object, Call&& call, CallDone done, std::size_t callsAhead = 0) {
  HRESULT hr = S_OK;
  bool taken = false;
  {
    detail::PostScope scope(static_cast<const void*>(object), done, callsAhead);
    try {
      hr = call(object);
    } catch (...) {
      hr = RPC_E_SERVERFAULT;
    }
    taken = scope.Taken();
  }
  if (!taken) done(hr);
}

// The calls of this process through `proxy` (and every other proxy of its owner) go over a direct
// link with the owner's process when that process offers links (Bus.h), with the checks every
// link makes; through the bus otherwise. Nothing for an object of this process.
void PreferDirectLink(IUnknown* proxy);

}  // namespace lx::bus
