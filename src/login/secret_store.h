#pragma once
// Where the session cookie is kept between runs: the system keyring, behind an
// interface so that the core and both faces use one store without knowing the
// toolkit. Implementations keep the value away from logs and files.

#include <string>

#include "net/text.h"

namespace bv {

enum class SecretOutcome {
  Done,       // read (value set), stored or deleted
  NotFound,   // no entry: nothing stored yet (a delete of nothing is Done)
  NoKeyring,  // no keyring service to ask; the caller keeps the value for this run
  Failed,     // the keyring answered with an error or not in time; see reason
};

struct SecretResult {
  SecretOutcome outcome = SecretOutcome::Failed;
  Text value;          // for a read
  std::string reason;  // for NoKeyring and Failed; never holds the value
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretResult ReadSessionCookie() = 0;
  virtual SecretResult StoreSessionCookie(const Text& value) = 0;
  virtual SecretResult DeleteSessionCookie() = 0;
};

}  // namespace bv
