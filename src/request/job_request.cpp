#include "request/job_request.h"

#include <utility>

namespace bv {

JobRequest BuildJobRequest(const ItemChoice& item, const Settings& settings,
                           const JobChoices& choices) {
  JobRequest request;
  request.kind = item.kind;
  request.path = item.path;
  request.identifier = item.identifier;
  request.qualityIndex = item.qualityIndex;
  request.settings = settings;
  if (choices.connections) {
    request.settings.connections = ClampConnections(*choices.connections);
    request.settings.adaptiveConnections = false;
  }
  if (!choices.downloadFolder.empty()) request.settings.downloadFolder = choices.downloadFolder;
  request.codecOrder = choices.codecOrder;
  request.overwrite = choices.overwrite;
  return request;
}

Text SessionCookieFor(const Settings& settings, SecretStore& store) {
  if (settings.sessionCookieFromEnvironment) return settings.sessionCookie;
  SecretResult read = store.ReadSessionCookie();
  return read.outcome == SecretOutcome::Done ? std::move(read.value) : Text();
}

}  // namespace bv
