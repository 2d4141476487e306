/*
 * Checks how a video or episode id, in the various forms it may take, becomes one text key, and
 * that kinds and states can be read back from their names. A table of cases feeds MakeItemKey a
 * kind, an id and a part. A separate test feeds it whole rows, where the field that holds an id
 * also decides how the id is read.
 */
#include "store/item_key.h"

#include <gtest/gtest.h>

#include <string>

#include "store/store_types.h"

namespace bv {
namespace {

// The defaults describe part 1 of a video, so a case names only what differs. An empty key means
// that the id yields none. The printed name holds kind, id and part but not key, so two cases must
// differ in one of those three: BV1xx411c7mD occurs with parts 1, 0 and -4.
struct KeyCase {
  ItemKind kind = ItemKind::Video;
  std::string id;
  int part = 1;
  std::string key;
};

// Also the case's CTest name: unique across the table, and one line.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << ItemKindName(c.kind) << " \"";
  for (const char ch : c.id) {
    if (ch == '\n')
      *out << "\\n";
    else
      *out << ch;
  }
  *out << "\" p" << c.part;
}

class ItemKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ItemKeyTest, EveryFormOfAnIdGivesOneKey) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(MakeItemKey(c.kind, c.id, c.part), c.key) << c.id;
}

// A video part below 1 counts as 1, so both 0 and -4 end in p1. Episode keys carry no part:
// EP12345 with part 7 gives the same key as ep12345. Without a prefix the kind and the shape
// decide: 170001 is an av number for a video, 1xx411c7mD a BV id, and 12345 an ep number for an
// episode.
INSTANTIATE_TEST_SUITE_P(
    Forms, ItemKeyTest,
    ::testing::Values(
        KeyCase{.id = "BV1xx411c7mD", .key = "video:BV1xx411c7mD:p1"},
        KeyCase{.id = "bv1xx411c7mD", .key = "video:BV1xx411c7mD:p1"},
        // The body of a BV id keeps its case: it is base-58.
        KeyCase{.id = "1xx411c7mD", .part = 3, .key = "video:BV1xx411c7mD:p3"},
        KeyCase{.id = "BV1XX411C7MD", .key = "video:BV1XX411C7MD:p1"},
        KeyCase{.id = "  BV1xx411c7mD\n", .part = 2, .key = "video:BV1xx411c7mD:p2"},
        KeyCase{.id = "BV1xx411c7mD", .part = 0, .key = "video:BV1xx411c7mD:p1"},
        KeyCase{.id = "BV1xx411c7mD", .part = -4, .key = "video:BV1xx411c7mD:p1"},
        KeyCase{.id = "av170001", .key = "video:av170001:p1"},
        KeyCase{.id = "AV170001", .key = "video:av170001:p1"},
        KeyCase{.id = "170001", .key = "video:av170001:p1"},
        KeyCase{.id = "av00170001", .key = "video:av170001:p1"},
        // Numbers beyond 2^53 stay exact.
        KeyCase{.id = "9007199254740993", .key = "video:av9007199254740993:p1"},
        KeyCase{.kind = ItemKind::Episode, .id = "ep12345", .key = "episode:ep12345"},
        KeyCase{.kind = ItemKind::Episode, .id = "EP12345", .part = 7, .key = "episode:ep12345"},
        KeyCase{.kind = ItemKind::Episode, .id = "12345", .key = "episode:ep12345"},
        KeyCase{.kind = ItemKind::Episode, .id = "ep012345", .key = "episode:ep12345"},
        KeyCase{.id = "", .key = ""}, KeyCase{.id = "  ", .key = ""},
        KeyCase{.id = "BV", .key = ""}, KeyCase{.kind = ItemKind::Episode, .id = "ep", .key = ""}));

TEST(ItemKey, ARowIsKeyedByItsBvIdFirst) {
  ListItem video;
  video.kind = ItemKind::Video;
  video.aid = "170001";
  video.part = 2;
  EXPECT_EQ(MakeItemKey(video), "video:av170001:p2");
  // The aid stays set, so this shows that bvid wins when a row has both.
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
  // Listed by hand: a state added to the enum is not covered until it is added here too.
  const ItemState states[] = {ItemState::Waiting, ItemState::Fetching, ItemState::Merging,
                              ItemState::Done,    ItemState::Failed,   ItemState::Stopped};
  for (const ItemState state : states) EXPECT_EQ(ParseItemState(ItemStateName(state)), state);
  // The file keeps these very names.
  EXPECT_EQ(ItemStateName(ItemState::Fetching), "fetching");
  EXPECT_EQ(ItemKindName(ItemKind::Episode), "episode");
  // An unknown or empty name gives an empty result, not some default state or kind.
  EXPECT_FALSE(ParseItemState("paused"));
  EXPECT_FALSE(ParseItemKind(""));
  EXPECT_TRUE(IsRunning(ItemState::Merging));
  EXPECT_FALSE(IsRunning(ItemState::Waiting));
}

}  // namespace
}  // namespace bv
