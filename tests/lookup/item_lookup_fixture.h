#pragma once
// The lookup's tests share one fake site with a few items in the shapes the site
// serves, and read a lookup's failure in its kind and its message.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fake_site.h"
#include "lookup/item_lookup.h"
#include "play_info.h"
#include "test_images.h"
#include "test_text.h"

namespace bv::test {

// The kind of the lookup's failure; none when it found the item.
inline std::optional<FailureKind> KindOfFailure(const ItemLookup& lookup) {
  if (lookup.item) return std::nullopt;
  return lookup.item.error().kind;
}

// What the user is told of a failed lookup; empty when it found the item.
inline Text MessageOf(const ItemLookup& lookup) {
  return lookup.item ? Text() : lookup.item.error().message;
}

class ItemLookupTest : public ::testing::Test {
 protected:
  ItemLookupTest() {
    settings.siteOrigin = site.origin();
    settings.apiOrigin = site.origin();
    settings.sessionCookie = "sess%2C1";
    site.AddFile("/cover/a.png", cover, "image/png");
  }

  std::string PlayInfo(int quality) {
    PlayAnswerShape playShape;
    playShape.quality = quality;
    playShape.qualities = StandardQualities();
    playShape.video = {{quality, "avc1.640032", site.origin() + "/v/video.m4s"}};
    return PlayInfoJson(playShape);
  }

  VideoItem Video(const std::string& id, VideoPageShape shape) {
    VideoItem item;
    item.id = id;
    item.cid = "279786";
    item.title = U8(u8"标题 ") + id;
    item.desc = "desc";
    item.pic = site.origin() + "/cover/a.png";
    item.shape = shape;
    item.playInfoByQuality = {{80, PlayInfo(80)}, {16, PlayInfo(16)}};
    return item;
  }

  FakeSite site;
  Settings settings;
  std::string cover = MakePng(3, 4, 200, 30, 90);
};

}  // namespace bv::test
