// The cover's address as a page or an API answer gives it: HttpAddressHost and
// IsCoverAddress. Checks that a host it lets through is the host libcurl would
// connect to, so no address can look like a picture host here and reach another.

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "lookup/cover_address.h"

namespace {

using namespace bv;

// libcurl's host of the address, lower-cased; nothing when it does not parse it.
std::optional<std::string> CurlHost(const std::string& address) {
  struct Deleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  const std::unique_ptr<CURLU, Deleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
    return std::nullopt;
  std::string lower = ToLowerAscii(host);
  curl_free(host);
  return lower;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address(bv::fuzz::AsView(data, size));
  const std::optional<Text> host = HttpAddressHost(address);
  if (host) {
    FUZZ_CHECK(!host->empty());
    FUZZ_CHECK(*host == ToLowerAscii(*host));
    FUZZ_CHECK(host->find_first_of("@/\\?#: \t\r\n") == std::string::npos || host->front() == '[');
  }
  const bool allowed = IsCoverAddress(address, {"http://127.0.0.1:5000"});
  if (!allowed) return 0;
  FUZZ_CHECK(host.has_value());
  // What is let through goes where it seems to go.
  const std::optional<std::string> curlHost = CurlHost(address);
  if (curlHost) FUZZ_CHECK(*curlHost == *host);
  return 0;
}
