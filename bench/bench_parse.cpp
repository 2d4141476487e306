#include "bench_parse.h"

#include <sys/resource.h>
#include <time.h>

#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench_figures.h"
#include "bench_site.h"
#include "fake_site.h"
#include "json/json_document.h"
#include "lookup/page_state.h"
#include "net/code_pages.h"
#include "net/gzip.h"
#include "play_info.h"
#include "test_gzip.h"
#include "util/console_runner.h"
#include "util/files.h"

namespace bv::bench {
namespace {

// A video page of about 2 MB: a long description and a play info with many DASH
// entries, the structure a parse walks through. Random text, so it packs about as
// tightly as a real page.
std::string LargePage() {
  std::mt19937 random(7);
  const auto token = [&random](std::size_t length) {
    static constexpr char kDigits[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kDigits[random() % 62];
    return text;
  };
  test::PlayAnswerShape playShape;
  playShape.quality = 80;
  playShape.qualities = test::StandardQualities();
  for (int i = 0; i < 2000; ++i) {
    const std::string host = "https://upos-sz-mirror" + std::to_string(i % 7) + ".example/";
    playShape.video.push_back(
        {i % 2 == 0 ? 80 : 64, i % 3 == 0 ? "hev1.1.6.L150.90" : "avc1.640032",
         host + "upgcxcode/" + token(2) + "/" + token(2) + "/" + token(9) +
             "/bench-1-30080.m4s?e=" + token(150) + "&deadline=" + token(10) +
             "&os=upos&oi=" + token(10) + "&platform=pc&upsig=" + token(32),
         "0-" + std::to_string(900 + i), std::to_string(901 + i) + "-1900", 2000000});
  }
  playShape.audio = {{30280, "mp4a.40.2", "https://upos.example/a.m4s", "0-907", "908-1500"}};
  test::VideoItem item;
  item.id = "1page";
  item.cid = "77";
  item.title = "\xE5\xA4\xA7\xE9\xA1\xB5\xE9\x9D\xA2";  // 大页面
  // Characters of the CJK block (three bytes each in UTF-8), a line break now and then.
  std::string desc;
  while (desc.size() < 500000) {
    const char32_t c = 0x4E00 + random() % 0x51A5;
    desc += static_cast<char>(0xE0 | (c >> 12));
    desc += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    desc += static_cast<char>(0x80 | (c & 0x3F));
    if (random() % 40 == 0) desc += "\\n";
  }
  item.desc = desc;
  item.playInfoByQuality = {{80, test::PlayInfoJson(playShape)}};
  item.pageQuality = 80;
  test::FakeSite site;
  site.AddVideo(item);
  return site.VideoPageText(item.id);
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of each step of a parse.
struct ParseSteps {
  double gunzip = 0, convert = 0, extract = 0, json = 0;
  double Total() const { return gunzip + convert + extract + json; }
};

// What a job does with a fetched page, up to the values it reads.
ParseSteps ParsePage(const Bytes& compressed, std::size_t& read) {
  ParseSteps steps;
  double mark = ProcessCpuSeconds();
  const auto lap = [&mark](double& step) {
    const double now = ProcessCpuSeconds();
    step = now - mark;
    mark = now;
  };
  const Bytes unpacked = Gunzip(compressed);
  lap(steps.gunzip);
  const Text page = Utf8ToAnsi(unpacked);
  lap(steps.convert);
  const std::vector<Text> states = ExtractPageState(page, VideoPageMarker);
  lap(steps.extract);
  if (states.size() != 3) throw std::runtime_error("the page has no play info");
  JsonDocument playInfo;
  playInfo.Parse(states[1]);
  read += playInfo.GetText("data.dash.video[0].baseUrl").size();
  read += playInfo.GetText("data.dash.audio[0].SegmentBase.Initialization").size();
  read += static_cast<std::size_t>(playInfo.Count("data.dash.video"));
  read += playInfo.GetText("data.accept_description").size();
  JsonDocument pageState;
  pageState.Parse(states[2]);
  read += pageState.GetText("videoData.title").size() + pageState.GetText("videoData.desc").size();
  lap(steps.json);
  return steps;
}

// One parse, kept out of line so that callgrind can count its instructions alone
// (--toggle-collect).
[[gnu::noinline]] std::size_t MeasuredParse(const Bytes& compressed) {
  std::size_t read = 0;
  ParsePage(compressed, read);
  return read;
}

}  // namespace

// The instructions of one parse, beside those of `gzip -d` of the same file: a
// parse of the page in FILE (as `parse` wrote it) after one that warms up what a
// running program has ready (the code page tables, the allocator's pools).
int ParseOnce(const Options& options) {
  const Bytes compressed = ReadFileBytes(options.Text("page"));
  std::size_t read = 0;
  ParsePage(compressed, read);
  read = MeasuredParse(compressed);
  std::cout << "read=" << read << std::endl;
  return 0;
}

int Parse(const Options& options) {
  const std::string path = options.Text("page");
  const std::string page = LargePage();
  const std::string compressed = test::GzipCompress(page);
  std::ofstream(path, std::ios::binary) << compressed;
  const int runs = static_cast<int>(options.Number("runs", 15));
  std::vector<double> ours, gzip, gunzip, convert, extract, json;
  std::size_t read = 0;
  for (int i = 0; i < runs; ++i) {
    const ParseSteps steps = ParsePage(compressed, read);
    ours.push_back(steps.Total());
    gunzip.push_back(steps.gunzip);
    convert.push_back(steps.convert);
    extract.push_back(steps.extract);
    json.push_back(steps.json);
    const double childBefore = ChildrenCpuSeconds();
    const Result<ConsoleRun> result = RunConsoleCommand("gzip", {"-dc", Utf8ToAnsi(path)});
    gzip.push_back(ChildrenCpuSeconds() - childBefore);
    // The runner hands the output over converted to code page 936, so only its
    // presence is checked.
    if (!result) throw std::runtime_error(result.error().message);
    if (result->exitStatus != 0 || result->output.empty())
      throw std::runtime_error("gzip -d failed: " + result->output);
  }
  std::cout << "ours_ms=" << Median(ours) * 1000 << " gzip_ms=" << Median(gzip) * 1000
            << " gunzip_ms=" << Median(gunzip) * 1000 << " convert_ms=" << Median(convert) * 1000
            << " extract_ms=" << Median(extract) * 1000 << " json_ms=" << Median(json) * 1000
            << " page_bytes=" << page.size() << " gzip_bytes=" << compressed.size()
            << " read=" << read / static_cast<std::size_t>(runs) << std::endl;
  return 0;
}

}  // namespace bv::bench
