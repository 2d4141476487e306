#pragma once
// What the faces share when they turn a looked-up item into a job: the request,
// built one way for the window and the command line alike, and the login the job
// goes with.

#include <optional>

#include "config/settings.h"
#include "download/job_observer.h"
#include "login/secret_store.h"
#include "net/text.h"

namespace bv {

// The item as the face holds it after a lookup.
struct ItemChoice {
  std::optional<IdKind> kind;  // none: nothing is downloaded
  LookupPath path = LookupPath::Page;
  Text identifier;        // as looked up
  int qualityIndex = -1;  // the chosen entry of the looked-up quality list
};

// What a face may set for one job beyond the settings.
struct JobChoices {
  std::optional<int> connections;  // clamped to the settings' range
  CodecOrder codecOrder = CodecOrder::HevcFirst;
  Text downloadFolder;  // an absolute path (system text); empty: the settings' own
  bool overwrite = true;
  ExtraOptions extras;
};

JobRequest BuildJobRequest(const ItemChoice& item, const Settings& settings,
                           const JobChoices& choices = {});

// The job's choices from the extras remembered in the settings (the window's).
JobChoices ChoicesFromSettings(const ExtraChoices& extras);

// The login cookie: BVSAVE_SESSDATA when the environment gave one (even an empty
// one: that is how a user runs without a login), else the keyring's entry; empty
// when the keyring has none or cannot be read.
Text SessionCookieFor(const Settings& settings, SecretStore& store);

}  // namespace bv
