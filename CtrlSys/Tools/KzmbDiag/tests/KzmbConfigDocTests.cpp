// The module document against a scripted module on a pseudo-terminal: memory is read and
// written at the fixed module address, and line faults fail the operation.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "KzmbDiag/Core/KzmbConfigDoc.h"
#include "Platform/Serial/testutils/PtyPair.h"

namespace {

using lx::kzmbdiag::KzmbConfigDoc;
using lx::omniconfig::IMessageSink;
using lx::omniconfig::MessageIcon;

struct RecordingSink : IMessageSink {
  void Show(const std::string& caption, const std::string& text, MessageIcon) override {
    messages.push_back(caption + ": " + text);
  }
  std::vector<std::string> messages;
};

enum class LineFault { kNone, kNoReply, kBadChecksum };

// A module that keeps a byte memory and answers the memory command (0x08), or misbehaves on
// the line as told. It records the address bytes of every request it saw.
class ScriptedModule {
 public:
  explicit ScriptedModule(LineFault fault) : m_fault(fault), m_thread([this] { Serve(); }) {}
  ~ScriptedModule() {
    m_stop = true;
    m_thread.join();
  }
  const std::string& Path() const { return m_pty.SlavePath(); }
  std::map<std::uint32_t, std::uint8_t> memory;
  std::vector<std::vector<std::uint8_t>> addresses;

 private:
  void Serve() {
    while (!m_stop) {
      std::vector<std::uint8_t> head = m_pty.Read(6, 50);
      if (head.size() < 6) continue;
      std::vector<std::uint8_t> rest = m_pty.Read(head[5] + 1u, 500);
      head.insert(head.end(), rest.begin(), rest.end());
      if (head.size() == 7u + head[5]) Answer(head);
    }
  }

  void Answer(const std::vector<std::uint8_t>& request) {
    addresses.push_back({request.begin() + 1, request.begin() + 5});
    if (m_fault == LineFault::kNoReply || request[6] != 0x08) return;
    const std::uint32_t at = (std::uint32_t{request[8]} << 24) | (std::uint32_t{request[9]} << 16) |
                             (std::uint32_t{request[10]} << 8) | request[11];
    const std::uint8_t count = request[12];
    std::vector<std::uint8_t> data;
    if (request[7] == 1) {
      for (std::uint8_t i = 0; i < count; ++i) memory[at + i] = request[13 + i];
      Send(0x04, data);
      return;
    }
    data = {0, request[8], request[9], request[10], request[11], count};
    for (std::uint8_t i = 0; i < count; ++i) data.push_back(memory[at + i]);
    Send(0x88, data);
  }

  void Send(std::uint8_t code, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> frame{0xFF, 0xFC, 0xFC, 0xFD, 0xFD,
                                    static_cast<std::uint8_t>(data.size() + 1), code};
    for (std::uint8_t byte : data) frame.push_back(byte);
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(m_fault == LineFault::kBadChecksum ? static_cast<std::uint8_t>(sum + 1) : sum);
    m_pty.Write(frame);
  }

  lx::testing::PtyPair m_pty;
  LineFault m_fault;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(KzmbConfigDoc, WordsWrittenReadBackMostSignificantFirstInChunks) {
  ScriptedModule module(LineFault::kNone);
  RecordingSink sink;
  KzmbConfigDoc doc(sink);
  ASSERT_TRUE(doc.OpenSerial(module.Path()));
  // 60 words are 240 bytes: two memory requests each way.
  std::vector<std::uint32_t> words(60);
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = 0x01020300u + i;
  ASSERT_TRUE(doc.WriteMemory(0x00100000, words, 500));
  EXPECT_EQ(module.memory.at(0x00100000), 0x01);
  EXPECT_EQ(module.memory.at(0x00100003), 0x00);
  std::vector<std::uint32_t> read{7};
  ASSERT_TRUE(doc.ReadMemory(0x00100000, words.size(), read, 500));
  ASSERT_EQ(read.size(), 61u);
  EXPECT_EQ(read[0], 7u);  // kept: values are appended
  EXPECT_EQ(std::vector<std::uint32_t>(read.begin() + 1, read.end()), words);
  ASSERT_EQ(module.addresses.size(), 4u);
  for (const auto& address : module.addresses) {
    EXPECT_EQ(address, (std::vector<std::uint8_t>{0xFC, 0xFC, 0xFD, 0xFD}));
  }
  EXPECT_TRUE(sink.messages.empty());
}

TEST(KzmbConfigDoc, LineFaultsFailWithoutValues) {
  struct Case {
    LineFault fault;
    bool shown;  // no reply shows nothing; a bad frame is reported
  };
  for (const Case& c : {Case{LineFault::kNoReply, false}, Case{LineFault::kBadChecksum, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ScriptedModule module(c.fault);
    RecordingSink sink;
    KzmbConfigDoc doc(sink);
    ASSERT_TRUE(doc.OpenSerial(module.Path()));
    std::vector<std::uint32_t> read;
    EXPECT_FALSE(doc.ReadMemory(0, 2, read, 200));
    EXPECT_TRUE(read.empty());
    const std::uint32_t word = 1;
    EXPECT_FALSE(doc.WriteMemory(0, {&word, 1}, 200));
    ASSERT_EQ(sink.messages.size(), c.shown ? 2u : 0u);
    for (const std::string& m : sink.messages) EXPECT_EQ(m.rfind("KzmbDiag: ", 0), 0u) << m;
  }
}

}  // namespace
