/*
 * Exercises the list of rows that a Store keeps in a SQLite file: adding, partial updates,
 * reordering, removal, claiming and recovery. The tests work through Store objects on a file in
 * the fixture's own folder, and two of them also open that file with a plain SQLite connection, to
 * see how values are stored or to plant ones of their own. Many rows have one-letter BV ids, so
 * Order shows a whole list as a string such as ABCDE. Claiming turns a waiting row into a fetching
 * one, and Recover makes it waiting again once its runner is gone.
 */
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "store/store.h"
#include "store_fixture.h"
#include "test_text.h"

namespace bv::test {
namespace {

using ListTest = StoreTest;

// Every field set, with ids beyond 2^53, a Chinese title and options that are not
// text at all.
ListItem FullItem() {
  ListItem item;
  item.input = "https://www.bilibili.com/bangumi/play/ep9007199254740993?from=x";
  item.kind = ItemKind::Episode;
  item.bvid = "BV1xx411c7mD";
  // This is 2^53 + 1, the first whole number a double cannot hold: a trip through floating point
  // would bring back 9007199254740992.
  item.aid = "9007199254740993";
  // This is 2^64 - 1, above the 2^63 - 1 where SQLite's integers end, so it comes back exact only
  // if it is kept as text.
  item.cid = "18446744073709551615";
  item.epId = "9007199254740993";
  item.part = 3;
  item.title = Ansi(u8"中文标题：第一集");
  item.partLabel = Ansi(u8"第3话");
  item.quality = 116;
  item.qualityText = Ansi(u8"高清 1080P60");
  item.codecOrder = "avc-first";
  // The length is needed because of the zero byte, where a plain C string would end. It counts 16
  // characters of JSON and then the bytes 0, 1 and 255, which makes 19.
  item.options = std::string("{\"danmaku\":true}\0\x01\xff", 19);
  item.state = ItemState::Failed;
  item.percent = 42;
  item.message = Ansi(u8"下载失败");
  item.outputPath = Ansi(u8"/videos/中文标题.mp4");
  return item;
}

// Leaves out id, position, createdAt and updatedAt, which FullItem does not set and which differ
// from the stored row. A field added to ListItem needs a line here and a value in FullItem, or the
// round trip does not check it.
void ExpectSameContent(const ListItem& got, const ListItem& want) {
  EXPECT_EQ(got.input, want.input);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.bvid, want.bvid);
  EXPECT_EQ(got.aid, want.aid);
  EXPECT_EQ(got.cid, want.cid);
  EXPECT_EQ(got.epId, want.epId);
  EXPECT_EQ(got.part, want.part);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.partLabel, want.partLabel);
  EXPECT_EQ(got.quality, want.quality);
  EXPECT_EQ(got.qualityText, want.qualityText);
  EXPECT_EQ(got.codecOrder, want.codecOrder);
  EXPECT_EQ(got.options, want.options);
  EXPECT_EQ(got.state, want.state);
  EXPECT_EQ(got.percent, want.percent);
  EXPECT_EQ(got.message, want.message);
  EXPECT_EQ(got.outputPath, want.outputPath);
}

TEST_F(ListTest, AddedRowsComeBackInOrderWithEveryField) {
  // Taken before the rows are added, so each createdAt must lie between this and the time of the
  // check.
  const StoreTime before = std::time(nullptr);
  ListItem running = Video("BV2");
  running.state = ItemState::Merging;  // no runner has claimed it yet
  {
    auto store = OpenStore(DbPath());
    ASSERT_NE(store, nullptr);
    Result<std::vector<ListItem>> added = store->Add({FullItem(), running, Video("BV3")});
    ASSERT_TRUE(added) << added.error().message;
    ASSERT_EQ(added->size(), 3u);
    EXPECT_LT((*added)[0].id, (*added)[1].id);
    EXPECT_LT((*added)[1].id, (*added)[2].id);
  }
  auto store = OpenStore(DbPath());  // a later start reads what the first one wrote
  ASSERT_NE(store, nullptr);
  Result<std::vector<ListItem>> items = store->LoadList();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  ExpectSameContent((*items)[0], FullItem());
  // Add turned Merging into Waiting, while the Failed of the first row was kept. A row added as
  // running would otherwise belong to no runner.
  EXPECT_EQ((*items)[1].state, ItemState::Waiting);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*items)[i].position, i);
    EXPECT_GE((*items)[i].createdAt, before);
    EXPECT_LE((*items)[i].createdAt, std::time(nullptr));
    EXPECT_EQ((*items)[i].updatedAt, (*items)[i].createdAt);
  }
  Result<ListItem> one = store->Get((*items)[0].id);
  ASSERT_TRUE(one);
  ExpectSameContent(*one, FullItem());
}

