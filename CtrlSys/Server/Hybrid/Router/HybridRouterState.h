// What the parts of one hybrid router object share: its log, its frame's port model with the
// lock that guards it, its frame link, and the flags that say how far the frame session is.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "Platform/Sys/SyncObjects.h"
#include "Server/Hybrid/Frame/FrameLink.h"
#include "Server/Hybrid/Model/HybridPortModel.h"

namespace lx::hybrid {

// The exclusions that stop the audio check of a take.
inline constexpr std::uint32_t ZRK_EX_STL_AND_DTL = 1;  // video source and destination both TL
inline constexpr std::uint32_t ZRK_EX_EO_SRC = 2;       // video source EO
inline constexpr std::uint32_t ZRK_EX_DVO = 4;          // destination VO
inline constexpr std::size_t kMaxBypassFlags = 1152;

struct HybridRouterState {
  explicit HybridRouterState(const HybridLogger& logger) : log(logger), model(logger), link(logger) {}

  // Takes the model's lock for at most 500 ms; a lock not owned means the update is given up.
  std::unique_lock<RecursiveTimedMutex> LockModel() {
    return std::unique_lock(matrixMapMutex, std::chrono::milliseconds(500));
  }
  // Wakes the watcher of the frame session, so that it reads crosspoints not yet read.
  void SignalUpdate() const {
    if (signalUpdate) signalUpdate();
  }
  // An update given up for want of the model's lock leaves the model behind the frame: it is read
  // again from the frame.
  void MarkModelStale() {
    crosspointsInitialized = false;
    SignalUpdate();
  }
  void MarkNotActive() {
    areWeActiveCC = false;
    crosspointsInitialized = false;
  }

  HybridLogger log;
  HybridPortModel model;
  RecursiveTimedMutex matrixMapMutex;  // guards the model; re-entrant for a nested update
  FrameLink link;
  std::function<void()> signalUpdate;

  std::atomic<bool> stopRequested{false};
  std::atomic<bool> areWeActiveCC{false};  // the control card this link reaches is the active one
  std::atomic<bool> controllerActive{false};
  std::atomic<bool> routerInitialized{false};
  std::atomic<bool> crosspointsInitialized{false};
  std::uint32_t videoLevel = 1;
  std::uint32_t audioLevel = 2;
  std::uint32_t exclusionMask = ZRK_EX_STL_AND_DTL | ZRK_EX_EO_SRC | ZRK_EX_DVO;
  std::array<std::atomic<std::uint8_t>, kMaxBypassFlags> bypassFlags{};
};

}  // namespace lx::hybrid
