// The size probe of each stage of a DASH job meeting what real hosts and answers
// do: a host that answers 503 to every try, a host that writes its header names
// in lower case, an entry without a usable initialisation range, and an item
// without audio. A probe without a size fails the job as the network's fault and
// keeps every range in place; the others end in the MP4 a clean run makes.
#include <gtest/gtest.h>

#include <fstream>

#include "download_fixture.h"
#include "net/system_texts.h"
#include "test_text.h"

namespace bv::test {
namespace {

enum class Stage { Video, Audio };

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ProbeFaultTest : public DownloadTest {
 protected:
  ProbeFaultTest() { observer.SetYesNoAnswer(false); }

  // The item (a video, or an episode) with its one video entry and, unless
  // `withAudio` is false, its audio entry; `videoInit` and `audioInit` as the
  // answer writes the entries' initialisation ranges.
  void ServeItem(bool episode, const std::string& videoInit, const std::string& audioInit,
                 bool withAudio) {
    PlayAnswerShape spec;
    spec.quality = 64;
    spec.qualities = StandardQualities();
    spec.video = {{64, "avc1.64001F", Url(kAvcPath), videoInit}};
    if (withAudio) spec.audio = {{30280, "mp4a.40.2", Url(kAudioPath), audioInit}};
    if (episode) {
      EpisodeItem item;
      item.epId = "5150";
      item.cid = "6006";
      item.bvid = "BV1ep";
      item.seriesTitle = "probe";
      item.titleFormat = "1";
      item.playInfoByQuality = {{64, PlayInfoJson(spec)}};
      site.AddEpisode(item);
    } else {
      VideoItem item = SimpleVideo("1probe", "probe");
      item.playInfoByQuality = {{64, PlayInfoJson(spec)}};
      site.AddVideo(item);
    }
  }

  // The job to its end; the MP4's bytes (empty when none), removed.
  std::string Download(bool episode) {
    observer.SetProgressPosition(0);
    PrepareRequest(episode ? "5150" : "1probe", episode ? 0 : 1, 1);
    RunJob();
    const auto output = OutputDir() / (episode ? "probe-1.mp4" : "probe.mp4");
    std::string bytes = ReadBytes(output);
    std::filesystem::remove(output);
    return bytes;
  }
};

TEST_F(ProbeFaultTest, EachStagesProbeFaultEndsAsItShould) {
  const std::string& videoInit = media.avcVideo.initialization;
  const std::string& audioInit = media.audio.initialization;
  ServeItem(false, videoInit, audioInit, true);
  const std::string clean = Download(false);
  ASSERT_FALSE(clean.empty());
  ServeItem(true, videoInit, audioInit, false);
  const std::string videoOnly = Download(true);
  ASSERT_FALSE(videoOnly.empty());
  {
    const auto file = programDir / "probe.mp4";
    std::ofstream(file, std::ios::binary) << videoOnly;
    EXPECT_EQ(Probe(file).codecs, std::vector<std::string>{"h264"});
    std::filesystem::remove(file);
  }

  enum class Outcome { Clean, NetworkFailure, VideoOnly };
  struct Case {
    const char* name;
    Stage stage;
    std::optional<FaultKind> probeFault;  // on every try of the stage's probe
    std::string init;                     // the stage's initialisation range as written
    bool withAudio;
    Outcome outcome;
    std::string probeAsked;  // the range the stage's probe asks for
  };
  const Case cases[] = {
      {.name = "503 to every try",
       .stage = Stage::Video,
       .probeFault = FaultKind::ServiceUnavailable,
       .init = videoInit,
       .withAudio = true,
       .outcome = Outcome::NetworkFailure,
       .probeAsked = videoInit},
      {.name = "503 to every try",
       .stage = Stage::Audio,
       .probeFault = FaultKind::ServiceUnavailable,
       .init = audioInit,
       .withAudio = true,
       .outcome = Outcome::NetworkFailure,
       .probeAsked = audioInit},
      {.name = "content-range in lower case",
       .stage = Stage::Video,
       .probeFault = FaultKind::LowerCaseHeader,
       .init = videoInit,
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = videoInit},
      {.name = "content-range in lower case",
       .stage = Stage::Audio,
       .probeFault = FaultKind::LowerCaseHeader,
       .init = audioInit,
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = audioInit},
      {.name = "no Initialization",
       .stage = Stage::Video,
       .probeFault = std::nullopt,
       .init = "",
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = "0-0"},
      {.name = "no Initialization",
       .stage = Stage::Audio,
       .probeFault = std::nullopt,
       .init = "",
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = "0-0"},
      {.name = "an Initialization that is no range",
       .stage = Stage::Video,
       .probeFault = std::nullopt,
       .init = "0-927\r\nX-Evil: 1",
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = "0-0"},
      {.name = "an Initialization that is no range",
       .stage = Stage::Audio,
       .probeFault = std::nullopt,
       .init = "first-last",
       .withAudio = true,
       .outcome = Outcome::Clean,
       .probeAsked = "0-0"},
      {.name = "an episode without audio",
       .stage = Stage::Audio,
       .probeFault = std::nullopt,
       .init = "",
       .withAudio = false,
       .outcome = Outcome::VideoOnly,
       .probeAsked = ""},
  };
  for (const Case& c : cases) {
    const bool audioStage = c.stage == Stage::Audio;
    SCOPED_TRACE(std::string(c.name) + (audioStage ? ", audio" : ", video"));
    const bool episode = !c.withAudio;
    ServeItem(episode, audioStage ? videoInit : c.init, audioStage ? c.init : audioInit,
              c.withAudio);
    const char* path = audioStage ? kAudioPath : kAvcPath;
    if (c.probeFault) {
      // Only the probe starts at 0 before the stage's first range does.
      content.InjectFault(
          path, {*c.probeFault, 0, c.probeFault == FaultKind::ServiceUnavailable ? 4 : 1});
    }
    content.ClearRequests();
    const std::string output = Download(episode);
    if (!c.probeAsked.empty()) {
      const auto asked = content.RequestsTo(path);
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked.front().range, "bytes=" + c.probeAsked);
    }
    switch (c.outcome) {
      case Outcome::Clean:
        EXPECT_TRUE(output == clean) << "the MP4 differs from a clean run's";
        EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().openVideoQuestion});
        break;
      case Outcome::VideoOnly:
        EXPECT_TRUE(output == videoOnly) << "the MP4 differs from the video alone";
        EXPECT_TRUE(content.RequestsTo(kAudioPath).empty());
        break;
      case Outcome::NetworkFailure: {
        EXPECT_TRUE(output.empty());
        EXPECT_EQ(FailedWith(*observer.Result()), FailureKind::Network);
        EXPECT_EQ(observer.MessageTexts(), std::vector<Text>{Texts().downloadFailedNetwork});
        // Nothing of a stream without a size is made; what came before it stays.
        EXPECT_EQ(KeptForResume(CacheDir()),
                  audioStage ? ResumeFiles("probe", false) : std::vector<std::string>{});
        const std::set<std::int64_t> videoInPlace = RecordedInPlace(CacheDir(), "video");
        content.ClearFaults();
        content.ClearRequests();
        EXPECT_TRUE(Download(false) == clean) << "the next run's MP4 differs from a clean run's";
        const auto videoSize = static_cast<std::int64_t>(media.avcVideo.bytes.size());
        EXPECT_EQ(RangesAsked(kAvcPath, videoInit), ResumedRanges(videoSize, videoInPlace));
        break;
      }
    }
    EXPECT_TRUE(FileNames(CacheDir()).empty());
    content.ClearFaults();
  }
}

}  // namespace
}  // namespace bv::test