TEST_F(ListTest, IdsAreKeptAsTextsAndTitlesAsUtf8InTheFile) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->Add({FullItem()}));
  SQLite::Database db(DbPath());
  // typeof tells how SQLite holds the value itself. An id stored as an integer could still read
  // back as the same digits, so comparing the text alone would not notice it.
  SQLite::Statement row(db, "SELECT typeof(aid), aid, typeof(cid), cid, title FROM list_items");
  ASSERT_TRUE(row.executeStep());
  EXPECT_EQ(row.getColumn(0).getString(), "text");
  EXPECT_EQ(row.getColumn(1).getString(), "9007199254740993");
  EXPECT_EQ(row.getColumn(2).getString(), "text");
  EXPECT_EQ(row.getColumn(3).getString(), "18446744073709551615");
  EXPECT_EQ(row.getColumn(4).getString(), U8(u8"中文标题：第一集"));
}

TEST_F(ListTest, AnUpdateWritesOnlyTheFieldsItSets) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  Result<std::vector<ListItem>> added = store->Add({FullItem()});
  ASSERT_TRUE(added);
  const std::int64_t id = added->front().id;

  // Only percent is set here, and state and message must keep what FullItem gave them.
  ASSERT_TRUE(store->Update(id, {.percent = 77}));
  Result<ListItem> item = store->Get(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->percent, 77);
  EXPECT_EQ(item->state, ItemState::Failed);
  EXPECT_EQ(item->message, FullItem().message);

  // An empty Text is a value that is set, so it clears the message. A field that is left out, such
  // as percent here, keeps its stored 77.
  ASSERT_TRUE(store->Update(id, {.state = ItemState::Waiting, .message = Text()}));
  ASSERT_TRUE(store->Update(id, {.outputPath = Text("/videos/new.mp4")}));
  item = store->Get(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->state, ItemState::Waiting);
  EXPECT_EQ(item->message, "");
  EXPECT_EQ(item->percent, 77);
  EXPECT_EQ(item->outputPath, "/videos/new.mp4");
  EXPECT_EQ(item->title, FullItem().title);

  // Percent is held within 0 to 100 and the update still succeeds: 150 is stored as 100, and -5 as
  // 0.
  for (const auto& [given, kept] : {std::pair{150, 100}, std::pair{-5, 0}}) {
    ASSERT_TRUE(store->Update(id, {.percent = given}));
    EXPECT_EQ(store->Get(id)->percent, kept);
  }
}

TEST_F(ListTest, ARowThatIsNotThereIsNotFound) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->Add({Video("A")}));
  const std::int64_t missing = 12345;
  // Get, Update, Remove and Move each report the unknown id as NotFound, and the one real row is
  // still listed at the end.
  EXPECT_EQ(store->Get(missing).error().kind, FailureKind::NotFound);
  EXPECT_EQ(store->Update(missing, {.percent = 1}).error().kind, FailureKind::NotFound);
  EXPECT_EQ(store->Remove(missing).error().kind, FailureKind::NotFound);
  EXPECT_EQ(store->Move(missing, 0).error().kind, FailureKind::NotFound);
  EXPECT_EQ(Order(*store), "A");
}

