#pragma once
// Readers of the passport host's answers to the QR sign-in: the new key, and each
// poll with its state and, on confirmation, the session cookie. Plain functions of
// the answer's texts, apart from the network, so that they can be fuzzed. An answer
// they cannot use is a FailureKind::Site failure that says why.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "login/qr_login.h"
#include "net/text.h"

namespace bv {

// A generate answer: the address to draw and the key to poll with, neither empty.
struct KeyAnswer {
  std::string url;
  std::string key;
};

Result<KeyAnswer> ReadKeyAnswer(std::string_view body);

// A poll answer: WaitingForScan, Scanned, Expired or LoggedIn. `sessionCookie` is
// set for LoggedIn only and then holds nothing but cookie characters.
struct PollAnswer {
  LoginState state = LoginState::WaitingForScan;
  Text sessionCookie;
};

// `responseHeaders`: the answer's header text (lines ending in CR LF), where the
// Set-Cookie lines are.
Result<PollAnswer> ReadPollAnswer(std::string_view body, std::string_view responseHeaders);

// The value of SESSDATA in the query of an address (data.url of a confirmation,
// after JSON decoding), the query split at "&".
std::optional<Text> SessionCookieFromUrl(std::string_view url);

}  // namespace bv
