/*
 * Makes short media streams by running ffmpeg and hands back their bytes, with a folder as cache.
 * LoadOrGenerateTestMedia pairs each recipe with a field of the result, runs Generate when the
 * file is missing, and gets the header range of the .m4s files from InitializationRange. The cut
 * FLV pieces are made together by GeneratePieces. A file's presence under its final name is the
 * only test for reuse, so both generators rename into place only after ffmpeg has succeeded.
 */
#include "test_media.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "build_paths.h"
#include "util/console_runner.h"

namespace bv::test {
namespace {

// Bumped whenever the recipes change, so stale files of an older recipe are not used.
constexpr const char* kRecipeVersion = "v1";

// Byte-exact output: no encoder or muxer version strings, fixed seeds, one thread.
const std::vector<std::string> kBitexact = {"-fflags",  "+bitexact", "-flags:v",      "+bitexact",
                                            "-flags:a", "+bitexact", "-map_metadata", "-1"};
// The empty moov comes first and media data follows in moof fragments, which is the layout
// InitializationRange walks. The format is named because the temporary file name ends in .tmp and
// a process id, from which ffmpeg cannot tell the container.
const std::vector<std::string> kFragmented = {
    "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"};
// Noise compresses badly, which keeps the stream large; the fixed seed makes it the same in every
// run.
const std::string kNoisyPicture =
    "testsrc2=size=320x240:rate=25:duration=2,noise=alls=60:allf=t+u:all_seed=7";
const std::string kTone = "sine=frequency=440:duration=2:sample_rate=44100";

struct Recipe {
  std::string name;
  std::vector<std::string> arguments;  // between the common start and the output
};

// Keeps the order of the parts, which ffmpeg depends on: inputs first, then the options that apply
// to the output.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The order must match the `streams` array in LoadOrGenerateTestMedia, which pairs the two by
// index.
std::vector<Recipe> Recipes() {
  const std::vector<std::string> x264 = {"-c:v",     "libx264", "-preset",  "ultrafast",
                                         "-qp",      "16",      "-g",       "25",
                                         "-threads", "1",       "-pix_fmt", "yuv420p"};
  const std::vector<std::string> aac = {"-c:a", "aac", "-b:a", "64k", "-ac", "1"};
  return {
      {"avc.m4s", Join({{"-f", "lavfi", "-i", kNoisyPicture}, x264, kBitexact, kFragmented})},
      {"hevc.m4s",
       Join({{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx265",
              "-preset", "ultrafast", "-x265-params", "log-level=none:pools=1:frame-threads=1",
              "-g", "25", "-tag:v", "hvc1", "-pix_fmt", "yuv420p"},
             kBitexact,
             kFragmented})},
      {"audio.m4s", Join({{"-f", "lavfi", "-i", kTone}, aac, kBitexact, kFragmented})},
      {"single.flv", Join({{"-f", "lavfi", "-i", kNoisyPicture, "-f", "lavfi", "-i", kTone},
                           x264,
                           aac,
                           kBitexact,
                           {"-f", "flv"}})},
  };
}

// The pieces: the whole FLV made first, then cut by the segment muxer (copying,
// so each cut falls on a key frame, one a second).
constexpr const char* kPieceNames[] = {"piece1.flv", "piece2.flv", "piece3.flv"};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Generate(const Recipe& recipe, const std::filesystem::path& target) {
  const std::filesystem::path temporary = target.string() + ".tmp" + std::to_string(::getpid());
  // -nostdin keeps ffmpeg from waiting for input, and -y lets it overwrite a leftover temporary
  // file without asking.
  std::vector<Text> arguments = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  arguments.insert(arguments.end(), recipe.arguments.begin(), recipe.arguments.end());
  arguments.push_back(temporary.string());
  const Result<ConsoleRun> result = RunConsoleCommand("ffmpeg", arguments);
  // Without a result the message comes from its error; with a nonzero exit status it is what
  // ffmpeg printed.
  if (!result || result->exitStatus != 0) {
    std::filesystem::remove(temporary);
    throw std::runtime_error("ffmpeg could not make " + recipe.name + ": " +
                             (result ? result->output : result.error().message));
  }
  // Both names are in one folder, so the finished file appears in a single step. Of two processes
  // making the same file, the later rename replaces the earlier one.
  std::filesystem::rename(temporary, target);
}

// Encodes four seconds into one temporary FLV, cuts that without re-encoding, then renames the
// three pieces.
void GeneratePieces(const std::filesystem::path& base) {
  const std::string suffix = ".tmp" + std::to_string(::getpid());
  const std::filesystem::path whole = base / ("pieces-whole.flv" + suffix);
  const std::string noisy4 =
      "testsrc2=size=320x240:rate=25:duration=4,noise=alls=60:allf=t+u:all_seed=7";
  const std::string tone4 = "sine=frequency=440:duration=4:sample_rate=44100";
  std::vector<Text> make = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                            "-f",       "lavfi",        "-i",        noisy4,  "-f",
                            "lavfi",    "-i",           tone4,       "-c:v",  "libx264",
                            "-preset",  "ultrafast",    "-qp",       "16",    "-g",
                            "25",       "-threads",     "1",         "-pix_fmt", "yuv420p",
                            "-c:a",     "aac",          "-b:a",      "64k",   "-ac",
                            "1"};
  make.insert(make.end(), kBitexact.begin(), kBitexact.end());
  make.insert(make.end(), {"-f", "flv", whole.string()});
  // ffmpeg replaces %d with the piece number, so process 4711 gets piece1.flv.tmp4711 first.
  const std::string pattern = (base / ("piece%d.flv" + suffix)).string();
  // The segment times are cut points, not lengths: 2,3 in a four-second stream gives 0-2, 2-3 and
  // 3-4.
  std::vector<Text> cut = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                 "-i", whole.string(), "-map", "0", "-c", "copy", "-f",
                                 "segment", "-segment_times", "2,3", "-reset_timestamps", "1",
                                 "-segment_format", "flv", "-segment_start_number", "1",
                                 pattern};
  // The order is fixed, since the cut reads the file the first command writes.
  for (const std::vector<Text>* arguments : {&make, &cut}) {
    const Result<ConsoleRun> result = RunConsoleCommand("ffmpeg", *arguments);
    if (!result || result->exitStatus != 0)
      throw std::runtime_error("ffmpeg could not make the pieces: " +
                               (result ? result->output : result.error().message));
  }
  std::filesystem::remove(whole);
  // Ascending order matters: the loader checks for piece 3 alone, so that name must not appear
  // before the other two.
  for (int piece = 1; piece <= 3; ++piece) {
    const std::filesystem::path made = base / ("piece" + std::to_string(piece) + ".flv" + suffix);
    std::filesystem::rename(made, base / kPieceNames[piece - 1]);
  }
}

}  // namespace

