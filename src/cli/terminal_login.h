#pragma once
// The QR sign-in for a terminal: the code in half-block characters, then one line
// per state. For the command-line face; the cookie is returned, never printed.

#include <ostream>
#include <stop_token>
#include <string_view>

#include "login/qr_login.h"

namespace bv {

// A short English line for each state ("waiting for the scan", ...).
std::string_view StateLine(LoginState state);

// Runs RunQrLogin, printing the QR code of each key and each state change to `out`
// (reasons appended after ": "). The result's cookie is for the caller to store.
Result<LoginEnd> RunTerminalLogin(const LoginOptions& options, std::stop_token stop,
                                  std::ostream& out);

}  // namespace bv
