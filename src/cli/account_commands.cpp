#include "cli/account_commands.h"

#include <ostream>

#include "cli/terminal_text.h"
#include "login/account_check.h"
#include "cli/terminal_login.h"
#include "net/code_pages.h"
#include "request/job_request.h"

namespace bv::cli {
namespace {

// The environment wins over the keyring, so a command that changes the keyring
// says when that change will not show.
void NoteEnvironment(const Settings& settings, Streams streams) {
  if (settings.sessionCookieFromEnvironment)
    streams.err << "note: BVSAVE_SESSDATA is set and wins over the keyring\n";
}

}  // namespace

ExitStatus RunLogin(const Settings& settings, SecretStore& store, Streams streams,
                    std::stop_token stop) {
  // Unlike the window, a command line run ends at once: a login the keyring
  // cannot keep would be lost, so do not ask anyone to scan for it.
  const SecretResult probe = store.ReadSessionCookie();
  if (probe.outcome == SecretOutcome::NoKeyring || probe.outcome == SecretOutcome::Failed) {
    streams.err << "bvsave-cli: cannot log in: the login could not be stored (" << probe.reason
                << "); bvsave-cli keeps it only in the system keyring\n";
    return ExitStatus::SomeFailed;
  }

  LoginOptions options;
  options.passportOrigin = settings.passportOrigin;
  const LoginResult result = RunTerminalLogin(options, stop, streams.out);
  if (result.state == LoginState::Cancelled || stop.stop_requested()) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  // The state line already said why.
  if (result.state != LoginState::LoggedIn) return ExitStatus::SomeFailed;

  const SecretResult stored = store.StoreSessionCookie(result.sessionCookie);
  if (stored.outcome != SecretOutcome::Done) {
    streams.err << "bvsave-cli: the login could not be stored: " << stored.reason << '\n';
    return ExitStatus::SomeFailed;
  }
  const AccountCheck check = CheckAccount(settings.apiOrigin, result.sessionCookie, stop);
  if (check.outcome == AccountOutcome::Accepted)
    streams.out << "logged in as " << PrintableText(AnsiToUtf8(check.accountName)) << '\n';
  streams.out << "the login is kept in the system keyring\n";
  NoteEnvironment(settings, streams);
  return ExitStatus::Done;
}

ExitStatus RunLogout(const Settings& settings, SecretStore& store, Streams streams) {
  const SecretResult deleted = store.DeleteSessionCookie();
  if (deleted.outcome != SecretOutcome::Done) {
    streams.err << "bvsave-cli: the login could not be removed: " << deleted.reason << '\n';
    return ExitStatus::SomeFailed;
  }
  streams.out << "logged out: the login is removed from the system keyring\n";
  NoteEnvironment(settings, streams);
  return ExitStatus::Done;
}

ExitStatus RunWhoami(const Settings& settings, SecretStore& store, Streams streams,
                     std::stop_token stop) {
  const Text cookie = SessionCookieFor(settings, store);
  if (cookie.empty()) {
    streams.out << "not logged in\n";
    return ExitStatus::SiteRefused;
  }
  const AccountCheck check = CheckAccount(settings.apiOrigin, cookie, stop);
  if (stop.stop_requested()) {
    streams.err << "interrupted\n";
    return ExitStatus::Interrupted;
  }
  switch (check.outcome) {
    case AccountOutcome::Accepted:
      streams.out << PrintableText(AnsiToUtf8(check.accountName)) << '\n';
      return ExitStatus::Done;
    case AccountOutcome::Refused:
      streams.out << "not logged in\n";
      streams.err << "bvsave-cli: the site does not accept the login: "
                  << PrintableText(check.reason) << '\n';
      return ExitStatus::SiteRefused;
    case AccountOutcome::NoAnswer:
      break;
  }
  streams.err << "bvsave-cli: " << PrintableText(check.reason) << '\n';
  return ExitStatus::SomeFailed;
}

}  // namespace bv::cli
