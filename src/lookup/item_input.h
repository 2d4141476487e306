#pragma once
// What the user typed into IdEdit: a bare id as before, or the forms people copy
// from the site (prefixed ids, page addresses of the desktop and mobile hosts with
// any query and fragment, short links, share texts that hold one of those).

#include <string_view>

#include "config/settings.h"
#include "net/text.h"

namespace bv {

enum class InputForm {
  AsTyped,    // a bare id or anything unrecognised: sent exactly as the kind's page
  BareId,     // a bare id with surrounding whitespace or a "p=N" after it
  BvId,       // "BV…" / "bv…"
  AvNumber,   // "av<N>": needs the view API to find its BV id
  EpisodeId,  // "ep<N>"
  SeasonId,   // "ss<N>": needs the season API to find its first episode
  ShortLink,  // "b23.tv/<code>": needs one redirect to become an address
};

struct ItemInput {
  InputForm form = InputForm::AsTyped;
  IdKind kind = IdKind::Video;
  // BvId: the id without its "BV" (what follows "/video/BV"); AvNumber, EpisodeId,
  // SeasonId: the decimal number; ShortLink: the path after the host, without "/";
  // AsTyped: the whole text as typed; BareId: the id token.
  Text id;
  int part = 1;            // 1-based; "p=N" (N from 1) or 1
  bool partGiven = false;  // "p=N" was present with a valid N
};

// Reads the text of IdEdit with the kind chosen in KindCombo. Forms that name a kind
// (BV, av, ep, ss) set it; the others keep `chosen`.
ItemInput RecogniseInput(std::string_view typed, IdKind chosen);

// The redirect target of a short link read as an address of the site's own pages:
// nullopt-like AsTyped result (form AsTyped, empty id) when it names no item.
ItemInput RecogniseAddressPath(std::string_view pathAndQuery, IdKind chosen);

// True for hosts that belong to the site: bilibili.com and its subdomains.
bool IsSiteHost(std::string_view host);

}  // namespace bv
