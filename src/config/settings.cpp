/*
 * Builds the program's settings in layers: built-in defaults, then the settings file, then the
 * environment, each overwriting the one before. File lines and variables pass through the same
 * dispatcher, which hands the text to a small helper for that kind of value. A helper leaves its
 * target alone when it cannot read the text, so a bad value falls back to the layer below. The
 * parsers and clamps after the anonymous namespace hold the accepted forms and ranges. Loading
 * also removes the login cookie from the environment, so a second load would not find it.
 */
#include "config/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "net/code_pages.h"
#include "net/network_defaults.h"
#include "util/files.h"

namespace bv {
namespace {

constexpr int kMinConnections = 1;
constexpr int kMaxConnections = 8;
constexpr std::size_t kMostListSteps = 10;
// One day, 86,400,000 ms, which fits the int that ParseSecondsSetting returns.
constexpr long long kMostSettingMs = 24LL * 3600 * 1000;

std::string_view TrimWhiteSpace(std::string_view text) {
  constexpr std::string_view kWhite = " \t\r\n";
  const auto first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhite);
  return text.substr(first, last - first + 1);
}

// An origin is joined with paths that begin with "/", so a trailing slash would
// double it.
void ApplyOrigin(std::string& target, std::string_view value) {
  value = TrimWhiteSpace(value);
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  if (!value.empty()) target = std::string(value);
}

// Out-of-range counts are clamped; anything that is not a whole number is ignored.
void ApplyConnections(Settings& settings, std::string_view value) {
  value = TrimWhiteSpace(value);
  if (value.empty()) return;
  const char* end = value.data() + value.size();
  long long number = 0;
  const auto result = std::from_chars(value.data(), end, number);
  // from_chars stops at the first character it cannot use, so "4x" and "2.5" end here. For a
  // number too large it still passes all the digits, which lets the overflow case reach the next
  // test.
  if (result.ptr != end) return;
  // On overflow from_chars leaves `number` at 0, which would clamp to the minimum even for a huge
  // positive count; the sign decides instead.
  if (result.ec == std::errc::result_out_of_range)
    number = value.front() == '-' ? kMinConnections : kMaxConnections;
  settings.connections = ClampConnections(number);
  // An explicit count is kept as set, so growth is switched off even when the value had to be
  // clamped.
  settings.adaptiveConnections = false;
}

// Only an absolute path: a relative one would depend on where the program was
// started from.
void ApplyFolder(Text& target, std::string_view value) {
  value = TrimWhiteSpace(value);
  while (value.size() > 1 && value.back() == '/') value.remove_suffix(1);
  // The loop above stops at one character, so "/" itself survives as a folder.
  if (!value.empty() && value.front() == '/') target = Utf8ToAnsi(value);
}

void ApplyInterval(int& target, std::string_view value) {
  if (const std::optional<int> ms = ParseSecondsSetting(TrimWhiteSpace(value))) target = *ms;
}

// Comma-separated seconds in milliseconds; nullopt when any of it is not a time,
// and for an empty list.
std::optional<std::vector<int>> ParseSecondsList(std::string_view value) {
  std::vector<int> steps;
  value = TrimWhiteSpace(value);
  // A trailing comma is accepted: after "1,2," nothing is left and the loop ends with two steps.
  // "1,,2" fails, because its empty middle part is not a time.
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::optional<int> ms = ParseSecondsSetting(TrimWhiteSpace(value.substr(0, comma)));
    // Tested before the push, so ten steps pass and an eleventh rejects the whole list rather than
    // cutting it short.
    if (!ms || steps.size() == kMostListSteps) return std::nullopt;
    steps.push_back(*ms);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

// A batch always waits at least once before it gives up, so an empty list is
// ignored like any other that is not a list of times.
void ApplyBackoff(std::vector<int>& target, std::string_view value) {
  // The list is replaced as a whole, never merged with the one before.
  if (std::optional<std::vector<int>> steps = ParseSecondsList(value)) target = std::move(*steps);
}

// An empty list is ignored too: a line left without a value should not take away
// the repetitions that carry a download over a dropped connection.
void ApplyRetryPauses(RetryPauses& target, std::string_view value) {
  const std::optional<std::vector<int>> steps = ParseSecondsList(value);
  if (!steps) return;
  // Cleared only after the whole list has parsed, so a bad one leaves the earlier pauses intact.
  target.clear();
  for (const int ms : *steps) target.emplace_back(ms);
}

void ApplyListConcurrency(int& target, std::string_view value) {
  value = TrimWhiteSpace(value);
  long long number = 0;
  // "7" becomes 3 and "0" becomes 1, but unlike in ApplyConnections a number too large for long
  // long is ignored, not clamped.
  const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
  if (!value.empty() && result.ec == std::errc() && result.ptr == value.data() + value.size())
    target = ClampListConcurrency(number);
}

void ApplyProxy(std::string& target, std::string_view value) {
  value = TrimWhiteSpace(value);
  // Empty has a meaning here, unlike for most keys: BVSAVE_PROXY set to nothing removes a proxy
  // that the file configured.
  if (value.empty()) {
    target.clear();
    return;
  }
  if (std::optional<std::string> proxy = ParseProxySetting(value)) target = std::move(*proxy);
}

void ApplyMirror(std::string& target, std::string_view value) {
  // As with the proxy, an empty value takes away a mirror set by an earlier layer.
  value = TrimWhiteSpace(value);
  if (value.empty()) {
    target.clear();
    return;
  }
  if (std::optional<std::string> mirror = ParseMirrorSetting(value)) target = std::move(*mirror);
}

void ApplyRate(std::int64_t& target, std::string_view value) {
  // "0" is a valid rate and lifts the limit; an empty value does not parse and changes nothing.
  if (const std::optional<std::int64_t> rate = ParseRateSetting(TrimWhiteSpace(value)))
    target = *rate;
}

// Every key and its variable, for the file and the environment alike.
void ApplySetting(Settings& settings, std::string_view key, std::string_view value) {
  if (key == "SiteOrigin") {
    ApplyOrigin(settings.siteOrigin, value);
  } else if (key == "ApiOrigin") {
    ApplyOrigin(settings.apiOrigin, value);
  } else if (key == "ShortLinkOrigin") {
    ApplyOrigin(settings.shortLinkOrigin, value);
  } else if (key == "PassportOrigin") {
    ApplyOrigin(settings.passportOrigin, value);
  } else if (key == "Connections") {
    ApplyConnections(settings, value);
  } else if (key == "DownloadFolder") {
    ApplyFolder(settings.downloadFolder, value);
  } else if (key == "RequestInterval") {
    ApplyInterval(settings.requestIntervalMs, value);
  } else if (key == "RiskBackoff") {
    ApplyBackoff(settings.riskBackoffMs, value);
  } else if (key == "RetryPauses") {
    ApplyRetryPauses(settings.retryPauses, value);
  } else if (key == "ListConcurrency") {
    ApplyListConcurrency(settings.listConcurrency, value);
  } else if (key == "Proxy") {
    ApplyProxy(settings.proxy, value);
  } else if (key == "Mirror") {
    ApplyMirror(settings.mirror, value);
  } else if (key == "MaxRate") {
    ApplyRate(settings.maxRate, value);
  }
}

// The second names must be spelled as ApplySetting tests them, or the variable has no effect. The
// extras are not listed, so they come from the file alone; LoadSettings reads the cookie by
// itself.
constexpr std::pair<const char*, const char*> kEnvironmentKeys[] = {
    {"BVSAVE_SITE_ORIGIN", "SiteOrigin"},
    {"BVSAVE_API_ORIGIN", "ApiOrigin"},
    {"BVSAVE_SHORT_LINK_ORIGIN", "ShortLinkOrigin"},
    {"BVSAVE_PASSPORT_ORIGIN", "PassportOrigin"},
    {"BVSAVE_CONNECTIONS", "Connections"},
    {"BVSAVE_DOWNLOAD_FOLDER", "DownloadFolder"},
    {"BVSAVE_REQUEST_INTERVAL", "RequestInterval"},
    {"BVSAVE_RISK_BACKOFF", "RiskBackoff"},
    {"BVSAVE_RETRY_PAUSES", "RetryPauses"},
    {"BVSAVE_LIST_CONCURRENCY", "ListConcurrency"},
    {"BVSAVE_PROXY", "Proxy"},
    {"BVSAVE_MIRROR", "Mirror"},
    {"BVSAVE_MAX_RATE", "MaxRate"},
};

// A relative or empty XDG_CONFIG_HOME is passed over for HOME. An empty result means no settings
// file: ApplyConfigFile skips it and SaveExtraChoices reports it.
std::string ConfigFilePath() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    return std::string(xdg) + "/bvsave/bvsave.conf";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/bvsave/bvsave.conf";
  return {};
}

// key=value lines; blank lines and lines starting with "#" are skipped. The session
// cookie is deliberately not a key here: it never lives in a plain file.
void ApplyConfigFile(Settings& settings) {
  if (settings.settingsFile.empty()) return;
  std::ifstream file(settings.settingsFile);
  std::string line;
  // A file that could not be opened fails the first read, which leaves the defaults. A key given
  // twice is applied twice, so the later readable line wins.
  while (std::getline(file, line)) {
    const std::string_view trimmed = TrimWhiteSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // Split at the first "=", so a value such as a proxy password may contain more of them.
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = TrimWhiteSpace(trimmed.substr(0, equals));
    const std::string_view value = trimmed.substr(equals + 1);
    if (ApplyExtraChoice(settings.extraChoices, key, value)) continue;
    ApplySetting(settings, key, value);
  }
}

}  // namespace

