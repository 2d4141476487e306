// Connections and client handles: kept alive between calls, closed with their handle.
#include "web_request_fixture.h"

namespace bv {
namespace {

using namespace webtest;  // NOLINT(google-build-using-namespace)

TEST(WebRequestTest, ConsecutiveRequestsShareOneConnection) {
  LocalServer local;
  std::mutex mutex;
  std::set<int> clientPorts;
  local.server.Get("/n", [&](const ServerRequest& request, ServerResponse& response) {
    const std::lock_guard lock(mutex);
    clientPorts.insert(request.remotePort);
    response.SetContent("n", "text/plain");
  });
  local.Start();

  EXPECT_EQ(Call(To(local.Url("/n"))).body, "n");
  EXPECT_EQ(Call(To(local.Url("/n"))).body, "n");
  // A thread that comes later (the next stream's transfer slot) goes on with the
  // connection an ended one kept alive.
  std::thread([&] { EXPECT_EQ(Call(To(local.Url("/n"))).body, "n"); }).join();
  const auto portsSeen = [&] {
    const std::lock_guard lock(mutex);
    return clientPorts.size();
  };
  EXPECT_EQ(portsSeen(), 1u);
  // A caller's own handle keeps a connection of its own, from call to call.
  RequestObject object;
  EXPECT_EQ(Call(To(local.Url("/n"), object)).body, "n");
  EXPECT_EQ(Call(To(local.Url("/n"), object)).body, "n");
  EXPECT_EQ(portsSeen(), 2u);

  // Calls from several threads at once each get their own answer.
  std::vector<std::thread> threads;
  std::atomic<int> answered = 0;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i)
        if (Call(To(local.Url("/n"))).body == "n") ++answered;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered, 20);
  EXPECT_GE(portsSeen(), 2u);
}

// Connections are never shared between handles (libcurl does not support a
// connection cache used by transfers on several threads at once): a connection
// goes when the handle that opened it goes.
TEST(WebRequestTest, AConnectionClosesWithTheHandleThatOpenedIt) {
  const test::LoopbackListener listener = ListenOnLoopback(1, "WebRequestTest");
  std::atomic<bool> closedByClient = false;
  std::thread server([&] {
    const int connection = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    test::ReadRequestHead(connection);
    [[maybe_unused]] const ssize_t sent = ::write(connection, kOk.data(), kOk.size());
    // Kept alive by the server; only the client's going may end it.
    char buffer[1];
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, 5000) == 1) closedByClient = ::read(connection, buffer, 1) == 0;
    ::close(connection);
  });
  {
    RequestObject object;
    EXPECT_EQ(Call(To("http://127.0.0.1:" + std::to_string(listener.port) + "/", object)).body,
              "ok");
  }
  server.join();
  ::close(listener.fd);
  EXPECT_TRUE(closedByClient);
}

TEST(WebRequestTest, RequestObjectTakesEachCallsOwnSettings) {
  LocalServer local;
  ServeRedirect(local);
  local.Start();

  RequestObject object;
  EXPECT_EQ(Call(To(local.Url("/from"), object, true)).status, 302);
  const Answer second = Call(To(local.Url("/from"), object));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "arrived");
}

}  // namespace
}  // namespace bv