// The -100 is read by the test itself and never reaches Move. The -1 of BeforeTheStart does reach
// it, as a place before the list.
struct Reorder {
  std::string name;
  char row;    // the row's BV id
  int moveTo;  // its new place, or -100 to remove it
  std::string order;
};

void PrintTo(const Reorder& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one StoreTest already has.
class ReorderTest : public StoreTest, public ::testing::WithParamInterface<Reorder> {};

TEST_P(ReorderTest, PositionsStayZeroToCountInListOrder) {
  const Reorder& c = GetParam();
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  Result<std::vector<ListItem>> added =
      store->Add({Video("A"), Video("B"), Video("C"), Video("D"), Video("E")});
  ASSERT_TRUE(added);
  // Add returns the rows in the order they were given, so a letter gives the index: 'D' - 'A' is
  // 3, the fourth row.
  const std::int64_t id = (*added)[c.row - 'A'].id;
  ASSERT_TRUE(c.moveTo == -100 ? store->Remove(id) : store->Move(id, c.moveTo));
  EXPECT_EQ(Order(*store), c.order);
  Result<std::vector<ListItem>> items = store->LoadList();
  ASSERT_TRUE(items);
  // After a removal the rows behind it close up: with C gone, A, B, D and E stand at 0 to 3.
  for (std::size_t i = 0; i < items->size(); ++i) EXPECT_EQ((*items)[i].position, int(i));
  // Rows added afterwards go to the end.
  ASSERT_TRUE(store->Add({Video("F")}));
  EXPECT_EQ(Order(*store), c.order + "F");
}

// The place counts in the list without the moved row. Moving B to 3 takes it out of ABCDE, which
// leaves ACDE, and puts it at index 3, which gives ACDBE. Places outside the list go to the
// nearest end: 99 puts A last and -1 puts C first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderTest,
    ::testing::Values(Reorder{.name = "LastToFirst", .row = 'E', .moveTo = 0, .order = "EABCD"},
                      Reorder{.name = "FirstToLast", .row = 'A', .moveTo = 4, .order = "BCDEA"},
                      Reorder{.name = "Forward", .row = 'B', .moveTo = 3, .order = "ACDBE"},
                      Reorder{.name = "Back", .row = 'D', .moveTo = 1, .order = "ADBCE"},
                      Reorder{.name = "InPlace", .row = 'C', .moveTo = 2, .order = "ABCDE"},
                      Reorder{.name = "BeyondTheEnd", .row = 'A', .moveTo = 99, .order = "BCDEA"},
                      Reorder{.name = "BeforeTheStart", .row = 'C', .moveTo = -1, .order = "CABDE"},
                      Reorder{.name = "RemoveFirst", .row = 'A', .moveTo = -100, .order = "BCDE"},
                      Reorder{.name = "RemoveMiddle", .row = 'C', .moveTo = -100, .order = "ABDE"},
                      Reorder{.name = "RemoveLast", .row = 'E', .moveTo = -100, .order = "ABCD"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ListTest, ClaimingTakesWaitingRowsInListOrderEachOnce) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  ListItem done = Video("A");
  done.state = ItemState::Done;
  ListItem stopped = Video("D");
  stopped.state = ItemState::Stopped;
  Result<std::vector<ListItem>> added = store->Add({done, Video("B"), Video("C"), stopped});
  ASSERT_TRUE(added);
  ASSERT_TRUE(store->Move((*added)[2].id, 0));  // C now comes first

  std::string claimed;
  // An empty optional is a success that says nothing is waiting, and it ends the loop. That point
  // is reached only because each claim takes its row out of Waiting; a claim that left it there
  // would hand out the same row for ever.
  for (;;) {
    Result<std::optional<ListItem>> next = store->ClaimNextWaiting();
    ASSERT_TRUE(next) << next.error().message;
    if (!*next) break;
    EXPECT_EQ((*next)->state, ItemState::Fetching);
    EXPECT_EQ(store->Get((*next)->id)->state, ItemState::Fetching);
    claimed += (*next)->bvid;
  }
  // A is done and D is stopped, so neither is handed out. C comes before B although B was added
  // first, so the order follows position and not age.
  EXPECT_EQ(claimed, "CB");
}

// A runner that is gone leaves its rows to the next start; one that still runs keeps
// them.
TEST_F(ListTest, RecoveryPutsBackOnlyTheRowsOfAClosedStore) {
  // Three stores on one file stand for three runs of the program: window closes with rows running,
  // other stays open throughout, and next does the recovery.
  auto window = OpenStore(DbPath());
  ASSERT_NE(window, nullptr);
  Result<std::vector<ListItem>> added =
      window->Add({Video("A"), Video("B"), Video("C"), Video("D"), Video("E")});
  ASSERT_TRUE(added);
  const auto id = [&](char row) { return (*added)[row - 'A'].id; };
  // Setting a running state through Update ties the row to the store that made the call. That is
  // how A and B, set by window, are told apart later from E, set by other.
  ASSERT_TRUE(window->Update(id('A'), {.state = ItemState::Fetching, .percent = 40}));
  ASSERT_TRUE(window->Update(id('B'), {.state = ItemState::Merging, .percent = 100}));
  ASSERT_TRUE(window->Update(id('C'), {.state = ItemState::Done}));
  ASSERT_TRUE(window->Update(id('D'), {.state = ItemState::Failed, .message = Text("why")}));

  auto other = OpenStore(DbPath());
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->Update(id('E'), {.state = ItemState::Fetching}));
  Result<std::vector<std::int64_t>> none = window->Recover();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());  // both runners are alive

  // All the stores here live in one process, which goes on running. The process id alone therefore
  // cannot show that the rows of window are free; closing the store has to release them.
  window.reset();  // the window closes with two rows running
  auto next = OpenStore(DbPath());
  ASSERT_NE(next, nullptr);
  Result<std::vector<std::int64_t>> recovered = next->Recover();
  ASSERT_TRUE(recovered);
  EXPECT_EQ(*recovered, (std::vector<std::int64_t>{id('A'), id('B')}));
  Result<std::vector<ListItem>> items = next->LoadList();
  ASSERT_TRUE(items);
  // A and B went back to Waiting, C and D were not running and stay as they were, and E stays
  // Fetching because other is still open.
  const ItemState want[] = {ItemState::Waiting, ItemState::Waiting, ItemState::Done,
                            ItemState::Failed, ItemState::Fetching};
  for (int i = 0; i < 5; ++i) EXPECT_EQ((*items)[i].state, want[i]) << i;
  EXPECT_EQ((*items)[0].percent, 40);  // it goes on from its ranges
  EXPECT_EQ((*items)[3].message, "why");
}

TEST_F(ListTest, ARunningRowWithoutAReadableRunnerIsPutBack) {
  auto store = OpenStore(DbPath());
  ASSERT_NE(store, nullptr);
  Result<std::vector<ListItem>> added = store->Add({Video("A"), Video("B"), Video("C")});
  ASSERT_TRUE(added);
  {
    // The rows are changed behind the store's back, with runner texts that are empty, not numbers,
    // or numbers that name no living process.
    SQLite::Database db(DbPath(), SQLite::OPEN_READWRITE);
    db.exec("UPDATE list_items SET state = 'fetching', runner = '' WHERE bvid = 'A'");
    db.exec("UPDATE list_items SET state = 'merging', runner = 'x:y:z' WHERE bvid = 'B'");
    // A process id that no process has.
    db.exec(
        "UPDATE list_items SET state = 'fetching', runner = '2147483646:1:1' "
        "WHERE bvid = 'C'");
  }
  // A runner that cannot be read counts as gone. If it counted as alive, the row would stay
  // running with no one left to finish it.
  Result<std::vector<std::int64_t>> recovered = store->Recover();
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->size(), 3u);
}

}  // namespace
}  // namespace bv::test
