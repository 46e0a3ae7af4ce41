// The router server's crosspoint query (0x5E) and change query (0x53) for a hybrid router's two
// levels: video (HS destination ports) answered from the frame and applied to the model on the
// way, audio (HS audio destination numbers) answered from the model for embedded channels and
// from the frame, translated, for HYBRID and MADI channels.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Server/Hybrid/Router/CoreUnits.h"
#include "Server/Hybrid/Router/CrosspointStatus.h"
#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

// What a query handler gives the controller link: the frame-link result (0, a link status, or 1),
// the error code for an error reply, and the reply's words from word 5 on (empty: no reply body).
struct ReportReply {
  int result = 0;
  std::uint32_t error = 0;
  std::vector<std::uint32_t> words;
};

class CrosspointReports {
 public:
  CrosspointReports(HybridRouterState& state, CoreUnits& coreUnits, CrosspointStatus& status)
      : m_state(state), m_core(coreUnits), m_status(status) {}

  ReportReply GetCrosspoints(std::uint32_t level, std::uint32_t first, std::uint32_t count);
  ReportReply GetChanges(std::uint32_t format, std::uint32_t level);

 private:
  struct Entry {
    std::uint32_t status, source;
  };
  struct FrameAnswer;

  FrameAnswer AskFrame(std::uint32_t code, std::initializer_list<std::uint32_t> body);
  ReportReply VideoCrosspoints(std::uint32_t first, std::uint32_t count);
  ReportReply AudioCrosspoints(std::uint32_t level, std::uint32_t first, std::uint32_t count);
  ReportReply VideoChanges(std::uint32_t format);
  ReportReply AudioChanges(std::uint32_t format);
  // One reported video crosspoint applied to the model, with the status to report for it.
  Entry VideoEntry(std::uint32_t frameStatus, std::uint32_t dest, std::uint32_t source, bool change);
  Entry ModelAudioEntry(std::uint32_t number) const;
  bool FrameSection(bool madi, std::uint32_t level, std::uint32_t routerDest, std::uint32_t count,
                    std::vector<Entry>& entries, ReportReply& reply);
  void NoteActive(const char* line);

  HybridRouterState& m_state;
  CoreUnits& m_core;
  CrosspointStatus& m_status;
};

}  // namespace lx::hybrid
