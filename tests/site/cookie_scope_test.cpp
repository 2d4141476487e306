/*
 * Checks how a host is read out of an address, and which addresses may be sent the site's cookies
 * given the site and API origins. The decision goes by host name alone; port and path play no
 * part.
 */
#include "site/cookie_scope.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

// User info, port, brackets and a closing dot are dropped, and letters are lowered.
TEST(CookieScopeTest, UrlHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.bilibili.com/video/x", "www.bilibili.com"},
      {"http://127.0.0.1:8080/a", "127.0.0.1"},
      {"http://user:pw@Example.COM:81?q", "example.com"},
      {"http://[::1]:99/x", "::1"},
      {"https://cdn.example.com./x", "cdn.example.com"},
      {"no scheme", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(UrlHost(url), host) << url;
}

// Both origins sit under bilibili.com, so that name and the hosts below it match. The match must
// begin at a dot, which rules out evilbilibili.com.
TEST(CookieScopeTest, OnlyTheSitesOwnHostsGetTheCookies) {
  const char* site = "https://www.bilibili.com";
  const char* api = "https://api.bilibili.com";
  const std::pair<const char*, bool> cases[] = {
      {"https://www.bilibili.com/x", true},
      {"https://api.bilibili.com:443/x", true},
      {"https://upos-sz.bilibili.com/v.m4s", true},
      {"https://bilibili.com/v", true},
      {"https://upos-sz-mirrorcos.bilivideo.com/v.m4s", false},
      {"https://evilbilibili.com/v", false},
      {"https://bilibili.com.evil.net/v", false},
      {"https://example.com/v", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases)
    EXPECT_EQ(SiteMayReceiveCookies(url, site, api), allowed) << url;
  // Origins that share only a top-level domain, or are addresses: their hosts alone.
  EXPECT_FALSE(SiteMayReceiveCookies("https://c.com/", "https://a.com", "https://b.com"));
  EXPECT_TRUE(
      SiteMayReceiveCookies("http://127.0.0.1:9/", "http://127.0.0.1:1", "http://127.0.0.1:1"));
  EXPECT_FALSE(
      SiteMayReceiveCookies("http://localhost:9/", "http://127.0.0.1:1", "http://127.0.0.1:1"));
  EXPECT_FALSE(SiteMayReceiveCookies("http://2.0.0.1/", "http://10.0.0.1", "http://20.0.0.1"));
}

}  // namespace
}  // namespace bv
