// The network options of a whole get: every request through the proxy (however it
// is set) without its password showing anywhere, an https address tunnelled
// through it, the preferred mirror taking over when the site's own addresses
// fail, a rate limit that holds the transfer back, and the pauses that decide how
// often a failed range is asked again.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "cli_fixture.h"
#include "connection_recorder.h"
#include "forwarding_proxy.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "s3cr3t-pw";
// "Basic " + base64 of "user:s3cr3t-pw", as libcurl sends the proxy its login.
constexpr char kProxyLogin[] = "Basic dXNlcjpzM2NyM3QtcHc=";

// Where the mirror test's item lives on the storage: signed addresses whose query
// must reach the mirror unchanged.
constexpr char kVideoPath[] = "/upgcxcode/11/22/33-1-30064.m4s";
constexpr char kAudioPath[] = "/upgcxcode/11/22/33-1-30280.m4s";
constexpr char kQuery[] = "?e=ig8euxZM2rNcNbdlhoNvNC8BqJIzNbfq&uparams=e,os&os=cosbv&upsig=ab12";

class CliNetworkTest : public CliTest {
 protected:
  // Every file the run left in its folder (the MP4, the cache, the history...)
  // except the configuration the test wrote: none may hold `secret`.
  std::vector<std::string> FilesHolding(const std::string& secret) const {
    std::vector<std::string> holding;
    for (const auto& entry : fs::recursive_directory_iterator(programDir)) {
      if (!entry.is_regular_file() || entry.path().string().starts_with(ConfigDir().string()))
        continue;
      if (ReadAll(entry.path()).find(secret) != std::string::npos)
        holding.push_back(entry.path().string());
    }
    return holding;
  }

  fs::path ConfigDir() const { return programDir / "config"; }

  void WriteConfig(const std::string& text) const {
    fs::create_directories(ConfigDir() / "bvsave");
    std::ofstream(ConfigDir() / "bvsave" / "bvsave.conf") << text;
  }
};

// The program's environment holds only what the fixture sets, so no no_proxy
// inherited from the machine sends the loopback requests around the proxy.
TEST_F(CliNetworkTest, EveryRequestGoesThroughTheProxyWithoutShowingItsPassword) {
  ForwardingProxy proxy;
  const std::string address = proxy.Address(std::string("user:") + kPassword);
  const std::string out = Downloads().string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> variable;      // BVSAVE_PROXY
    std::string config;                       // bvsave.conf
    std::optional<std::string> noProxy = {};  // no_proxy and NO_PROXY
  };
  const Case cases[] = {
      {.name = "--proxy",
       .arguments = {"--proxy", address, "get", "-q", "--overwrite", "-o", out, "BV1good"},
       .variable = {},
       .config = ""},
      {.name = "BVSAVE_PROXY",
       .arguments = {"get", "-q", "--overwrite", "-o", out, "BV1good"},
       .variable = address,
       .config = ""},
      {.name = "Proxy in the settings file",
       .arguments = {"get", "-q", "--overwrite", "-o", out, "BV1good"},
       .variable = {},
       .config = "Proxy = " + address + "\n"},
      // A list made for other programs does not take the site around the setting.
      {.name = "no_proxy naming the site's hosts",
       .arguments = {"get", "-q", "--overwrite", "-o", out, "BV1good"},
       .variable = address,
       .config = "",
       .noProxy = "127.0.0.1,localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVariable("BVSAVE_PROXY", c.variable);
    SetVariable("no_proxy", c.noProxy);
    SetVariable("NO_PROXY", c.noProxy);
    WriteConfig(c.config);
    const std::size_t before = proxy.Requests().size();
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(Downloads() / U8(u8"好 视频.mp4")));

    const std::vector<ProxiedRequest> all = proxy.Requests();
    const std::vector<ProxiedRequest> requests(all.begin() + static_cast<long>(before), all.end());
    bool page = false, video = false;
    for (const ProxiedRequest& request : requests) {
      EXPECT_EQ(request.method, "GET") << request.target;
      EXPECT_EQ(request.proxyAuthorization, kProxyLogin) << request.target;
      page |= request.target.starts_with(site.origin() + "/");
      video |= request.target.starts_with(content.origin() + "/media/");
    }
    EXPECT_TRUE(page) << "the lookup went around the proxy";
    EXPECT_TRUE(video) << "the streams went around the proxy";
    EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
    EXPECT_EQ(FilesHolding(kPassword), std::vector<std::string>{});
  }
}

TEST_F(CliNetworkTest, AnHttpsAddressIsTunnelledAndItsFailureHidesThePassword) {
  ForwardingProxy proxy;
  ConnectionRecorder tlsHost;
  const std::string origin = "https://127.0.0.1:" + std::to_string(tlsHost.port());
  SetVariable("BVSAVE_SITE_ORIGIN", origin);
  SetVariable("BVSAVE_API_ORIGIN", origin);
  const CliRun run =
      RunCli({"--proxy", proxy.Address(std::string("user:") + kPassword), "info", "BV1good"});
  EXPECT_NE(run.status, 0);
  const std::vector<ProxiedRequest> requests = proxy.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "CONNECT");
  EXPECT_EQ(requests[0].target, "127.0.0.1:" + std::to_string(tlsHost.port()));
  EXPECT_EQ(requests[0].proxyAuthorization, kProxyLogin);
  EXPECT_EQ(requests[0].status, 200);
  // The handshake went through the tunnel to the host, not to the proxy.
  const std::vector<std::string> connections = tlsHost.Connections();
  ASSERT_FALSE(connections.empty());
  EXPECT_TRUE(IsTlsHandshake(connections[0]));
  EXPECT_EQ(run.out.find(kPassword), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
  EXPECT_EQ(FilesHolding(kPassword), std::vector<std::string>{});
}

