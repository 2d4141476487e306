/*
 * Turns FakeListVideo records into the JSON of list answers. MakeListVideos generates records with
 * predictable ids and dates, FavouriteJson and ArchiveJson each turn one record into one list
 * entry, and UgcSeasonJson serializes a whole vector as one season. Video ids stay decimal strings
 * in the records and become JSON numbers through Number. No state is kept between calls.
 */
#include "fake_list_json.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv::test {
namespace list_json {

// Empty digits give 0, so a record without an id still serializes. Other text goes through
// std::stoll, which throws when it does not start with a number or exceeds 64 bits.
Json Number(const std::string& digits) {
  return digits.empty() ? Json(0) : Json(std::stoll(digits));
}

// The same id appears under both bv_id and bvid. fav_time is 60 seconds after pubtime, so sorting
// by either gives the same order.
Json FavouriteJson(const FakeListVideo& video) {
  return Json{{"id", Number(video.aid)},
              {"type", video.type},
              {"title", video.title},
              {"cover", "http://i2.hdslb.com/bfs/archive/a.jpg"},
              {"page", video.parts},
              {"duration", 120},
              {"attr", video.attr},
              {"link", "bilibili://video/" + video.aid},
              {"pubtime", video.published},
              {"fav_time", video.published + 60},
              {"bv_id", video.bvid},
              {"bvid", video.bvid},
              {"upper", {{"mid", 9000002}, {"name", "UP"}}},
              {"season", nullptr}};
}

// The publication time fills both pubdate and ctime. The record's type, attr and part count have
// no place in this entry.
Json ArchiveJson(const FakeListVideo& video) {
  return Json{{"aid", Number(video.aid)},
              {"bvid", video.bvid},
              {"title", video.title},
              {"pic", "//i0.hdslb.com/bfs/archive/a.jpg"},
              {"duration", 120},
              {"pubdate", video.published},
              {"ctime", video.published},
              {"stat", {{"view", 42}}},
              {"ugc_pay", 0},
              {"interactive_video", false}};
}

}  // namespace list_json

using list_json::Json;
using list_json::Number;

// A count of zero or less gives an empty vector. The aid and cid depend on the position alone, so
// two calls repeat them and differ in bvid only through the prefix.
std::vector<FakeListVideo> MakeListVideos(const std::string& prefix, int count, std::int64_t newest,
                                          const std::string& title) {
  std::vector<FakeListVideo> videos;
  for (int i = 1; i <= count; ++i) {
    FakeListVideo video;
    // Pads to two digits: 7 becomes "07", while 100 stays as it is and makes the bvid one
    // character longer.
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    video.bvid = "BV1" + prefix + number;
    video.aid = std::to_string(800000 + i);
    video.title = title + " " + std::to_string(i);
    // Newest first, one day (86400 seconds) apart: the third video is dated newest - 172800. The
    // cast makes the multiplication 64-bit, so a long list cannot overflow an int.
    video.published = newest - static_cast<std::int64_t>(i - 1) * 86400;
    video.cid = std::to_string(700000 + i);
    videos.push_back(std::move(video));
  }
  return videos;
}

// Both mid and seasonId must be numeric: they go straight to std::stoll, which throws on an empty
// string where Number would give 0.
std::string UgcSeasonJson(const std::string& mid, const std::string& seasonId,
                          const std::string& title, const std::vector<FakeListVideo>& members) {
  // Starts as an explicit array so that a season without members is written as [] and not as null.
  Json episodes = Json::array();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const FakeListVideo& video = members[i];
    episodes.push_back(Json{{"season_id", std::stoll(seasonId)},
                            {"section_id", 900001},
                            {"id", 1500001 + static_cast<std::int64_t>(i)},
                            {"aid", Number(video.aid)},
                            {"cid", Number(video.cid)},
                            {"bvid", video.bvid},
                            {"title", video.title},
                            {"arc",
                             {{"aid", Number(video.aid)},
                              {"pic", "http://i1.hdslb.com/bfs/archive/a.jpg"},
                              {"pubdate", video.published},
                              {"duration", 449},
                              {"videos", 0},
                              {"author", {{"mid", 0}, {"name", ""}}},
                              {"dimension", {{"width", 0}, {"height", 0}, {"rotate", 0}}},
                              {"desc_v2", nullptr}}},
                            {"page",
                             {{"cid", Number(video.cid)},
                              {"page", 1},
                              {"part", video.title},
                              {"duration", 449},
                              {"dimension", {{"width", 1920}, {"height", 1080}, {"rotate", 0}}}}}});
  }
  // All episodes sit in a single section, whose id must equal the section_id written into each of
  // them above.
  return Json{{"id", std::stoll(seasonId)},
              {"title", title},
              {"cover", "https://archive.biliimg.com/bfs/archive/a.jpg"},
              {"mid", std::stoll(mid)},
              {"ep_count", members.size()},
              {"sections", Json::array({Json{{"season_id", std::stoll(seasonId)},
                                             {"id", 900001},
                                             {"title", "正片"},
                                             {"type", 1},
                                             {"episodes", episodes}}})}}
      .dump();
}

}  // namespace bv::test
