// Which cover addresses a lookup may fetch: the site's picture hosts and the
// origins it was told to use, by their host alone.
#include "lookup/cover_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bv {
namespace {

// Tables of addresses for the two steps of deciding on a cover: first the host is taken out of an
// http or https address, then that host is held against the picture hosts and the origins in use.
// The host comes back in lower case and without its port, and an address with a user name, a
// backslash, an escape in the host or a broken port gives nothing at all.
TEST(HttpAddressHostTest, TheHostOfAnHttpAddressOrNothing) {
  const std::pair<const char*, std::optional<Text>> cases[] = {
      {"http://i0.hdslb.com/bfs/archive/a.jpg", Text("i0.hdslb.com")},
      {"HTTPS://I1.HDSLB.COM:443/x.png", Text("i1.hdslb.com")},
      {"https://127.0.0.1:8080", Text("127.0.0.1")},
      {"http://[::1]:80/a", Text("[::1]")},
      {"http://i0.hdslb.com?x=1", Text("i0.hdslb.com")},
      {"http://i0.hdslb.com#top", Text("i0.hdslb.com")},
      {"http://user@i0.hdslb.com/a", std::nullopt},
      {"http://i0.hdslb.com@evil.example/a", std::nullopt},
      {"http://evil.example\\@i0.hdslb.com/a", std::nullopt},
      {"http://i0.hdslb.com\\@evil.example/a", std::nullopt},
      {"http://i0.hdslb.com\\.evil.example/a", std::nullopt},
      {"http://i0.hdslb.com:x/a", std::nullopt},
      {"http://i0.hdslb.com:/a", Text("i0.hdslb.com")},  // the default port
      {"http://exa%6dple.com/a", std::nullopt},
      {"http://[::1/a", std::nullopt},
      {"http:///a", std::nullopt},
      {"//i0.hdslb.com/a.jpg", std::nullopt},
      {"ftp://i0.hdslb.com/a.jpg", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(HttpAddressHost(address), host) << address;
}

TEST(IsCoverAddressTest, PictureHostsAndTheOriginsInUse) {
  const std::vector<std::string> origins = {"https://www.bilibili.com", "http://127.0.0.1:5000"};
  const std::pair<const char*, bool> cases[] = {
      {"http://i0.hdslb.com/bfs/archive/a.jpg", true},
      {"https://i2.hdslb.com/bfs/bangumi/b.png", true},
      {"https://archive.biliimg.com/bfs/c.jpg", true},
      {"https://www.bilibili.com/cover.jpg", true},
      {"http://127.0.0.1:6000/cover.png", true},  // the origin's host, another port
      {"https://hdslb.com/a.jpg", false},
      {"https://evilhdslb.com/a.jpg", false},
      {"https://i0.hdslb.com.evil.example/a.jpg", false},
      {"https://biliimg.com/a.jpg", false},
      {"https://other.biliimg.com/a.jpg", false},
      {"http://localhost:5000/cover.png", false},
      {"http://169.254.169.254/latest/meta-data", false},
      {"http://192.168.1.1/", false},
      {"//i0.hdslb.com/a.jpg", false},
  };
  for (const auto& [address, allowed] : cases)
    EXPECT_EQ(IsCoverAddress(address, origins), allowed) << address;
  // The same address passed above, so it was the list of origins alone that let it in.
  EXPECT_FALSE(IsCoverAddress("http://127.0.0.1:6000/cover.png", {}));
}

}  // namespace
}  // namespace bv
