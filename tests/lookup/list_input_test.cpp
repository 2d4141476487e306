// The list addresses people paste, and what is left to the item input.
#include "lookup/list_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bv {
namespace {

// Both tests hand strings to RecogniseListAddress, which needs no site, client or fixture, and
// look only at the optional it returns. The first wants a value for every row and compares its
// four fields. The second wants no value for near misses, then shows that a bad part of a good
// link costs only that part. What the first test accepts and the second rejects together mark the
// border of the list input, so a newly accepted form belongs in the first table.
TEST(ListInputTest, PastedListAddressesNameTheirList) {
  struct Case {
    const char* typed;
    ListKind kind;
    // An empty string is an expectation too: the field must come back empty. Only Collection and
    // Series rows have an owner, only links with a bvid parameter have a current item, and
    // WatchLater has no id at all.
    std::string id, owner, current;
  };
  // The same path can name different lists, so the query decides. A favlist link with
  // fid=1234567801 gives Favourites with that id; without fid the space's number 9000001 becomes
  // the id of DefaultFavourites; with ftype=collect and ctype=21 the fid is a Collection's id and
  // 9000001 its owner. Likewise medialist/play/9000001 means Uploads until a business parameter
  // turns it into a Collection or Series whose id is business_id. Short forms ignore case and
  // outer spaces ("  ML42 " gives 42), and text stuck to a link ends the number (fid=77 followed
  // by Chinese text gives 77).
  const Case cases[] = {
      {.typed = "https://space.bilibili.com/9000001/favlist?fid=1234567801&ftype=create",
       .kind = ListKind::Favourites,
       .id = "1234567801",
       .owner = "",
       .current = ""},
      {.typed = "space.bilibili.com/9000001/favlist?fid=1234567801",
       .kind = ListKind::Favourites,
       .id = "1234567801",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/favlist",
       .kind = ListKind::DefaultFavourites,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/favlist?fid=800001&ftype=collect&ctype=21",
       .kind = ListKind::Collection,
       .id = "800001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://www.bilibili.com/medialist/detail/ml1234567801?type=1",
       .kind = ListKind::Favourites,
       .id = "1234567801",
       .owner = "",
       .current = ""},
      {.typed = "ml1234567801",
       .kind = ListKind::Favourites,
       .id = "1234567801",
       .owner = "",
       .current = ""},
      {.typed = "  ML42 ", .kind = ListKind::Favourites, .id = "42", .owner = "", .current = ""},
      {.typed = "https://www.bilibili.com/list/ml1234567801?oid=123456&bvid=BV1xx411c7XX",
       .kind = ListKind::Favourites,
       .id = "1234567801",
       .owner = "",
       .current = "BV1xx411c7XX"},
      {.typed = "https://space.bilibili.com/9000001",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/video?tid=4",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/upload/video",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://www.bilibili.com/medialist/play/9000001?from=space",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "uid9000001",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "UID:9000001",
       .kind = ListKind::Uploads,
       .id = "9000001",
       .owner = "",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/channel/collectiondetail?sid=800001",
       .kind = ListKind::Collection,
       .id = "800001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/lists/800001?type=season",
       .kind = ListKind::Collection,
       .id = "800001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/channel/seriesdetail?sid=700001",
       .kind = ListKind::Series,
       .id = "700001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://space.bilibili.com/9000001/lists/700001?type=series",
       .kind = ListKind::Series,
       .id = "700001",
       .owner = "9000001",
       .current = ""},
      {.typed =
           "https://www.bilibili.com/medialist/play/9000001?from=space&business=space_collection&"
           "business_id=800001",
       .kind = ListKind::Collection,
       .id = "800001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://www.bilibili.com/medialist/play/"
                "9000001?business=space_series&business_id=700001",
       .kind = ListKind::Series,
       .id = "700001",
       .owner = "9000001",
       .current = ""},
      {.typed = "https://www.bilibili.com/list/9000001?sid=800001&oid=1&bvid=BV1xx411c7XX",
       .kind = ListKind::Collection,
       .id = "800001",
       .owner = "9000001",
       .current = "BV1xx411c7XX"},
      {.typed = "https://www.bilibili.com/watchlater/#/list",
       .kind = ListKind::WatchLater,
       .id = "",
       .owner = "",
       .current = ""},
      {.typed = "https://www.bilibili.com/watchlater",
       .kind = ListKind::WatchLater,
       .id = "",
       .owner = "",
       .current = ""},
      {.typed = "https://www.bilibili.com/list/watchlater?oid=1&bvid=BV1xx411c7XX",
       .kind = ListKind::WatchLater,
       .id = "",
       .owner = "",
       .current = "BV1xx411c7XX"},
      {.typed = "watchlater", .kind = ListKind::WatchLater, .id = "", .owner = "", .current = ""},
      {.typed = "ss42290", .kind = ListKind::Season, .id = "42290", .owner = "", .current = ""},
      {.typed = "https://www.bilibili.com/bangumi/play/ss42290?from=search",
       .kind = ListKind::Season,
       .id = "42290",
       .owner = "",
       .current = ""},
      {.typed = "【我的收藏-哔哩哔哩】 https://space.bilibili.com/9000001/favlist?fid=77这是分享",
       .kind = ListKind::Favourites,
       .id = "77",
       .owner = "",
       .current = ""},
      {.typed = "https://m.bilibili.com/list/ml5",
       .kind = ListKind::Favourites,
       .id = "5",
       .owner = "",
       .current = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<ListAddress> address = RecogniseListAddress(c.typed);
    // The checks below dereference the address, so an unrecognised row has to end the test here;
    // the rows after it are then not run.
    ASSERT_TRUE(address.has_value());
    // Kinds are compared through ListKindName, so a failing row prints what that function returns
    // instead of a bare enum value.
    EXPECT_EQ(ListKindName(address->kind), ListKindName(c.kind));
    EXPECT_EQ(address->id, c.id);
    EXPECT_EQ(address->ownerMid, c.owner);
    EXPECT_EQ(address->currentBvid, c.current);
  }
}

// Each string lacks one thing a list needs. Some name a single item; others have the right path on
// a foreign host, or a host that merely begins with space.bilibili.com. The rest have a prefix
// without digits, digits broken by a letter or a space, or a space page such as /dynamic that is
// no list. Matching by prefix or substring alone would let several of them through.
TEST(ListInputTest, ItemsAndStrangersAreNoList) {
  for (const char* typed : {
           "BV1xx411c7XX",
           "av170001",
           "ep606591",
           "https://www.bilibili.com/video/BV1xx411c7XX?p=2",
           "https://www.bilibili.com/bangumi/play/ep606591",
           "https://www.bilibili.com/watchlater/#/av170001/p2",  // one video
           "https://b23.tv/abc1234",
           "https://example.com/9000001/favlist?fid=1",
           "https://space.bilibili.com.example.com/9000001",
           "https://space.bilibili.com/abc",
           "https://space.bilibili.com/9000001/dynamic",
           "https://space.bilibili.com/9000001/lists/x?type=season",
           "ml",
           "mlx1",
           "uid",
           "uid12a",
           "ml123 456",
           "ml123456789012345678901",  // more digits than any id
           "",
       }) {
    SCOPED_TRACE(typed);
    // EXPECT is enough here, as nothing is dereferenced: one wrongly accepted string does not hide
    // the others.
    EXPECT_FALSE(RecogniseListAddress(typed).has_value());
  }
  // A current item that is no id is dropped; the list stays.
  const std::optional<ListAddress> odd =
      RecogniseListAddress("https://www.bilibili.com/list/ml5?bvid=BV1%0Aevil");
  // Dropping the bad bvid must not cost the whole address, and the next line needs a value to look
  // into.
  ASSERT_TRUE(odd.has_value());
  // The value held a percent-encoded line break (%0A). The result is the same empty string that a
  // link without any bvid gives, so users of the address have one case to handle, not two.
  EXPECT_EQ(odd->currentBvid, "");
}

}  // namespace
}  // namespace bv
