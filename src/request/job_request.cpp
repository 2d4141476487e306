/*
 * Combines a looked-up item, the settings and one job's choices into the request a download runs
 * from, and picks the login cookie. The choices override a copy of the settings held in the
 * request, so the caller's settings stay unchanged. RunListItem passes choices parsed from a row's
 * text; ChoicesFromSettings derives them from remembered extras instead.
 */
#include "request/job_request.h"

#include <utility>

namespace bv {

JobChoices ChoicesFromSettings(const ExtraChoices& extras) {
  JobChoices choices;
  switch (extras.codec) {
    case CodecPreference::Hevc:
      choices.codecOrder = CodecOrder::HevcFirst;
      break;
    case CodecPreference::Av1:
      choices.codecOrder = CodecOrder::Av1First;
      break;
    case CodecPreference::Avc:
      choices.codecOrder = CodecOrder::AvcFirst;
      break;
  }
  ExtraOptions& options = choices.extras;
  options.subtitles = extras.subtitles;
  options.aiSubtitles = extras.aiSubtitles;
  options.danmaku = extras.danmaku;
  options.cover = extras.cover;
  options.metadata = extras.metadata;
  options.audioOnly = extras.audioOnly;
  options.allQualities = extras.allQualities;
  return choices;
}

JobRequest BuildJobRequest(const ItemChoice& item, const Settings& settings,
                           const JobChoices& choices) {
  JobRequest request;
  request.kind = item.kind;
  request.path = item.path;
  request.identifier = item.identifier;
  request.qualityIndex = item.qualityIndex;
  request.settings = settings;
  // An explicit count also clears the adaptive flag; without one, both settings keep their values.
  if (choices.connections) {
    request.settings.connections = ClampConnections(*choices.connections);
    request.settings.adaptiveConnections = false;
  }
  if (!choices.downloadFolder.empty()) request.settings.downloadFolder = choices.downloadFolder;
  request.codecOrder = choices.codecOrder;
  request.overwrite = choices.overwrite;
  request.extras = choices.extras;
  return request;
}

Text SessionCookieFor(const Settings& settings, SecretStore& store) {
  // Tests the flag and not the text, so an empty cookie from the environment does not fall through
  // to the store.
  if (settings.sessionCookieFromEnvironment) return settings.sessionCookie;
  // No keyring, or no entry: the run goes without a login.
  Result<std::optional<Text>> read = store.ReadSessionCookie();
  return read ? std::move(*read).value_or(Text()) : Text();
}

}  // namespace bv
