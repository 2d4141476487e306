#include "download/job_transfer.h"

#include "download/api_source.h"
#include "download/download_job.h"
#include "download/stream_selection.h"
#include "site/address_renewal.h"
#include "site/cookie_scope.h"

namespace bv {
namespace {

// The choice's address heads the list; the answer's backups follow it when the
// answer names the same base.
std::vector<std::string> AddressesFrom(const std::vector<std::string>& listed, const Text& chosen) {
  if (!listed.empty() && listed.front() == chosen) return listed;
  return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
}

Result<StreamParts> Transfer(DownloadJob& job, const std::vector<std::string>& addresses,
                             const Text& probeRange, StreamStage stage, RenewAddresses renew) {
  return TransferStream(JobTransferOptions(job), job.observer, addresses, probeRange,
                        StreamTarget{StreamFilePath(job, stage), stage}, std::move(renew));
}

}  // namespace

Text StreamFilePath(const DownloadJob& job, StreamStage stage) {
  return JoinedFilePath(job.cacheFolder, DigestName(job.EncodedTitle), stage);
}

TransferOptions JobTransferOptions(DownloadJob& job) {
  TransferOptions options;
  options.connections = job.settings.connections;
  options.referer = job.settings.siteOrigin;
  options.stop = job.stop;
  // The cookie text carries the login; a content server elsewhere gets none, and
  // then has nothing to merge into it either.
  options.probeCookies = [&job](const std::string& address) -> Text* {
    return SiteMayReceiveCookies(address, job.settings.siteOrigin, job.settings.apiOrigin)
               ? &job.CookieText
               : nullptr;
  };
  options.resume = job.resume ? &*job.resume : nullptr;
  return options;
}

Result<TransferredParts> TransferStages(DownloadJob& job) {
  AddressRenewal renewal(job.play, [&job](std::stop_token) {
    return job.fromApis ? FetchApiPlayInfoAgain(job) : FetchPlayInfoAgain(job);
  });
  TransferredParts parts;
  if (job.choice.form == StreamForm::SingleFile) {
    // The bar stays where the loop left it; the merge resets it.
    const FileSegment& first = job.play.segments.front();
    Result<StreamParts> video =
        Transfer(job, AddressesFrom(first.addresses, job.choice.address), "0-1", StreamStage::Video,
                 renewal.For(SegmentName(first)));
    if (!video) return Fail(std::move(video).error());
    parts.video = *video;
    return parts;
  }
  std::vector<std::string> videoAddresses;
  RenewAddresses renewVideo;
  if (job.choice.videoEntry) {
    const DashStream& entry = job.play.video[*job.choice.videoEntry];
    videoAddresses = AddressesFrom(entry.addresses, job.choice.address);
    renewVideo = renewal.For(VideoStreamName(entry));
  }
  Result<StreamParts> video = Transfer(job, videoAddresses, job.choice.initialisation,
                                       StreamStage::Video, std::move(renewVideo));
  if (!video) return Fail(std::move(video).error());
  parts.video = *video;
  job.observer.ResetProgress();

  // Read after the video stage: a renewal there replaced the play information. Kept
  // as copies, since a renewal in this stage replaces it again.
  const DashStream* chosen = ChosenAudio(job);
  const DashStream audio = chosen ? *chosen : DashStream{};
  // A video without sound has no audio entry; an episode always runs the stage (an
  // empty address then gives no size and no parts).
  if (job.kind != JobKind::Episode && audio.addresses.empty()) return parts;
  Result<StreamParts> audioParts =
      Transfer(job, audio.addresses, audio.initialization, StreamStage::Audio,
               chosen ? renewal.For(AudioStreamName(audio)) : RenewAddresses{});
  if (!audioParts) return Fail(std::move(audioParts).error());
  parts.audio = *audioParts;
  job.observer.ResetProgress();
  return parts;
}

}  // namespace bv
