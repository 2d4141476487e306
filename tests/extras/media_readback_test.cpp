// The side files as the real ffmpeg and ffprobe read them: SRT and ASS subtitles
// beside a video, tags and chapters remuxed into an MP4, and covers of every type.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "extras/cover_image.h"
#include "extras/danmaku_ass.h"
#include "extras/decimal_seconds.h"
#include "extras/media_metadata.h"
#include "extras/subtitle_srt.h"
#include "temp_folder.h"
#include "util/console_runner.h"

namespace bv {
namespace {

using Json = nlohmann::json;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, on which the JSON parse in Probe would fail.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is flushed and closed when the function returns, so a tool started afterwards finds
// the whole file.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs ffmpeg or ffprobe; a failure stops the test with the tool's own words.
void RunTool(const char* tool, const std::vector<Text>& arguments) {
  // These come first so that the output holds nothing but errors, which keeps the failure message
  // below short.
  std::vector<Text> all = {"-v", "error"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const Result<ConsoleRun> result = RunConsoleCommand(tool, all);
  // Two separate failures: the command gave no result at all, or it ran and ended with a status
  // other than 0.
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->exitStatus, 0) << tool << ": " << result->output;
}

// ffprobe's JSON answer, written to a file so that its UTF-8 arrives untouched.
Json Probe(const std::filesystem::path& input, const std::vector<Text>& what) {
  // The answer lies beside the input, under a name derived from it, so it goes away with the
  // test's temporary folder.
  const std::filesystem::path answer = input.string() + ".probe.json";
  std::vector<Text> arguments = {"-of", "json", "-o", answer.string()};
  arguments.insert(arguments.end(), what.begin(), what.end());
  arguments.push_back(input.string());
  RunTool("ffprobe", arguments);
  return Json::parse(ReadFile(answer));
}

SubtitleCue Cue(const char* from, const char* to, std::string content) {
  // Times are given as decimal text and turned into nanoseconds from the digits, the same form the
  // subtitle writer takes.
  return {DecimalSecondsToNanoseconds(from).value(), DecimalSecondsToNanoseconds(to).value(),
          std::move(content)};
}

TEST(MediaReadbackTest, FfmpegReadsTheSrtCueForCue) {
  test::TempFolder folder;
  const SrtText srt = WriteSrt({Cue("0", "1.5", "第一行\n第二行 🎬"), Cue("1", "2.0685", "overlap"),
                                Cue("3", "3", "dropped"), Cue("3723.004", "3725.5", "hours")});
  // Four cues go in and three come out: the one from 3 to 3 has no length and is not written.
  ASSERT_EQ(srt.written, 3u);
  const std::filesystem::path file = std::filesystem::path(folder.path()) / "v.zh-Hans.srt";
  WriteFile(file, srt.text);

  const Json packets = Probe(file, {"-show_entries", "packet=pts,duration"});
  ASSERT_EQ(packets["packets"].size(), srt.written);
  // Start and length in milliseconds. The second cue ends at 2.0685 s, rounded to 2069, and so
  // lasts 1069; the third starts at 1 h 2 min 3.004 s, which is 3723004, and lasts 3725500 -
  // 3723004 = 2496.
  const std::int64_t expected[][2] = {{0, 1500}, {1000, 1069}, {3723004, 2496}};
  for (std::size_t i = 0; i < srt.written; ++i) {
    EXPECT_EQ(packets["packets"][i]["pts"].get<std::int64_t>(), expected[i][0]) << i;
    EXPECT_EQ(packets["packets"][i]["duration"].get<std::int64_t>(), expected[i][1]) << i;
  }
  // Copied out again by ffmpeg's own SRT writer: the same cues, texts and times.
  const std::filesystem::path copy = std::filesystem::path(folder.path()) / "copy.srt";
  RunTool("ffmpeg", {"-i", file.string(), "-c:s", "copy", "-f", "srt", copy.string()});
  std::string ours = srt.text;
  // The two writers may end their lines differently, so CR is taken out of both before the
  // comparison.
  std::erase(ours, '\r');
  std::string theirs = ReadFile(copy);
  std::erase(theirs, '\r');
  EXPECT_EQ(theirs, ours);
}

TEST(MediaReadbackTest, FfmpegReadsOneEventPerKeptComment) {
  std::vector<DanmakuComment> comments;
  for (int i = 0; i < 30; ++i) {
    DanmakuComment c;
    c.id = std::to_string(1000 + i);
    // The 30 comments start 37 ms apart, from 1000 to 2073 ms, so they are on screen together and
    // compete for the few rows.
    c.progressMs = 1000 + i * 37;
    // Multiples of 5 go to the top, the remaining multiples of 7 to the bottom, and the other 20
    // scroll. The test for 5 comes first, so 0 is a top comment.
    c.mode = i % 5 == 0 ? 5 : i % 7 == 0 ? 4 : 1;
    // Every third text carries override syntax and a \N of its own, and the others a comma, the
    // sign that separates the fields of a Dialogue line.
    c.content = i % 3 == 0 ? "弹幕 {\\b1} \\N 第" + std::to_string(i) + "条" : "comment, " + c.id;
    c.color = static_cast<std::uint32_t>(i * 0x050A0F);
    comments.push_back(c);
  }
  comments.push_back({"9", 500, 8, 25, 0, "code", 2, 0, 0});  // not text
  DanmakuStyle style;
  style.width = 320;
  style.height = 180;
  const AssText ass = WriteDanmakuAss(comments, style);
  ASSERT_GT(ass.dropped, 0u);  // 180 px hold only three rows
  ASSERT_EQ(ass.skipped, 1u);
  test::TempFolder folder;
  const std::filesystem::path file = std::filesystem::path(folder.path()) / "v.danmaku.ass";
  WriteFile(file, ass.text);

  const Json packets = Probe(file, {"-show_entries", "packet=pts"});
  // ffmpeg makes one packet of each Dialogue line, so a broken line would show up as a wrong
  // count.
  EXPECT_EQ(packets["packets"].size(), ass.kept);
  // libass draws it over a picture of the same size without complaint.
  const Result<ConsoleRun> drawn = RunConsoleCommand(
      "ffmpeg", {"-v", "warning", "-f", "lavfi", "-i", "color=size=320x180:duration=3", "-vf",
                 "ass=" + file.string(), "-f", "null", "-"});
  ASSERT_TRUE(drawn) << drawn.error().message;
  EXPECT_EQ(drawn->exitStatus, 0) << drawn->output;
  // This run asks for warnings too, which is why it does not go through RunTool: a mere complaint
  // about the script prints something and fails here.
  EXPECT_EQ(drawn->output, "");
}

TEST(MediaReadbackTest, TagsAndChaptersSurviveTheRemux) {
  test::TempFolder folder;
  const std::filesystem::path base(folder.path());
  // Makes a three-second video with a test picture and a tone, so the test needs no media file of
  // its own.
  RunTool("ffmpeg", {"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=3", "-f", "lavfi",
                     "-i", "sine=duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                     "aac", "-shortest", (base / "in.mp4").string()});
  MediaTags tags;
  // Holds the characters that need escaping, to show that ffmpeg undoes exactly what the writer
  // did.
  tags.title = "测试 🎬 a=b; #c \\d";
  tags.artist = "UP主";
  tags.album = "合集 1";
  tags.description = "第一行\n第二行";
  tags.comment = "https://www.bilibili.com/video/BV1xx411c7XX?p=1";
  tags.publishedAt = 1584268892;
  const std::string meta = WriteFfmetadata(
      tags, {{0, 1000, "开头"}, {1000, 2000, "正文 = 中"}, {2000, 3000, "结尾"}}, 3000);
  WriteFile(base / "meta.txt", meta);
  // Streams come from the first input, tags and chapters from the second. With "-c copy" nothing
  // is encoded again.
  RunTool("ffmpeg",
          {"-i", (base / "in.mp4").string(), "-i", (base / "meta.txt").string(), "-map", "0",
           "-map_metadata", "1", "-map_chapters", "1", "-c", "copy", (base / "out.mp4").string()});

  const Json probed = Probe(base / "out.mp4", {"-show_format", "-show_chapters"});
  const Json& got = probed["format"]["tags"];
  EXPECT_EQ(got["title"], tags.title);
  EXPECT_EQ(got["artist"], tags.artist);
  EXPECT_EQ(got["album"], tags.album);
  EXPECT_EQ(got["date"], "2020-03-15T18:41:32+08:00");
  EXPECT_EQ(got["description"], tags.description);
  EXPECT_EQ(got["comment"], tags.comment);
  const Json& chapters = probed["chapters"];
  ASSERT_EQ(chapters.size(), 3u);
  const char* titles[] = {"开头", "正文 = 中", "结尾"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chapters[i]["tags"]["title"], titles[i]);
    // ffprobe gives start_time as text in seconds. The chapters start at 0, 1000 and 2000 ms, so
    // the value equals the index, and whole numbers this small compare exactly as doubles.
    EXPECT_EQ(std::stod(chapters[i]["start_time"].get<std::string>()), static_cast<double>(i));
  }
}

TEST(MediaReadbackTest, CoverTypesOfRealPictures) {
  test::TempFolder folder;
  const std::pair<const char*, ImageType> kinds[] = {{"jpg", ImageType::Jpeg},
                                                     {"png", ImageType::Png},
                                                     {"webp", ImageType::Webp},
                                                     {"gif", ImageType::Gif},
                                                     {"avif", ImageType::Avif}};
  for (const auto& [extension, type] : kinds) {
    const std::filesystem::path file =
        std::filesystem::path(folder.path()) / (std::string("cover.") + extension);
    // ffmpeg chooses the picture format from the file extension, so one command serves the whole
    // table.
    RunTool("ffmpeg",
            {"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", file.string()});
    const std::string bytes = ReadFile(file);
    // The type is found from the bytes alone; the file name is not passed in.
    EXPECT_EQ(ImageTypeOf(bytes), type) << extension;
    // Also fixes the spelling of each extension, such as ".jpg" for JPEG.
    EXPECT_EQ(ImageExtension(type), "." + std::string(extension));
  }
}

}  // namespace
}  // namespace bv
