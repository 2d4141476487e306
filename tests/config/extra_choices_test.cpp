// The window's extras in the settings file: read by the loader, written back
// without disturbing the rest of the file.
#include "config/extra_choices.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "config/settings.h"
#include "settings_fixture.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ExtraChoices AllOn(CodecPreference codec) {
  return {.subtitles = true,
          .aiSubtitles = true,
          .danmaku = true,
          .cover = true,
          .metadata = true,
          .audioOnly = true,
          .allQualities = true,
          .codec = codec};
}

// The settings file in a folder of the test's own.
class ExtraChoicesTest : public SettingsTest {
 protected:
  fs::path File() const { return root_ / "config" / "bvsave" / "bvsave.conf"; }
  void WriteFile(const std::string& text) {
    fs::create_directories(File().parent_path());
    std::ofstream(File(), std::ios::binary) << text;
  }
};

TEST_F(ExtraChoicesTest, LoaderReadsTheChoicesAndIgnoresWhatItCannotRead) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    ExtraChoices expected;
  };
  ExtraChoices subtitlesAndAvc;
  subtitlesAndAvc.subtitles = true;
  subtitlesAndAvc.codec = CodecPreference::Avc;
  const Case cases[] = {
      {.name = "no file: all off, HEVC first", .file = std::nullopt, .expected = ExtraChoices{}},
      {.name = "every key on",
       .file =
           "Subtitles=1\nAiSubtitles=true\nDanmaku=yes\nCover=on\nMetadata=TRUE\nAudioOnly = 1 \r\n"
           "AllQualities=1\nCodec=AV1\n",
       .expected = AllOn(CodecPreference::Av1)},
      {.name = "unreadable values keep the default",
       .file = "Subtitles=2\nDanmaku=maybe\nCover=\nCodec=vp9\nMetadata\n",
       .expected = ExtraChoices{}},
      {.name = "the last line of a key wins",
       .file = "Subtitles=0\nSubtitles=1\nCodec=av1\nCodec=avc\n# Danmaku=1\n",
       .expected = subtitlesAndAvc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "config");
    if (c.file) WriteFile(*c.file);
    const Settings settings = LoadSettings();
    EXPECT_EQ(settings.extraChoices, c.expected);
    EXPECT_EQ(settings.settingsFile, File().string());
  }
}

TEST_F(ExtraChoicesTest, RewriteKeepsEveryOtherLineInPlace) {
  ExtraChoices danmakuAv1;
  danmakuAv1.danmaku = true;
  danmakuAv1.codec = CodecPreference::Av1;
  const std::string allAppended =
      "Subtitles=0\nAiSubtitles=0\nDanmaku=1\nCover=0\nMetadata=0\nAudioOnly=0\n"
      "AllQualities=0\nCodec=av1\n";
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {.name = "empty file", .before = "", .after = allAppended},
      {.name = "other settings, a comment and a line without a newline",
       .before = "# mine\nSiteOrigin=http://x\n\nConnections=6",
       .after = "# mine\nSiteOrigin=http://x\n\n"
                "Connections=6\n" +
                allAppended},
      {.name = "keys in place, a repeated key once, the missing ones after",
       .before = "Codec=hevc\nSiteOrigin=http://x\n Danmaku = 0\nDanmaku=0\n# Cover=1\n",
       .after = "Codec=av1\nSiteOrigin=http://x\nDanmaku=1\n# Cover=1\nSubtitles=0\nAiSubtitles=0\n"
                "Cover=0\nMetadata=0\nAudioOnly=0\nAllQualities=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithExtraChoices(c.before, danmakuAv1), c.after);
  }
}

TEST_F(ExtraChoicesTest, SavedChoicesComeBackAndTheRestStays) {
  // No folder yet: it is made.
  std::string settingsFile = LoadSettings().settingsFile;
  EXPECT_EQ(SaveExtraChoices(settingsFile, AllOn(CodecPreference::Avc)), "");
  EXPECT_EQ(LoadSettings().extraChoices, AllOn(CodecPreference::Avc));

  WriteFile("SiteOrigin=http://127.0.0.1:9\nCover=1\n");
  ::chmod(File().c_str(), 0600);
  ExtraChoices metadataOnly;
  metadataOnly.metadata = true;
  EXPECT_EQ(SaveExtraChoices(settingsFile, metadataOnly), "");
  const Settings loaded = LoadSettings();
  EXPECT_EQ(loaded.extraChoices, metadataOnly);
  EXPECT_EQ(loaded.siteOrigin, "http://127.0.0.1:9");
  struct stat status {};
  ASSERT_EQ(::stat(File().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // Nothing of the temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(ExtraChoicesTest, LinkedSettingsFileStaysALink) {
  const fs::path target = root_ / "dotfiles" / "bvsave.conf";
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "Connections=2\n";
  fs::create_directories(File().parent_path());
  fs::create_symlink(target, File());
  ExtraChoices danmaku;
  danmaku.danmaku = true;
  EXPECT_EQ(SaveExtraChoices(File().string(), danmaku), "");
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadText(target), WithExtraChoices("Connections=2\n", danmaku));
}

TEST_F(ExtraChoicesTest, SaveFailuresSayWhy) {
  // The settings folder's place is taken by a file.
  fs::create_directories(root_ / "config");
  std::ofstream(root_ / "config" / "bvsave") << "a file";
  const std::string blocked = SaveExtraChoices(File().string(), AllOn(CodecPreference::Hevc));
  EXPECT_NE(blocked.find("bvsave"), std::string::npos) << blocked;
  EXPECT_EQ(ReadText(root_ / "config" / "bvsave"), "a file");
  EXPECT_FALSE(SaveExtraChoices("", ExtraChoices{}).empty());
}

}  // namespace
}  // namespace bv
