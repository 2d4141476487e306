#include "store/item_key.h"

#include <gtest/gtest.h>

#include <string>

#include "store/store_types.h"

namespace bv {
namespace {

struct KeyCase {
  ItemKind kind;
  std::string id;
  int part;
  std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.id;
}

class ItemKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ItemKeyTest, EveryFormOfAnIdGivesOneKey) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(MakeItemKey(c.kind, c.id, c.part), c.key) << c.id;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ItemKeyTest,
    ::testing::Values(KeyCase{ItemKind::Video, "BV1xx411c7mD", 1, "video:BV1xx411c7mD:p1"},
                      KeyCase{ItemKind::Video, "bv1xx411c7mD", 1, "video:BV1xx411c7mD:p1"},
                      // The body of a BV id keeps its case: it is base-58.
                      KeyCase{ItemKind::Video, "1xx411c7mD", 3, "video:BV1xx411c7mD:p3"},
                      KeyCase{ItemKind::Video, "BV1XX411C7MD", 1, "video:BV1XX411C7MD:p1"},
                      KeyCase{ItemKind::Video, "  BV1xx411c7mD\n", 2, "video:BV1xx411c7mD:p2"},
                      KeyCase{ItemKind::Video, "BV1xx411c7mD", 0, "video:BV1xx411c7mD:p1"},
                      KeyCase{ItemKind::Video, "BV1xx411c7mD", -4, "video:BV1xx411c7mD:p1"},
                      KeyCase{ItemKind::Video, "av170001", 1, "video:av170001:p1"},
                      KeyCase{ItemKind::Video, "AV170001", 1, "video:av170001:p1"},
                      KeyCase{ItemKind::Video, "170001", 1, "video:av170001:p1"},
                      KeyCase{ItemKind::Video, "av00170001", 1, "video:av170001:p1"},
                      // Numbers beyond 2^53 stay exact.
                      KeyCase{ItemKind::Video, "9007199254740993", 1,
                              "video:av9007199254740993:p1"},
                      KeyCase{ItemKind::Episode, "ep12345", 1, "episode:ep12345"},
                      KeyCase{ItemKind::Episode, "EP12345", 7, "episode:ep12345"},
                      KeyCase{ItemKind::Episode, "12345", 1, "episode:ep12345"},
                      KeyCase{ItemKind::Episode, "ep012345", 1, "episode:ep12345"},
                      KeyCase{ItemKind::Video, "", 1, ""}, KeyCase{ItemKind::Video, "  ", 1, ""},
                      KeyCase{ItemKind::Video, "BV", 1, ""},
                      KeyCase{ItemKind::Episode, "ep", 1, ""}));

TEST(ItemKey, ARowIsKeyedByItsBvIdFirst) {
  ListItem video;
  video.kind = ItemKind::Video;
  video.aid = "170001";
  video.part = 2;
  EXPECT_EQ(MakeItemKey(video), "video:av170001:p2");
  video.bvid = "BV17x411w7KC";
  EXPECT_EQ(MakeItemKey(video), "video:BV17x411w7KC:p2");
  // A BV field without its prefix is still a BV id, even one of digits only.
  video.bvid = "1234567890";
  EXPECT_EQ(MakeItemKey(video), "video:BV1234567890:p2");

  ListItem episode;
  episode.kind = ItemKind::Episode;
  episode.epId = "321";
  episode.bvid = "BV17x411w7KC";  // an episode's video id does not name the episode
  EXPECT_EQ(MakeItemKey(episode), "episode:ep321");
}

TEST(ItemNames, EveryKindAndStateHasAStableNameThatReadsBack) {
  for (const ItemKind kind : {ItemKind::Video, ItemKind::Episode}) {
    EXPECT_EQ(ParseItemKind(ItemKindName(kind)), kind);
  }
  const ItemState states[] = {ItemState::Waiting, ItemState::Fetching, ItemState::Merging,
                              ItemState::Done,    ItemState::Failed,   ItemState::Stopped};
  for (const ItemState state : states) EXPECT_EQ(ParseItemState(ItemStateName(state)), state);
  // The file keeps these very names.
  EXPECT_EQ(ItemStateName(ItemState::Fetching), "fetching");
  EXPECT_EQ(ItemKindName(ItemKind::Episode), "episode");
  EXPECT_FALSE(ParseItemState("paused"));
  EXPECT_FALSE(ParseItemKind(""));
  EXPECT_TRUE(IsRunning(ItemState::Merging));
  EXPECT_FALSE(IsRunning(ItemState::Waiting));
}

}  // namespace
}  // namespace bv
