/*
 * Fills a fake-site item from both sources: the episode is a by-value copy and is moved from,
 * while the series' texts are copied, so one FakeSeries serves many episodes.
 */
#include "series_episode.h"

#include <utility>

namespace bv::test {

EpisodeItem SeriesEpisodeItem(const FakeSeries& series, EpisodeOfSeries episode) {
  EpisodeItem item;
  item.epId = std::move(episode.epId);
  item.cid = std::move(episode.cid);
  item.bvid = std::move(episode.bvid);
  item.titleFormat = std::move(episode.label);
  item.longTitle = std::move(episode.longTitle);
  item.seriesTitle = series.title;
  item.evaluate = series.evaluate;
  item.cover = series.cover;
  item.playInfoByQuality = std::move(episode.playInfoByQuality);
  return item;
}

}  // namespace bv::test
