/*
 * Builds the fake site's side of a benchmark and reads the media files behind it. A caller first
 * takes each file's initialisation range, then passes the ranges and the content server's origin
 * to AddBenchItem or AddBenchList, which put them into the play answer of each video they add. The
 * stream bytes travel separately, through ReadFileBytes to the content server, so both sides must
 * use kVideoPath and kAudioPath.
 */
#include "bench_site.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "play_info.h"
#include "test_media.h"

namespace bv::bench {

namespace {

test::VideoItem BenchVideo(const std::string& id, const std::string& cid, const std::string& title,
                           const std::string& contentOrigin, const std::string& videoInitialization,
                           const std::string& audioInitialization) {
  test::PlayAnswerShape playShape;
  // The 80 here, in the video stream, in the playInfoByQuality key and in pageQuality must stay
  // the same, or the page would name a quality that has no play answer.
  playShape.quality = 80;
  playShape.qualities = test::StandardQualities();
  playShape.video = {{80, "avc1.640032", contentOrigin + kVideoPath, videoInitialization}};
  playShape.audio = {{30280, "mp4a.40.2", contentOrigin + kAudioPath, audioInitialization}};
  test::VideoItem item;
  item.id = id;
  item.cid = cid;
  item.title = title;
  item.desc = "a benchmark item";
  item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
  item.pageQuality = 80;
  return item;
}

}  // namespace

void AddBenchItem(test::FakeSite& site, const std::string& contentOrigin,
                  const std::string& videoInitialization, const std::string& audioInitialization) {
  site.AddVideo(BenchVideo(kItemId, "4242", "bench", contentOrigin, videoInitialization,
                           audioInitialization));
  site.AcceptSession(kSession);
}

void AddBenchList(test::FakeSite& site, test::FakeSiteLists& lists, int count,
                  const std::string& contentOrigin, const std::string& videoInitialization,
                  const std::string& audioInitialization) {
  const std::vector<test::FakeListVideo> videos = test::MakeListVideos("bench", count);
  // The site's id is bvid without its first two characters; substr throws std::out_of_range if
  // bvid is shorter than that.
  for (const test::FakeListVideo& video : videos)
    site.AddVideo(BenchVideo(video.bvid.substr(2), video.cid, video.title, contentOrigin,
                             videoInitialization, audioInitialization));
  lists.AddFavourites(kListId, "bench list", videos);
  site.AcceptSession(kSession);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // For an empty file this sets failbit on `bytes`, but str() still returns an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FileInitializationRange(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // One MiB at most is read, so the initialisation part must lie within it however large the file
  // is.
  std::string head(1 << 20, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A shorter file fails the full read, yet gcount() still tells what arrived: 300,000 bytes leave
  // a head of 300,000, without trailing zeros.
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::string range = test::InitializationRange(head);
  if (range.empty()) throw std::runtime_error(path + " is not a fragmented MP4");
  return range;
}

std::int64_t FileBytes(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

}  // namespace bv::bench
