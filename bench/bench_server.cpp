// bvbench-server: the content server of bench/run as a process of its own, so the
// measured program's memory holds none of the served bytes.
//
//   bvbench-server --video FILE --audio FILE [--bind ADDRESS] [--rate-cap BYTES/S]
//                  [--site]
//
// Prints "content=<origin>" (and with --site "site=<origin>": a fake site on
// 127.0.0.1 listing the benchmark item), then "ready". Then reads commands, one a
// line: "stats" answers "connections=C inflight=M requests=R" (since the last
// "clear"), "clear" forgets them, "cap N" sets the rate cap. Ends at end of input.
#include <iostream>
#include <memory>
#include <string>

#include "bench_args.h"
#include "bench_site.h"
#include "content_server.h"

int main(int argc, char** argv) {
  using namespace bv;
  try {
    const bench::Options options(argc, argv, 1);
    const std::string video = options.Text("video");
    const std::string audio = options.Text("audio");
    test::ContentServer content(options.Text("bind", "127.0.0.1"));
    content.AddStream(bench::kVideoPath, bench::ReadFileBytes(video));
    content.AddStream(bench::kAudioPath, bench::ReadFileBytes(audio));
    content.SetRateCap(options.Number("rate-cap", 0));
    std::cout << "content=" << content.origin() << std::endl;
    std::unique_ptr<test::FakeSite> site;
    if (options.Has("site")) {
      site = std::make_unique<test::FakeSite>();
      bench::AddBenchItem(*site, content.origin(), bench::FileInitializationRange(video),
                          bench::FileInitializationRange(audio));
      std::cout << "site=" << site->origin() << std::endl;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "stats") {
        std::cout << "connections=" << content.ConnectionCount()
                  << " inflight=" << content.MaxConcurrentRequests()
                  << " requests=" << content.Requests().size() << std::endl;
      } else if (line == "clear") {
        content.ClearRequests();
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
