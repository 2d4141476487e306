/*
 * Runs one list download through cli::RunGet inside a temporary folder and prints its figures on a
 * single line. RunListBench points the settings and the XDG variables into that folder, then
 * passes hooks that record what they are told in a ListRunFacts on its own stack. The hooks and
 * the final printing take the same mutex. The exit code follows the status of RunGet, not the
 * number of MP4 files found.
 */
#include "bench_list.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>

#include "bench_folder.h"
#include "bench_site.h"
#include "cli/commands.h"
#include "config/settings.h"
#include "lookup/site_pacer.h"
#include "net/code_pages.h"

namespace bv::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The label is six characters long, so the number is read from just behind the colon: "VmHWM:
// 51200 kB" gives 51200, as stol skips the blanks and stops at the unit. Without such a line the
// result is -1.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

// What the run's hooks saw; the first bytes are told on a job's thread.
struct ListRunFacts {
  std::mutex mutex;
  std::optional<Clock::time_point> firstBytes;
  int itemsEnded = 0;
  std::int64_t pacedRequests = 0;
  std::chrono::milliseconds interval{0}, intervalWaited{0}, refusalWaited{0};
};

// The hooks hold `facts` by reference, so it must outlive every call of them.
cli::GetHooks HooksFor(ListRunFacts& facts) {
  cli::GetHooks hooks;
  hooks.firstMediaBytes = [&facts] {
    std::lock_guard lock(facts.mutex);
    // Later calls leave the earliest moment in place.
    if (!facts.firstBytes) facts.firstBytes = Clock::now();
  };
  hooks.itemEnded = [&facts](int items) {
    std::lock_guard lock(facts.mutex);
    // Assigned, not added up: the last call's count stands.
    facts.itemsEnded = items;
  };
  hooks.paced = [&facts](const SitePacer& pacer) {
    std::lock_guard lock(facts.mutex);
    facts.pacedRequests = pacer.Requests();
    facts.interval = pacer.Policy().interval;
    facts.intervalWaited = pacer.IntervalWaited();
    facts.refusalWaited = pacer.RefusalWaited();
  };
  return hooks;
}

int CountFinished(const std::filesystem::path& folder) {
  int files = 0;
  std::error_code error;
  // With the error code, a folder that cannot be opened counts as 0 files instead of throwing.
  // Subfolders are not searched.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".mp4") ++files;
  return files;
}

}  // namespace

int RunListBench(const Options& options) {
  const TemporaryFolder home(options.Text("work", std::filesystem::temp_directory_path()));
  // No settings file and a history of its own: the defaults a new user runs with,
  // and nothing of the person's running the benchmark read or written.
  const std::string config = (home.path() / "config").string();
  const std::string data = (home.path() / "data").string();
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // Has to follow the setenv calls, or the user's own configuration folder would apply.
  Settings settings = LoadSettings();
  settings.siteOrigin = options.Text("site");
  settings.apiOrigin = settings.siteOrigin;
  settings.sessionCookie = kSession;
  settings.programDirectory = Utf8ToAnsi(home.path().string());

  const std::filesystem::path out = home.path() / "out";
  cli::GetOptions get;
  get.items = {options.Text("list")};
  get.outputFolder = out.string();
  get.quiet = true;
  std::ostringstream results, notices;
  const cli::Streams streams{results, notices, false};

  ListRunFacts facts;
  const Clock::time_point begun = Clock::now();
  const cli::ExitStatus status = cli::RunGet(get, settings, streams, {}, HooksFor(facts));
  // Taken before the files are counted, so that the directory walk stays out of the figure.
  const double seconds = Seconds(Clock::now() - begun);
  const int saved = CountFinished(out);

  std::lock_guard lock(facts.mutex);
  // Fixed notation keeps the fractions of large clock values: by default 123456.789 would print as
  // 123457.
  std::cout << std::fixed << std::setprecision(6) << "seconds=" << seconds
            << " items=" << facts.itemsEnded << " saved=" << saved
            << " status=" << static_cast<int>(status)
            << " first_byte_s=" << (facts.firstBytes ? Seconds(*facts.firstBytes - begun) : -1.0)
            << " started_at=" << Seconds(begun.time_since_epoch())
            << " interval_ms=" << facts.interval.count()
            << " paced_requests=" << facts.pacedRequests
            << " interval_waited_s=" << std::chrono::duration<double>(facts.intervalWaited).count()
            << " refusal_waited_s=" << std::chrono::duration<double>(facts.refusalWaited).count()
            << " peak_kib=" << PeakResidentKib() << std::endl;
  // The collected notices are shown only when the run did not end as Done, and on stderr, apart
  // from the figures.
  if (status != cli::ExitStatus::Done) std::cerr << notices.str();
  return status == cli::ExitStatus::Done ? 0 : 1;
}

}  // namespace bv::bench
