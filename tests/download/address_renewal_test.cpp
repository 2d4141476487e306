// Stream addresses that expire mid-job, on each way a job gets its play
// information: the page (here a single file), the forced path's play URL, and the
// APIs for a video and for an episode; and audio addresses that expired before
// their stage began, as after a long video stage. The job asks the same place once
// more, goes on from the range that failed (or from the size probe) on the new
// address, and ends with the same MP4 as a run where nothing expired.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "download_fixture.h"
#include "fake_site_api.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

// The first range after part 1 of a stream, where the address expires.
constexpr std::int64_t kSecondRange = 1048577;
// Where the renewed play information points: the same bytes under new names.
constexpr const char* kRenewedPrefix = "/renewed";

enum class Source { PageSingleFile, ForcedPlayUrl, ApiVideo, ApiEpisode };

struct RenewalCase {
  const char* name;
  Source source;
  const char* typed;         // what the id box holds
  int kind;                  // as PrepareRequest takes it
  const char* stream;        // the address that expires
  const char* playInfoPath;  // where the play information comes from
  std::int64_t expiresAt = kSecondRange;  // 0: before the stage's size probe
};

class AddressRenewalTest : public DownloadTest {
 protected:
  AddressRenewalTest() : api(site) {
    content.AddStream(Renewed(kAvcPath), media.avcVideo.bytes);
    content.AddStream(Renewed(kAudioPath), media.audio.bytes);
    content.AddStream(Renewed(kSinglePath), media.singleFile.bytes);
  }

  static std::string Renewed(const char* path) { return kRenewedPrefix + std::string(path); }

  // Play information of `quality` whose addresses start with `prefix`.
  std::string PlayInfo(Source source, int quality, const std::string& prefix) const {
    PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = StandardQualities();
    if (source == Source::PageSingleFile) {
      playShape.durlUrls = {Url(prefix + kSinglePath)};
    } else {
      playShape.video = {
          {quality, "avc1.640032", Url(prefix + kAvcPath), media.avcVideo.initialization}};
      playShape.audio = {
          {30280, "mp4a.40.2", Url(prefix + kAudioPath), media.audio.initialization}};
    }
    return PlayInfoJson(playShape);
  }

  // The item of `source` as the site serves it now.
  void Serve(Source source, const std::string& prefix) {
    std::map<int, std::string> playInfo = {{80, PlayInfo(source, 80, prefix)}};
    switch (source) {
      case Source::PageSingleFile:
      case Source::ForcedPlayUrl: {
        VideoItem item;
        item.id = source == Source::ForcedPlayUrl ? "1forced" : "1single";
        item.cid = "7070";
        item.title = item.id;
        if (source == Source::ForcedPlayUrl) {
          item.shape = VideoPageShape::WithoutPlayInfo;
          playInfo.emplace(16, PlayInfo(source, 16, prefix));
        }
        item.playInfoByQuality = playInfo;
        site.AddVideo(item);
        break;
      }
      case Source::ApiVideo: {
        ApiVideo video;
        video.bvid = "BV1ApiRenew1";
        video.aid = "4343";
        video.title = "api";
        video.parts = {{"7007", video.title, playInfo}};
        api.AddVideo(video);
        break;
      }
      case Source::ApiEpisode: {
        ApiEpisode episode = SampleApiEpisode();
        episode.playInfoByQuality = playInfo;
        api.AddEpisode(episode);
        break;
      }
    }
  }

  // Runs the job; the bytes of the one file it left in moive/ (empty when none),
  // which is then removed.
  std::string Download(const RenewalCase& c) {
    state.lookupPath = c.source == Source::ForcedPlayUrl ? LookupPath::Forced : LookupPath::Page;
    // One range at a time, so the range that met the expiry is the first one the
    // renewed address serves (the fault table covers several in flight).
    state.settings.connections = 1;
    PrepareRequest(c.typed, c.kind, 0);
    RunJob();
    const std::vector<std::string> names = FileNames(OutputDir());
    if (names.size() != 1) return {};
    const auto output = OutputDir() / names[0];
    std::ifstream file(output, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    file.close();
    std::filesystem::remove(output);
    return bytes;
  }

  FakeSiteApi api;
};

TEST_F(AddressRenewalTest, AnExpiredAddressIsRenewedFromWhereThePlayInformationCame) {
  const RenewalCase cases[] = {
      {.name = "page, single file",
       .source = Source::PageSingleFile,
       .typed = "1single",
       .kind = 1,
       .stream = kSinglePath,
       .playInfoPath = "/video/BV1single"},
      {.name = "forced path",
       .source = Source::ForcedPlayUrl,
       .typed = "1forced",
       .kind = 1,
       .stream = kAvcPath,
       .playInfoPath = "/x/player/playurl"},
      {.name = "video from the APIs",
       .source = Source::ApiVideo,
       .typed = "BV1ApiRenew1",
       .kind = 1,
       .stream = kAvcPath,
       .playInfoPath = "/x/player/wbi/playurl"},
      {.name = "episode from the APIs",
       .source = Source::ApiEpisode,
       .typed = "ep606591",
       .kind = 0,
       .stream = kAvcPath,
       .playInfoPath = "/pgc/player/web/playurl"},
      {.name = "audio expired before its stage, video from the APIs",
       .source = Source::ApiVideo,
       .typed = "BV1ApiRenew1",
       .kind = 1,
       .stream = kAudioPath,
       .playInfoPath = "/x/player/wbi/playurl",
       .expiresAt = 0},
      {.name = "audio expired before its stage, forced path",
       .source = Source::ForcedPlayUrl,
       .typed = "1forced",
       .kind = 1,
       .stream = kAudioPath,
       .playInfoPath = "/x/player/playurl",
       .expiresAt = 0},
  };
  for (const RenewalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.source, "");
    site.ClearRequests();
    const std::string clean = Download(c);
    ASSERT_FALSE(clean.empty());
    const std::size_t cleanAsks = site.RequestsTo(c.playInfoPath).size();
    ASSERT_GT(cleanAsks, 0u);

    site.ClearRequests();
    content.ClearRequests();
    content.ExpireAt(c.stream, c.expiresAt, [this, &c] { Serve(c.source, kRenewedPrefix); });
    const std::string renewed = Download(c);
    EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
    EXPECT_TRUE(renewed == clean) << "the MP4 differs from a run without expiry";
    EXPECT_EQ(site.RequestsTo(c.playInfoPath).size(), cleanAsks + 1);
    EXPECT_TRUE(FileNames(CacheDir()).empty());
    // The new address takes over at the range that failed: after its size probe
    // and, where ranges are in place already, the window that checks their bytes
    // against it, its first range is that one.
    const auto taken = content.RequestsTo(Renewed(c.stream));
    const std::size_t first = c.expiresAt > 0 ? 2 : 1;
    ASSERT_GT(taken.size(), first);
    if (c.expiresAt > 0) {
      EXPECT_EQ(taken[1].range, "bytes=0-65535");
    }
    EXPECT_EQ(
        taken[first].range.value_or("").rfind("bytes=" + std::to_string(c.expiresAt) + "-", 0),
        0u)
        << taken[first].range.value_or("");
    content.ClearFaults();
  }
}

}  // namespace
}  // namespace bv::test
