// Whole jobs against content hosts that misbehave the way real ones do, with one
// connection and with four: each fault either heals within the tries of its range
// and gives the same MP4 as a clean run, or ends the job with the right message
// and none of its files left but the ranges in place for the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "download_fixture.h"
#include "net/code_pages.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// The first range after part 1 of a stream, where each fault strikes.
constexpr std::int64_t kSecondRange = 1048577;

// SameFile: the clean run's MP4; OtherFile: the MP4 of the object of the same size
// with other bytes, alone (the stream started over from it, nothing mixed in).
enum class Outcome { SameFile, OtherFile, NetworkMessage, WriteMessage };

// The video stream's backup address; the same bytes as its base address.
constexpr const char* kBackupPath = "/backup/avc.m4s";
// A backup whose stream has another length.
constexpr const char* kOtherBackupPath = "/backup/other.m4s";
// Where the site's play information points once the old addresses have expired.
constexpr const char* kRenewedPath = "/renewed/avc.m4s";
// Another object of the video's very size: a re-encode whose initialisation
// segment is the same, whose media bytes are not.
constexpr const char* kSameSizePath = "/other/avc.m4s";

// An address that expires (answers 403 from then on) once this range is asked for.
struct Expiry {
  const char* path;
  std::int64_t rangeStart;
};

struct HostFault {
  const char* name;
  std::vector<std::pair<const char*, Fault>> faults;  // by path
  Outcome outcome;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // the disk "fills up" past this size
  const char* backup = kBackupPath;
  const char* base = kAvcPath;
  // The same, but only once the first range is in place (the second one waits
  // for it).
  rlim_t lateFileSizeLimit = RLIM_INFINITY;
  std::vector<Expiry> expiries = {};
  // The item's video address after the first expiry (without a backup).
  const char* renewedBase = nullptr;
  // First a run that fails at the second range with range 1 in place; then the
  // base address serves the object of the same size with other bytes.
  bool resumedOverOtherBytes = false;
};

