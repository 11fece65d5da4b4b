// The player record: the default catalogue of a first start, restarts, and the save-file
// encoding (round trip, trailing bytes, and rejection of damaged or foreign input).

#include <nlohmann/json.hpp>

#include <limits>

#include "progress/default_catalogue.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using OJson = nlohmann::ordered_json;

// ---- the default catalogue ----------------------------------------------------------------

TEST_F(ProgressTest, FirstStartHasTheDefaultCatalogue) {
  // There is no save file at this point, so the load reports nothing to read and the defaults are
  // written, each logged once.
  saveData& save = createSaveData();
  EXPECT_EQ(logged("No Local Data To Load"), 1u);
  EXPECT_EQ(logged("Setting Default"), 1u);
  const PlayerData& r = save.mData;

  EXPECT_EQ(r.TotalCoins, 250);
  EXPECT_EQ(r.totalLifeKeys, 3);
  EXPECT_EQ(r.maxLevelReached, 1);
  EXPECT_EQ(r.leveltoRateTheGame, 3);
  EXPECT_EQ(r.rewardCoinsValue, 250);
  EXPECT_EQ(r.adsToUnlockW2Y, 2);
  EXPECT_EQ(r.adsToUnlockW2Z, 3);
  EXPECT_TRUE(r.sound);
  EXPECT_TRUE(r.music);
  EXPECT_EQ(r.selectedPlayer, "isisx");
  EXPECT_EQ(r.selectedWeaponID, "w1x");
  EXPECT_EQ(r.selectedXweaponID, "w1x");
  EXPECT_EQ(r.selectedYweaponID, "w1y");
  EXPECT_EQ(r.selectedZweaponID, "w1z");
  // The catalogue's version is 1. A restart that resets the record keeps the version from the file
  // instead, as a later test shows.
  EXPECT_EQ(r.dataversion, 1);
  // Fields the catalogue does not write keep the values of a new record.
  for (int PlayerData::*counter :
       {&PlayerData::totalCollectedCoins, &PlayerData::totalUsedLifeKeys,
        &PlayerData::numberOfKilledEnemies, &PlayerData::numberOfPlayedGames,
        &PlayerData::totalWatchedInterstitialAds, &PlayerData::totalWatchedRewardAds,
        &PlayerData::AdsWtoUnlockW2Y, &PlayerData::AdsWtoUnlockW2Z, &PlayerData::totalReceivedCoins,
        &PlayerData::totalReceivedLifekeys, &PlayerData::totalSentCoins,
        &PlayerData::totalSentLifekeys})
    EXPECT_EQ(r.*counter, 0);
  for (bool PlayerData::*flag :
       {&PlayerData::lockOfGrassMap, &PlayerData::likeTheGame, &PlayerData::ratedTheGame,
        &PlayerData::finishedBasicTutorial, &PlayerData::vantryLoginConsent})
    EXPECT_FALSE(r.*flag);

  // The heroines are compared as a whole list, so their order and number matter as well as their
  // fields. Only the first is owned.
  const std::vector<characterInfo> heroines = {
      {"isisx", "Isis", 0, 0, 180, true},
      {"isisy", "Mother of Pharaohs", 900, 0, 370, false},
      {"isisz", "Goddess of Magic", 1700, 0, 730, false},
  };
  EXPECT_EQ(r.characterInfos, heroines);

  // Leaves out the owned flag, which is worked out from the id when the expected rows are built.
  struct WeaponRow {
    const char* id;
    const char* name;
    const char* trigger;
    int price;
    float damage;
    int ads;
  };
  const WeaponRow weapons[] = {
      {"w1x", "Dagger", "weapon5", 0, 2, 0},
      {"w1y", "Dagger", "weapon17", 0, 9, 0},
      {"w1z", "Dagger", "weapon29", 0, 22, 0},
      {"w2x", "Head of Dart", "weapon6", 250, 3, 1},
      {"w2y", "Head of Dart", "weapon18", 300, 11, 2},
      {"w2z", "Head of Dart", "weapon30", 350, 24, 3},
      {"w3x", "Mounto Axe", "weapon7", 320, 4, 0},
      {"w3y", "Mounto Axe", "weapon19", 370, 13, 0},
      {"w3z", "Mounto Axe", "weapon31", 420, 26, 0},
      {"w4x", "Lance", "weapon11", 400, 5, 0},
      {"w4y", "Lance", "weapon23", 450, 15, 0},
      {"w4z", "Lance", "weapon35", 480, 28, 0},
      {"w5x", "Dwemer", "weapon4", 430, 6, 0},
      {"w5y", "Dwemer", "weapon16", 480, 17, 0},
      {"w5z", "Dwemer", "weapon28", 530, 31, 0},
      {"w6x", "Hachas", "weapon12", 470, 8, 0},
      {"w6y", "Hachas", "weapon24", 520, 20, 0},
      {"w6z", "Hachas", "weapon36", 570, 34, 0},
  };
  std::vector<weaponInfo> expectedWeapons;
  // The three w1 weapons, one per tier, are owned from the start, so each tier's default selection
  // is a weapon the player has.
  for (const auto& w : weapons)
    expectedWeapons.push_back(
        {w.id, w.name, w.trigger, w.price, w.damage, w.ads, std::string(w.id).starts_with("w1")});
  EXPECT_EQ(r.weaponsInfos, expectedWeapons);

  const char* parts[] = {"brain",      "butt",          "head",       "heart",        "leftarm",
                         "leftear",    "lefteye",       "leftfoot",   "leftforearm",  "leftpalm",
                         "leftshank",  "leftshoulder",  "leftthigh",  "neck",         "rightarm",
                         "rightear",   "righteye",      "rightfoot",  "rightforearm", "rightpalm",
                         "rightshank", "rightshoulder", "rightthigh", "torso"};
  // The map is optional, and the comparison below reads through it.
  ASSERT_TRUE(r.osirisBodyParts.has_value());
  // A list of entries and not a sorted map, so the order of the body parts is checked too.
  std::vector<BodyPartMap::Entry> expectedParts;
  for (const char* p : parts) expectedParts.emplace_back(p, false);
  EXPECT_EQ(r.osirisBodyParts->entries(), expectedParts);

  const std::pair<const char*, int> achievements[] = {
      {"achievement_a_warrior", 50},
      {"achievement_true_egyptian_warrior", 100},
      {"achievement_army_destroyer", 100},
      {"achievement_assassin", 100},
      {"achievement_dark_souls_assassin", 100},
      {"achievement_king_of_assassination", 100},
      {"achievement_mother_of_pharaohs", 100},
      {"achievement_goddess_of_magic", 100},
      {"achievement_oasis_king", 100},
      {"achievement_revive_the_dead", 50},
      {"achievement_warrior_of_the_dead", 100},
      {"achievement_king_of_the_dead", 100},
      {"achievement_egyptian_warrior", 100},
      {"achievement_the_true_king", 100},
      {"achievement_king_of_egypt", 100},
  };
  std::vector<achievement> expectedAchievements;
  // The table holds symbolic names; ach turns each into the configured identifier that the record
  // stores.
  for (const auto& [name, reward] : achievements)
    expectedAchievements.push_back({ach(name), reward, false});
  EXPECT_EQ(r.achievements, expectedAchievements);
}

