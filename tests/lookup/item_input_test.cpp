// What IdEdit may hold, read with either kind chosen.

#include "lookup/item_input.h"

#include <gtest/gtest.h>

#include "net/code_pages.h"

namespace bv {
namespace {

// Describes one typed text and what must be read from it; the table below feeds the first test,
// which runs each row through RecogniseInput. Two more tests cover what the table can't hold: a
// path without a host, as a redirect gives it, and the check of a host name alone. Text is UTF-8
// in this source and is converted to the ANSI code page on the way in and back again on the way
// out.
struct InputCase {
  const char* typed;  // UTF-8
  // The kind selected before reading. It decides only where the text names none: "317772" stays
  // whichever kind was chosen, but "ep606591" is an episode even with Video chosen.
  IdKind chosen;
  // Tells apart rows with the same id: "1BK411W75W" alone is AsTyped, while the same id with
  // blanks around it or a part behind it is BareId.
  InputForm form;
  IdKind kind;
  // Without its prefix or address when the text was recognised, so "av170001" gives "170001"; for
  // AsTyped, the whole text unchanged.
  const char* id;  // UTF-8
  // Counts from 1, which also stands for no usable part: "p=0" and "p=x" both end up as 1.
  int part;
};

constexpr IdKind V = IdKind::Video;
constexpr IdKind E = IdKind::Episode;

// Several rows settle which "p" wins. One typed after the address comes first, then the one in the
// query; a fragment's is ignored. So "?p=2 p=3" gives 3, "?spm_id_from=1&p=2#p=5" gives 2, and
// "?p=5#p=6 p=x" falls back to 5 because "x" is no number. Short links keep the chosen kind, since
// nothing in them names one. A new row must not spell out "p=1", because the test takes part 1 to
// mean that none was given.
const InputCase kCases[] = {
    // Bare ids as typed stay exactly as they are, whatever they hold.
    {.typed = "1BK411W75W",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "1BK411W75W",
     .part = 1},
    {.typed = "317772",
     .chosen = E,
     .form = InputForm::AsTyped,
     .kind = E,
     .id = "317772",
     .part = 1},
    {.typed = "317772",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "317772",
     .part = 1},
    {.typed = "  1BK411W75W\t",
     .chosen = V,
     .form = InputForm::BareId,
     .kind = V,
     .id = "1BK411W75W",
     .part = 1},
    {.typed = "1BK411W75W p=2",
     .chosen = V,
     .form = InputForm::BareId,
     .kind = V,
     .id = "1BK411W75W",
     .part = 2},
    {.typed = "1BK411W75W?p=3",
     .chosen = V,
     .form = InputForm::BareId,
     .kind = V,
     .id = "1BK411W75W",
     .part = 3},
    // Prefixed ids in any case; the prefix names the kind.
    {.typed = "BV17x411w7KC",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = "bv17x411w7KC",
     .chosen = E,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = " BV17x411w7KC  p=3 ",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 3},
    {.typed = "BV17x411w7KC p=0",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = "BV17x411w7KC p=x",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = "av170001",
     .chosen = E,
     .form = InputForm::AvNumber,
     .kind = V,
     .id = "170001",
     .part = 1},
    {.typed = "AV113893758206509",
     .chosen = V,
     .form = InputForm::AvNumber,
     .kind = V,
     .id = "113893758206509",
     .part = 1},
    {.typed = "ep606591",
     .chosen = V,
     .form = InputForm::EpisodeId,
     .kind = E,
     .id = "606591",
     .part = 1},
    {.typed = "EP606591",
     .chosen = E,
     .form = InputForm::EpisodeId,
     .kind = E,
     .id = "606591",
     .part = 1},
    {.typed = "ss42290",
     .chosen = V,
     .form = InputForm::SeasonId,
     .kind = E,
     .id = "42290",
     .part = 1},
    // Addresses of both hosts, with queries, fragments and share text around them.
    {.typed = "https://www.bilibili.com/video/BV17x411w7KC",
     .chosen = E,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = "https://www.bilibili.com/video/BV17x411w7KC/?p=3&spm_id_from=333.788.0.0#reply",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 3},
    {.typed = "https://www.bilibili.com/video/BV17x411w7KC?spm_id_from=1&p=2#p=5",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 2},
    {.typed = "HTTPS://M.BILIBILI.COM/video/BV17x411w7KC",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 1},
    {.typed = "bilibili.com/video/av170001/",
     .chosen = V,
     .form = InputForm::AvNumber,
     .kind = V,
     .id = "170001",
     .part = 1},
    {.typed = "https://www.bilibili.com/bangumi/play/ep606591?from=search",
     .chosen = V,
     .form = InputForm::EpisodeId,
     .kind = E,
     .id = "606591",
     .part = 1},
    {.typed = "https://www.bilibili.com/bangumi/play/ss42290/",
     .chosen = V,
     .form = InputForm::SeasonId,
     .kind = E,
     .id = "42290",
     .part = 1},
    {.typed = "https://b23.tv/5x4wy5f",
     .chosen = V,
     .form = InputForm::ShortLink,
     .kind = V,
     .id = "5x4wy5f",
     .part = 1},
    {.typed = "【某视频-哔哩哔哩】 https://b23.tv/5x4wy5f",
     .chosen = E,
     .form = InputForm::ShortLink,
     .kind = E,
     .id = "5x4wy5f",
     .part = 1},
    {.typed = "看这个https://www.bilibili.com/video/BV17x411w7KC?p=4分享",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 4},
    // A "p=N" after an address names the part over the address's own.
    {.typed = "https://www.bilibili.com/video/BV17x411w7KC?p=2 p=3",
     .chosen = V,
     .form = InputForm::BvId,
     .kind = V,
     .id = "17x411w7KC",
     .part = 3},
    {.typed = "https://www.bilibili.com/video/av170001/?p=5#p=6 p=x",
     .chosen = V,
     .form = InputForm::AvNumber,
     .kind = V,
     .id = "170001",
     .part = 5},
    {.typed = "https://b23.tv/5x4wy5f p=2",
     .chosen = E,
     .form = InputForm::ShortLink,
     .kind = E,
     .id = "5x4wy5f",
     .part = 2},
    // Junk and other hosts go the defined path with the text exactly as typed.
    {.typed = "", .chosen = V, .form = InputForm::AsTyped, .kind = V, .id = "", .part = 1},
    {.typed = "hello world",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "hello world",
     .part = 1},
    {.typed = "1BK411W75W junk",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "1BK411W75W junk",
     .part = 1},
    {.typed = "BV", .chosen = V, .form = InputForm::AsTyped, .kind = V, .id = "BV", .part = 1},
    {.typed = "ep12a",
     .chosen = E,
     .form = InputForm::AsTyped,
     .kind = E,
     .id = "ep12a",
     .part = 1},
    {.typed = "https://example.com/video/BV17x411w7KC",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "https://example.com/video/BV17x411w7KC",
     .part = 1},
    {.typed = "https://www.bilibili.com.evil.example/video/BV17x411w7KC",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "https://www.bilibili.com.evil.example/video/BV17x411w7KC",
     .part = 1},
    {.typed = "https://www.bilibili.com/read/cv123",
     .chosen = E,
     .form = InputForm::AsTyped,
     .kind = E,
     .id = "https://www.bilibili.com/read/cv123",
     .part = 1},
    {.typed = "https://b23.tv/",
     .chosen = V,
     .form = InputForm::AsTyped,
     .kind = V,
     .id = "https://b23.tv/",
     .part = 1},
    {.typed = "视频", .chosen = V, .form = InputForm::AsTyped, .kind = V, .id = "视频", .part = 1},
};

TEST(ItemInput, ReadsEveryFormWithEitherKind) {
  for (const InputCase& c : kCases) {
    // The loop shares one test body, so the typed text is what tells a failing row from the
    // others.
    SCOPED_TRACE(c.typed);
    // RecogniseInput works on ANSI text, so the rows with Chinese characters also check that share
    // text touching an address doesn't disturb the reading.
    const ItemInput input = RecogniseInput(Utf8ToAnsi(c.typed), c.chosen);
    EXPECT_EQ(input.form, c.form);
    EXPECT_EQ(input.kind, c.kind);
    EXPECT_EQ(AnsiToUtf8(input.id), c.id);
    EXPECT_EQ(input.part, c.part);
    // Derived from the part instead of having its own column: 3 means given, 1 means not given,
    // which also holds for the "p=0" and "p=x" rows.
    EXPECT_EQ(input.partGiven, c.part != 1);
  }
}

// A redirect's target comes here as a path and query with no host. The Episode passed in has to
// give way to the BV id in the path.
TEST(ItemInput, RedirectTargetsAreReadAsSitePaths) {
  const ItemInput video = RecogniseAddressPath(
      "/video/BV1oM4y1G7LW?p=1&share_medium=android&share_source=COPY&unique_k=kpLP9MF",
      IdKind::Episode);
  EXPECT_EQ(video.form, InputForm::BvId);
  EXPECT_EQ(video.kind, IdKind::Video);
  EXPECT_EQ(video.id, "1oM4y1G7LW");
  // The query says "p=1", so the part counts as given even though 1 is also the default; the table
  // above can't express this.
  EXPECT_TRUE(video.partGiven);
  // A site path that names no video, episode, season or short link is not forced into one of those
  // forms.
  EXPECT_EQ(RecogniseAddressPath("/space/123", IdKind::Video).form, InputForm::AsTyped);
}

TEST(ItemInput, SiteHostsAreTheSiteAndItsSubdomains) {
  // The bare domain counts as well as its subdomains, in any case.
  for (const char* host : {"bilibili.com", "www.bilibili.com", "M.Bilibili.Com"})
    EXPECT_TRUE(IsSiteHost(host)) << host;
  // "evilbilibili.com" lacks the dot before the domain and "bilibili.com.evil" goes on after it.
  // The short-link host is not a site host, although the table above reads links on it.
  for (const char* host : {"evilbilibili.com", "bilibili.com.evil", "b23.tv", ""})
    EXPECT_FALSE(IsSiteHost(host)) << host;
}

}  // namespace
}  // namespace bv
