// Direct links between this process and the test servers (which offer them): the process tests
// of BusProcessTests.cpp run in this program too, every call between the processes over a link.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "BusProcessFixture.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/DirectLink.h"
#include "Platform/Bus/RuntimeState.h"

namespace {

using lx::bus::testing::BusProcess;

struct LinkEverything : ::testing::Environment {
  void SetUp() override { lx::bus::UseDirectLinks(); }
};
[[maybe_unused]] const auto* const kLinkEverything = ::testing::AddGlobalTestEnvironment(new LinkEverything);

std::string OwnerOf(IUnknown* object) {
  ComPtr<lx::bus::ProxyManager> manager;
  EXPECT_EQ(object->QueryInterface(lx::bus::kProxyManagerIid, manager.PutVoid()), S_OK);
  return manager ? manager->Owner() : "";
}

// The path of the direct socket that the owner of `object` offers.
std::string DirectSocketOf(IUnknown* object) {
  auto runtime = lx::bus::Runtime::Get();
  sdbus::MethodReply reply;
  std::string path;
  EXPECT_EQ(runtime->CallManager(OwnerOf(object), "DirectLink", [](sdbus::MethodCall&) {}, reply), S_OK);
  reply >> path;
  return path;
}

// Whether the peer closes the socket within `ms`.
bool ClosedWithin(int fd, int ms) {
  pollfd pfd{fd, POLLIN, 0};
  char byte = 0;
  return ::poll(&pfd, 1, ms) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(BusProcess, EachPeerIsLinkedOnceOnItsFirstCall) {
  ComPtr<ILxBusTestItf> first = Create();
  ComPtr<ILxBusTestItf> second = Create();
  ASSERT_TRUE(first && second);
  ASSERT_EQ(OwnerOf(first.Get()), OwnerOf(second.Get()));
  EXPECT_EQ(lx::bus::DirectLinkCount(), 0u);  // creation goes through the bus
  const std::uint64_t linkedBefore = lx::bus::DirectLinkCallCount();
  PidOf(first.Get());
  PidOf(second.Get());
  EXPECT_EQ(lx::bus::DirectLinkCount(), 1u);
  ComPtr<ILxBusTestItf> other = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(other);
  PidOf(other.Get());
  EXPECT_EQ(lx::bus::DirectLinkCount(), 2u);
  // Each of the three calls went over a link (the calls that made the links went through the bus).
  EXPECT_EQ(lx::bus::DirectLinkCallCount() - linkedBefore, 3u);
}

TEST_F(BusProcess, APeerThatDiesFailsItsCallsAtOnceAndItsSuccessorIsLinkedAgain) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const std::int32_t pid = PidOf(object.Get());
  // Counted before the kill: from then on the link's reader may find it lost at any moment.
  ASSERT_EQ(lx::bus::DirectLinkCount(), 1u);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  const auto start = std::chrono::steady_clock::now();
  std::int32_t ignored = 0;
  const HRESULT hr = object->GetPid(&ignored);
  EXPECT_EQ(hr, RPC_S_SERVER_UNAVAILABLE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The link closes a moment before the bus notices; the caller hears the peer gone all the same.
  EXPECT_TRUE(lx::bus::IsGoneAfterCall(hr, object.Get()));
  EXPECT_TRUE(Eventually([] { return lx::bus::DirectLinkCount() == 0; }));

  ComPtr<ILxBusTestItf> successor = Create();
  ASSERT_TRUE(successor);
  EXPECT_GT(PidOf(successor.Get()), 0);
  EXPECT_EQ(lx::bus::DirectLinkCount(), 1u);
}

TEST_F(BusProcess, APeerIsLinkedOnlyUnderItsOwnName) {
  ComPtr<ILxBusTestItf> server = Create();
  ComPtr<ILxBusTestItf> third = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(server && third);
  const std::string path = DirectSocketOf(server.Get());
  ASSERT_FALSE(path.empty());
  const struct {
    const char* what;
    std::string claimed;
    bool linked;
  } cases[] = {
      {"its own name", lx::bus::Runtime::Get()->UniqueName(), true},
      {"another process's name", OwnerOf(third.Get()), false},
      {"a name nobody has", ":1.99999", false},
  };
  for (const auto& c : cases) {
    lx::bus::PeerSocket peer = lx::bus::ConnectDirect(path, c.claimed, 2000);
    ASSERT_GE(peer.fd, 0) << c.what;
    EXPECT_EQ(peer.name, OwnerOf(server.Get())) << c.what;
    EXPECT_EQ(ClosedWithin(peer.fd, c.linked ? 300 : 3000), !c.linked) << c.what;
    ::close(peer.fd);
  }
}

}  // namespace
