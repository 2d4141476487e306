// The list addresses people paste, and what is left to the item input.
#include "lookup/list_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bv {
namespace {

TEST(ListInputTest, PastedListAddressesNameTheirList) {
  struct Case {
    const char* typed;
    ListKind kind;
    std::string id, owner, current;
  };
  const Case cases[] = {
      {"https://space.bilibili.com/9000001/favlist?fid=1234567801&ftype=create",
       ListKind::Favourites, "1234567801", "", ""},
      {"space.bilibili.com/9000001/favlist?fid=1234567801", ListKind::Favourites, "1234567801", "",
       ""},
      {"https://space.bilibili.com/9000001/favlist", ListKind::DefaultFavourites, "9000001", "",
       ""},
      {"https://space.bilibili.com/9000001/favlist?fid=800001&ftype=collect&ctype=21",
       ListKind::Collection, "800001", "9000001", ""},
      {"https://www.bilibili.com/medialist/detail/ml1234567801?type=1", ListKind::Favourites,
       "1234567801", "", ""},
      {"ml1234567801", ListKind::Favourites, "1234567801", "", ""},
      {"  ML42 ", ListKind::Favourites, "42", "", ""},
      {"https://www.bilibili.com/list/ml1234567801?oid=123456&bvid=BV1xx411c7XX",
       ListKind::Favourites, "1234567801", "", "BV1xx411c7XX"},
      {"https://space.bilibili.com/9000001", ListKind::Uploads, "9000001", "", ""},
      {"https://space.bilibili.com/9000001/", ListKind::Uploads, "9000001", "", ""},
      {"https://space.bilibili.com/9000001/video?tid=4", ListKind::Uploads, "9000001", "", ""},
      {"https://space.bilibili.com/9000001/upload/video", ListKind::Uploads, "9000001", "", ""},
      {"https://www.bilibili.com/medialist/play/9000001?from=space", ListKind::Uploads, "9000001",
       "", ""},
      {"uid9000001", ListKind::Uploads, "9000001", "", ""},
      {"UID:9000001", ListKind::Uploads, "9000001", "", ""},
      {"https://space.bilibili.com/9000001/channel/collectiondetail?sid=800001",
       ListKind::Collection, "800001", "9000001", ""},
      {"https://space.bilibili.com/9000001/lists/800001?type=season", ListKind::Collection,
       "800001", "9000001", ""},
      {"https://space.bilibili.com/9000001/channel/seriesdetail?sid=700001", ListKind::Series,
       "700001", "9000001", ""},
      {"https://space.bilibili.com/9000001/lists/700001?type=series", ListKind::Series, "700001",
       "9000001", ""},
      {"https://www.bilibili.com/medialist/play/9000001?from=space&business=space_collection&"
       "business_id=800001",
       ListKind::Collection, "800001", "9000001", ""},
      {"https://www.bilibili.com/medialist/play/9000001?business=space_series&business_id=700001",
       ListKind::Series, "700001", "9000001", ""},
      {"https://www.bilibili.com/list/9000001?sid=800001&oid=1&bvid=BV1xx411c7XX",
       ListKind::Collection, "800001", "9000001", "BV1xx411c7XX"},
      {"https://www.bilibili.com/watchlater/#/list", ListKind::WatchLater, "", "", ""},
      {"https://www.bilibili.com/watchlater", ListKind::WatchLater, "", "", ""},
      {"https://www.bilibili.com/list/watchlater?oid=1&bvid=BV1xx411c7XX", ListKind::WatchLater, "",
       "", "BV1xx411c7XX"},
      {"watchlater", ListKind::WatchLater, "", "", ""},
      {"ss42290", ListKind::Season, "42290", "", ""},
      {"https://www.bilibili.com/bangumi/play/ss42290?from=search", ListKind::Season, "42290", "",
       ""},
      {"【我的收藏-哔哩哔哩】 https://space.bilibili.com/9000001/favlist?fid=77这是分享",
       ListKind::Favourites, "77", "", ""},
      {"https://m.bilibili.com/list/ml5", ListKind::Favourites, "5", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<ListAddress> address = RecogniseListAddress(c.typed);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(ListKindName(address->kind), ListKindName(c.kind));
    EXPECT_EQ(address->id, c.id);
    EXPECT_EQ(address->ownerMid, c.owner);
    EXPECT_EQ(address->currentBvid, c.current);
  }
}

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
    EXPECT_FALSE(RecogniseListAddress(typed).has_value());
  }
  // A current item that is no id is dropped; the list stays.
  const std::optional<ListAddress> odd =
      RecogniseListAddress("https://www.bilibili.com/list/ml5?bvid=BV1%0Aevil");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->currentBvid, "");
}

}  // namespace
}  // namespace bv
