#pragma once
// The passport host's QR sign-in on a FakeSite: generate hands out a fresh 32-
// character key and its scan address; poll answers each key from a script of
// states, one step per poll (the last step repeats). A confirmation carries the
// session cookie the way the site sends it: Set-Cookie lines (SESSDATA, bili_jct,
// DedeUserID, ...) and the same values in the query of data.url, "&" written
// \u0026.

#include <memory>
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
  std::string SessionCookie() const { return state_->sessionCookie; }
  // The keys handed out, in order.
  std::vector<std::string> Keys() const;

 private:
  // The handlers hold the state too: a poll the server is still answering when a
  // test ends (a stalled one, say) must not reach freed memory, and the count's
  // release on either side orders the last handler before the state's end.
  struct State {
    void Generate(const ServerRequest& request, ServerResponse& response);
    void Poll(const ServerRequest& request, ServerResponse& response);
    // The step of `key`'s script for this poll, counting the poll.
    PollStep NextStep(const std::string& key);

    std::string sessionCookie;
    mutable std::mutex mutex;
    std::vector<std::vector<PollStep>> scripts{{PollStep::NotScanned}};
    std::vector<std::string> keys;
    std::vector<std::size_t> pollsPerKey;
    int stallMilliseconds = 3000;
  };

  std::shared_ptr<State> state_;
};

}  // namespace bv::test