// Works on digits instead of floating point, so the result is exact: "1.5" gives 1500 and ".05"
// gives 0 + 5 * 10 = 50. Signs are not digits, so negative times are refused, as are "1." and ".".
std::optional<int> ParseSecondsSetting(std::string_view text) {
  // Whole seconds, then at most three decimals: milliseconds are the finest step.
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) ||
      whole.size() > 6 || (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  long long ms = 0;
  for (const char c : whole) ms = ms * 10 + (c - '0');
  ms *= 1000;
  long long scale = 100;
  // Decimals beyond the third are dropped, not rounded: "1.2345" gives 1000 + 200 + 30 + 4 = 1234.
  for (std::size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10)
    ms += (fraction[i] - '0') * scale;
  if (ms > kMostSettingMs) return std::nullopt;
  return static_cast<int>(ms);
}

int ClampConnections(long long connections) {
  // Clamped as long long before the cast; narrowing first could wrap a huge count into the valid
  // range.
  return static_cast<int>(std::clamp<long long>(connections, kMinConnections, kMaxConnections));
}

NetworkDefaults NetworkDefaultsFor(const Settings& settings) {
  NetworkDefaults defaults;
  defaults.proxy = settings.proxy;
  defaults.maxReceiveRate = settings.maxRate;
  return defaults;
}

