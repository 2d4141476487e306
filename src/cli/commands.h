#pragma once
// The commands of bvsave-cli, apart from argument parsing: each returns the
// program's exit status.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/item_expansion.h"
#include "config/settings.h"
#include "download/job_observer.h"

namespace bv {
class SitePacer;
}

namespace bv::cli {

// The documented exit statuses.
enum class ExitStatus : int {
  Done = 0,
  SomeFailed = 1,
  Usage = 2,
  SiteRefused = 3,  // login, removed, region or payment, an unknown item
  DiskError = 4,
  Interrupted = 130,
};

struct Streams {
  std::ostream& out;  // results (info, av2bv)
  std::ostream& err;  // progress, notices, the summary
  bool errIsTerminal = false;
};

struct InfoOptions {
  std::vector<std::string> items;
  bool json = false;
};

// What get takes beside the items for lists and batches.
struct BatchOptions {
  std::size_t limit = 0;  // --limit: at most this many entries of each list (0: all)
  std::string since;      // --since, --until: publication dates, YYYY-MM-DD
  std::string until;
  bool skipSaved = false;   // --skip-saved: items the history holds in that quality
  bool noWait = false;      // --no-wait: end at a refusal instead of waiting
  bool collection = false;  // --collection: a video stands for its collection
};

struct GetOptions {
  std::vector<std::string> items;
  std::optional<std::string> quality;  // a number (80) or a text ("1080P")
  CodecOrder codec = CodecOrder::HevcFirst;
  std::string outputFolder;
  std::optional<int> connections;
  bool overwrite = false;
  bool quiet = false;
  ExpansionOptions expansion;  // --part, --all-parts, --all-episodes
  BatchOptions batch;
  // --subtitles[=LANGS], --ai-subtitles, --danmaku, --cover, --metadata,
  // --audio-only, --all-qualities
  ExtraOptions extras;
};

// Hooks into a get, for measuring it (the benchmark): called on the run's thread.
struct GetHooks {
  std::function<void()> firstMediaBytes;        // the first bytes of the first item arrived
  std::function<void(int items)> itemEnded;     // an item ended (any outcome), the count so far
  std::function<void(const SitePacer&)> paced;  // the batch's pacer, at the end
};

ExitStatus RunInfo(const InfoOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop);
ExitStatus RunGet(const GetOptions& options, const Settings& settings, Streams streams,
                  std::stop_token stop, const GetHooks& hooks = {});
struct ListOptions {
  std::vector<std::string> lists;
  bool json = false;
  BatchOptions batch;  // limit, dates, --collection, --no-wait
};
// The entries of each list, printed (text or one JSON object per list); saves nothing.
ExitStatus RunList(const ListOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop);

struct HistoryOptions {
  bool json = false;
  std::size_t limit = 0;  // 0: all
};
// The items saved so far, newest first.
ExitStatus RunHistory(const HistoryOptions& options, Streams streams);

// An AV number ("170001" or "av170001") as "BV…".
ExitStatus RunAv2Bv(const std::string& number, Streams streams);

}  // namespace bv::cli
