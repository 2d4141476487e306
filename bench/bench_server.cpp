// bvbench-server: the content server of bench/run as a process of its own, so the
// measured program's memory holds none of the served bytes.
//
//   bvbench-server --video FILE --audio FILE [--bind ADDRESS] [--rate-cap BYTES/S]
//                  [--site] [--list N]
//
// Prints "content=<origin>" (and with --site "site=<origin>": a fake site on the
// same address listing the benchmark item; with --list also a favourites folder of
// N items, each its own video with the same two streams, and "list=<address>"),
// then "ready". Then reads commands, one a line: "stats" answers
// "connections=C inflight=M requests=R" (since the last "clear"), "site-stats"
// answers "site_requests=S list_pages=L stream_requests=C first_byte_at=T
// site_paths=PATH:N,..." (the site's pages and API requests kept apart from the
// content server's, the monotonic seconds when the first stream answer went out, 0
// for none), "clear" forgets them, "cap N" sets the rate cap. Ends at end of input.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bench_args.h"
#include "bench_site.h"
#include "content_server.h"

namespace {

using namespace bv;

// Video pages by kind rather than by item, so the figures read per item.
std::string PathGroup(const std::string& path) {
  return path.starts_with("/video/") ? "/video/*" : path;
}

void PrintSiteStats(const test::FakeSite* site, const test::ContentServer& content) {
  std::map<std::string, int> byPath;
  std::size_t siteRequests = 0;
  if (site) {
    for (const test::RecordedRequest& request : site->Requests()) {
      ++byPath[PathGroup(request.path)];
      ++siteRequests;
    }
  }
  std::optional<std::chrono::steady_clock::time_point> firstByte;
  const std::vector<test::ContentRequest> streams = content.Requests();
  for (const test::ContentRequest& request : streams)
    if ((request.status == 200 || request.status == 206) &&
        (!firstByte || request.answeredAt < *firstByte))
      firstByte = request.answeredAt;
  std::string paths;
  for (const auto& [path, count] : byPath)
    paths += (paths.empty() ? "" : ",") + path + ":" + std::to_string(count);
  // The steady clock is CLOCK_MONOTONIC, shared by every process of the machine
  // (and its network namespaces): the driver's moments compare with this one.
  const double firstByteAt =
      firstByte ? std::chrono::duration<double>(firstByte->time_since_epoch()).count() : 0.0;
  std::cout << "site_requests=" << siteRequests
            << " list_pages=" << (site ? site->RequestsTo("/x/v3/fav/resource/list").size() : 0)
            << " stream_requests=" << streams.size() << std::fixed << std::setprecision(6)
            << " first_byte_at=" << firstByteAt << " site_paths=" << (paths.empty() ? "-" : paths)
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const bench::Options options(argc, argv, 1);
    const std::string video = options.Text("video");
    const std::string audio = options.Text("audio");
    const std::string host = options.Text("bind", "127.0.0.1");
    test::ContentServer content(host);
    content.AddStream(bench::kVideoPath, bench::ReadFileBytes(video));
    content.AddStream(bench::kAudioPath, bench::ReadFileBytes(audio));
    content.SetRateCap(options.Number("rate-cap", 0));
    std::cout << "content=" << content.origin() << std::endl;
    std::unique_ptr<test::FakeSite> site;
    std::unique_ptr<test::FakeSiteLists> lists;
    if (options.Has("site") || options.Has("list")) {
      site = std::make_unique<test::FakeSite>(host);
      const std::string videoInitialization = bench::FileInitializationRange(video);
      const std::string audioInitialization = bench::FileInitializationRange(audio);
      bench::AddBenchItem(*site, content.origin(), videoInitialization, audioInitialization);
      std::cout << "site=" << site->origin() << std::endl;
      if (options.Has("list")) {
        lists = std::make_unique<test::FakeSiteLists>(*site);
        bench::AddBenchList(*site, *lists, static_cast<int>(options.Number("list", 100)),
                            content.origin(), videoInitialization, audioInitialization);
        std::cout << "list=" << bench::kListAddress << std::endl;
      }
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "stats") {
        std::cout << "connections=" << content.ConnectionCount()
                  << " inflight=" << content.MaxConcurrentRequests()
                  << " requests=" << content.Requests().size() << std::endl;
      } else if (line == "site-stats") {
        PrintSiteStats(site.get(), content);
      } else if (line == "clear") {
        content.ClearRequests();
        if (site) site->ClearRequests();
        std::cout << "ok" << std::endl;
      } else if (line.starts_with("cap ")) {
        content.SetRateCap(std::stoll(line.substr(4)));
        std::cout << "ok" << std::endl;
      }
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "bvbench-server: " << error.what() << std::endl;
    return 1;
  }
}