// The video with bytes of its first media data changed: still an MP4 that ffmpeg
// copies, of the same size, with the same initialisation segment.
std::string SameSizeOtherBytes(std::string bytes) {
  std::size_t offset = 0;
  while (offset + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    const std::size_t size =
        (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    if (bytes.compare(offset + 4, 4, "mdat") == 0) break;
    if (size < 8) return bytes;
    offset += size;
  }
  for (std::size_t i = offset + 256; i < offset + 4352 && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  return bytes;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A file size limit for this process and its children, lifted again at scope end.
// Writes past it fail with EFBIG, as on a full disk, instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

class HostFaultTest : public DownloadTest {
 protected:
  HostFaultTest() {
    observer.SetYesNoAnswer(false);
    content.AddStream(kBackupPath, media.avcVideo.bytes);
    content.AddStream(kOtherBackupPath, media.avcVideo.bytes + "more");
    content.AddStream(kRenewedPath, media.avcVideo.bytes);
    content.AddStream(kSameSizePath, SameSizeOtherBytes(media.avcVideo.bytes));
  }

  // The item's video entry at `base` with one backup address.
  void ServeItem(const char* base, const char* backup) {
    PlayAnswerShape playShape;
    playShape.quality = 64;
    playShape.qualities = StandardQualities();
    playShape.video = {{64, "avc1.64001F", Url(base), media.avcVideo.initialization}};
    if (backup != nullptr) playShape.video[0].backupUrls = {Url(backup)};
    playShape.audio = {AudioEntry()};
    VideoItem item;
    item.id = "1fault";
    item.cid = "5005";
    item.title = "fault";
    item.playInfoByQuality = {{64, PlayInfoJson(playShape)}};
    site.AddVideo(item);
  }

  // Runs the job for the item; the MP4 it left (empty when none).
  std::string Download(int connections) {
    state.settings.connections = connections;
    PrepareRequest("1fault", 1, 1);
    RunJob();
    const auto output = OutputDir() / "fault.mp4";
    std::string bytes = ReadBytes(output);
    std::filesystem::remove(output);
    return bytes;
  }
};

TEST_F(HostFaultTest, EachFaultHealsOrEndsWithTheRightMessageAndNoFiles) {
  const Fault otherRange{FaultKind::OtherRange, kSecondRange, 4};
  const Fault wholeStream{FaultKind::WholeStream, kSecondRange, 4};
  const Fault shortBody{FaultKind::ShortBody, kSecondRange, 4};
  const Fault unavailable{FaultKind::ServiceUnavailable, kSecondRange, 4};
  const HostFault faults[] = {
      {.name = "other bytes than asked, once",
       .faults = {{kAvcPath, {FaultKind::OtherRange, kSecondRange, 1}}},
       .outcome = Outcome::SameFile},
      {.name = "other bytes than asked, every try everywhere",
       .faults = {{kAvcPath, otherRange}, {kBackupPath, otherRange}},
       .outcome = Outcome::NetworkMessage},
      {.name = "range ignored, once",
       .faults = {{kAvcPath, {FaultKind::WholeStream, kSecondRange, 1}}},
       .outcome = Outcome::SameFile},
      {.name = "range ignored, every try everywhere",
       .faults = {{kAvcPath, wholeStream}, {kBackupPath, wholeStream}},
       .outcome = Outcome::NetworkMessage},
      {.name = "total changed after the probe, everywhere",
       .faults = {{kAvcPath, {FaultKind::ChangedTotal, kSecondRange, 4}},
                  {kBackupPath, {FaultKind::ChangedTotal, kSecondRange, 4}}},
       .outcome = Outcome::NetworkMessage},
      {.name = "short body, once",
       .faults = {{kAvcPath, {FaultKind::ShortBody, kSecondRange, 1}}},
       .outcome = Outcome::SameFile},
      {.name = "short body, every try everywhere",
       .faults = {{kAvcPath, shortBody}, {kBackupPath, shortBody}},
       .outcome = Outcome::NetworkMessage},
      {.name = "a range that stalls for a while",
       .faults = {{kAvcPath, {FaultKind::Stall, kSecondRange, 1}}},
       .outcome = Outcome::SameFile},
      {.name = "base address dies mid-stream, the backup serves",
       .faults = {{kAvcPath, unavailable}},
       .outcome = Outcome::SameFile},
      {.name = "base address dead from the start, the backup serves",
       .faults = {},
       .outcome = Outcome::SameFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = "/dead/avc.m4s"},
      {.name = "the only backup has another total",
       .faults = {{kAvcPath, unavailable}},
       .outcome = Outcome::NetworkMessage,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kOtherBackupPath},
      {.name = "the stream's file cannot be sized",
       .faults = {},
       .outcome = Outcome::WriteMessage,
       .fileSizeLimit = 512 * 1024},
      {.name = "disk full in the middle of the stream",
       .faults = {},
       .outcome = Outcome::WriteMessage,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = kSecondRange},
      // The base address and its backup were signed together and expire together.
      {.name = "an expired address that is then renewed",
       .faults = {},
       .outcome = Outcome::SameFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {{kAvcPath, kSecondRange}, {kBackupPath, 0}},
       .renewedBase = kRenewedPath},
      {.name = "renewed addresses that have expired as well",
       .faults = {},
       .outcome = Outcome::NetworkMessage,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {{kAvcPath, kSecondRange}, {kBackupPath, 0}, {kRenewedPath, 0}},
       .renewedBase = kRenewedPath},
      {.name = "renewed addresses that serve another total",
       .faults = {},
       .outcome = Outcome::NetworkMessage,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {{kAvcPath, kSecondRange}, {kBackupPath, 0}},
       .renewedBase = kOtherBackupPath},
      // The same size, other bytes: the stream starts over from the new address.
      {.name = "a backup of the same size with other bytes",
       .faults = {{kAvcPath, unavailable}},
       .outcome = Outcome::OtherFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kSameSizePath},
      {.name = "renewed addresses of the same size with other bytes",
       .faults = {},
       .outcome = Outcome::OtherFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {{kAvcPath, kSecondRange}, {kBackupPath, 0}},
       .renewedBase = kSameSizePath},
      // The first range is held on the old address (the probe, which starts at
      // the same byte, goes through) while the second expires and the renewed
      // address, of other bytes, is judged with nothing in place yet.
      {.name = "renewed addresses of other bytes while the first range is still on its way",
       .faults = {{kAvcPath, {FaultKind::Stall, 0, 1, 1}}},
       .outcome = Outcome::OtherFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {{kAvcPath, kSecondRange}, {kBackupPath, 0}},
       .renewedBase = kSameSizePath},
      {.name = "resumed where the address now serves other bytes of the same size",
       .faults = {},
       .outcome = Outcome::OtherFile,
       .fileSizeLimit = RLIM_INFINITY,
       .backup = kBackupPath,
       .base = kAvcPath,
       .lateFileSizeLimit = RLIM_INFINITY,
       .expiries = {},
       .renewedBase = nullptr,
       .resumedOverOtherBytes = true},
  };
  ServeItem(kAvcPath, kBackupPath);
  site.ClearRequests();
  const std::string clean = Download(1);
  ASSERT_FALSE(clean.empty());
  const std::size_t cleanPageRequests = site.RequestsTo("/video/BV1fault").size();
  ServeItem(kSameSizePath, nullptr);
  const std::string other = Download(1);
  ASSERT_FALSE(other.empty());
  ASSERT_FALSE(other == clean);
  observer.ClearEvents();

  for (const int connections : {1, 4}) {
    for (const HostFault& c : faults) {
      SCOPED_TRACE(std::string(c.name) + ", connections " + std::to_string(connections));
      content.ClearRequests();
      site.ClearRequests();
      observer.ClearEvents();
      ServeItem(c.base, c.backup);
      if (c.resumedOverOtherBytes) {
        for (const char* path : {c.base, c.backup})
          content.InjectFault(path, {FaultKind::ServiceUnavailable, kSecondRange, 4});
        ASSERT_TRUE(Download(connections).empty());
        ASSERT_FALSE(RecordedInPlace(CacheDir(), "video").empty());
        content.ClearFaults();
        content.AddStream(c.base, SameSizeOtherBytes(media.avcVideo.bytes));
        content.ClearRequests();
        site.ClearRequests();
        observer.ClearEvents();
      }
      for (const Expiry& expiry : c.expiries) {
        content.ExpireAt(expiry.path, expiry.rangeStart,
                         [this, &c] { ServeItem(c.renewedBase, nullptr); });
      }
      if (c.lateFileSizeLimit != RLIM_INFINITY)
        content.InjectFault(kAvcPath, {FaultKind::Stall, kSecondRange, 1});
      bool stalls = c.lateFileSizeLimit != RLIM_INFINITY;
      for (const auto& [path, fault] : c.faults) {
        content.InjectFault(path, fault);
        stalls |= fault.kind == FaultKind::Stall;
      }
      std::optional<FileSizeLimit> lateLimit;
      // A stalled range goes on after a moment, as a slow host's does.
      std::jthread release;
      if (stalls) {
        release = std::jthread([this, &c, &lateLimit] {
          if (content.WaitForStall(10s)) std::this_thread::sleep_for(300ms);
          if (c.lateFileSizeLimit != RLIM_INFINITY) lateLimit.emplace(c.lateFileSizeLimit);
          content.ReleaseStalls();
        });
      }
      std::string output;
      {
        FileSizeLimit limit(c.fileSizeLimit);
        output = Download(connections);
      }
      if (release.joinable()) release.join();
      lateLimit.reset();
      const auto messages = observer.MessageTexts();
      switch (c.outcome) {
        case Outcome::SameFile:
          EXPECT_EQ(messages, std::vector<Text>{Texts().openVideoQuestion});
          EXPECT_TRUE(output == clean) << "the MP4 differs from a clean run's";
          break;
        case Outcome::OtherFile:
          EXPECT_EQ(messages, std::vector<Text>{Texts().openVideoQuestion});
          EXPECT_TRUE(output == other) << "the MP4 mixes two objects, or is neither";
          break;
        case Outcome::NetworkMessage:
          EXPECT_EQ(messages, std::vector<Text>{Texts().downloadFailedNetwork});
          break;
        case Outcome::WriteMessage:
          ASSERT_EQ(messages.size(), 1u);
          EXPECT_TRUE(
              messages[0].starts_with(Texts().writeFailed + Utf8ToAnsi(CacheDir().string())))
              << AnsiToUtf8(messages[0]);
          break;
      }
      // Range 1 of the video came whole before any fault struck: it stays, with
      // the manifest, for the next run; nothing else does. With ranges in flight
      // together, range 1 may still be on its way when a fault of range 2 ends the
      // job: then it was never in place, and nothing at all is kept.
      const bool rangeOneInPlace =
          (c.outcome == Outcome::NetworkMessage || c.outcome == Outcome::WriteMessage) &&
          c.fileSizeLimit == RLIM_INFINITY;
      const std::vector<std::string> kept = KeptForResume(CacheDir());
      if (rangeOneInPlace && connections > 1 && kept.empty()) {
        EXPECT_TRUE(FileNames(CacheDir()).empty());
      } else {
        EXPECT_EQ(kept, rangeOneInPlace ? ResumeFiles("fault", false) : std::vector<std::string>{});
      }
      EXPECT_TRUE(FileNames(OutputDir()).empty());
      // A refusal is final: no address is asked again for a range it refused.
      std::map<std::pair<std::string, std::string>, int> refusals;
      for (const ContentRequest& request : content.Requests()) {
        if (request.status != 403) continue;
        const std::string range = request.range.value_or("");
        EXPECT_EQ(++refusals[std::pair(request.path, range)], 1) << request.path << " " << range;
      }
      // Play information comes with the page; only an expiry asks for it once more.
      EXPECT_EQ(site.RequestsTo("/video/BV1fault").size(),
                cleanPageRequests + (c.renewedBase != nullptr ? 1 : 0));
      // Each case starts afresh, not from the last one's ranges.
      std::filesystem::remove_all(CacheDir());
      content.AddStream(kAvcPath, media.avcVideo.bytes);
      // A fault that never cleared must not reach the next case.
      content.ReleaseStalls();
      content.ClearFaults();
    }
  }
}

}  // namespace
}  // namespace bv::test
