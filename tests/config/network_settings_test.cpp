// The network settings as people write them, and what every exchange gets of them.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "net/network_defaults.h"

namespace bv {
namespace {

TEST(NetworkSettings, ProxyAddresses) {
  struct Case {
    const char* text;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
      {"socks5h://proxy:1080", "socks5h://proxy:1080"},
      {"https://user:pw@proxy.example:8443", "https://user:pw@proxy.example:8443"},
      {"proxy:3128", "http://proxy:3128"},  // a bare host is an HTTP proxy
      {"ftp://proxy:21", std::nullopt},
      {"http://", std::nullopt},
      {"http://:3128", std::nullopt},
      {"http://proxy:3128 --data x", std::nullopt},  // never splits into more options
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProxySetting(c.text), c.proxy) << c.text;
}

TEST(NetworkSettings, RedactedProxyHidesItsCredentials) {
  EXPECT_EQ(RedactProxy("http://user:secret@proxy:3128"), "http://***@proxy:3128");
  EXPECT_EQ(RedactProxy("socks5://a:b@c@proxy:1080"), "socks5://***@proxy:1080");
  EXPECT_EQ(RedactProxy("socks5://proxy:1080"), "socks5://proxy:1080");
}

TEST(NetworkSettings, MirrorsAndRates) {
  EXPECT_EQ(ParseMirrorSetting("upos-sz-mirrorcos.bilivideo.com"),
            "upos-sz-mirrorcos.bilivideo.com");
  EXPECT_EQ(ParseMirrorSetting("localhost:8080"), "localhost:8080");
  for (const char* bad : {"", "http://host", "host/path", "ho st", ":80"})
    EXPECT_EQ(ParseMirrorSetting(bad), std::nullopt) << bad;
  struct Rate {
    const char* text;
    std::optional<std::int64_t> rate;
  };
  const Rate rates[] = {{"0", 0},           {"500000", 500000}, {"800k", 800000},
                        {"2.5M", 2500000},  {"1K", 1000},       {"-1", std::nullopt},
                        {"fast", std::nullopt}, {"M", std::nullopt}};
  for (const Rate& r : rates) EXPECT_EQ(ParseRateSetting(r.text), r.rate) << r.text;
}

TEST(NetworkSettings, TheRateHoldsForEveryConnectionTogether) {
  Settings settings;
  settings.proxy = "socks5://proxy:1080";
  settings.maxRate = 4000000;
  settings.connections = 4;
  NetworkDefaults defaults = NetworkDefaultsFor(settings);
  EXPECT_EQ(defaults.proxy, "socks5://proxy:1080");
  EXPECT_EQ(defaults.maxReceiveRate, 4000000);
  settings.maxRate = 0;
  EXPECT_EQ(NetworkDefaultsFor(settings).maxReceiveRate, 0);
}

}  // namespace
}  // namespace bv
