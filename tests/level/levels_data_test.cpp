// The layout record: live lists, clearing, the counts refreshed when the record is disabled.
#include <gtest/gtest.h>

#include "level/levels_data.h"
#include "platform/engine/engine.h"

namespace {

using Add = void (LevelsData::*)(float, float);
using Get = std::shared_ptr<PositionList> (LevelsData::*)() const;

// Exercises the layout record's four position lists and the counts kept beside them. A table pairs
// the add and get method of each list as member pointers, so one loop puts the four lists through
// the same steps. The tests hold on to list handles from before an add or a clear and compare them
// with a later get, which shows when a list is replaced and when it is changed in place. The last
// test hands a record to an engine and reads its counts after the engine has ended.
struct ListCase {
  const char* name;
  Add add;
  Get get;
};

const ListCase kLists[] = {
    {"grounds", &LevelsData::addToGroundsPositions, &LevelsData::getGroundsPositions},
    {"coins", &LevelsData::addToCoinsPositions, &LevelsData::getCoinsPositions},
    {"checkPoints", &LevelsData::addToCheckPoinsPositions, &LevelsData::getCheckPoinsPositions},
    {"enemies", &LevelsData::addToEnemiesPositions, &LevelsData::getEnemiesPositions},
};

TEST(LevelsData, GettersHandOutTheLiveListOnceItHoldsEntries) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    LevelsData r;
    // Taken before the first add on purpose: whoever keeps a handle to an empty list has to fetch
    // it again after adding.
    const auto whileEmpty = (r.*c.get)();
    (r.*c.add)(1.0f, -4.3f);
    // The empty list was replaced by the first add: the old handle does not see the entry.
    EXPECT_TRUE(whileEmpty->empty());
    EXPECT_NE(whileEmpty, (r.*c.get)());

    // From here on the handle stays valid: the second add goes into the same list, so code that
    // holds it sees new entries without another get.
    const auto filled = (r.*c.get)();
    (r.*c.add)(2.0f, -1.55f);
    EXPECT_EQ(filled, (r.*c.get)());
    // Guards the index below, which would read past the end of a shorter list.
    ASSERT_EQ(filled->size(), 2u);
    EXPECT_EQ((*filled)[1], mir::Vec2(2.0f, -1.55f));
  }
}

// Only the positions go. Distance, trigger positions and counts survive, so after a clear the
// counts no longer match the lists until they are refreshed.
TEST(LevelsData, ClearEmptiesTheListsInPlaceAndKeepsEverythingElse) {
  LevelsData r;
  for (const ListCase& c : kLists) (r.*c.add)(3.0f, 1.2f);
  r.setTotalDistance(42);
  r.setCompleteLevelTriggerPosition(1.0f, 2.0f);
  r.setdontMoveTrigger1Position(-15.0f, 1.5f);
  r.setdontMoveTrigger2Position(7.0f, 1.5f);
  r.noOfCoins = 5;
  r.noOfEnemies = 6;
  // Kept from before the clear to tell emptying apart from replacing: comparing sizes alone would
  // pass in both cases.
  const auto grounds = r.getGroundsPositions();

  r.clearLevelData();
  for (const ListCase& c : kLists) EXPECT_TRUE((r.*c.get)()->empty()) << c.name;
  EXPECT_EQ(grounds, r.getGroundsPositions());  // emptied, not replaced
  EXPECT_EQ(r.getTotalDistance(), 42);
  EXPECT_EQ(r.getCompleteLevelTriggerPosition(), mir::Vec2(1.0f, 2.0f));
  EXPECT_EQ(r.getdontMoveTrigger1Position(), mir::Vec2(-15.0f, 1.5f));
  EXPECT_EQ(r.getdontMoveTrigger2Position(), mir::Vec2(7.0f, 1.5f));
  EXPECT_EQ(r.noOfCoins, 5);
  EXPECT_EQ(r.noOfEnemies, 6);

  // Clearing empty lists changes nothing either.
  const auto emptyCoins = r.getCoinsPositions();
  // A second clear on empty lists must not swap them for new ones either, so handles remain equal.
  r.clearLevelData();
  EXPECT_EQ(emptyCoins, r.getCoinsPositions());
  EXPECT_TRUE(emptyCoins->empty());
}

// The add methods do not have to keep noOfCoins and noOfEnemies current; the counts are taken from
// the list sizes when the record is unloaded.
TEST(LevelsData, UnloadingTheRecordRefreshesTheCounts) {
  struct Case {
    int coins, enemies;
  };
  for (const Case c : {Case{3, 2}, Case{0, 0}}) {
    auto r = std::make_shared<LevelsData>();
    // Wrong on purpose. In the case with no entries the refresh must write 0 over the 99, not skip
    // empty lists.
    r->noOfCoins = 99;
    r->noOfEnemies = 99;
    for (int i = 0; i < c.coins; ++i) r->addToCoinsPositions(static_cast<float>(i), -4.3f);
    for (int i = 0; i < c.enemies; ++i) r->addToEnemiesPositions(static_cast<float>(i), -3.04f);
    {
      // The inner block ends the engine while r still holds the record, so the counts can be read
      // afterwards.
      mir::Engine engine;
      engine.assets().add("record", r);
    }  // the engine unloads its data assets when it ends
    EXPECT_EQ(r->noOfCoins, c.coins);
    EXPECT_EQ(r->noOfEnemies, c.enemies);
  }
}

}  // namespace
