/*
 * Drives MainActions through a fake window and a local fake site: start-up, the sample ids,
 * handing over a download, shutting down, and how the window behaves while a lookup runs or
 * breaks. A test puts the controls into a state, calls an action and reads back controls,
 * messages, events and requests. Settings and the last lookup path sit in `state`, which outlives
 * the single MainActions objects that some tests create for themselves. The test of the held
 * controls also works from the site's thread, because the window has to be looked at while the
 * action is still waiting.
 */
#include "app/main_actions.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>

#include "app/window_texts.h"
#include "config/settings.h"
#include "fake_site.h"
#include "fake_window.h"
#include "net/system_texts.h"

namespace bv::test {
namespace {

using Kind = FakeWindow::EventKind;

const std::string kSessdata = "9c1e3f5a%2C1735689600%2C4b7d2*71";

class MainActionsTest : public ::testing::Test {
 protected:
  MainActionsTest() {
    state.settings.siteOrigin = site.origin();
    state.settings.apiOrigin = site.origin();
    state.settings.sessionCookie = kSessdata;
  }

  FakeSite site;
  FakeWindow window;
  SharedState state;
  // Declared last because it is built from `window` and `state`, which must exist before it and
  // outlive it.
  MainActions actions{window, state};
};

TEST_F(MainActionsTest, StartUpSelectsEpisodeAndKeepsTheSampleNumber) {
  site.AcceptSession(kSessdata);
  actions.StartUp();
  EXPECT_EQ(window.SelectedIndex(Control::KindCombo), 0);
  // Start-up selects EP without exchanging the number: SelectIdKind would have put "100367" here.
  EXPECT_EQ(window.GetText(Control::IdEdit), "317772");
  EXPECT_TRUE(window.Messages().empty());
  ASSERT_EQ(site.Requests().size(), 1u);
  EXPECT_EQ(site.Requests()[0].cookie, "SESSDATA=" + kSessdata + ";");
}

TEST_F(MainActionsTest, StartUpReportsARefusedCookieOnce) {
  const std::pair<const char*, std::string> cases[] = {
      {"refused", site.origin()},
      {"no server", UnreachableOrigin()},
  };
  // Each round has its own window, so a count of 1 means one message for that start-up and not a
  // total over both rounds.
  for (const auto& [name, apiOrigin] : cases) {
    SCOPED_TRACE(name);
    FakeWindow fresh;
    state.settings.apiOrigin = apiOrigin;
    MainActions(fresh, state).StartUp();
    ASSERT_EQ(fresh.Messages().size(), 1u);
    EXPECT_EQ(fresh.Messages()[0].text, WindowTexts::Get().sessionRejected);
    EXPECT_EQ(fresh.Messages()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(fresh.SelectedIndex(Control::KindCombo), 0);
    EXPECT_EQ(fresh.GetText(Control::IdEdit), "317772");
  }
}

TEST_F(MainActionsTest, SelectIdKindPutsTheSampleOfTheKind) {
  struct Case {
    std::vector<Text> items;
    int selected;
    Text expected;
  };
  const Case cases[] = {
      {.items = {"EP", "BV"}, .selected = 1, .expected = "1BK411W75W"},
      {.items = {"EP", "BV"}, .selected = 0, .expected = "100367"},
      {.items = {"ep", "bv"}, .selected = 1, .expected = "typed"},  // exact comparison
      {.items = {"EP", "BV"}, .selected = -1, .expected = "typed"},
  };
  // "typed" as the expected text means that the box was left alone, which is the result when the
  // selected entry is neither "EP" nor "BV", or when nothing is selected.
  for (const auto& c : cases) {
    window.SetItems(Control::KindCombo, c.items, c.selected);
    window.SetText(Control::IdEdit, "typed");
    actions.SelectIdKind();
    EXPECT_EQ(window.GetText(Control::IdEdit), c.expected) << c.items[0] << c.selected;
  }
}

TEST_F(MainActionsTest, StartDownloadNeedsAQuality) {
  int started = 0;
  JobRequest made;
  actions.SetDownloadHandlers(
      [&](JobRequest request) {
        ++started;
        made = std::move(request);
      },
      [] {});
  // With no quality selected the action ends at the message and the start handler must not be
  // called.
  actions.StartDownload();
  ASSERT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(window.Messages()[0].text, WindowTexts::Get().pleaseParseFirst);
  EXPECT_EQ(window.Messages()[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(started, 0);

  // The request is the window as it stands, with the path of the last lookup.
  window.SetItems(Control::KindCombo, {"EP", "BV"}, 1);
  window.SetText(Control::IdEdit, "1abc");
  window.SetItems(Control::QualityCombo, {"1080P", "720P"}, 1);
  // Set by hand in place of an earlier parse, and to a value other than Page, so that the check of
  // `made.path` shows it was taken from the state.
  state.lookupPath = LookupPath::Forced;
  actions.StartDownload();
  // Still the one message from the first attempt; a started download adds none.
  EXPECT_EQ(window.Messages().size(), 1u);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(made.kind, IdKind::Video);
  EXPECT_EQ(made.path, LookupPath::Forced);
  EXPECT_EQ(made.identifier, "1abc");
  EXPECT_EQ(made.qualityIndex, 1);
  EXPECT_EQ(made.settings.sessionCookie, kSessdata);
}

TEST_F(MainActionsTest, ShutdownStopsTheDownloads) {
  int stopped = 0;
  actions.Shutdown();  // nothing plugged in: nothing to stop
  actions.SetDownloadHandlers([](JobRequest) {}, [&stopped] { ++stopped; });
  // The earlier call without handlers must not have used up the shutdown: this one still has to
  // reach the stop handler.
  actions.Shutdown();
  EXPECT_EQ(stopped, 1);
}

TEST_F(MainActionsTest, ParseRunsWithTheBusyCursor) {
  window.SelectIndex(Control::KindCombo, 1);
  // Cleared after the selection, so that the first event seen below is the action's own.
  window.ClearEvents();
  actions.RunParse();
  const auto events = window.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, Kind::Busy);
  EXPECT_EQ(events.front().number, 1);
  EXPECT_EQ(events.back().kind, Kind::Busy);
  EXPECT_EQ(events.back().number, 0);
  // The parse itself ran in between: it empties the quality list and asks the site.
  EXPECT_EQ(events[1].kind, Kind::ClearItems);
  // Nothing was typed: the id is the number the window starts with, asked for as a video because
  // BV is selected.
  EXPECT_EQ(site.RequestsTo("/video/BV317772").size(), 1u);
  EXPECT_FALSE(window.Busy());
}

// Whatever breaks inside a lookup ends that lookup only: the window tells what
// broke and stays usable (a merge in progress goes on).
TEST_F(MainActionsTest, ALookupThatBreaksOffIsAFailedLookupWithItsCause) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    Text cause;
  };
  const Case cases[] = {
      {.name = "a standard exception",
       .fault = [] { throw std::runtime_error("page reader broke"); },
       .cause = "page reader broke"},
      {.name = "out of memory", .fault = [] { throw std::bad_alloc(); }, .cause = "std::bad_alloc"},
      {.name = "anything else", .fault = [] { throw 42; }, .cause = "unknown"},
  };
  window.SelectIndex(Control::KindCombo, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.ClearEvents();
    // Replaces the lookup with one that throws. The lambda refers to `c`, so it is good for this
    // round of the loop alone; the real lookup is put back after the loop.
    actions.SetLookUp([&c](const LookupRequest&, const Settings&, std::stop_token) -> ItemLookup {
      c.fault();
      return {};
    });
    actions.RunParse();
    // The cause is appended to the fixed text. For a standard exception it is what(), for instance
    // "page reader broke"; a thrown 42 has no text and gives "unknown".
    EXPECT_EQ(window.MessageTexts(), std::vector<Text>{Texts().internalError + c.cause});
    EXPECT_FALSE(window.Busy());
  }
  // The window goes on as before.
  actions.SetLookUp(&LookUpItem);
  window.ClearEvents();
  actions.RunParse();
  EXPECT_EQ(site.RequestsTo("/video/BV317772").size(), 1u);
}

// While the window waits for the site, nothing that starts something more can be
// used: the kind and id boxes, 解析, 下载 and (through the follower) the sign-in
// button. Each comes back however the wait ends.
TEST_F(MainActionsTest, ControlsAreHeldWhileTheSiteIsAskedAndComeBackHoweverItEnds) {
  constexpr std::array kHeld = {Control::KindCombo, Control::IdEdit, Control::ParseButton,
                                Control::DownloadButton};
  VideoItem found = SimpleVideo("1found", "t");
  found.pic = site.origin() + "/held/cover.png";
  site.AddVideo(found);
  // One way for the wait to end. `path` names the request during which the window is inspected;
  // `stop` closes the window from within that request.
  struct Case {
    const char* name;
    bool startUp;      // the start-up check, else a parse
    Text id;           // what is parsed
    const char* path;  // the request the site holds to look at the window
    bool stop;         // the window closes meanwhile
  };
  const Case cases[] = {
      {.name = "start-up check",
       .startUp = true,
       .id = "",
       .path = "/x/space/myinfo",
       .stop = false},
      {.name = "start-up check, closed",
       .startUp = true,
       .id = "",
       .path = "/x/space/myinfo",
       .stop = true},
      {.name = "found", .startUp = false, .id = "1found", .path = "/held/", .stop = false},
      {.name = "failed",
       .startUp = false,
       .id = "1failed",
       .path = "/video/BV1failed",
       .stop = false},
      {.name = "stopped",
       .startUp = false,
       .id = "1stopped",
       .path = "/video/BV1stopped",
       .stop = true},
  };
  // Runs on the site's thread while the window waits for its answer.
  std::mutex hookMutex;
  // Written by the test and read by the handlers on the site's thread, hence the mutex around each
  // access.
  std::function<void()> whileAsked;
  for (const Case& c : cases) {
    // The handlers are registered once and run whatever hook is set at the time. They answer 404,
    // even in the "found" case: there the video page is served normally and the request held is
    // the one for its cover under /held/.
    site.AddHandler(c.path, [&](const ServerRequest&, ServerResponse& response) {
      std::function<void()> hook;
      {
        std::lock_guard lock(hookMutex);
        // Copied under the lock and called after it is released, so the mutex is not held while
        // the hook runs.
        hook = whileAsked;
      }
      if (hook) hook();
      response.status = 404;
    });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow fresh;
    MainActions actions(fresh, state);
    std::atomic<bool> followerHeld = false;
    actions.SetBusyFollower([&](bool busy) { followerHeld = busy; });
    // Starts at -1 so that a hook that never ran is told apart from one that found no control held
    // (0).
    std::atomic<int> heldWhileAsked = -1;
    std::atomic<bool> busyWhileAsked = false, followerWhileAsked = false;
    {
      std::lock_guard lock(hookMutex);
      whileAsked = [&] {
        int held = 0;
        for (const Control control : kHeld) held += fresh.Enabled(control) ? 0 : 1;
        heldWhileAsked = held;
        busyWhileAsked = fresh.Busy();
        followerWhileAsked = followerHeld.load();
        // Called from the site's thread while the action is still waiting for this answer on the
        // test's thread.
        if (c.stop) actions.Shutdown();
      };
    }
    if (c.startUp) {
      actions.StartUp();
    } else {
      fresh.SelectIndex(Control::KindCombo, 1);
      fresh.SetText(Control::IdEdit, c.id);
      actions.RunParse();
    }
    // All four controls must have been disabled at the moment of the request; a smaller number
    // tells how many were.
    EXPECT_EQ(heldWhileAsked, static_cast<int>(kHeld.size()));
    EXPECT_TRUE(busyWhileAsked);
    EXPECT_TRUE(followerWhileAsked);
    for (const Control control : kHeld) EXPECT_TRUE(fresh.Enabled(control)) << ControlName(control);
    EXPECT_FALSE(fresh.Busy());
    EXPECT_FALSE(followerHeld);
    // A start-up check that was cut short by the closing says nothing.
    if (c.startUp && c.stop) {
      EXPECT_TRUE(fresh.Messages().empty());
    }
    // The hook refers to objects of this round, so it is removed before they go out of scope; a
    // later request then finds no hook to call.
    std::lock_guard lock(hookMutex);
    whileAsked = nullptr;
  }
}

TEST_F(MainActionsTest, ConvertFillsTheConverterOutput) {
  // No number is typed first: the conversion works on what the window's av box holds from the
  // start.
  actions.ConvertAvToBv();
  EXPECT_EQ(window.GetText(Control::BvEdit), "17x411w7KC");
}

}  // namespace
}  // namespace bv::test