// A record with something in every field, different from the defaults.
PlayerData playedRecord() {
  // Starts from the defaults so that all lists are present, then changes them. Row 6 of the
  // weapons is w3x and row 1 of the heroines is isisy. finishedBasicTutorial stays false, so a
  // test that needs the tutorial finished sets it itself.
  PlayerData r = firstStartRecord();
  r.TotalCoins = 1234;
  r.totalCollectedCoins = 800;
  r.totalLifeKeys = 0;
  r.totalUsedLifeKeys = 6;
  r.numberOfKilledEnemies = 40;
  r.numberOfPlayedGames = 12;
  r.lockOfGrassMap = true;
  r.selectedPlayer = "isisy";
  r.selectedWeaponID = "w3x";
  r.selectedXweaponID = "w3x";
  r.selectedYweaponID = "w2y";
  r.selectedZweaponID = "w1z";
  r.sound = false;
  r.music = false;
  r.maxLevelReached = 9;
  r.likeTheGame = true;
  r.ratedTheGame = true;
  r.leveltoRateTheGame = 7;
  r.totalWatchedInterstitialAds = 2;
  r.totalWatchedRewardAds = 5;
  r.AdsWtoUnlockW2Y = 1;
  r.AdsWtoUnlockW2Z = 2;
  r.adsToUnlockW2Y = 4;
  r.adsToUnlockW2Z = 5;
  r.osirisBodyParts->set("heart", true);
  r.totalReceivedCoins = 1;
  r.totalReceivedLifekeys = 2;
  r.totalSentCoins = 3;
  r.totalSentLifekeys = 4;
  r.dataversion = 3;
  r.rewardCoinsValue = 500;  // a remote balance value
  (*r.weaponsInfos)[6].price = 300;
  (*r.weaponsInfos)[6].unlocked = true;
  (*r.characterInfos)[1].unlocked = true;
  (*r.characterInfos)[1].health = 999;
  (*r.achievements)[0].unlocked = true;
  r.vantryLoginConsent = true;
  return r;
}

