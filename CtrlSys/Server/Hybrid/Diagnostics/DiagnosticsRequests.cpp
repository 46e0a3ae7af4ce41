#include "DiagnosticsRequests.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace lx::hybrid {
namespace {

using namespace zrkd;
using std::to_string;

std::uint32_t Flag(bool on) { return on ? 1 : 0; }
std::uint32_t Now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// The frame address as the client reads it: the address's bytes in memory order, sent as a word.
std::uint32_t FrameAddressWord(const std::string& ip) {
  in_addr address{};
  if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) return 0;
  const auto* b = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

class RequestAnswer {
 public:
  RequestAnswer(const Message& request, IRouterDirectory& routers, const std::string& peer, const HybridLogger& log)
      : m_request(request), m_routers(routers), m_peer(peer), m_log(log),
        m_sequence(request.header[kSequence]), m_key(request.header[kKey]) {}

  std::vector<Message> Run() {
    const std::uint32_t type = m_request.header[kType];
    if (type == kGetControlCards) {
      ControlCards();
      return std::move(m_out);
    }
    const std::optional<DiagnosticsRouter> router = Find();
    const bool known = type == kGetConfig || type == kGetStatus || type == kGetDisembedders || type == kGetEmbedders ||
                       type == kClearDisembedder || type == kClearEmbedder || type == kGetLevelInfo || type == kGetXpts ||
                       type == kGetPorts;
    if (!known) {
      m_log.Log(kWarnings, "ZRKD(" + m_peer + "): Received unknown message type " + to_string(type) +
                               " in ProcessZRKDConnection loop");
      m_out.push_back(Response(kStatusResponse, 0, 0, 1, kUnknownType));
      return std::move(m_out);
    }
    if (!router) {
      if (type == kGetDisembedders) m_log.Log(kWarnings, "Sending back error response");
      m_out.push_back(Response(kStatusResponse, m_sequence, m_key, 1, kNoRouter));
      return std::move(m_out);
    }
    HybridRouterCore& core = *router->core;
    // The router's own requests and frame sessions change its model: one at a time with them.
    std::lock_guard lock(core.controllerRequests);
    if (type == kClearDisembedder || type == kClearEmbedder) {
      Clear(core, type == kClearEmbedder);  // takes the model's lock for each change it makes
      return std::move(m_out);
    }
    // The frame's crosspoint reports change the model under its own lock, not under the requests'.
    const auto model = core.state.LockModel();
    if (!model) {
      m_log.Log(kWarnings, "ZRKD(" + m_peer + "): the router's model stayed locked; request type " + to_string(type) +
                               " not answered from it");
      m_out.push_back(Response(kStatusResponse, m_sequence, m_key, 1, kFailure));
      return std::move(m_out);
    }
    switch (type) {
      case kGetConfig: Config(core); break;
      case kGetStatus: Status(core, router->healthy); break;
      case kGetLevelInfo: LevelInfo(core); break;
      case kGetXpts: Crosspoints(core); break;
      case kGetPorts: Ports(core); break;
      case kGetDisembedders: CoreUnitList(core, false); break;
      case kGetEmbedders: CoreUnitList(core, true); break;
    }
    return std::move(m_out);
  }

 private:
  std::optional<DiagnosticsRouter> Find() {
    for (const DiagnosticsRouter& r : m_routers.Routers()) {
      if (r.key == to_string(m_key)) return r;
    }
    return std::nullopt;
  }
  Message& Reply(std::uint32_t type, std::uint32_t paramA, std::uint32_t status) {
    m_out.push_back(Response(type, m_sequence, m_key, paramA, status));
    return m_out.back();
  }
  static std::uint32_t ActiveStatus(const HybridRouterCore& core) { return core.state.areWeActiveCC ? kOk : kNotActiveCard; }
  static bool Initialized(const HybridRouterCore& core) { return core.state.routerInitialized; }

