/*
 * Prints a sign-in as RunQrLogin reports it: each update may bring a new QR code, drawn first, and
 * ends in a line of text for its state.
 */
#include "cli/terminal_login.h"

#include <string>

#include "login/qr_matrix.h"

namespace bv {

std::string_view StateLine(LoginState state) {
  switch (state) {
    case LoginState::WaitingForScan:
      return "scan the code with the site's phone app";
    case LoginState::Scanned:
      return "scanned; confirm on the phone";
    case LoginState::Expired:
      return "the code has expired; run login again";
    case LoginState::LoggedIn:
      return "logged in";
    case LoginState::NetworkFailure:
      return "the site did not answer; check the network";
    case LoginState::UnexpectedAnswer:
      return "login failed";
    case LoginState::Cancelled:
      return "cancelled";
  }
  // Without a default case the compiler can warn about a state not handled above.
  return {};
}

Result<LoginEnd> RunTerminalLogin(const LoginOptions& options, std::stop_token stop,
                                  std::ostream& out) {
  std::string shownUrl;
  return RunQrLogin(options, std::move(stop), [&](const LoginUpdate& update) {
    // Updates may repeat the address; remembering it keeps the same code from being drawn again.
    if (!update.qrUrl.empty() && update.qrUrl != shownUrl) {
      shownUrl = update.qrUrl;
      const Result<QrMatrix> encoded = EncodeQr(update.qrUrl);
      if (encoded)
        out << RenderHalfBlocks(*encoded);
      else
        out << encoded.error().message << '\n';
    }
    out << StateLine(update.state);
    if (!update.reason.empty()) out << ": " << update.reason;
    // endl flushes, so the line shows while the sign-in waits.
    out << std::endl;
  });
}

}  // namespace bv
