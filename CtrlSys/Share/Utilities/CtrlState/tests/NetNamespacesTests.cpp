// Each case of a test program may move into a network namespace of its own: the process's shared
// network loop, which opens the sockets of the blocking links, moves with it each time, so that
// it reaches the ports of the case's own namespace.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/TcpConnection.h"
#include "Platform/Net/testutils/LoopbackListener.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using lx::net::testing::LoopbackListener;

TEST(PrivateNetworkNamespace, TheSharedNetworkLoopReachesThePortsOfEachNewNamespace) {
  for (int entry = 1; entry <= 3; ++entry) {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    const LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0) << "entry " << entry;
    lx::net::TcpClient client(lx::net::SharedIoContext());
    auto [error, connection] =
        client.ConnectAndWait({lx::net::kLoopbackAddress, listener.Port()}, std::chrono::seconds(5));
    EXPECT_FALSE(error) << "entry " << entry << ": " << error.message();
    if (connection) connection->Close();
  }
}

}  // namespace
