#pragma once
// One item of `get` and what a run of several items shares: the pacing of the
// site's requests, the history of finished items, and the tally its summary tells.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_observer.h"
#include "lookup/site_pacer.h"
#include "store/store.h"

namespace bv::cli {

// What one item came to.
struct ItemOutcome {
  enum class Kind { Saved, Skipped, Failed, Stopped };
  Kind kind = Kind::Failed;
  std::string item;                            // as given, or as its list named it
  std::string detail;                          // Saved: the file; Skipped and Failed: why
  ExitStatus status = ExitStatus::SomeFailed;  // Failed: the status it stands for
  int partCount = 1;                           // the parts the lookup found
  // The site's risk control refused through every wait: the run goes no further.
  bool endsRun = false;
};

// Shared by the items of one run of get.
struct GetContext {
  // Set when the run has more than one item: the lookups and the start of each job
  // wait their turn, and refusals of risk control are waited out.
  std::unique_ptr<SitePacer> pacer;
  std::unique_ptr<Store> history;  // null when the history cannot be opened
  bool skipSaved = false;
  const GetHooks* hooks = nullptr;
  int itemsEnded = 0;
  bool sawMediaBytes = false;
};

// Looks the item up, downloads it and keeps it in the history; prints its
// "saved" or "skipped" line.
ItemOutcome GetItem(const std::string& input, const GetOptions& options, const Settings& settings,
                    Streams streams, ProgressStyle style, std::stop_token stop,
                    GetContext& context);

// The counts and reasons of a run, and its closing lines.
class GetTally {
 public:
  void Add(ItemOutcome outcome);
  // Entries of a list that were never items (removed, hidden), with why.
  void LeftOut(const std::string& item, const std::string& reason);
  // Items of a list not tried because the run ended first.
  void NotTried(std::size_t count) { notTried_ += count; }
  // A whole argument that failed (a list that could not be read, an expansion).
  // `endsRun`: the site's risk control refused through every wait.
  void ArgumentFailed(const std::string& argument, const std::string& reason, ExitStatus status,
                      bool endsRun = false);

  bool EndedByRefusal() const { return endedByRefusal_; }
  std::size_t Items() const { return items_; }

  // Prints the summary (the failures even when quiet) and gives the exit status.
  // `batch`: the run had lists or several items, so the counts are worth a line.
  ExitStatus Finish(Streams streams, bool quiet, bool batch, bool interrupted) const;

 private:
  struct Line {
    std::string item, reason;
  };
  std::size_t items_ = 0, saved_ = 0, notTried_ = 0;
  std::vector<Line> skipped_, failed_, leftOut_;
  std::vector<ExitStatus> statuses_;
  bool endedByRefusal_ = false;
};

}  // namespace bv::cli
