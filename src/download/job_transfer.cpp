#include "download/job_transfer.h"

#include "download/api_source.h"
#include "download/download_job.h"
#include "download/stream_selection.h"
#include "site/address_renewal.h"
#include "site/cookie_scope.h"
#include "site/mirror_address.h"

namespace bv {
namespace {

// The choice's address heads the list; the answer's backups follow it when the
// answer names the same base.
std::vector<std::string> AddressesFrom(const std::vector<std::string>& listed, const Text& chosen) {
  if (!listed.empty() && listed.front() == chosen) return listed;
  return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
}

// After the site's own addresses, the preferred mirror's copy of the first (the
// Mirror setting), also among renewed ones.
RenewAddresses MirroredRenewal(RenewAddresses renew, const std::string& mirror) {
  if (!renew || mirror.empty()) return renew;
  return [renew = std::move(renew), mirror](std::stop_token stop) {
    return WithMirror(renew(stop), mirror);
  };
}

Result<TransferredStream> Transfer(DownloadJob& job, const std::vector<std::string>& addresses,
                             const Text& probeRange, StreamStage stage, RenewAddresses renew) {
  const std::string& mirror = job.settings.mirror;
  renew = MirroredRenewal(std::move(renew), mirror);
  return TransferStream(JobTransferOptions(job), job.observer, WithMirror(addresses, mirror),
                        probeRange, StreamTarget{StreamFilePath(job, stage), stage, {}, 0},
                        std::move(renew));
}

// What the size probe asks for: the entry's initialisation range, or where the
// answer gives none that may go into a request, the first byte, which every
// stream has.
Text ProbeRangeOf(const Text& initialisation) {
  return IsByteRangeText(initialisation) ? initialisation : Text(kFallbackProbeRange);
}

// Every piece of a single file, in the order they play. The first one's address
// is the choice's, as the answer's first piece gives it.
Result<TransferredStreams> TransferSegments(DownloadJob& job, AddressRenewal& renewal) {
  TransferredStreams streams;
  // Copies: a renewal replaces the play information they come from.
  const std::vector<FileSegment> segments = job.play.segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const FileSegment& segment = segments[i];
    const int piece = static_cast<int>(i) + 1;
    // The bar stays where the last piece's loop left it; the merge resets it.
    if (i > 0) job.observer.ResetProgress();
    StreamTarget target{SegmentFilePath(job, piece), StreamStage::Video,
                        StreamRecordName(StreamStage::Video, piece), segment.size};
    const std::vector<std::string> addresses =
        i == 0 ? AddressesFrom(segment.addresses, job.choice.address) : segment.addresses;
    Result<TransferredStream> transferred = TransferStream(
        JobTransferOptions(job), job.observer, WithMirror(addresses, job.settings.mirror), "0-1",
        target, MirroredRenewal(renewal.For(SegmentName(segment)), job.settings.mirror));
    if (!transferred) return Fail(std::move(transferred).error());
    streams.video.push_back(*transferred);
  }
  return streams;
}

}  // namespace

Text StreamFilePath(const DownloadJob& job, StreamStage stage) {
  return StreamFilePathIn(job.cacheFolder, DigestName(job.EncodedTitle), stage);
}

Text SegmentFilePath(const DownloadJob& job, int piece) {
  return SegmentFilePath(job.cacheFolder, DigestName(job.EncodedTitle), piece);
}

TransferOptions JobTransferOptions(DownloadJob& job) {
  TransferOptions options;
  options.connections = job.settings.connections;
  if (job.settings.adaptiveConnections) {
    if (!job.flight) job.flight.emplace(FlightControl::Options{.start = job.settings.connections});
    options.flight = &*job.flight;
  }
  options.referer = job.settings.siteOrigin;
  options.stop = job.stop;
  options.retryPauses = job.settings.retryPauses;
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

namespace {

Result<TransferredStream> TransferVideo(DownloadJob& job, AddressRenewal& renewal) {
  std::vector<std::string> videoAddresses;
  RenewAddresses renewVideo;
  if (job.choice.videoEntry) {
    const DashStream& entry = job.play.video[*job.choice.videoEntry];
    videoAddresses = AddressesFrom(entry.addresses, job.choice.address);
    renewVideo = renewal.For(VideoStreamName(entry));
  }
  return Transfer(job, videoAddresses, ProbeRangeOf(job.choice.initialisation), StreamStage::Video,
                  std::move(renewVideo));
}

}  // namespace

Result<TransferredStreams> TransferStages(DownloadJob& job) {
  AddressRenewal renewal(job.play, [&job](std::stop_token) {
    return job.fromApis ? FetchApiPlayInfoAgain(job) : FetchPlayInfoAgain(job);
  });
  if (job.choice.form == StreamForm::SingleFile) return TransferSegments(job, renewal);
  TransferredStreams streams;
  // The sound alone needs no picture: the video stream is never fetched.
  if (!job.extras.audioOnly) {
    Result<TransferredStream> video = TransferVideo(job, renewal);
    if (!video) return Fail(std::move(video).error());
    streams.video.push_back(*video);
    job.observer.ResetProgress();
  }

  // Read after the video stage: a renewal there replaced the play information. Kept
  // as copies, since a renewal in this stage replaces it again.
  const DashStream* chosen = ChosenAudio(job);
  const DashStream audio = chosen ? *chosen : DashStream{};
  // An item without sound has no audio entry: its video is merged alone (an empty
  // audio file would only make the media tool fail).
  if (audio.addresses.empty()) return streams;
  Result<TransferredStream> audioStream =
      Transfer(job, audio.addresses, ProbeRangeOf(audio.initialization), StreamStage::Audio,
               renewal.For(AudioStreamName(audio)));
  if (!audioStream) return Fail(std::move(audioStream).error());
  streams.audio = *audioStream;
  job.observer.ResetProgress();
  return streams;
}

}  // namespace bv