// Steps from box to box by the big-endian size in each box's first four bytes, which counts the
// eight-byte header too. With a 28-byte ftyp and a 1000-byte moov, the offset is 1028 at the moof
// and the result is "0-1027".
std::string InitializationRange(const std::string& bytes) {
  std::size_t offset = 0;
  while (offset + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    const std::size_t size =
        (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    // A size below 8 cannot cover its own header, and 0 would keep the loop at the same offset
    // forever.
    if (bytes.compare(offset + 4, 4, "moof") == 0 || size < 8) break;
    offset += size;
  }
  // The end is inclusive, hence the minus one; at offset 0 that would wrap around to a huge
  // number.
  return offset == 0 ? std::string() : "0-" + std::to_string(offset - 1);
}

TestMedia LoadOrGenerateTestMedia(const std::string& folder) {
  const std::filesystem::path base = std::filesystem::path(folder) / kRecipeVersion;
  std::filesystem::create_directories(base);
  TestMedia media;
  // Same order as Recipes(); a recipe added there needs its pointer here, or the index runs past
  // the end.
  MediaStream* streams[] = {&media.avcVideo, &media.hevcVideo, &media.audio, &media.singleFile};
  const std::vector<Recipe> recipes = Recipes();
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    const std::filesystem::path target = base / recipes[i].name;
    if (!std::filesystem::exists(target)) Generate(recipes[i], target);
    streams[i]->bytes = ReadFile(target);
    if (recipes[i].name.ends_with(".m4s"))
      streams[i]->initialization = InitializationRange(streams[i]->bytes);
  }
  // The last piece is renamed last: with it, all are there.
  if (!std::filesystem::exists(base / kPieceNames[2])) GeneratePieces(base);
  for (const char* name : kPieceNames) media.flvPieces.push_back({ReadFile(base / name), {}});
  return media;
}

const TestMedia& GeneratedTestMedia() {
  // Filled on the first call, with concurrent callers waiting for it. If loading throws, the next
  // call tries again.
  static const TestMedia media = LoadOrGenerateTestMedia(build_paths::kTestMediaDir);
  return media;
}

}  // namespace bv::test