int ClampListConcurrency(long long count) {
  return static_cast<int>(std::clamp<long long>(count, 1, 3));
}

std::string RedactProxy(std::string_view proxy) {
  const std::size_t scheme = proxy.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < hostStart) return std::string(proxy);
  return std::string(proxy.substr(0, hostStart)) + "***" + std::string(proxy.substr(at));
}

std::optional<std::string> ParseProxySetting(std::string_view text) {
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "socks5://", "socks5h://"};
  std::string proxy(text);
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  const auto scheme = std::find_if(std::begin(kSchemes), std::end(kSchemes),
                                   [&](std::string_view s) { return proxy.starts_with(s); });
  if (scheme == std::end(kSchemes)) return std::nullopt;
  // `rest` serves only to check that a host follows the credentials; the string returned keeps
  // credentials and trailing slashes. It is a view into `proxy`, which must not change from here
  // on.
  std::string_view rest = std::string_view(proxy).substr(scheme->size());
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // A host is needed; control characters and spaces would split libcurl's option.
  if (rest.empty() || rest.front() == ':' ||
      std::any_of(proxy.begin(), proxy.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
    return std::nullopt;
  return proxy;
}

std::optional<std::string> ParseMirrorSetting(std::string_view text) {
  // With no "/" or "@" allowed, a scheme, a path or credentials cannot get through.
  const bool plain = !text.empty() && text.size() < 256 && text.front() != ':' &&
                     text.front() != '.' && std::all_of(text.begin(), text.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
                     });
  if (!plain) return std::nullopt;
  return std::string(text);
}

std::optional<std::int64_t> ParseRateSetting(std::string_view text) {
  long long scale = 1;
  if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) scale = 1000;
  if (!text.empty() && (text.back() == 'm' || text.back() == 'M')) scale = 1000000;
  // One suffix at most is taken off: "2kM" leaves "2k", which then fails the digit test.
  if (scale != 1) text.remove_suffix(1);
  // Whole units, then at most three decimals; up to 10^12 bytes per second.
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Stricter than ParseSecondsSetting: ".5" and a fourth decimal are refused. Twelve digits keep
  // the thousandths below 10^15.
  if (whole.empty() || whole.size() > 12 || !digits(whole) || !digits(fraction) ||
      fraction.size() > 3 || (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  long long thousandths = 0;
  for (const char c : whole) thousandths = thousandths * 10 + (c - '0');
  thousandths *= 1000;
  long long place = 100;
  for (const char c : fraction) {
    thousandths += (c - '0') * place;
    place /= 10;
  }
  // "2.5M" is 2500 thousandths: 2 * 1000000 + 500 * 1000000 / 1000 = 2500000. Whole and fractional
  // parts are scaled apart because thousandths * scale could reach 10^21 and overflow 64 bits.
  // Without a suffix, a fraction of a byte is dropped.
  return static_cast<std::int64_t>(thousandths / 1000 * scale + thousandths % 1000 * scale / 1000);
}

Settings LoadSettings() {
  Settings settings;
  // Set before any source is applied, since ApplyConnections turns it off again.
  settings.adaptiveConnections = true;
  // Kept even when the file does not exist, so that SaveExtraChoices can create it there.
  settings.settingsFile = ConfigFilePath();
  ApplyConfigFile(settings);
  for (const auto& [variable, key] : kEnvironmentKeys)
    if (const char* value = std::getenv(variable)) ApplySetting(settings, key, value);
  if (const char* value = std::getenv("BVSAVE_SESSDATA")) {
    // Has to precede unsetenv, after which the pointer from getenv may no longer be used. An empty
    // variable counts as supplied too.
    settings.sessionCookie = value;
    settings.sessionCookieFromEnvironment = true;
    // Children (ffmpeg, the player) inherit the environment; the login is not theirs.
    ::unsetenv("BVSAVE_SESSDATA");
  }
  settings.programDirectory = ProgramDirectory();
  return settings;
}

}  // namespace bv
