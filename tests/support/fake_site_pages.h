#pragma once
// The fake site's video and episode pages as the site writes them: the state texts
// after their markers, the play information of the page's quality, and the error
// page without any marker.

#include <string>

#include "fake_site.h"

namespace bv::test {

std::string ErrorPage();
// The page before compression; `cookieHeader` picks the quality it embeds.
std::string BuildVideoPage(const VideoItem& item, const std::string& cookieHeader);
std::string BuildEpisodePage(const EpisodeItem& item, const std::string& cookieHeader);

}  // namespace bv::test