  void Config(HybridRouterCore& core) {
    if (!Initialized(core)) {
      Reply(kGetConfig + 1, 0, kNotInitialized);
      return;
    }
    const HybridFrameConfig& config = core.state.model.config;
    Message& m = Reply(kGetConfig + 1, 0, ActiveStatus(core));
    m.data.push_back(FrameAddressWord(config.frameIp));
    for (std::size_t w = 0; w <= kChannelsPerPortWord; ++w) m.data.push_back(config.words[w]);
    for (std::size_t w = kChannelsPerMadiWord; w < kFrameConfigWords; ++w) m.data.push_back(config.words[w]);
    m.data.push_back(config[kConfiguredChannels]);
  }

  void Status(HybridRouterCore& core, bool healthy) {
    const HybridRouterState& s = core.state;
    Message& m = Reply(kGetStatus + 1, 0, ActiveStatus(core));
    m.data = {Flag(s.areWeActiveCC), Flag(s.controllerActive), Flag(s.routerInitialized), Flag(s.crosspointsInitialized),
              Flag(core.rtrServerConnected), Flag(core.rtrServerLinkStarted), Flag(healthy), Flag(s.stopRequested),
              1, 1, 1, 1, Flag(s.link.IsConnected())};
  }

  void LevelInfo(HybridRouterCore& core) {
    const HybridPortModel& model = core.state.model;
    // No counts of a model not read yet, or being read again.
    const auto counts = Initialized(core) ? static_cast<std::uint32_t>(model.outputPorts.size() | model.inputPorts.size() << 16) : 0u;
    Message& m = Reply(kGetLevelInfo + 1, counts, ActiveStatus(core));
    if (m_request.header[kParamB] == 0) return;
    if (!Initialized(core)) {
      m.header[kParamB] = kNotInitialized;
      m.data = {0};
      return;
    }
    m.data.push_back(static_cast<std::uint32_t>(model.levels.size()));
    for (const HybridLevelInfo& l : model.levels) {
      m.data.insert(m.data.end(), {l.level, l.physLevelId, l.signalType, l.startInput, l.endInput, l.ctrlrInputStart,
                                   l.startOutput, l.endOutput, l.ctrlrOutputStart});
    }
  }

  // Whole entries only: an entry that would not fit the message is left for another request.
  static bool Fits(const Message& m, std::size_t words) { return m.data.size() + words <= kMaxDataWords; }

  void Crosspoints(HybridRouterCore& core) {
    const std::uint32_t first = m_request.header[kParamA];
    if (!Initialized(core)) {
      Reply(kGetXpts + 1, first, kNotInitialized);
      return;
    }
    const HybridRouterState& s = core.state;
    Message& m = Reply(kGetXpts + 1, first, ActiveStatus(core));
    m.data.push_back(0);
    const std::uint64_t end = std::uint64_t{first} + m_request.header[kParamB];
    for (std::uint64_t i = first; i < end && i < s.model.outputPorts.size(); ++i) {
      const HSDestPort& port = s.model.outputPorts[i];
      const std::size_t channels = port.kind == HYBRID ? kChannelsPerPort : port.kind == MADI_ONE ? kChannelsPerMadi : 0;
      if (!Fits(m, 1 + channels)) break;
      if (port.kind < 0) {
        m.data.push_back(port.portNumber | kNone);
      } else {
        const bool bypassed = i < s.bypassFlags.size() && s.bypassFlags[i] != 0;
        m.data.push_back(static_cast<std::uint32_t>(port.kind) << 24 | static_cast<std::uint32_t>(port.flags) << 16 |
                         port.videoSource | (bypassed ? 0x800000u : 0));
      }
      for (std::size_t c = 0; c < channels && c < port.audio.size(); ++c) m.data.push_back(port.audio[c].source);
      ++m.data[0];
    }
  }

