#pragma once
// The commands of bvsave-cli, apart from argument parsing: each returns the
// program's exit status.

#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/item_expansion.h"
#include "config/settings.h"
#include "download/job_observer.h"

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

struct GetOptions {
  std::vector<std::string> items;
  std::optional<std::string> quality;  // a number (80) or a text ("1080P")
  CodecOrder codec = CodecOrder::HevcFirst;
  std::string outputFolder;
  std::optional<int> connections;
  bool overwrite = false;
  bool quiet = false;
  ExpansionOptions expansion;  // --part, --all-parts, --all-episodes
};

ExitStatus RunInfo(const InfoOptions& options, const Settings& settings, Streams streams,
                   std::stop_token stop);
ExitStatus RunGet(const GetOptions& options, const Settings& settings, Streams streams,
                  std::stop_token stop);
// An AV number ("170001" or "av170001") as "BV…".
ExitStatus RunAv2Bv(const std::string& number, Streams streams);

}  // namespace bv::cli
