// The sign-in answers as the passport host sends them: a generate answer, a poll
// answer with its Set-Cookie lines, and the session cookie in an address's query.
// Whatever comes, a cookie is handed on only with a confirmation and only when it
// is safe to put into a Cookie header.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "login/login_answers.h"
#include "login/session_cookie_text.h"

namespace {

using namespace bv;

void CheckKey(std::string_view body) {
  const Result<KeyAnswer> key = ReadKeyAnswer(body);
  // Usable (both set) or not (a site failure that says why).
  if (key)
    FUZZ_CHECK(!key->url.empty() && !key->key.empty());
  else
    FUZZ_CHECK(key.error().kind == FailureKind::Site && !key.error().message.empty());
}

void CheckPoll(std::string_view body, std::string_view headers) {
  const Result<PollAnswer> poll = ReadPollAnswer(body, headers);
  const Result<PollAnswer> again = ReadPollAnswer(body, headers);
  FUZZ_CHECK(again.has_value() == poll.has_value());
  if (!poll) {
    FUZZ_CHECK(poll.error().kind == FailureKind::Site && !poll.error().message.empty());
    FUZZ_CHECK(again.error().message == poll.error().message);
    return;
  }
  FUZZ_CHECK(again->state == poll->state && again->sessionCookie == poll->sessionCookie);
  switch (poll->state) {
    case LoginState::WaitingForScan:
    case LoginState::Scanned:
    case LoginState::Expired:
      FUZZ_CHECK(poll->sessionCookie.empty());
      break;
    case LoginState::LoggedIn: {
      FUZZ_CHECK(IsSessionCookieText(poll->sessionCookie));
      // The Set-Cookie line wins over the address when it holds a usable value.
      const auto fromHeader = SetCookieValue(headers, "SESSDATA");
      if (fromHeader && IsSessionCookieText(*fromHeader))
        FUZZ_CHECK(poll->sessionCookie == *fromHeader);
      break;
    }
    default:
      // Failures are failures; network failures and cancellation are the flow's.
      FUZZ_CHECK(false);
  }
}

void CheckSetCookie(std::string_view headers) {
  const auto value = SetCookieValue(headers, "SESSDATA");
  if (!value) return;
  FUZZ_CHECK(value->find(';') == std::string_view::npos);
  FUZZ_CHECK(value->find("\r\n") == std::string_view::npos);
  if (!value->empty()) {
    FUZZ_CHECK(value->front() != ' ' && value->front() != '\t');
    FUZZ_CHECK(value->back() != ' ' && value->back() != '\t');
  }
  FUZZ_CHECK(headers.find(*value) != std::string_view::npos);
}

void CheckUrl(std::string_view url) {
  const auto value = SessionCookieFromUrl(url);
  if (!value) return;
  FUZZ_CHECK(value->find('&') == std::string_view::npos);
  FUZZ_CHECK(url.find("SESSDATA=" + *value) != std::string_view::npos);
}

void CheckCookieText(std::string_view text) {
  if (!IsSessionCookieText(text)) return;
  // Nothing that could end the Cookie header or start another one.
  FUZZ_CHECK(text.find_first_of(std::string_view(" ;,\"\\\r\n\0", 9)) == std::string_view::npos);
}

}  // namespace

// Fields: the answer's body, its response header text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = bv::fuzz::AsView(data, size);
  const auto fields = bv::fuzz::SplitFields(input, 2);
  CheckKey(fields[0]);
  CheckPoll(fields[0], fields[1]);
  CheckSetCookie(fields[1]);
  CheckUrl(input);
  CheckCookieText(input);
  return 0;
}
