#pragma once
// An episode of a series as the fake site serves it, built from the series' texts
// and the episode's own.

#include <map>
#include <string>

#include "fake_site.h"

namespace bv::test {

// A series as the page of each of its episodes describes it (mediaInfo).
struct FakeSeries {
  std::string title, evaluate;
  std::string cover;  // as the site writes it: "//host/path"
};

// One episode of a series: its page's ids, its label ("第3话") and long title, and
// the play information per quality.
struct EpisodeOfSeries {
  std::string epId, cid, bvid;
  std::string label, longTitle;
  std::map<int, std::string> playInfoByQuality;
};

// The fake site's item for `episode` of `series`; everything else as EpisodeItem has
// it (standard page, no page quality, no cookies).
EpisodeItem SeriesEpisodeItem(const FakeSeries& series, EpisodeOfSeries episode);

}  // namespace bv::test
