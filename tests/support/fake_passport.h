#pragma once
// The passport host's QR sign-in on a FakeSite: generate hands out a fresh 32-
// character key and its scan address; poll answers each key from a script of
// states, one step per poll (the last step repeats). A confirmation carries the
// session cookie the way the site sends it: Set-Cookie lines (SESSDATA, bili_jct,
// DedeUserID, ...) and the same values in the query of data.url, "&" written
// \u0026.

#include <mutex>
#include <string>
#include <vector>

#include "fake_site.h"

namespace bv::test {

enum class PollStep {
  NotScanned,         // data.code 86101
  Scanned,            // 86090
  Expired,            // 86038
  Confirmed,          // 0 with the cookies
  ConfirmedNoCookie,  // 0, but neither Set-Cookie nor the address holds SESSDATA
  ConfirmedUrlOnly,   // 0, SESSDATA only in data.url
  UnknownState,       // data.code 12345
  NotJson,            // an HTML error page with status 200
  Stall,              // answers only after stallMilliseconds
};

class FakePassport {
 public:
  // Registers the endpoints on `site`, which must outlive this object's use. A
  // confirmation issues `sessionCookie`, or a real-shaped value when it is empty.
  explicit FakePassport(FakeSite& site, std::string sessionCookie = {});

  // The steps for the keys generated from now on, in order: the first key gets
  // scripts[0], the next scripts[1], ...; keys beyond the list get the last one.
  void SetScripts(std::vector<std::vector<PollStep>> scripts);
  void SetStallMilliseconds(int milliseconds);
  // The SESSDATA value a confirmation issues (URL-encoded, with "%2C" and "%2A").
  std::string SessionCookie() const { return sessionCookie_; }
  // The keys handed out, in order.
  std::vector<std::string> Keys() const;

 private:
  void Generate(const httplib::Request& request, httplib::Response& response);
  void Poll(const httplib::Request& request, httplib::Response& response);

  FakeSite& site_;
  std::string sessionCookie_;
  mutable std::mutex mutex_;
  std::vector<std::vector<PollStep>> scripts_{{PollStep::NotScanned}};
  std::vector<std::string> keys_;
  std::vector<std::size_t> pollsPerKey_;
  int stallMilliseconds_ = 3000;
};

}  // namespace bv::test
