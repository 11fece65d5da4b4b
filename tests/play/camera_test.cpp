// The camera follow: the target lookup, the open bands, easing out of a band, the revive step
// and the cut that follows it.

#include <cctype>
#include <cmath>
#include <string>

#include "support/play_world.h"

namespace {

using test::PlayTest;

// The fixture stands a camera at the origin, ten units back, with both bands running from -10 to
// 10, and one object carrying the tag that the follow looks up. Tests either move that target
// directly or remove it and bring in a heroine, so that the lookup cannot settle on the fixture's
// own object.
class CameraTest : public PlayTest {
 protected:
  void SetUp() override {
    mir::Object& cam = engine->createObject("Main Camera");
    cam.setPosition({0.0f, 0.0f, -10.0f});
    cam.add<mir::Camera>(5.0f);
    track = &cam.add<CameraTrack>();
    track->levelXMax = {-10.0f, 10.0f};
    track->CamYMax = {-10.0f, 10.0f};
    target = &engine->createObject("Target");
    target->setTag("PlayerCamTarget");
  }
  [[nodiscard]] mir::Vec3 camera() const { return track->object().position(); }

  CameraTrack* track = nullptr;
  mir::Object* target = nullptr;
};

// With the target at (4, 3) and an offset of (2, 1) the camera has to come to rest at (6, 4). Its
// z must stay at -10 throughout.
TEST_F(CameraTest, TheFirstStepOnlyFindsTheTargetAndTheCameraSettlesOnTargetPlusOffset) {
  track->Offset = {2.0f, 1.0f};
  target->setPosition({4.0f, 3.0f, 0.0f});
  steps(1);
  EXPECT_EQ(camera(), (mir::Vec3{0.0f, 0.0f, -10.0f}));
  steps(1);
  EXPECT_GT(camera().x, 0.0f);
  EXPECT_LT(camera().x, 6.0f) << "a smoothing step, not a jump";
  seconds(3.0);
  EXPECT_NEAR(camera().x, 6.0f, 0.01f);
  EXPECT_NEAR(camera().y, 4.0f, 0.01f);
  EXPECT_EQ(camera().z, -10.0f);
}

struct BandCase {
  mir::Vec2 target;
  bool followsX;
  bool followsY;
};

class Bands : public CameraTest, public ::testing::WithParamInterface<BandCase> {};

// The camera starts at 0 on both axes, so an exact comparison with 0 tells whether an axis moved
// at all in the twenty steps.
TEST_P(Bands, TheBandsAreOpen) {
  target->setPosition({GetParam().target.x, GetParam().target.y, 0.0f});
  steps(20);
  EXPECT_EQ(camera().x != 0.0f, GetParam().followsX);
  EXPECT_EQ(camera().y != 0.0f, GetParam().followsY);
}

// The values -10 and 10 equal the band limits set in SetUp and must not be followed, while 9.9 and
// -9.9 lie just inside. In the first four cases the other axis stays in its band, which shows that
// each axis is judged separately.
INSTANTIATE_TEST_SUITE_P(Ends, Bands,
                         ::testing::Values(BandCase{{-10.0f, 3.0f}, false, true},
                                           BandCase{{10.0f, 3.0f}, false, true},
                                           BandCase{{3.0f, -10.0f}, true, false},
                                           BandCase{{3.0f, 10.0f}, true, false},
                                           BandCase{{9.9f, -9.9f}, true, true}));

TEST_F(CameraTest, OutsideTheXBandTheXMovementDiesAwayWhileYFollows) {
  target->setPosition({8.0f, 0.0f, 0.0f});
  // These steps give the camera some speed in x, so there is a movement left to die away once the
  // target leaves the band.
  steps(5);
  target->setPosition({20.0f, 6.0f, 0.0f});  // out of the x band, inside the y band
  float last = camera().x;
  // A loose upper bound for the first comparison; after that each step is measured against the one
  // before it.
  float lastStep = 1.0f;
  for (int i = 0; i < 30; ++i) {
    steps(1);
    const float step = camera().x - last;
    EXPECT_GE(step, 0.0f);
    EXPECT_LE(step, lastStep + 1e-6f) << "step " << i;
    last = camera().x;
    lastStep = step;
  }
  EXPECT_LT(lastStep, 1e-3f);
  // The camera may coast on, but not past 8, the last x the target had inside the band.
  EXPECT_LT(camera().x, 8.0f);
  EXPECT_NEAR(camera().y, 6.0f, 0.5f);
}

TEST_F(CameraTest, TheReviveMakesOneSmoothingStepTowardHer) {
  engine->remove(*target);
  ground(-30, 30, -4.3f);
  Player& h = placeHeroine(0.0f, -2.9f);
  steps(20);
  h.updateRespawnPoint(8.0f, -3.0f);
  h.TakeHit(500.0f);
  // No step runs between the two readings, so any movement between them comes from the respawn
  // call itself.
  const mir::Vec3 before = camera();
  h.RespawnToLastCheckPoint();
  const mir::Vec3 after = camera();
  EXPECT_GT(after.x, before.x);
  EXPECT_LT(after.x, before.x + 1.0f) << "one step toward her, not a jump";
}

// After a revive the view stands on her within a step, wherever the view was (the pit she fell
// into) and whatever the bands say, and stays on her: a cut, not a pan.
struct CutCase {
  const char* what;
  // She is placed here, and the ground is laid 1.4 below: for y = -2.9 that is -4.3, the height
  // the other tests use.
  mir::Vec2 respawn;
  mir::Vec2 xBand;
  mir::Vec2 yBand;
};

class CutAfterRevive : public CameraTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutAfterRevive, TheViewReachesHerWithinAStepAndKeepsHer) {
  const CutCase c = GetParam();
  engine->remove(*target);
  track->levelXMax = c.xBand;
  track->CamYMax = c.yBand;
  track->Offset = {3.0f, 0.0f};
  ground(-40, 80, c.respawn.y - 1.4f);
  Player& h = placeHeroine(c.respawn.x, c.respawn.y);
  steps(2);
  h.TakeHit(500.0f);
  // Far from every respawn point in the cases, so ordinary smoothing could not bring her into view
  // in one step.
  track->object().setPosition({60.0f, -12.0f, -10.0f});  // the view stayed on a pit far away
  h.RespawnToLastCheckPoint();
  const mir::Camera& cam = *track->object().get<mir::Camera>();
  // Positions are read afresh on each call. The margins of 0.5 and 0.8 demand that she is well
  // inside the picture and not just at its border; with a size of 5 she must be within 4.2 units
  // vertically.
  const auto inView = [&] {
    const mir::Vec3 at = h.object().position();
    const mir::Vec3 centre = track->object().position();
    return std::fabs(at.x - centre.x) < cam.halfWidth() - 0.5f &&
           std::fabs(at.y - centre.y) < cam.size() - 0.8f;
  };
  steps(1);
  EXPECT_TRUE(inView()) << "right after the revive";
  EXPECT_EQ(track->object().position().z, -10.0f);
  // Catches a follow that drifts off her after a good cut, which matters most when she stands
  // outside a band.
  for (int i = 0; i < 50; ++i) {
    steps(1);
    ASSERT_TRUE(inView()) << "step " << i;
  }
}

