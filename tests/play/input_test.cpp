// The heroine's input and the player controller: directions, the template choice, jumps in the
// air, and the lookup of the heroine.

#include "support/play_world.h"

namespace {

using test::PlayTest;

class InputTest : public PlayTest {
 protected:
  /// The controller and input manager on one object at (x, -2.9) over a row of blocks.
  void SetUp() override {
    ground(-30, 30, -4.3f);
    mir::Object& o = engine->createObject("PlayerController");
    o.setPosition({0.0f, -2.9f, 0.0f});
    controller = &o.add<PlayerController>();
    controller->charactersList = content::heroineTemplates(*engine);
    input = &o.add<PlayerInputManager>();
  }
  Player& heroine() { return *controller->currentPlayer; }
  float x() { return heroine().object().position().x; }

  PlayerController* controller = nullptr;
  PlayerInputManager* input = nullptr;
};

TEST_F(InputTest, TurningWithoutReleaseWalksTheOtherWayAndReleaseKeepsTheFacing) {
  steps(10);
  // The input manager hands the movement over in the frame step, after that frame's physics
  // step: each change takes effect from the next frame's step on.
  input->MoveRight();
  steps(10);
  EXPECT_NEAR(x(), 9 * 0.2f, 0.01f);
  EXPECT_FLOAT_EQ(heroine().object().rotationY(), 0.0f);
  input->MoveLeft();
  steps(10);
  EXPECT_FLOAT_EQ(heroine().object().rotationY(), 180.0f);
  EXPECT_NEAR(x(), 10 * 0.2f - 9 * 0.2f, 0.01f);
  input->MoveReleased();
  steps(1);
  const float stopped = x();
  steps(10);
  EXPECT_EQ(x(), stopped);
  EXPECT_FLOAT_EQ(heroine().object().rotationY(), 180.0f);
  EXPECT_TRUE(input->otherSide);
  // The controller follows her.
  EXPECT_EQ(controller->object().position().x, stopped);
}

struct ChoiceCase {
  const char* selectedPlayer;
  const char* placed;
};

class TemplateChoice : public InputTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TemplateChoice, TheRecordChoosesTheTemplateAndTheFirstStandsIn) {
  record().selectedPlayer = GetParam().selectedPlayer;
  engine->frame(0.0);
  EXPECT_EQ(heroine().object().name(), GetParam().placed);
  EXPECT_EQ(input->player.get(), &heroine());
}

INSTANTIATE_TEST_SUITE_P(Ids, TemplateChoice,
                         ::testing::Values(ChoiceCase{"isisz", "isisz"},
                                           ChoiceCase{"isisy", "isisy"},
                                           ChoiceCase{"isisq", "isisx"}));

TEST_F(InputTest, TheJumpControlInTheAirDoesNothing) {
  steps(10);
  input->Jump();
  steps(5);
  ASSERT_FALSE(heroine().isGrounded);
  const float vy = heroine().rb->velocity().y;
  input->Jump();
  steps(1);
  EXPECT_FALSE(heroine().jump);
  EXPECT_LT(heroine().rb->velocity().y, vy) << "no second impulse";
}

TEST_F(InputTest, WithoutAHeroineTheLookupSaysSoAndInputDoesNothing) {
  engine->frame(0.0);
  engine->remove(heroine().object());
  input->RefreshPlayer();
  EXPECT_EQ(engine->log().count("still cant find"), 1u);
  input->MoveRight();
  input->Jump();
  steps(2);
  EXPECT_FALSE(input->player);
}

}  // namespace