TEST_F(ProgressTest, RestartBeforeTheTutorialResetsARecordWithNothingEarned) {
  // Counters, settings, rating answers and remote balance values, but no currency, level,
  // unlock, body part or achievement beyond the first start's.
  PlayerData stored = playedRecord();
  // What counts as earned is put back to these first-start values, and the rest stays as played.
  const PlayerData start = firstStartRecord();
  stored.TotalCoins = start.TotalCoins;
  stored.totalLifeKeys = start.totalLifeKeys;
  stored.maxLevelReached = start.maxLevelReached;
  // selectedWeaponID keeps "w3x" in the stored record, so the "w1x" expected after the restart can
  // only come from the defaults.
  stored.selectedPlayer = start.selectedPlayer;
  stored.selectedXweaponID = start.selectedXweaponID;
  stored.selectedYweaponID = start.selectedYweaponID;
  stored.osirisBodyParts = start.osirisBodyParts;
  stored.achievements = start.achievements;
  // Only the owned flags go back. The w3x price of 300 and the 999 health stay in the stored rows,
  // so the final comparison shows that the catalogue replaces them.
  for (std::size_t i = 0; i < stored.weaponsInfos->size(); ++i)
    (*stored.weaponsInfos)[i].unlocked = (*start.weaponsInfos)[i].unlocked;
  for (std::size_t i = 0; i < stored.characterInfos->size(); ++i)
    (*stored.characterInfos)[i].unlocked = (*start.characterInfos)[i].unlocked;
  // If something earned were left in the record, it would be kept as stored and this test would
  // not reach the reset at all.
  ASSERT_FALSE(holdsEarnedProgress(stored));
  writeSaveFile(stored);
  saveData& save = createSaveData();
  EXPECT_EQ(logged("Loaded Local Data"), 1u);
  // Both log lines appear: the file is read first, and the defaults are then written over the
  // loaded record.
  EXPECT_EQ(logged("Setting Default"), 1u);

  // The catalogue, currencies, level, selections, settings and balance values are the
  // defaults again; the fields the catalogue does not write come from the file.
  PlayerData expected = firstStartRecord();
  // From here on come the fields the reset leaves alone. For example, the 40 killed enemies
  // survive, while the sound setting goes back to on.
  expected.totalCollectedCoins = stored.totalCollectedCoins;
  expected.totalUsedLifeKeys = stored.totalUsedLifeKeys;
  expected.numberOfKilledEnemies = stored.numberOfKilledEnemies;
  expected.numberOfPlayedGames = stored.numberOfPlayedGames;
  expected.lockOfGrassMap = stored.lockOfGrassMap;
  expected.likeTheGame = stored.likeTheGame;
  expected.ratedTheGame = stored.ratedTheGame;
  expected.totalWatchedInterstitialAds = stored.totalWatchedInterstitialAds;
  expected.totalWatchedRewardAds = stored.totalWatchedRewardAds;
  expected.AdsWtoUnlockW2Y = stored.AdsWtoUnlockW2Y;
  expected.AdsWtoUnlockW2Z = stored.AdsWtoUnlockW2Z;
  expected.totalReceivedCoins = stored.totalReceivedCoins;
  expected.totalReceivedLifekeys = stored.totalReceivedLifekeys;
  expected.totalSentCoins = stored.totalSentCoins;
  expected.totalSentLifekeys = stored.totalSentLifekeys;
  expected.dataversion = stored.dataversion;
  expected.vantryLoginConsent = stored.vantryLoginConsent;
  EXPECT_EQ(show(save.mData), show(expected));
}