  void Ports(HybridRouterCore& core) {
    if (!Initialized(core)) {
      Reply(kGetPorts + 1, 0, kNotInitialized);
      return;
    }
    const std::uint32_t selector = m_request.header[kParamB];
    const HybridPortModel& model = core.state.model;
    Message& m = Reply(kGetPorts + 1, 0, ActiveStatus(core));
    m.data = {0, selector};
    const auto add = [&](std::uint32_t number, std::int32_t kind, std::int32_t flags, std::uint32_t tiedTo) {
      const bool second = kind >= 0 && flags != 0 && tiedTo != 0;
      if (!Fits(m, second ? 2 : 1)) return false;
      if (kind < 0) {
        m.data.push_back(number | kNone);
      } else {
        m.data.push_back(static_cast<std::uint32_t>(kind) << 24 | number | static_cast<std::uint32_t>(flags) << 16);
        if (second) m.data.push_back(tiedTo);
      }
      ++m.data[0];
      return true;
    };
    if (selector == 0) {
      for (const HSSourcePort& p : model.inputPorts) {
        if (!add(p.portNumber, p.kind, p.flags, p.tiedTo)) break;
      }
    } else {
      for (const HSDestPort& p : model.outputPorts) {
        if (!add(p.portNumber, p.kind, p.flags, p.tiedTo)) break;
      }
    }
  }

  void ControlCards() {
    const std::uint32_t bits = m_request.header[kParamA];
    m_log.Log(kAllEvents, "ZRKD(" + m_peer + "): ZRKDiagnostics:Received Get Control Cards Message");
    const std::vector<DiagnosticsRouter> routers = m_routers.Routers();
    if (routers.empty()) {
      Reply(kGetControlCards + 1, bits, kFailure);
      return;
    }
    Message& m = Reply(kGetControlCards + 1, bits, kOk);
    m.data.push_back(static_cast<std::uint32_t>(routers.size()));
    for (const DiagnosticsRouter& r : routers) {
      // A frame session being set up replaces the model, its frame address with it.
      std::lock_guard lock(r.core->controllerRequests);
      m.data.push_back(static_cast<std::uint32_t>(std::strtoul(r.key.c_str(), nullptr, 10)));
      if (bits & 1) m.data.push_back(FrameAddressWord(r.core->state.model.config.frameIp));
      if (bits & 2) m.data.push_back(Flag(r.core->state.areWeActiveCC));
    }
  }

  // The words of one core unit's record; nothing before the router is initialised.
  std::optional<std::vector<std::uint32_t>> Record(HybridRouterCore& core, std::uint32_t unit, bool reEmbedder) {
    const HybridPortModel& model = core.state.model;
    if (!Initialized(core)) {
      if (!reEmbedder) m_log.Log(kWarnings, "GetDisembedders: Router not initialized yet!");
      return std::nullopt;
    }
    const bool inUse = reEmbedder ? model.reEmbedders.count(unit) > 0 : model.disembedders.count(unit) > 0;
    const HSDestPort* feed = inUse ? model.DestPort(unit) : nullptr;
    if (!feed) return std::vector<std::uint32_t>{};
    const std::uint32_t now = Now();
    std::vector<std::uint32_t> words{unit, feed->tiedTo, feed->videoSource};
    if (reEmbedder) {
      for (const HSDestChannel& c : feed->audio) words.push_back(c.source);
    }
    const HSSourcePort* returned = model.SourcePort(feed->tiedTo);
    const DestinationSet none;
    const DestinationSet& videoDests = returned ? returned->video.destinations : none;
    words.push_back(static_cast<std::uint32_t>(videoDests.size()));
    for (const std::uint32_t d : videoDests) words.insert(words.end(), {d, now - model.DestPort(d)->changeTime});
    if (!reEmbedder && returned) {
      for (const HSChannel& channel : returned->audio) {
        words.push_back(static_cast<std::uint32_t>(channel.destinations.size()));
        for (const std::uint32_t number : channel.destinations) {
          const HSAudioChannelEntry* entry = model.FindAudioDest(number);
          const HSDestPort* port = entry ? model.DestPort(entry->port) : nullptr;
          const bool known = port && entry->channel >= 1 && entry->channel <= port->audio.size();
          words.insert(words.end(), {number, known ? now - port->audio[entry->channel - 1].changeTime : 0});
        }
      }
    }
    if (words.size() > kMaxDataWords - 1) words.resize(kMaxDataWords - 1);  // a record never passes one message
    return words;
  }

