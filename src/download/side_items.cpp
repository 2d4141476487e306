/*
 * Gathers a job's extras in two phases: PrepareSideItems fetches the item's facts, then the
 * subtitles, danmaku, cover and tags the options ask for, and SaveSideFiles later puts the
 * finished bytes beside the output. SideItems carries the results between the two: side files held
 * in memory, the two work file paths for the remux, and the notices. Each step adds to it and
 * returns no result, so one extra that fails leaves the others to run. A stop request is checked
 * before each step and skips those still left.
 */
#include "download/side_items.h"

#include <cerrno>
#include <optional>

#include "download/download_job.h"
#include "download/extras_requests.h"
#include "download/file_names.h"
#include "download/item_facts.h"
#include "download/job_flow.h"
#include "download/merge_finish.h"
#include "extras/cover_image.h"
#include "extras/danmaku_ass.h"
#include "extras/media_metadata.h"
#include "extras/subtitle_srt.h"
#include "net/code_pages.h"
#include "net/system_texts.h"
#include "site/cookie_scope.h"
#include "util/files.h"

namespace bv {
namespace {

constexpr std::size_t kMaxSubtitleBytes = 8u << 20;
constexpr std::size_t kMaxCoverBytes = 32u << 20;

// `why` is UTF-8 and is converted here, while `prefix` is already Text. Returning void lets
// callers leave with `return Tell(...)`.
void Tell(SideItems& items, const Text& prefix, const std::string& why) {
  items.notices.push_back(prefix + Utf8ToAnsi(why));
}

void AddSubtitles(DownloadJob& job, const Result<PlayerExtras>& player, SideItems& items) {
  if (!player) return Tell(items, Texts().subtitlesFailed, player.error().message);
  SubtitleChoice choice;
  choice.includeAi = job.extras.aiSubtitles;
  choice.languages = job.extras.subtitleLanguages;
  const std::vector<SubtitleFile> files = ChooseSubtitleFiles(player->tracks, choice);
  if (files.empty()) {
    // Without a login the list is empty even where the part has subtitles.
    items.notices.push_back(player->needLoginForSubtitles ? Texts().subtitlesNeedLogin
                                                          : Texts().noSubtitles);
    return;
  }
  // Each body's address carries a key that expires soon: fetched right away.
  for (const SubtitleFile& file : files) {
    const Result<std::string> body = FetchBody(job, file.track.address, kMaxSubtitleBytes);
    // Checked before the body is looked at, so a fetch cut short by a stop is not reported as a
    // failed subtitle.
    if (job.StopRequested()) return;
    // A fetch error is carried over into `cues`, so a failed download and an unreadable body share
    // the branch below. Either one costs only this track; the loop goes on with the next.
    Result<std::vector<SubtitleCue>> cues =
        body ? ReadSubtitleBody(*body) : Result<std::vector<SubtitleCue>>(Fail(body.error()));
    if (!cues) {
      Tell(items, Texts().subtitlesFailed, file.suffix + ": " + cues.error().message);
      continue;
    }
    items.files.push_back(
        {"." + file.suffix + ".srt", WriteSrt(std::move(*cues)).text, Texts().savedSubtitles});
  }
}

void AddDanmaku(DownloadJob& job, const ItemFacts& facts, SideItems& items) {
  Result<std::vector<DanmakuComment>> comments = FetchDanmaku(job, facts);
  if (!comments) return Tell(items, Texts().danmakuFailed, comments.error().message);
  DanmakuStyle style;
  // Laid out in the video's own frame, so players do not stretch the text.
  if (job.choice.videoEntry && !job.extras.audioOnly) {
    const DashStream& video = job.play.video[*job.choice.videoEntry];
    // Both sides must be known: with either at 0 the style keeps its default frame rather than
    // taking half of a size.
    if (video.width > 0 && video.height > 0) {
      style.width = video.width;
      style.height = video.height;
    }
  }
  items.files.push_back(
      {".danmaku.ass", WriteDanmakuAss(std::move(*comments), style).text, Texts().savedDanmaku});
}

// A work file of the job, removed with its work folder.
bool WriteWorkFile(DownloadJob& job, const std::string& name, std::string_view bytes, Text& path) {
  // The name is appended as it is, so job.cacheFolder has to end with its separator already.
  path = job.cacheFolder + name;
  // Listed before the write, so a file left half written by a failure is on the list too.
  job.streamFiles.push_back(path);
  return WriteWholeFile(path, bytes);
}

void AddCover(DownloadJob& job, const ItemFacts& facts, SideItems& items) {
  const std::string address = OriginalCoverAddress(facts.coverAddress);
  // Whatever an answer names, pictures come from the site's own hosts only.
  if (!IsSiteImageAddress(address) &&
      !SiteMayReceiveCookies(address, job.settings.siteOrigin, job.settings.apiOrigin))
    return Tell(items, Texts().coverFailed, "not a picture of the site: " + address);
  const Result<std::string> bytes = FetchBody(job, address, kMaxCoverBytes);
  if (!bytes) return Tell(items, Texts().coverFailed, bytes.error().message);
  // Judged from the bytes themselves, so the side file's extension follows the real content and
  // not the address.
  const ImageType type = ImageTypeOf(*bytes);
  if (type == ImageType::Unknown) return Tell(items, Texts().coverFailed, "not a picture");
  const std::string extension(ImageExtension(type));
  // The bytes are copied, not moved, because the embedding below may still write them to a work
  // file.
  if (job.extras.cover) items.files.push_back({extension, *bytes, Texts().savedCover});
  if (!job.extras.embedCover || job.extras.audioOnly) return;
  // MP4 cover art is JPEG or PNG; players show nothing for other types.
  if (type != ImageType::Jpeg && type != ImageType::Png)
    return Tell(items, Texts().coverFailed, "cover art must be JPEG or PNG, not " + extension);
  Text path;
  if (!WriteWorkFile(job, "cover" + extension, *bytes, path))
    return Tell(items, Texts().coverFailed, "cannot write " + path);
  // Set only after the whole file is written, so an empty path tells the remux there is no cover.
  items.coverFile = path;
}

void AddMetadata(DownloadJob& job, const ItemFacts& facts, const Result<PlayerExtras>& player,
                 SideItems& items) {
  MediaTags tags;
  tags.title = facts.title;
  tags.artist = facts.uploader;
  tags.album = facts.album;
  tags.description = facts.description;
  tags.comment = ItemPageAddress(job);
  tags.publishedAt = facts.publishedAt;
  // Tags without chapters are still worth having.
  if (!player) Tell(items, Texts().metadataFailed, player.error().message);
  // A failed player answer gives an empty chapter list, and the tags are written all the same.
  const std::vector<Chapter> chapters = player ? player->chapters : std::vector<Chapter>{};
  Text path;
  if (!WriteWorkFile(job, "metadata.txt", WriteFfmetadata(tags, chapters, facts.durationMs), path))
    return Tell(items, Texts().metadataFailed, "cannot write " + path);
  items.metadataFile = path;
}

}  // namespace

SideItems PrepareSideItems(DownloadJob& job) {
  SideItems items;
  const ExtraOptions& wanted = job.extras;
  if (!wanted.WantsSideItems() || job.StopRequested()) return items;
  Result<ItemFacts> facts = FetchItemFacts(job);
  if (!facts) {
    // A stop also makes this fetch fail; it is then left without a notice, as nothing went wrong
    // with the item.
    if (!job.StopRequested()) Tell(items, Texts().metadataFailed, facts.error().message);
    return items;
  }
  // The play answer's length replaces the one from the item's facts when it is positive; at 0 the
  // fetched one stays. AddMetadata passes it on with the chapters.
  if (job.play.timeLengthMs > 0) facts->durationMs = job.play.timeLengthMs;
  // A placeholder error that is never shown: the two steps that read `player` run under the same
  // options that trigger the fetch below. They share that one answer, so if it fails with both
  // wanted, each adds its own notice.
  Result<PlayerExtras> player = Fail(FailureKind::Site, "not asked for");
  if (wanted.WantsSubtitles() || wanted.metadata) player = FetchPlayerExtras(job, *facts);
  if (wanted.WantsSubtitles() && !job.StopRequested()) AddSubtitles(job, player, items);
  if (wanted.danmaku && !job.StopRequested()) AddDanmaku(job, *facts, items);
  if ((wanted.cover || wanted.embedCover) && !job.StopRequested()) AddCover(job, *facts, items);
  if (wanted.metadata && !job.StopRequested()) AddMetadata(job, *facts, player, items);
  return items;
}

// A dot counts as an extension only within the last path component and not as its first character.
// "/a/clip.mp4" with ".srt" gives "/a/clip.srt"; "/a/b.v2/clip" has its last dot before the slash,
// so it gives "/a/b.v2/clip.srt".
Text SideFilePath(const Text& output, std::string_view suffix) {
  const std::size_t slash = output.rfind('/');
  const std::size_t dot = output.rfind('.');
  const bool hasExtension = dot != Text::npos && (slash == Text::npos || dot > slash + 1);
  return (hasExtension ? output.substr(0, dot) : output) + std::string(suffix);
}

void SaveSideFiles(DownloadJob& job, const Text& output, SideItems& items) {
  for (const SideFile& file : items.files) {
    const Text path = SideFilePath(output, file.suffix);
    const Text temporary = TemporaryOutputPath(path);
    Result<void> placed;
    // errno is read straight after the failed write, before another call can change it.
    if (!WriteWholeFile(temporary, file.bytes))
      placed = Fail(FileFailure(temporary, errno));
    else
      placed = PlaceFinishedFile(temporary, path);
    if (!placed) {
      // A failed write or placement may leave the temporary file behind; it is removed before the
      // loop goes on to the next side file.
      if (FileExists(temporary)) DeleteFileAt(temporary);
      items.notices.push_back(FileFailureText(placed.error()));
      continue;
    }
    job.observer.SetStatus(file.savedText + path);
  }
}

}  // namespace bv