TEST_F(CliNetworkTest, ThePreferredMirrorServesWhenTheSitesAddressesFail) {
  // The site's base and backup addresses (two host names of `content`) answer 404;
  // the mirror has the same objects under the same path.
  ContentServer mirror;
  mirror.AddStream(kVideoPath, media.avcVideo.bytes);
  mirror.AddStream(kAudioPath, media.audio.bytes);
  PlayAnswerShape shape;
  shape.quality = 64;
  shape.qualities = StandardQualities();
  DashStream video{64, "avc1.64001F", Url(kVideoPath) + kQuery, media.avcVideo.initialization};
  video.backupUrls = {content.otherHostOrigin() + kVideoPath + kQuery};
  DashStream audio{30280, "mp4a.40.2", Url(kAudioPath) + kQuery, media.audio.initialization};
  audio.backupUrls = {content.otherHostOrigin() + kAudioPath + kQuery};
  shape.video = {video};
  shape.audio = {audio};
  VideoItem item = SimpleVideo("1mirror", "mirrored");
  item.playInfoByQuality = {{64, PlayInfoJson(shape)}};
  site.AddVideo(item);
  const std::string mirrorHost = "127.0.0.1:" + std::to_string(mirror.port());

  struct Case {
    const char* name;
    std::vector<std::string> options;
    int status;
    bool file;
  };
  const Case cases[] = {
      {.name = "without a mirror the get fails", .options = {}, .status = 1, .file = false},
      {.name = "--mirror", .options = {"--mirror", mirrorHost}, .status = 0, .file = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    content.ClearRequests();
    mirror.ClearRequests();
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"get", "-q", "-o"}) arguments.push_back(argument);
    arguments.push_back(Downloads().string());
    arguments.push_back("BV1mirror");
    const CliRun run = RunCli(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(fs::exists(Downloads() / "mirrored.mp4"), c.file);
    // The site's own addresses come first, both of them.
    std::set<std::string> hostsTried;
    for (const ContentRequest& request : content.RequestsTo(kVideoPath)) {
      EXPECT_EQ(request.status, 404);
      hostsTried.insert(request.host);
    }
    EXPECT_EQ(hostsTried, (std::set<std::string>{"127.0.0.1:" + std::to_string(content.port()),
                                                 "localhost:" + std::to_string(content.port())}));
    for (const char* path : {kVideoPath, kAudioPath}) {
      const std::vector<ContentRequest> mirrored = mirror.RequestsTo(path);
      EXPECT_EQ(mirrored.empty(), !c.file) << path;
      for (const ContentRequest& request : mirrored) {
        EXPECT_EQ(request.target, std::string(path) + kQuery);
        EXPECT_EQ(request.host, mirrorHost);
      }
    }
  }
  EXPECT_EQ(Probe(Downloads() / "mirrored.mp4").codecs, (std::vector<std::string>{"h264", "aac"}));
}

TEST_F(CliNetworkTest, MaxRateHoldsTheTransferBack) {
  // 3.7 MB of video at 1 MB/s over all the job's connections takes about 3.7 s;
  // unlimited, the loopback moves it in a fraction of a second. The bound leaves
  // room for a loaded machine.
  ASSERT_GT(media.avcVideo.bytes.size(), 3'500'000u);
  const auto start = std::chrono::steady_clock::now();
  const CliRun run = RunCli(
      {"--max-rate", "1M", "get", "-q", "--codec", "avc", "-o", Downloads().string(), "BV1good"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(content.RequestsTo(kAvcPath).empty());
  EXPECT_GE(elapsed, 2500ms);
}

// One more try of a failed range after each pause, whether the pauses come from the
// settings file or from the environment, which wins.
TEST_F(CliNetworkTest, RetryPausesSetHowOftenAFailedRangeIsAskedAgain) {
  constexpr std::int64_t kSecondRange = 1048577;
  ASSERT_GT(static_cast<std::int64_t>(media.avcVideo.bytes.size()), kSecondRange);
  content.InjectFault(kAvcPath,
                      {.kind = FaultKind::ServiceUnavailable, .rangeStart = kSecondRange, .times = 1000});
  WriteConfig("RetryPauses=0,0,0,0,0\n");
  struct Case {
    const char* name;
    std::optional<std::string> variable;  // BVSAVE_RETRY_PAUSES
    std::size_t tries;
  };
  const Case cases[] = {
      {.name = "the fixture's three pauses", .variable = "0.001,0.002,0.004", .tries = 4},
      {.name = "five from the settings file", .variable = std::nullopt, .tries = 6},
      {.name = "the environment over the file", .variable = "0,0", .tries = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVariable("BVSAVE_RETRY_PAUSES", c.variable);
    content.ClearRequests();
    const CliRun run =
        RunCli({"get", "-q", "--codec", "avc", "-o", Downloads().string(), "BV1good"});
    EXPECT_EQ(run.status, 1) << run.err;
    std::size_t tries = 0;
    const std::string startsAt = "bytes=" + std::to_string(kSecondRange) + "-";
    for (const ContentRequest& request : content.RequestsTo(kAvcPath))
      if (request.range.value_or("").starts_with(startsAt)) ++tries;
    EXPECT_EQ(tries, c.tries);
  }
  EXPECT_TRUE(FileNames(Downloads()).empty());
}

}  // namespace
}  // namespace bv::test
