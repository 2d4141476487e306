// The lookup's cover: fetched only from the site's picture hosts, within a
// picture's size, and never from where a redirect to another host points.
#include <gtest/gtest.h>

#include "item_lookup_fixture.h"
#include "lookup/cover_address.h"

namespace bv::test {
namespace {

// The cover's address comes from the page: it is fetched only from the site's
// picture hosts (here the fake site's own, as SiteOrigin names it), never beyond
// a picture's size, and never from where a redirect to another host points.
TEST_F(ItemLookupTest, TheCoverComesOnlyFromThePictureHostsWithinItsBound) {
  const std::string otherHost = "http://localhost:" + std::to_string(site.port());
  site.AddFile("/cover/big.png", std::string(kMaxCoverBytes + 1, 'p'), "image/png");
  site.AddHandler("/cover/moved",
                  [otherHost](const ServerRequest&, ServerResponse& response) {
                    response.SetRedirect(otherHost + "/cover/a.png", 302);
                  });
  site.AddHandler("/cover/here", [](const ServerRequest&, ServerResponse& response) {
    response.SetRedirect("/cover/a.png", 302);
  });
  struct Case {
    const char* name;
    std::string pic;
    bool withCover;
    bool asked;  // whether the page's address was requested at all
  };
  const Case cases[] = {
      {.name = "the site's own host",
       .pic = site.origin() + "/cover/a.png",
       .withCover = true,
       .asked = true},
      {.name = "another name of the same machine",
       .pic = otherHost + "/cover/a.png",
       .withCover = false,
       .asked = false},
      {.name = "over a picture's size",
       .pic = site.origin() + "/cover/big.png",
       .withCover = false,
       .asked = true},
      {.name = "a redirect elsewhere",
       .pic = site.origin() + "/cover/moved",
       .withCover = false,
       .asked = true},
      {.name = "a redirect on the same host",
       .pic = site.origin() + "/cover/here",
       .withCover = true,
       .asked = true},
      {.name = "a user name in front of the host",
       .pic = "http://x@127.0.0.1:" + std::to_string(site.port()) + "/cover/a.png",
       .withCover = false,
       .asked = false},
      {.name = "not http", .pic = "file:///etc/hostname", .withCover = false, .asked = false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "1cover" + std::to_string(++round);
    VideoItem item = Video(id, VideoPageShape::WithPlayInfo);
    item.pic = c.pic;
    site.AddVideo(item);
    site.ClearRequests();
    const ItemLookup lookup = LookUpItem({IdKind::Video, id}, settings);
    ASSERT_TRUE(lookup.item) << MessageOf(lookup);
    const FoundItem& result = *lookup.item;
    EXPECT_EQ(result.cover == cover, c.withCover);
    EXPECT_EQ(result.cover.empty(), !c.withCover);
    const std::size_t pathAt = c.pic.find("/cover/");
    const std::string path = pathAt == std::string::npos ? c.pic : c.pic.substr(pathAt);
    EXPECT_EQ(!site.RequestsTo(path).empty(), c.asked);
    // Nothing reached the picture the redirect pointed at.
    if (path == "/cover/moved") {
      EXPECT_TRUE(site.RequestsTo("/cover/a.png").empty());
    }
  }
}

}  // namespace
}  // namespace bv::test
