// The preferred mirror's copy of a stream address: the host alone changes, and
// only for hosts that share the storage's path layout.
#include <gtest/gtest.h>

#include "site/mirror_address.h"

namespace bv {
namespace {

// An empty result means there is no mirror copy. Where there is one, scheme, path and query stay
// as they were, and a port goes along with the old host, as :8080 does.
TEST(MirrorAddress, ChangesOnlyTheHostOfStorageAddresses) {
  constexpr char kMirror[] = "upos-sz-mirrorcos.bilivideo.com";
  struct Case {
    const char* address;
    const char* expected;
  };
  // The path alone isn't enough: several refused rows have /upgcxcode/ too. The upper-case row
  // shows that hosts are compared without regard to case.
  const Case cases[] = {
      {"https://upos-sz-mirrorali.bilivideo.com/upgcxcode/04/30/x-1-30080.m4s?e=ig8&uparams=e,os&os=ali&upsig=ab",
       "https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/04/30/x-1-30080.m4s?e=ig8&uparams=e,os&os=ali&upsig=ab"},
      {"http://cn-gdfs-ct-01-05.bilivideo.com:8080/upgcxcode/a.m4s?x=1",
       "http://upos-sz-mirrorcos.bilivideo.com/upgcxcode/a.m4s?x=1"},
      {"https://xy1x2x3x4xy.mcdn.bilivideo.cn:4483/upgcxcode/a.m4s", ""},
      {"https://host.example/v1/resource/a.m4s", ""},
      {"https://upos-hz-mirrorakam.akamaized.net/upgcxcode/a.m4s?hdnts=1", ""},
      {"https://cn-x.acgvideo.com/upgcxcode/a.m4s", ""},
      {"https://UPOS-SZ-MIRRORCOS.bilivideo.com/upgcxcode/a.m4s", ""},  // already there
      {"ftp://upos-sz-mirrorali.bilivideo.com/a", ""},
      {"not an address", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MirrorAddress(c.address, kMirror), c.expected) << c.address;
  // Without a mirror even an address that converts above gives nothing.
  EXPECT_EQ(MirrorAddress(cases[0].address, ""), "");
}

// The copy is appended last, so the site's addresses keep their order. The address without
// /upgcxcode/ adds none.
TEST(MirrorAddress, GoesAfterTheSitesOwnAddresses) {
  const std::vector<std::string> site = {"http://a.example/upgcxcode/s?x", "http://b.example/s"};
  EXPECT_EQ(WithMirror(site, "m.example:81"),
            (std::vector<std::string>{site[0], site[1], "http://m.example:81/upgcxcode/s?x"}));
  EXPECT_EQ(WithMirror(site, ""), site);
  EXPECT_EQ(WithMirror({}, "m.example"), std::vector<std::string>{});
}

}  // namespace
}  // namespace bv
