// The offline demo: the fake site and a content server as a program of their own,
// with sample items of every kind, so the window can be tried without the network.
//
//   bvsave-demo-site <media folder>
//
// Serves the QR sign-in too. Makes the sample media with ffmpeg into the folder
// (once), prints
// "origin=http://127.0.0.1:<port>" and runs until SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>

#include "content_server.h"
#include "fake_passport.h"
#include "fake_site.h"
#include "fake_site_api.h"
#include "play_info.h"
#include "series_episode.h"
#include "test_images.h"
#include "test_media.h"

namespace {

using namespace bv::test;

struct DemoStreams {
  std::string avc, hevc, audio, single;
  const TestMedia* media;
};

std::string Dash(const DemoStreams& streams, int quality, bool withAudio) {
  PlayAnswerShape playShape;
  playShape.quality = quality;
  playShape.qualities = StandardQualities();
  // 80 in H.265 and H.264, 64 in H.264; 32 and 16 are listed but have no stream,
  // so choosing them shows the fallback notice.
  playShape.video = {
      {80, "hev1.1.6.L150.90", streams.hevc, streams.media->hevcVideo.initialization},
      {80, "avc1.640032", streams.avc, streams.media->avcVideo.initialization},
      {64, "avc1.64001F", streams.avc, streams.media->avcVideo.initialization},
  };
  if (withAudio)
    playShape.audio = {{30280, "mp4a.40.2", streams.audio, streams.media->audio.initialization}};
  return PlayInfoJson(playShape);
}

std::string Single(const DemoStreams& streams, int quality) {
  PlayAnswerShape playShape;
  playShape.quality = quality;
  playShape.qualities = StandardQualities();
  playShape.durlUrls = {streams.single};
  return PlayInfoJson(playShape);
}

std::map<int, std::string> EveryQuality(const std::function<std::string(int)>& make) {
  std::map<int, std::string> byQuality;
  for (const Quality& quality : StandardQualities())
    byQuality[quality.number] = make(quality.number);
  return byQuality;
}

void AddItems(FakeSite& site, const DemoStreams& streams) {
  const std::string origin = site.origin();
  const std::string host = origin.substr(origin.find("//"));  // "//127.0.0.1:port"
  site.AddFile("/cover/blue.png", MakePng(134, 179, 40, 90, 200), "image/png");
  site.AddFile("/cover/green.png", MakePng(134, 179, 40, 170, 80), "image/png");
  site.AddFile("/cover/red.png", MakePng(134, 179, 200, 60, 50), "image/png");

  const auto video = [&](const std::string& id, const std::string& title, const std::string& pic) {
    VideoItem item;
    item.id = id;
    item.cid = "7" + std::to_string(id.size()) + "001";
    item.title = title;
    item.desc = "演示条目，内容由本机生成。";
    item.pic = origin + pic;
    item.pageQuality = 64;
    item.setCookies = {"buvid3=demo-visitor; Path=/"};
    return item;
  };

  VideoItem dash = video("1BK411W75W", "演示视频 DASH 有声", "/cover/blue.png");
  dash.playInfoByQuality = EveryQuality([&](int q) { return Dash(streams, q, true); });
  site.AddVideo(dash);

  VideoItem silent = video("1Ds4y1silent", "演示视频 DASH 无声", "/cover/green.png");
  silent.playInfoByQuality = EveryQuality([&](int q) { return Dash(streams, q, false); });
  site.AddVideo(silent);

  VideoItem forced = video("1Fs4y1forced", "演示视频 强制解析", "/cover/red.png");
  forced.shape = VideoPageShape::WithoutPlayInfo;
  forced.playInfoByQuality = EveryQuality([&](int q) { return Dash(streams, q, true); });
  site.AddVideo(forced);

  VideoItem single = video("1Ss4y1single", "演示视频 单文件", "/cover/blue.png");
  single.playInfoByQuality = EveryQuality([&](int q) { return Single(streams, q); });
  site.AddVideo(single);

  const FakeSeries series{.title = "演示番剧",
                          .evaluate = "一部在本机生成的演示番剧。",
                          .cover = host + "/cover/green.png"};
  const auto episode = [&](const std::string& epId, const std::string& label,
                           const std::string& longTitle) {
    EpisodeItem item = SeriesEpisodeItem(
        series, {.epId = epId,
                 .cid = "8" + epId,
                 .bvid = "BV1Ep4y1" + epId,
                 .label = label,
                 .longTitle = longTitle,
                 .playInfoByQuality = EveryQuality([&](int q) { return Dash(streams, q, true); })});
    item.pageQuality = 64;
    site.AddEpisode(item);
  };
  episode("317772", "第1话", "开始");
  episode("100367", "第2话", "继续");
}

// Items of today's site: a video of several parts, and an episode whose page lacks
// the classic state, so that only the APIs describe it; a short link to part 2.
void AddApiItems(FakeSite& site, FakeSiteApi& api, const DemoStreams& streams) {
  const std::string origin = site.origin();
  ApiVideo parts;
  parts.bvid = "BV1Mp4y1parts";
  parts.aid = "170001";
  parts.title = "演示合集";
  parts.desc = "三个分P的演示视频。";
  parts.pic = origin + "/cover/red.png";
  parts.page = ApiPageShape::Classic;
  const auto dash = EveryQuality([&](int q) { return Dash(streams, q, true); });
  const auto silent = EveryQuality([&](int q) { return Dash(streams, q, false); });
  parts.parts = {{"9001", "片头", dash}, {"9002", "正片(无声)", silent}, {"9003", "花絮", dash}};
  api.AddVideo(parts);
  api.AddShortLink("demoP2", origin + "/video/BV1Mp4y1parts?p=2&share_source=COPY");

  ApiEpisode episode;
  episode.epId = "400001";
  episode.seasonId = "4000";
  episode.aid = "400001";
  episode.bvid = "BV1Ap4y1newep";
  episode.cid = "35306865840";
  episode.title = "1";
  episode.longTitle = "新版页面";
  episode.seriesTitle = "演示新番";
  episode.evaluate = "页面里没有旧式状态，只能经由接口得到的演示番剧。";
  episode.cover = origin + "/cover/blue.png";
  episode.playInfoByQuality = dash;
  api.AddEpisode(episode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <media folder>\n", argv[0]);
    return 2;
  }
  // Handled by sigwait below; blocked before any thread starts so none takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  try {
    const TestMedia media = LoadOrGenerateTestMedia(argv[1]);
    ContentServer content;
    content.AddStream("/media/avc.m4s", media.avcVideo.bytes);
    content.AddStream("/media/hevc.m4s", media.hevcVideo.bytes);
    content.AddStream("/media/audio.m4s", media.audio.bytes);
    content.AddStream("/media/single.flv", media.singleFile.bytes);
    // The streams live on a host of their own, as on the real site.
    const std::string streams = content.otherHostOrigin() + "/media/";
    FakeSite site;
    FakeSiteApi api(site);
    site.AcceptSession("demo");
    const DemoStreams demoStreams{streams + "avc.m4s", streams + "hevc.m4s", streams + "audio.m4s",
                                  streams + "single.flv", &media};
    AddItems(site, demoStreams);
    AddApiItems(site, api, demoStreams);
    // The QR sign-in on the same host: every code "is scanned" after two polls and
    // confirmed two polls later, issuing the demo's own cookie.
    FakePassport passport(site, "demo");
    passport.SetScripts({{PollStep::NotScanned, PollStep::NotScanned, PollStep::Scanned,
                          PollStep::Scanned, PollStep::Confirmed}});
    std::printf("origin=%s\n", site.origin().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demo site: %s\n", error.what());
    return 1;
  }
  return 0;
}
