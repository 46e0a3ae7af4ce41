// One request frame through the field parsers and a session over a small fixed table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ExternalItf/NativeProtocol/NpRequest.h"
#include "ExternalItf/NativeProtocol/NpSession.h"

namespace {

// Stands in for the link to a controller: one destination and one source held in memory, so a
// request is answered at once and waits for nothing.
class StillLink final : public lx::np::INpLink {
 public:
  StillLink() {
    // Levels 1 and 2 take bits 0 and 1, so the mask 3 in the two rows below covers both.
    lx::np::ApplyAppParams("L={1,2}", *m_tables);
    m_tables->destinations = {{100, 0, "DST1", 3}};
    // These maps give a row's position in its vector, not its id: DST1 and id 100 both lead to row
    // 0. The map deviceByName gives the ids.
    m_tables->destinationByName["DST1"] = 0;
    m_tables->destinationById[100] = 0;
    m_tables->sources = {{1, 0, "SRC1", 3}};
    m_tables->sourceByName["SRC1"] = 0;
    m_tables->sourceById[1] = 0;
    m_tables->deviceByName = {{"DST1", 100}, {"SRC1", 1}};
  }
  std::int32_t AppId() const override { return 1; }
  lx::np::NpLinkModes Modes() const override { return {}; }
  std::shared_ptr<const lx::np::NpTables> Tables() const override { return m_tables; }
  bool TablesLoading() const override { return false; }
  bool ControllerActive() override { return true; }
  int RefreshDestination(std::int32_t id) override {
    m_status[id] = lx::np::StatusFromLevels(*m_tables, id, {{1, 1, 1}, {2, 1, 2}});
    return 0;
  }
  int RefreshAllIfDue() override { return RefreshDestination(100); }
  void ClearFullStatusFlag() override {}
  lx::np::NpStatusTable Status(bool clear) override {
    auto copy = m_status;
    if (clear) m_status.clear();
    return copy;
  }
  std::uint32_t ChangeFlags() const override { return 0x7f00; }
  void ClearChangeFlags(std::uint32_t) override {}
  bool ExecuteTake(const lx::np::NpTake& take) override { return take.entries.size() <= 64; }
  int SetProtect(std::int32_t, const std::vector<std::int32_t>&, bool) override { return 1; }

 private:
  std::shared_ptr<lx::np::NpTables> m_tables = std::make_shared<lx::np::NpTables>();
  lx::np::NpStatusTable m_status;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view parameter(reinterpret_cast<const char*>(data), size);
  (void)lx::np::ParseTakeTA(parameter);
  (void)lx::np::ParseTakeTJ(parameter);
  (void)lx::np::ParseTakeTI(parameter);
  (void)lx::np::QnSelector(parameter);
  // The command takes two bytes, and substr(2) throws on a shorter input. The parsers above have
  // by then seen inputs of every length, empty ones too.
  if (size < 2) return 0;
  // Built once per process, so status left by one input is still there for the next.
  static StillLink link;
  lx::np::NpSessionServices services;
  services.send = [](const std::string& frame) {
    if (lx::np::CheckFrame(frame) == 0) __builtin_trap();  // every reply is a valid frame
    return true;
  };
  services.log = [](LxLocalLogMode, const std::string&) {};
  services.setClock = [](const std::tm&) { return false; };
  services.pause = [](std::chrono::milliseconds) {};
  lx::np::NpSession session(link, services);
  lx::np::NpMessage request;
  request.SetCommand(parameter.substr(0, 2));
  // Of a 150-byte input, bytes 0 and 1 are the command and 2 to 101 the field; the rest reaches
  // only the parsers above.
  request.AddField(parameter.substr(2, 100));
  if (const auto frame = request.Finish()) session.HandleFrame(*frame);
  return 0;
}