  void CoreUnitList(HybridRouterCore& core, bool reEmbedders) {
    const HybridPortModel& model = core.state.model;
    const std::uint32_t type = (reEmbedders ? kGetEmbedders : kGetDisembedders) + 1;
    if (!Initialized(core)) {
      if (!reEmbedders) m_log.Log(kWarnings, "GetDisembedders: Router not initialized yet!");
      Reply(type, 0, kNotInitialized);
      return;
    }
    const auto n = static_cast<std::uint32_t>(reEmbedders ? model.reEmbedders.size() : model.disembedders.size());
    const bool active = core.state.areWeActiveCC;
    if (!active && !reEmbedders) m_log.Log(kWarnings, "We are not active");
    const std::uint32_t status = active ? kOk : kNotActiveCard;
    const std::uint32_t asked = m_request.header[kParamA];
    if (!active && !reEmbedders) {
      Reply(type, n << 16, status);
      return;
    }
    if (asked != kAll) {
      const auto record = Record(core, asked, reEmbedders);
      Message& m = Reply(type, n << 16 | 1, record ? kOk : kNotInitialized);
      if (record) {
        m.data = {1};
        m.data.insert(m.data.end(), record->begin(), record->end());
      }
      return;
    }
    std::vector<std::uint32_t> units;
    for (const auto& [unit, value] : model.disembedders) {
      if (!reEmbedders) units.push_back(unit);
    }
    for (const auto& [unit, value] : model.reEmbedders) {
      if (reEmbedders) units.push_back(unit);
    }
    if (units.empty()) {
      Reply(type, n << 16, status);
      return;
    }
    // Records that do not fit one message go out in pages: status 44 while more follow.
    std::uint32_t inThis = 0, sent = 0;
    Message page = Response(type, m_sequence, m_key, n << 16, status);
    page.data = {0};
    for (const std::uint32_t unit : units) {
      const auto record = Record(core, unit, reEmbedders);
      if (!record) {
        Reply(kStatusResponse, 1, kNotInitialized);
        continue;
      }
      if (!Fits(page, record->size())) {
        sent += inThis;
        page.data[0] = inThis;
        page.header[kParamB] = sent < n ? kMoreFollow : kOk;
        m_out.push_back(page);
        page = Response(type, m_sequence, m_key, n << 16, kOk);
        page.data = {0};
        inThis = 0;
      }
      page.data.insert(page.data.end(), record->begin(), record->end());
      ++inThis;
    }
    page.data[0] = inThis;
    page.header[kParamA] = n << 16 | inThis;
    m_out.push_back(page);
  }

  void Clear(HybridRouterCore& core, bool reEmbedders) {
    const std::uint32_t asked = m_request.header[kParamA];
    const std::uint32_t user = m_request.header[kParamB];
    const std::string what = reEmbedders ? "embedder" : "disembedder";
    // A clear re-routes live crosspoints: the log says who asked for it.
    m_log.Log(kTransactions, "ZRKD: " + to_string(m_key) + ": UserID:" + to_string(user) +
                                 (asked == kAll ? " clearing all " + what + "s" : " clearing " + what + ":" + to_string(asked)) +
                                 " (requested by " + m_peer + ")");
    CoreClearing& clearing = core.clearing;
    std::uint32_t result = 0;
    if (reEmbedders) {
      result = asked == kAll ? clearing.ClearAllEmbedders(user) : clearing.ReleaseEmbedders(user, asked);
    } else {
      result = asked == kAll ? clearing.ClearAllDisembedders(user) : clearing.ClearDisembedder(user, asked);
    }
    const std::uint32_t outcome = result == 0 ? std::uint32_t{kOk} : result == 1 ? std::uint32_t{kNoRouter} : std::uint32_t{kFailure};
    Reply(kStatusResponse, outcome, asked);
  }

  const Message& m_request;
  IRouterDirectory& m_routers;
  const std::string& m_peer;
  const HybridLogger& m_log;
  const std::uint32_t m_sequence;
  const std::uint32_t m_key;
  std::vector<Message> m_out;
};

}  // namespace

std::vector<zrkd::Message> AnswerDiagnosticsRequest(const zrkd::Message& request, IRouterDirectory& routers,
                                                    const std::string& peer, const HybridLogger& log) {
  return RequestAnswer(request, routers, peer, log).Run();
}

}  // namespace lx::hybrid
