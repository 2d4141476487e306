// What 编辑框1 may hold, read with either kind chosen.

#include "lookup/item_input.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"

namespace bv {
namespace {

struct InputCase {
  const char* typed;  // UTF-8
  IdKind chosen;
  InputForm form;
  IdKind kind;
  const char* id;  // UTF-8
  int part;
};

constexpr IdKind V = IdKind::Video;
constexpr IdKind E = IdKind::Episode;

const InputCase kCases[] = {
    // Bare ids as typed stay exactly as they are, whatever they hold.
    {"1BK411W75W", V, InputForm::AsTyped, V, "1BK411W75W", 1},
    {"317772", E, InputForm::AsTyped, E, "317772", 1},
    {"317772", V, InputForm::AsTyped, V, "317772", 1},
    {"  1BK411W75W\t", V, InputForm::BareId, V, "1BK411W75W", 1},
    {"1BK411W75W p=2", V, InputForm::BareId, V, "1BK411W75W", 2},
    {"1BK411W75W?p=3", V, InputForm::BareId, V, "1BK411W75W", 3},
    // Prefixed ids in any case; the prefix names the kind.
    {"BV17x411w7KC", V, InputForm::BvId, V, "17x411w7KC", 1},
    {"bv17x411w7KC", E, InputForm::BvId, V, "17x411w7KC", 1},
    {" BV17x411w7KC  p=3 ", V, InputForm::BvId, V, "17x411w7KC", 3},
    {"BV17x411w7KC p=0", V, InputForm::BvId, V, "17x411w7KC", 1},
    {"BV17x411w7KC p=x", V, InputForm::BvId, V, "17x411w7KC", 1},
    {"av170001", E, InputForm::AvNumber, V, "170001", 1},
    {"AV113893758206509", V, InputForm::AvNumber, V, "113893758206509", 1},
    {"ep606591", V, InputForm::EpisodeId, E, "606591", 1},
    {"EP606591", E, InputForm::EpisodeId, E, "606591", 1},
    {"ss42290", V, InputForm::SeasonId, E, "42290", 1},
    // Addresses of both hosts, with queries, fragments and share text around them.
    {"https://www.bilibili.com/video/BV17x411w7KC", E, InputForm::BvId, V, "17x411w7KC", 1},
    {"https://www.bilibili.com/video/BV17x411w7KC/?p=3&spm_id_from=333.788.0.0#reply", V,
     InputForm::BvId, V, "17x411w7KC", 3},
    {"https://www.bilibili.com/video/BV17x411w7KC?spm_id_from=1&p=2#p=5", V, InputForm::BvId, V,
     "17x411w7KC", 2},
    {"HTTPS://M.BILIBILI.COM/video/BV17x411w7KC", V, InputForm::BvId, V, "17x411w7KC", 1},
    {"bilibili.com/video/av170001/", V, InputForm::AvNumber, V, "170001", 1},
    {"https://www.bilibili.com/bangumi/play/ep606591?from=search", V, InputForm::EpisodeId, E,
     "606591", 1},
    {"https://www.bilibili.com/bangumi/play/ss42290/", V, InputForm::SeasonId, E, "42290", 1},
    {"https://b23.tv/5x4wy5f", V, InputForm::ShortLink, V, "5x4wy5f", 1},
    {"【某视频-哔哩哔哩】 https://b23.tv/5x4wy5f", E, InputForm::ShortLink, E, "5x4wy5f", 1},
    {"看这个https://www.bilibili.com/video/BV17x411w7KC?p=4分享", V, InputForm::BvId, V,
     "17x411w7KC", 4},
    // A "p=N" after an address names the part over the address's own.
    {"https://www.bilibili.com/video/BV17x411w7KC?p=2 p=3", V, InputForm::BvId, V, "17x411w7KC", 3},
    {"https://www.bilibili.com/video/av170001/?p=5#p=6 p=x", V, InputForm::AvNumber, V, "170001",
     5},
    {"https://b23.tv/5x4wy5f p=2", E, InputForm::ShortLink, E, "5x4wy5f", 2},
    // Junk and other hosts go the defined path with the text exactly as typed.
    {"", V, InputForm::AsTyped, V, "", 1},
    {"hello world", V, InputForm::AsTyped, V, "hello world", 1},
    {"1BK411W75W junk", V, InputForm::AsTyped, V, "1BK411W75W junk", 1},
    {"BV", V, InputForm::AsTyped, V, "BV", 1},
    {"ep12a", E, InputForm::AsTyped, E, "ep12a", 1},
    {"https://example.com/video/BV17x411w7KC", V, InputForm::AsTyped, V,
     "https://example.com/video/BV17x411w7KC", 1},
    {"https://www.bilibili.com.evil.example/video/BV17x411w7KC", V, InputForm::AsTyped, V,
     "https://www.bilibili.com.evil.example/video/BV17x411w7KC", 1},
    {"https://www.bilibili.com/read/cv123", E, InputForm::AsTyped, E,
     "https://www.bilibili.com/read/cv123", 1},
    {"https://b23.tv/", V, InputForm::AsTyped, V, "https://b23.tv/", 1},
    {"视频", V, InputForm::AsTyped, V, "视频", 1},
};

TEST(ItemInput, ReadsEveryFormWithEitherKind) {
  for (const InputCase& c : kCases) {
    SCOPED_TRACE(c.typed);
    const ItemInput input = RecogniseInput(Utf8ToAnsi(c.typed), c.chosen);
    EXPECT_EQ(input.form, c.form);
    EXPECT_EQ(input.kind, c.kind);
    EXPECT_EQ(AnsiToUtf8(input.id), c.id);
    EXPECT_EQ(input.part, c.part);
    EXPECT_EQ(input.partGiven, c.part != 1);
  }
}

TEST(ItemInput, RedirectTargetsAreReadAsSitePaths) {
  const ItemInput video = RecogniseAddressPath(
      "/video/BV1oM4y1G7LW?p=1&share_medium=android&share_source=COPY&unique_k=kpLP9MF",
      IdKind::Episode);
  EXPECT_EQ(video.form, InputForm::BvId);
  EXPECT_EQ(video.kind, IdKind::Video);
  EXPECT_EQ(video.id, "1oM4y1G7LW");
  EXPECT_TRUE(video.partGiven);
  EXPECT_EQ(RecogniseAddressPath("/space/123", IdKind::Video).form, InputForm::AsTyped);
}

TEST(ItemInput, SiteHostsAreTheSiteAndItsSubdomains) {
  for (const char* host : {"bilibili.com", "www.bilibili.com", "M.Bilibili.Com"})
    EXPECT_TRUE(IsSiteHost(host)) << host;
  for (const char* host : {"evilbilibili.com", "bilibili.com.evil", "b23.tv", ""})
    EXPECT_FALSE(IsSiteHost(host)) << host;
}

}  // namespace
}  // namespace bv