// Each case adds one earned thing to a first-start record, so the case fails if that one thing is
// not recognised. Spent coins count too: 150 is below the initial 250, and resetting would hand
// the difference back.
TEST_F(ProgressTest, RestartBeforeTheTutorialKeepsARecordThatHoldsEarnedProgress) {
  // Each of these is something the player earned before closing the tutorial (a video's coins
  // or key, a bought weapon, a level won, a cloud record adopted): the record comes back as
  // it was stored.
  struct Case {
    const char* what;
    // A plain function pointer is enough, because none of the lambdas captures anything.
    void (*earn)(PlayerData&);
  };
  const Case cases[] = {
      {"coins of a video", [](PlayerData& r) { r.TotalCoins = 500; }},
      {"coins spent", [](PlayerData& r) { r.TotalCoins = 150; }},
      {"a key of a video", [](PlayerData& r) { r.totalLifeKeys = 4; }},
      {"a level won", [](PlayerData& r) { r.maxLevelReached = 2; }},
      {"a weapon", [](PlayerData& r) { (*r.weaponsInfos)[3].unlocked = true; }},
      {"a heroine", [](PlayerData& r) { (*r.characterInfos)[2].unlocked = true; }},
      {"a weapon the catalogue lacks",
       [](PlayerData& r) {
         // No catalogue row has the id w7x, so a comparison that walked only the catalogue's rows
         // would miss this owned weapon.
         r.weaponsInfos->push_back({"w7x", "", "", 0, 1.0f, 0, true});
       }},
      {"a body part", [](PlayerData& r) { r.osirisBodyParts->set("heart", true); }},
      {"an achievement", [](PlayerData& r) { (*r.achievements)[4].unlocked = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the save data of the previous case, so that a new one is created and reads the file
    // written below.
    resetInstances();
    PlayerData stored = firstStartRecord();
    stored.rewardCoinsValue = 500;  // a remote balance value, kept with the rest
    // The default is on, so a reset would show in the comparison even where it left the earned
    // thing in place.
    stored.sound = false;
    c.earn(stored);
    EXPECT_TRUE(holdsEarnedProgress(stored));
    writeSaveFile(stored);
    // The log is not cleared between cases, so the check compares the count before and after
    // instead of expecting 0.
    const std::size_t defaults = logged("Setting Default");
    saveData& save = createSaveData();
    EXPECT_EQ(logged("Setting Default"), defaults);
    EXPECT_EQ(show(save.mData), show(stored));
  }
  // One line per case over the whole log, which shows that each record was kept by this rule and
  // not for another reason.
  EXPECT_EQ(logged("Kept the loaded record: it holds earned progress"), std::size(cases));
  // A new record has nothing earned, whatever its zero coins and keys say.
  EXPECT_FALSE(holdsEarnedProgress(PlayerData{}));
  EXPECT_FALSE(holdsEarnedProgress(firstStartRecord()));
}

TEST_F(ProgressTest, RecordAfterTheTutorialIsUsedUnchanged) {
  PlayerData stored = playedRecord();
  // This flag alone decides here: the record is taken as it is, without asking whether anything
  // was earned.
  stored.finishedBasicTutorial = true;
  stored.weaponsInfos->resize(2);  // fewer rows than the catalogue
  // An absent list must stay absent and a short one short; the catalogue does not fill the gaps of
  // a record this old.
  stored.achievements.reset();
  writeSaveFile(stored);
  saveData& save = createSaveData();
  EXPECT_EQ(logged("Setting Default"), 0u);
  EXPECT_EQ(show(save.mData), show(stored));
}

// ---- encoding -----------------------------------------------------------------------------

Bytes envelopeOf(const Bytes& payload) {
  // Adds the record's own tag and version, so a test payload gets past the envelope checks and is
  // judged by its content.
  return mir::encodeCborEnvelope(kPlayerRecordFormat, payload);
}

TEST(PlayerRecordCodec, RoundTripKeepsEveryField) {
  // Collects the values at the edges of what the format accepts: both ends of int, negative
  // counts, the longest text, quotes and control characters, and floats from very small to the
  // largest.
  PlayerData extremes = playedRecord();
  extremes.TotalCoins = std::numeric_limits<int>::min();
  extremes.totalCollectedCoins = std::numeric_limits<int>::max();
  extremes.totalLifeKeys = -1;
  // Absent and empty are different values, and the next field holds the empty one. Both must come
  // back as they were written.
  extremes.selectedPlayer = std::nullopt;
  extremes.selectedWeaponID = "";
  extremes.selectedXweaponID = std::string(kPlayerRecordMaxText, 'x');  // longest accepted
  extremes.selectedYweaponID = "Ísis \"ḥmt\"\n\t\\";
  extremes.weaponsInfos = std::vector<weaponInfo>{};  // empty, not absent
  extremes.characterInfos = std::vector<characterInfo>{
      {std::nullopt, "", -5, 0.1f, -1.5e-7f, true},
      {"isisq", std::nullopt, 7, std::numeric_limits<float>::max(), -0.0f, false}};
  extremes.achievements.reset();
  // The keys are neither sorted nor all filled, so the case fails if decoding sorts them or drops
  // the empty one.
  extremes.osirisBodyParts = BodyPartMap{{"zeta", true}, {"alpha", false}, {"", true}};

  PlayerData emptyParts;
  // A present map without entries, to set against the new record, where the map is absent.
  emptyParts.osirisBodyParts = BodyPartMap{};

  const struct {
    const char* name;
    PlayerData record;
  } cases[] = {
      {"new record (everything absent)", PlayerData{}},
      {"first start", firstStartRecord()},
      {"played", playedRecord()},
      {"extremes", extremes},
      {"empty body-part map", emptyParts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayerRecordRead read = decodePlayerRecord(encodePlayerRecord(c.record));
    ASSERT_TRUE(read.ok()) << read.error;
    // The text comparison comes first because its failure shows the fields; the comparison of the
    // values themselves follows.
    EXPECT_EQ(show(*read.record), show(c.record));
    EXPECT_TRUE(*read.record == c.record);
  }
}

// The record's writer must produce the same bytes as the JSON library does for the same document.
// The values are chosen so that each length class of a CBOR number is used.
TEST(PlayerRecordCodec, PayloadIsTheCborOfTheOrderedDocument) {
  PlayerData wide = playedRecord();
  wide.TotalCoins = std::numeric_limits<int>::min();
  // CBOR stores a negative integer v as -1 - v. -24 gives 23, which still fits in the first byte,
  // and -25 gives 24, which needs a second one.
  wide.totalLifeKeys = -24;
  wide.totalUsedLifeKeys = -25;
  // 65535 is the largest value with a two-byte argument; 65536, one line down, needs four bytes.
  wide.numberOfKilledEnemies = 65535;
  wide.numberOfPlayedGames = 65536;
  wide.totalCollectedCoins = std::numeric_limits<int>::max();
  // A length of 300 does not fit in one byte, so the text's head takes its two-byte form.
  wide.selectedPlayer = std::string(300, 'p');
  wide.selectedWeaponID = std::string(kPlayerRecordMaxText, 'w');
  wide.selectedXweaponID = std::nullopt;
  // Brings the weapons to 318 rows, so the list's length needs two bytes. The rows mix absent and
  // empty texts, negative prices, a negative zero and ad numbers up to 299000.
  for (int i = 0; i < 300; ++i)
    wide.weaponsInfos->push_back(
        {"w" + std::to_string(i), std::nullopt, "", -i, -0.0f, i * 1000, i % 2 == 0});
  (*wide.characterInfos)[0].health = std::numeric_limits<float>::quiet_NaN();
  (*wide.characterInfos)[1].health = std::numeric_limits<float>::infinity();
  (*wide.characterInfos)[2].health = -std::numeric_limits<float>::infinity();
  (*wide.characterInfos)[2].damage = std::numeric_limits<float>::denorm_min();
  // The round-trip test cannot take the wide record, because NaN is not equal to itself. Comparing
  // the encoded bytes has no such problem.
  for (const PlayerData& record : {PlayerData{}, firstStartRecord(), wide}) {
    EXPECT_EQ(encodePlayerRecordPayload(record), OJson::to_cbor(playerRecordDocument(record)));
  }
}

TEST(PlayerRecordCodec, BytesAfterTheRecordAreIgnored) {
  const PlayerData record = playedRecord();
  // The envelope marks its own end, so the decoder can tell where the record stops. Bytes added
  // inside the payload are a different matter and are refused in a later test.
  Bytes bytes = encodePlayerRecord(record);
  const Bytes older = encodePlayerRecord(firstStartRecord());
  bytes.insert(bytes.end(), older.begin(), older.end());  // the tail of a longer, older file
  bytes.push_back(0xFF);
  const PlayerRecordRead read = decodePlayerRecord(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_TRUE(*read.record == record);
}

TEST(PlayerRecordCodec, EveryTruncationIsRejected) {
  const Bytes bytes = encodePlayerRecord(playedRecord());
  // Starts with no bytes at all and stops one short of the full length, so every proper prefix is
  // tried.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_FALSE(decodePlayerRecord(prefix).ok()) << "prefix of " << n << " bytes";
  }
}

TEST(PlayerRecordCodec, EverySingleBitFlipIsRejected) {
  // Some flips leave well-formed data, such as a coin count that changes from 250 to 251. Checking
  // types and ranges would accept those, so the envelope must also detect changed bytes.
  const Bytes bytes = encodePlayerRecord(firstStartRecord());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = bytes;
      // The exclusive-or is computed in unsigned int, so the result is cast back to a byte.
      flipped[i] = static_cast<std::uint8_t>(flipped[i] ^ (1u << bit));
      ASSERT_FALSE(decodePlayerRecord(flipped).ok()) << "byte " << i << " bit " << bit;
    }
  }
}

// The payload of the first-start record as a JSON document, to edit into foreign payloads.
OJson payloadJson() {
  // The ordered document keeps the fields in the order they were written. With a sorting one,
  // every edited payload would already be refused for its field order.
  return OJson::from_cbor(encodePlayerRecordPayload(firstStartRecord()));
}

Bytes envelopeOfJson(const OJson& payload) {
  // Encodes an edited document and wraps it in a valid envelope, so a refusal comes from the edit.
  return envelopeOf(OJson::to_cbor(payload));
}

// The payload with the value of field `name` replaced by raw CBOR bytes.
Bytes payloadWithRawField(const std::string& name, const Bytes& raw) {
  // Puts in values that the JSON library cannot write. The field is set to null, the encoded
  // payload is searched for the key followed by that null, and the single null byte is replaced by
  // the raw bytes.
  OJson json = payloadJson();
  json[name] = nullptr;
  Bytes payload = OJson::to_cbor(json);
  Bytes key = OJson::to_cbor(OJson(name));
  key.push_back(0xF6);  // the null that stands for the value
  // The encoded key begins with its length, so the search does not stop at a longer name that
  // merely ends in the same letters.
  const auto at = std::search(payload.begin(), payload.end(), key.begin(), key.end());
  EXPECT_NE(at, payload.end());
  // The pattern's last byte is the null, so this points at the value and not at the key.
  const auto valueAt = at + static_cast<std::ptrdiff_t>(key.size()) - 1;
  // Kept as a number, because the erase below makes iterators from that point on invalid.
  const auto offset = valueAt - payload.begin();
  payload.erase(valueAt);
  payload.insert(payload.begin() + offset, raw.begin(), raw.end());
  return payload;
}

TEST(PlayerRecordCodec, NegativeIntegersBeyondSixtyFourBitsAreRefusedByTheirValue) {
  // CBOR's negative integers go down to -2^64; the reader's 64 bits wrapped them round.
  const struct {
    // 0x3b announces a negative integer with an eight-byte argument n, whose value is -1 - n.
    // Eight 0xff bytes give -1 - (2^64 - 1) = -2^64, and 0x80 followed by zeros gives -1 - 2^63.
    // The third case, -2^63, fits in 64 bits but not in the field's 32.
    Bytes raw;
    const char* value;
  } cases[] = {
      {{0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "-18446744073709551616"},
      {{0x3b, 0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775809"},
      {{0x3b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const PlayerRecordRead read =
        decodePlayerRecord(envelopeOf(payloadWithRawField("TotalCoins", c.raw)));
    EXPECT_FALSE(read.ok());
    // The message must carry the true value, so a number that wrapped round on the way would fail
    // here even though the input was refused.
    EXPECT_NE(
        read.error.find(std::string("integer ") + c.value + " of field TotalCoins is out of range"),
        std::string::npos)
        << read.error;
  }
}

TEST(PlayerRecordCodec, ForeignAndMalformedInputsAreRejected) {
  // Applies one edit to a valid document and encodes it again, so each such case differs from an
  // accepted record in that edit alone.
  auto edited = [](auto edit) {
    OJson json = payloadJson();
    edit(json);
    return envelopeOfJson(json);
  };
  Bytes deepNesting(200000, 0x81);  // arrays inside arrays, far deeper than any stack
  // The innermost value, so that the nesting is complete and the input is refused for its depth,
  // not for a missing end.
  deepNesting.push_back(0x00);
  // 0x9A announces a list whose length takes four bytes; 0x00001001 is 4,097, one above the limit.
  Bytes manyRows = {0x9A, 0x00, 0x00, 0x10, 0x01};  // announces 4,097 rows
  // Supplies as many nulls as were announced, so the list is not cut short.
  for (int i = 0; i < 4097; ++i) manyRows.push_back(0xF6);
  Bytes openMap = OJson::to_cbor(payloadJson());
  openMap[0] = 0xBF;  // the record map with an open length (needs a break code at its end)
  openMap.push_back(0xFF);
  const Bytes valid = encodePlayerRecordPayload(firstStartRecord());
  Bytes payloadWithTail = valid;
  // This byte lies inside the envelope, where the record must fill the payload exactly.
  payloadWithTail.push_back(0x00);

  // The cases go from the outside in: input without a usable envelope, then the payload's shape
  // and fields, then rows and body parts. For the float case, 0.1 has no exact 32-bit form, so the
  // library writes it with 64 bits, and the field takes 32-bit floats only.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"no bytes", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"the record as JSON text",
       [] {
         // The lambda is called on the spot to turn the text into bytes within the table.
         const std::string text = playerRecordJson(firstStartRecord());
         return Bytes(text.begin(), text.end());
       }()},
      {"a bare payload without envelope", valid},
      {"another document's tag", mir::encodeCborEnvelope({"mirendal-level-layout", 1}, valid)},
      {"another version", mir::encodeCborEnvelope({kPlayerRecordFormat.tag, 2}, valid)},
      {"deep nesting instead of an envelope", deepNesting},
      {"payload is an array", envelopeOfJson(OJson::array({1, 2, 3}))},
      {"payload is deeply nested", envelopeOf(deepNesting)},
      {"payload has bytes after the record", envelopeOf(payloadWithTail)},
      {"payload map of open length", envelopeOf(openMap)},
      {"missing field", edited([](OJson& j) { j.erase("music"); })},
      {"extra field", edited([](OJson& j) { j["cheat"] = 1; })},
      {"fields out of order", edited([](OJson& j) {
         // Erasing the field and adding it again moves it to the end of the document; names and
         // values are unchanged, so the order is the only difference.
         const OJson coins = j["TotalCoins"];
         j.erase("TotalCoins");
         j["TotalCoins"] = coins;
       })},
      {"text where an integer belongs", edited([](OJson& j) { j["TotalCoins"] = "250"; })},
      {"null where an integer belongs", edited([](OJson& j) { j["TotalCoins"] = nullptr; })},
      {"float where an integer belongs", edited([](OJson& j) { j["TotalCoins"] = 250.5; })},
      {"integer where a flag belongs", edited([](OJson& j) { j["sound"] = 1; })},
      {"integer above 32 bits", edited([](OJson& j) { j["TotalCoins"] = 2147483648LL; })},
      {"integer below 32 bits", edited([](OJson& j) { j["TotalCoins"] = -2147483649LL; })},
      {"flag where a text belongs", edited([](OJson& j) { j["selectedPlayer"] = true; })},
      {"text above 64 KiB",
       edited([](OJson& j) { j["selectedPlayer"] = std::string(kPlayerRecordMaxText + 1, 'a'); })},
      // CBOR text is UTF-8: anything else would reach JSON output and names as stray bytes.
      {"text that is not UTF-8", edited([](OJson& j) { j["selectedPlayer"] = "hero\xff"; })},
      {"text with a surrogate", edited([](OJson& j) { j["selectedPlayer"] = "\xed\xa0\x80"; })},
      {"overlong text", edited([](OJson& j) { j["selectedPlayer"] = "\xc0\xaf"; })},
      {"row text that is not UTF-8",
       edited([](OJson& j) { j["achievements"][0]["achievementId"] = "\x80"; })},
      {"body-part key that is not UTF-8",
       edited([](OJson& j) { j["osirisBodyParts"]["br\xe2\x82"] = true; })},
      {"map where a list belongs", edited([](OJson& j) { j["weaponsInfos"] = OJson::object(); })},
      {"null row", edited([](OJson& j) { j["weaponsInfos"][0] = nullptr; })},
      {"row without a field", edited([](OJson& j) { j["weaponsInfos"][0].erase("damage"); })},
      {"row with a renamed field", edited([](OJson& j) {
         OJson& row = j["achievements"][0];
         // The row keeps three fields of the right types, and only the last name differs, so
         // counting the fields would not be enough to refuse it.
         row = OJson{{"achievementId", "a"}, {"reward", 1}, {"locked", false}};
       })},
      {"row float that is not 32-bit",
       edited([](OJson& j) { j["weaponsInfos"][0]["damage"] = 0.1; })},
      {"row integer where a float belongs",
       edited([](OJson& j) { j["characterInfos"][0]["health"] = 180; })},
      {"list where the body-part map belongs",
       edited([](OJson& j) { j["osirisBodyParts"] = OJson::array(); })},
      {"body part that is not a flag", edited([](OJson& j) { j["osirisBodyParts"]["brain"] = 1; })},
      {"body-part key above 64 KiB", edited([](OJson& j) {
         j["osirisBodyParts"][std::string(kPlayerRecordMaxText + 1, 'k')] = true;
       })},
      {"list above 4,096 rows", envelopeOf(payloadWithRawField("achievements", manyRows))},
      {"nesting inside a list", envelopeOf(payloadWithRawField("weaponsInfos", deepNesting))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayerRecordRead read = decodePlayerRecord(c.bytes);
    EXPECT_FALSE(read.ok());
    // Every refusal must give a reason as well.
    EXPECT_FALSE(read.error.empty());
    // Picks the cases by their name: those that mention UTF-8 must be refused for that reason and
    // not by a check elsewhere. The surrogate and overlong cases are only required to fail.
    if (std::string_view(c.name).find("UTF-8") != std::string_view::npos) {
      EXPECT_NE(read.error.find("not valid UTF-8"), std::string::npos) << read.error;
    }
  }

  // A body-part map with a repeated key cannot be written through the JSON library; splice
  // the raw map in: {"brain": false, "brain": true}.
  const Bytes repeated = {0xA2, 0x65, 'b', 'r', 'a', 'i', 'n', 0xF4,
                          0x65, 'b',  'r', 'a', 'i', 'n', 0xF5};
  // 0xA2 opens a map of two pairs, 0x65 a text of five bytes, and 0xF4 and 0xF5 are false and
  // true. Accepting the repeated key would leave it open which of the two values counts.
  EXPECT_FALSE(
      decodePlayerRecord(envelopeOf(payloadWithRawField("osirisBodyParts", repeated))).ok());
  // The splice itself is sound: the same map with two different keys is accepted.
  const Bytes distinct = {0xA2, 0x65, 'b', 'r', 'a', 'i', 'n', 0xF4,
                          0x65, 'b',  'r', 'a', 'i', 'd', 0xF5};
  const PlayerRecordRead spliced =
      decodePlayerRecord(envelopeOf(payloadWithRawField("osirisBodyParts", distinct)));
  ASSERT_TRUE(spliced.ok()) << spliced.error;
  // Both pairs arrive in the order in which they were spliced in, so the refusal above comes from
  // the repeated key.
  EXPECT_EQ(spliced.record->osirisBodyParts, (BodyPartMap{{"brain", false}, {"braid", true}}));
}

}  // namespace
}  // namespace progress_test