// In the second case her x equals the lower limit of -12, which an open band excludes, and her y
// of -2.9 is also below -1, so neither axis would follow.
INSTANTIATE_TEST_SUITE_P(
    Bands, CutAfterRevive,
    ::testing::Values(
        CutCase{"inside both bands", {20.0f, -2.9f}, {-30.0f, 100.0f}, {-10.0f, 10.0f}},
        CutCase{"on the x band's end", {-12.0f, -2.9f}, {-12.0f, 100.0f}, {-1.0f, 100.0f}},
        CutCase{"past the x band", {40.0f, -2.9f}, {-10.0f, 10.0f}, {-10.0f, 10.0f}},
        CutCase{"below the y band", {5.0f, -2.9f}, {-30.0f, 100.0f}, {4.0f, 100.0f}}),
    [](const ::testing::TestParamInfo<CutCase>& param) {
      // GoogleTest accepts only letters, digits and underscores in these names, so spaces and
      // apostrophes are dropped: "past the x band" becomes "pastthexband". The names must stay
      // distinct after that.
      std::string name;
      for (const char* p = param.param.what; *p != '\0'; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(CameraTest, InsideTheBandsTheCutSettlesWhereTheFollowWouldAndTheFollowGoesOnFromThere) {
  engine->remove(*target);
  track->Offset = {3.0f, 1.0f};
  ground(-30, 30, -4.3f);
  Player& h = placeHeroine(2.0f, -2.9f);
  steps(2);
  h.TakeHit(500.0f);
  track->object().setPosition({-8.0f, 7.0f, -10.0f});
  h.RespawnToLastCheckPoint();
  steps(1);
  // The fixture's target is gone, so this finds the tagged object that the follow now uses. The
  // expected place is measured from it, not from her own position.
  const mir::Vec3 aim = engine->findWithTag("PlayerCamTarget")->position();
  EXPECT_NEAR(camera().x, aim.x + 3.0f, 0.05f);
  EXPECT_NEAR(camera().y, aim.y + 1.0f, 0.05f);
}

}  // namespace
