// The readers of the network settings (Proxy, Mirror, MaxRate), which take what a
// user writes in the settings file, the environment or a flag, and RedactProxy,
// the only form in which a proxy may be shown.
//
// Input: text 0x1E user 0x1E password 0x1E host. The text goes to every reader; the
// other three make a proxy with a login, whose redaction must hold nothing of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "fuzz_support.h"
#include "site/mirror_address.h"

using namespace bv;

namespace {

constexpr std::string_view kSchemes[] = {"http://", "https://", "socks5://", "socks5h://"};

std::string_view SchemeOf(std::string_view proxy) {
  for (const std::string_view scheme : kSchemes)
    if (proxy.starts_with(scheme)) return scheme;
  return {};
}

void CheckProxy(std::string_view text) {
  const std::optional<std::string> proxy = ParseProxySetting(text);
  if (!proxy) return;
  // libcurl gets it as one option: a known scheme, no blank or control byte.
  FUZZ_CHECK(!SchemeOf(*proxy).empty());
  FUZZ_CHECK(std::none_of(proxy->begin(), proxy->end(),
                          [](unsigned char c) { return c <= ' ' || c == 0x7f; }));
  FUZZ_CHECK(ParseProxySetting(*proxy) == proxy);
  // Whatever stands before the last "@" is a login, and the redaction drops all
  // of it.
  const std::string redacted = RedactProxy(*proxy);
  const std::size_t at = proxy->rfind('@');
  const std::string_view scheme = SchemeOf(*proxy);
  if (at == std::string::npos || at < scheme.size()) {
    FUZZ_CHECK(redacted == *proxy);
  } else {
    FUZZ_CHECK(redacted == std::string(scheme) + "***" + proxy->substr(at));
  }
}

// A proxy with a login made of the fuzzer's pieces: the password never survives.
void CheckLogin(std::string_view user, std::string_view password, std::string_view host) {
  if (password.empty() || host.find('@') != std::string_view::npos) return;
  for (const std::string_view scheme : kSchemes) {
    const std::string proxy = std::string(scheme) + std::string(user) + ":" +
                              std::string(password) + "@" + std::string(host);
    FUZZ_CHECK(RedactProxy(proxy) == std::string(scheme) + "***@" + std::string(host));
  }
}

void CheckMirror(std::string_view text) {
  const std::optional<std::string> mirror = ParseMirrorSetting(text);
  if (!mirror) return;
  FUZZ_CHECK(*mirror == text);
  // The mirror only ever replaces the host: the signed path and query stay.
  constexpr std::string_view kPath = "/upgcxcode/04/30/x-1-30080.m4s?e=ig8&os=ali&upsig=ab";
  const std::string copy =
      MirrorAddress("https://upos-sz-mirrorali.bilivideo.com" + std::string(kPath), *mirror);
  if (!copy.empty()) FUZZ_CHECK(copy == "https://" + *mirror + std::string(kPath));
}

void CheckRate(std::string_view text) {
  const std::optional<std::int64_t> rate = ParseRateSetting(text);
  if (!rate) return;
  FUZZ_CHECK(*rate >= 0);
  const char last = text.back();
  if (last == 'k' || last == 'K' || last == 'm' || last == 'M') return;
  // k is a thousand times the plain figure (before its decimals are cut), M a
  // million.
  const std::optional<std::int64_t> kilo = ParseRateSetting(std::string(text) + "k");
  const std::optional<std::int64_t> mega = ParseRateSetting(std::string(text) + "M");
  FUZZ_CHECK(kilo && mega);
  FUZZ_CHECK(*kilo / 1000 == *rate);
  FUZZ_CHECK(*mega == *kilo * 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::SplitFields(fuzz::AsView(data, size), 4);
  CheckProxy(fields[0]);
  CheckMirror(fields[0]);
  CheckRate(fields[0]);
  CheckLogin(fields[1], fields[2], fields[3]);
  return 0;
}
