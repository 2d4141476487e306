// The signing of the site's newer API requests, against its published vectors.

#include "lookup/wbi_sign.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

// The time is part of the signed text, so it must be fixed for the signatures below to hold.
constexpr std::int64_t kWts = 1702204169;
constexpr const char* kMixin = "ea1db124af3c7062474693fa704f4ff8";

// A key is the file name in its address without the extension. The two 32-character keys are mixed
// into one of 32; keys that are too short give an empty result.
TEST(WbiSign, MixinKeyFromTheKeyAddresses) {
  const std::string img =
      WbiKeyFromAddress("https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png");
  const std::string sub =
      WbiKeyFromAddress("https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png");
  EXPECT_EQ(img, "7cd084941338484aae1ad9425b84077c");
  EXPECT_EQ(WbiMixinKey(img, sub), kMixin);
  EXPECT_EQ(WbiMixinKey("short", "keys"), "");
}

struct SignCase {
  std::vector<QueryParameter> parameters;
  const char* query;
  const char* signature;
};

// Parameters are sorted by name, with wts sorted among them: it lands before zab but after foo.
// Values are percent-encoded as UTF-8, a space becoming %20 and not '+'. The w_rid signature is
// then appended at the end, outside the sorted part.
TEST(WbiSign, PublishedVectors) {
  const SignCase cases[] = {
      {.parameters = {{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}},
       .query = "bar=514&foo=114&wts=1702204169&zab=1919810",
       .signature = "8f6f2b5b3d485fe1886cec6a0be8c5d4"},
      {.parameters = {{"foo", "one one four"}, {"bar", "五一四"}, {"baz", "1919810"}},
       .query = "bar=%E4%BA%94%E4%B8%80%E5%9B%9B&baz=1919810&foo=one%20one%20four&wts=1702204169",
       .signature = "04e50b58980e3e3cee8cbc0cc4c1c530"},
      {.parameters = {{"bvid", "BV1GJ411x7h7"},
                      {"cid", "137649199"},
                      {"qn", "80"},
                      {"fnval", "4048"},
                      {"fnver", "0"},
                      {"fourk", "1"}},
       .query = "bvid=BV1GJ411x7h7&cid=137649199&fnval=4048&fnver=0&fourk=1&qn=80&wts=1702204169",
       .signature = "12a1bef238f731f4e2bdf17abdf6ef98"},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(WbiCanonicalQuery(c.parameters, kWts), c.query);
    EXPECT_EQ(WbiSignedQuery(c.parameters, kMixin, kWts),
              std::string(c.query) + "&w_rid=" + c.signature);
  }
}

// The apostrophe, parentheses, '!' and '*' are dropped before encoding, while '~' stays as it is.
TEST(WbiSign, ValuesLoseTheFilteredCharacters) {
  EXPECT_EQ(WbiCanonicalQuery({{"q", "it's (a) test!*~"}}, 1), "q=its%20a%20test~&wts=1");
}

}  // namespace
}  // namespace bv
