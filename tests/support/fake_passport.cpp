/*
 * Answers the QR sign-in's generate and poll requests from a State that the FakePassport object
 * shares with its handlers. Generate records a new key with a poll count of zero. Poll passes the
 * key to NextStep, which picks a step from that key's script and advances the count, then writes
 * the answer for the step. The mutex guards the scripts, keys, counts and stall time, so a test
 * can change or read them while polls are being answered.
 */
#include "fake_passport.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

namespace bv::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPrefix = "/x/passport-login/web/qrcode/";

// The site writes "&" inside strings as \u0026; JSON syntax has no "&" elsewhere.
std::string SiteJson(const Json& json) {
  std::string out;
  for (char c : json.dump()) {
    if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

// The outer code is 0 even while a sign-in is pending or expired; the poll's real state is
// data.code.
std::string Envelope(const Json& data) {
  return SiteJson(Json{{"code", 0}, {"message", "0"}, {"ttl", 1}, {"data", data}});
}

// Only code 0 carries a refresh token and a timestamp; other codes get an empty string and 0.
Json PollData(int code, const char* message, const std::string& url = {}) {
  return Json{{"url", url},
              {"refresh_token", code == 0 ? "4c1f9a0e7b3d2a5f8e6c1b0d9a7f3e2b" : ""},
              {"timestamp", code == 0 ? 1662363009601LL : 0},
              {"code", code},
              {"message", message}};
}

}  // namespace

FakePassport::FakePassport(FakeSite& site, std::string sessionCookie)
    : state_(std::make_shared<State>()) {
  // Settled before the handlers are registered and not written afterwards, which is why Poll may
  // read it without the mutex.
  state_->sessionCookie = std::move(sessionCookie);
  if (state_->sessionCookie.empty())
    state_->sessionCookie = "5e8b2f4a%2C1780000000%2C3c1d7%2Ac1CjB9x2LQmK8rT0vW4yZ6aB3dF5gH7jL9";
  site.AddHandler(
      std::string(kPrefix) + "generate",
      [state = state_](const ServerRequest& q, ServerResponse& r) { state->Generate(q, r); });
  site.AddHandler(
      std::string(kPrefix) + "poll",
      [state = state_](const ServerRequest& q, ServerResponse& r) { state->Poll(q, r); });
}

// Needs at least one script and one step in each, since NextStep clamps to size() - 1. Poll counts
// are kept, so a key already handed out continues at its current count.
void FakePassport::SetScripts(std::vector<std::vector<PollStep>> scripts) {
  std::lock_guard lock(state_->mutex);
  state_->scripts = std::move(scripts);
}

void FakePassport::SetStallMilliseconds(int milliseconds) {
  std::lock_guard lock(state_->mutex);
  state_->stallMilliseconds = milliseconds;
}

std::vector<std::string> FakePassport::Keys() const {
  std::lock_guard lock(state_->mutex);
  return state_->keys;
}

void FakePassport::State::Generate(const ServerRequest&, ServerResponse& response) {
  std::string key;
  {
    std::lock_guard lock(mutex);
    // 28 fixed characters, four hex digits and the terminator make 33. The eleventh key, with
    // keys.size() at 10, ends in 000a.
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "8587cf8106a0b863c46d6bab9135%04zx", keys.size());
    key = buffer;
    // Both vectors grow under one lock, so a key's index in keys is also its index in pollsPerKey.
    keys.push_back(key);
    pollsPerKey.push_back(0);
  }
  const std::string url =
      "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key=" + key +
      "&from=";
  response.SetContent(Envelope(Json{{"url", url}, {"qrcode_key", key}}),
                      "application/json; charset=utf-8");
}

PollStep FakePassport::State::NextStep(const std::string& key) {
  std::lock_guard lock(mutex);
  std::size_t index = 0;
  while (index < keys.size() && keys[index] != key) ++index;
  // An unknown key reads like an expired one.
  if (index == keys.size()) return PollStep::Expired;
  // With two scripts, key 0 uses the first, and key 1 and all later keys use the second.
  const auto& script = scripts[std::min(index, scripts.size() - 1)];
  // The count rises with each poll, but the index stops at the last step: three steps are read as
  // 0, 1, 2, 2 and so on.
  return script[std::min(pollsPerKey[index]++, script.size() - 1)];
}

// The step is consumed before the answer is written, so a poll counts even if the client drops the
// reply.
void FakePassport::State::Poll(const ServerRequest& request, ServerResponse& response) {
  const PollStep step = NextStep(request.Param("qrcode_key"));
  const std::string jsonType = "application/json; charset=utf-8";
  const std::string expires =
      "; Path=/; Domain=bilibili.com; Expires=Sat, 04 Mar 2023 07:30:09 GMT";
  // Ends in "&" so that the next parameter can be appended directly, while home brings its own
  // leading "&".
  const std::string query =
      "https://passport.biligame.com/crossDomain?DedeUserID=9824766&"
      "DedeUserID__ckMd5=1a2b3c4d5e6f7a8b&Expires=1677915009&";
  const std::string jct = "bili_jct=0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  const std::string home = "&gourl=https%3A%2F%2Fpassport.bilibili.com";
  switch (step) {
    case PollStep::NotScanned:
      return response.SetContent(Envelope(PollData(86101, "未扫码")), jsonType);
    case PollStep::Scanned:
      return response.SetContent(Envelope(PollData(86090, "二维码已扫码未确认")), jsonType);
    case PollStep::Expired:
      return response.SetContent(Envelope(PollData(86038, "二维码已失效")), jsonType);
    case PollStep::UnknownState:
      return response.SetContent(Envelope(PollData(12345, "?")), jsonType);
    case PollStep::NotJson:
      return response.SetContent("<!DOCTYPE html><html><body>502</body></html>", "text/html");
    case PollStep::Stall: {
      // The time is copied under the lock and slept outside it; sleeping with the mutex held would
      // block other polls, new keys and the setters.
      int stall = 0;
      {
        std::lock_guard lock(mutex);
        stall = stallMilliseconds;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(stall));
      return response.SetContent(Envelope(PollData(86101, "未扫码")), jsonType);
    }
    case PollStep::ConfirmedNoCookie:
      response.SetHeader("Set-Cookie", jct + expires);
      return response.SetContent(Envelope(PollData(0, "", query + jct + home)), jsonType);
    case PollStep::Confirmed:
      // Each cookie needs its own Set-Cookie line, as the comma in Expires rules out joining them.
      response.SetHeader("Set-Cookie",
                         "SESSDATA=" + sessionCookie + expires + "; HttpOnly; Secure");
      response.SetHeader("Set-Cookie", jct + expires);
      response.SetHeader("Set-Cookie", "DedeUserID=9824766" + expires);
      response.SetHeader("Set-Cookie", "DedeUserID__ckMd5=1a2b3c4d5e6f7a8b" + expires);
      response.SetHeader("Set-Cookie", "sid=7xk2m9qp" + expires);
      // Leaves the switch for the shared success body below, which ConfirmedUrlOnly reaches
      // without having set a cookie.
      break;
    case PollStep::ConfirmedUrlOnly:
      break;
  }
  response.SetContent(
      Envelope(PollData(0, "", query + "SESSDATA=" + sessionCookie + "&" + jct + home)),
      jsonType);
}

}  // namespace bv::test
