// The drawn frame's pictures: poses from animation parameters and recent triggers, the looks
// of widgets, the on-screen controls hiding, and the code-drawn pictures themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/backend/draw_list.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/sdl/art_canvas.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/fight_cue.h"
#include "platform/media/meter.h"
#include "platform/media/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace mir {
namespace {

class HalfHealth : public Component, public Meter {
  MIR_COMPONENT(HalfHealth)
 public:
  float meterFraction() const override { return 0.5f; }
};

class Fighter : public Component, public FightCue {
  MIR_COMPONENT(Fighter)
 public:
  float windUp = -1.0f;
  StrikeCue strike;
  float windUpFraction() const override { return windUp; }
  StrikeCue lastStrike() const override { return strike; }
};

struct World {
  Engine engine;
  PoseMemory poses;
  World() {
    engine.setScreenSize({720.0f, 360.0f});
    Object& eye = engine.createObject("Main Camera");
    eye.setPosition({0.0f, 0.0f, -10.0f});
    eye.add<Camera>(5.0f).setBackground({0.0f, 0.0f, 0.0f});
    engine.layers().add("DEAD");
  }
  Object& figure(const std::string& name, const std::string& picture = "heroine/x") {
    Object& o = engine.createObject(name);
    o.add<Sprite>(Colour::white(), Vec2{0.8f, 1.6f}).setPicture(picture);
    o.add<Animator>();
    return o;
  }
  void frame(double seconds = 1.0 / 60.0) {
    engine.frame(seconds);
    poses.observe(engine);
  }
  [[nodiscard]] DrawItem itemOf(const std::string& picture) const {
    DrawOptions options;
    options.poses = &poses;
    for (const DrawItem& item : buildDrawList(engine, options).items)
      if (item.picture == picture) return item;
    ADD_FAILURE() << "no item " << picture;
    return {};
  }
};

TEST(PoseTest, ParametersAndRecentTriggersChooseThePose) {
  World w;
  w.frame();
  Object& o = w.figure("Heroine");
  Animator& a = *o.get<Animator>();
  w.frame();
  EXPECT_EQ(w.itemOf("heroine/x").pose, Pose::Idle);

  a.setBool("isgrounded", true);
  a.setInteger("walk", 1);
  o.setPosition({2.5f, 0.0f, 0.0f});
  w.frame();
  DrawItem item = w.itemOf("heroine/x");
  EXPECT_EQ(item.pose, Pose::Walk);
  EXPECT_FLOAT_EQ(item.poseTime, 2.5f);  // the walk cycle follows the distance walked

  a.setBool("isgrounded", false);
  EXPECT_EQ(w.itemOf("heroine/x").pose, Pose::Jump);
  a.setBool("iffalling", true);
  EXPECT_EQ(w.itemOf("heroine/x").pose, Pose::Fall);
  a.setBool("isgrounded", true);
  a.setInteger("walk", 0);

  // One-shot triggers hold their pose for a moment, then the lasting pose returns.
  a.setTrigger("attack");
  w.frame();
  EXPECT_EQ(w.itemOf("heroine/x").pose, Pose::Attack);
  for (int i = 0; i < 30; ++i) w.frame();
  EXPECT_EQ(w.itemOf("heroine/x").pose, Pose::Idle);

  a.setTrigger("hurt");
  w.frame();
  item = w.itemOf("heroine/x");
  EXPECT_EQ(item.pose, Pose::Hurt);
  EXPECT_GT(item.flash, 0.0f);
  for (int i = 0; i < 30; ++i) w.frame();
  EXPECT_EQ(w.itemOf("heroine/x").flash, 0.0f);

  a.setTrigger("weapon17");  // a lasting trigger names what she holds
  o.setLayer(w.engine.layers().index("DEAD"));
  o.setRotationY(180.0f);
  w.frame();
  item = w.itemOf("heroine/x");
  EXPECT_EQ(item.pose, Pose::Dead);
  EXPECT_TRUE(item.facingLeft);
  EXPECT_EQ(item.variant, "weapon17");
}

TEST(PoseTest, HeldThingsFollowTheHoldersStrikeAndMetersAndFlagsShow) {
  World w;
  w.frame();
  Object& holder = w.figure("Heroine");
  Object& sword = w.engine.createObject("Sword", &holder);
  sword.add<Sprite>(Colour::white(), Vec2{0.6f, 0.15f}).setPicture("weapon/w1x");
  Object& enemy = w.figure("Enemy", "enemy/E1X");
  enemy.get<Sprite>()->setShowsMeter(true);
  enemy.add<HalfHealth>();
  Object& flag = w.figure("Flag", "flag");
  w.frame();
  EXPECT_EQ(w.itemOf("weapon/w1x").pose, Pose::Idle);
  EXPECT_FLOAT_EQ(w.itemOf("enemy/E1X").meter, 0.5f);
  EXPECT_LT(w.itemOf("heroine/x").meter, 0.0f);  // no meter asked for
  EXPECT_FALSE(w.itemOf("flag").lit);

  holder.get<Animator>()->setTrigger("attack");
  flag.get<Animator>()->setBool("raised", true);
  w.frame();
  EXPECT_EQ(w.itemOf("weapon/w1x").pose, Pose::Attack);
  EXPECT_EQ(w.itemOf("enemy/E1X").pose, Pose::Idle);  // another object's trigger
  EXPECT_TRUE(w.itemOf("flag").lit);

  enemy.setLayer(w.engine.layers().index("DEAD"));
  EXPECT_LT(w.itemOf("enemy/E1X").meter, 0.0f);  // the dead show no bar
}

// ---- the marks of a fight ----

// A fighter drawn alone on black, 40 pixels to the world unit.
struct FightPicture {
  Engine engine;
  Object* fighter = nullptr;
  explicit FightPicture(const std::string& picture) {
    engine.setScreenSize({480.0f, 240.0f});
    Object& eye = engine.createObject("Main Camera");
    eye.setPosition({0.0f, 0.0f, -10.0f});
    eye.add<Camera>(3.0f).setBackground({0.0f, 0.0f, 0.0f});
    fighter = &engine.createObject("Fighter");
    fighter->setPosition({-2.0f, -1.0f, 0.0f});
    fighter->add<Sprite>(Colour::white(), Vec2{0.8f, 1.5f}).setPicture(picture);
    fighter->add<Animator>();
    fighter->add<Fighter>();
    for (int i = 0; i < 10; ++i) engine.frame(0.1);  // the clock well past 0
  }
  Fighter& cue() { return *fighter->get<Fighter>(); }
  [[nodiscard]] PixelRect rect() const {
    for (const DrawItem& item : buildDrawList(engine).items)
      if (item.kind == DrawItem::Kind::Picture) return item.rect;
    return {};
  }
  // Bright pixels (a channel above 0.6) inside the rectangle x0..x1, y0..y1 (pixels).
  [[nodiscard]] int bright(float x0, float y0, float x1, float y1) {
    Picture picture;
    std::string error;
    if (!renderOffscreen(engine, picture, error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    int n = 0;
    for (int y = std::max(0, static_cast<int>(y0));
         y < std::min(picture.height, static_cast<int>(y1)); ++y)
      for (int x = std::max(0, static_cast<int>(x0));
           x < std::min(picture.width, static_cast<int>(x1)); ++x) {
        const Colour c = picture.pixel(x, y);
        n += std::max(c.r, std::max(c.g, c.b)) > 0.6f ? 1 : 0;
      }
    return n;
  }
};

TEST(FightMarksTest, TheTellOverAFighterFillsAsItsWindUpBuilds) {
  FightPicture w("enemy/E3X");  // a scarab: it winds up without raising anything over its head
  const PixelRect r = w.rect();
  // The tell sits over the picture's head, clear of the picture itself.
  const float cx = r.x + r.w * 0.5f;
  const float top = r.y - r.h;
  const float bottom = r.y - r.h * 0.27f;
  auto lit = [&](float windUp, float x0, float x1) {
    w.cue().windUp = windUp;
    return w.bright(x0, top, x1, bottom);
  };
  EXPECT_EQ(lit(-1.0f, cx - r.h, cx + r.h), 0) << "nothing over a fighter that is not winding up";
  const int start = lit(0.05f, cx - r.h, cx + r.h);
  const int middle = lit(0.5f, cx - r.h, cx + r.h);
  const int end = lit(0.97f, cx - r.h, cx + r.h);
  EXPECT_GT(start, 0);
  EXPECT_GT(middle, start + 20);
  EXPECT_GT(end, middle + 20);
  // Half way the ring is filled clockwise from the top: its right half, not its left.
  EXPECT_GT(lit(0.5f, cx + 2.0f, cx + r.h), 4 * lit(0.5f, cx - r.h, cx - 2.0f) + 10);
}

TEST(FightMarksTest, AStrikeSweepsToTheEndOfItsReachWhileItSwings) {
  FightPicture w("heroine/x");
  const float now = static_cast<float>(w.engine.clock().timeSeconds());
  // A hit line 3 units long from her weapon; the picture's own box ends 0.4 units right of her.
  const Vec2 from{-1.65f, -0.9f};
  const Vec2 to{1.35f, -0.9f};
  w.cue().strike = {now - 0.2, from, to};  // in its downswing
  // Screen pixels: 40 to the unit, the screen's centre at the world's origin.
  auto sx = [](float x) { return 240.0f + 40.0f * x; };
  auto sy = [](float y) { return 120.0f - 40.0f * y; };
  // Beyond the picture's reach and around the end of the hit line.
  const float x0 = sx(-2.0f + 0.4f + 0.7f);
  const int swinging = w.bright(x0, sy(0.5f), sx(to.x + 0.5f), sy(-1.6f));
  const int nearTip = w.bright(sx(to.x - 0.5f), sy(-0.2f), sx(to.x + 0.3f), sy(-1.6f));
  EXPECT_GT(swinging, 30);
  EXPECT_GT(nearTip, 10) << "the sweep passes the end of the weapon's reach";
  EXPECT_EQ(w.bright(sx(to.x + 0.6f), 0.0f, 480.0f, 240.0f), 0) << "and goes no further";
  w.cue().strike = {now - 0.5, from, to};
  EXPECT_EQ(w.bright(x0, 0.0f, 480.0f, 240.0f), 0) << "the swing is over";
  w.cue().strike = {};
  EXPECT_EQ(w.bright(x0, 0.0f, 480.0f, 240.0f), 0) << "no strike yet";
}

// ---- widgets ----

TEST(WidgetLookTest, ButtonsShowTheirStateAndTouchControlsHide) {
  Engine engine;
  engine.setScreenSize({1280.0f, 720.0f});
  auto button = [&](const std::string& name, Vec2 offset, Object* parent = nullptr) -> Button& {
    Object& o = engine.createObject(name, parent);
    Button& b = o.add<Button>();
    b.setRect({{0.5f, 0.5f}, offset, {200.0f, 80.0f}});
    engine.createObject("Label", &o).add<Text>(name);
    return b;
  };
  Button& play = button("Play", {0.0f, 100.0f});
  Button& locked = button("Locked", {0.0f, 0.0f});
  locked.setInteractable(false);
  Object& touch = engine.createObject("Controls");
  touch.setTag(kTouchControlTag);
  Button& left = button("Left", {-400.0f, -250.0f}, &touch);
  Object& panel = engine.createObject("Panel");
  panel.add<Image>().setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {600.0f, 400.0f}});
  Object& bar = engine.createObject("Bar");
  bar.add<Slider>().setValue(0.25f);
  engine.frame(0.0);
  left.press();

  DrawOptions options;
  options.focused = &play;
  std::map<std::string, DrawItem> texts;
  std::vector<DrawItem> buttons;
  int panels = 0;
  int bars = 0;
  for (const DrawItem& item : buildDrawList(engine, options).items) {
    if (item.kind == DrawItem::Kind::Text) texts[item.text] = item;
    if (item.kind == DrawItem::Kind::Button) buttons.push_back(item);
    if (item.kind == DrawItem::Kind::Panel) ++panels;
    if (item.kind == DrawItem::Kind::Bar) {
      ++bars;
      EXPECT_FLOAT_EQ(item.fill, 0.25f);
    }
  }
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].look, ButtonLook::Focused);
  EXPECT_EQ(buttons[1].look, ButtonLook::Inert);
  EXPECT_EQ(buttons[2].look, ButtonLook::Pressed);
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(bars, 1);
  EXPECT_FLOAT_EQ(texts["Play"].colour.a, 1.0f);
  EXPECT_LT(texts["Locked"].colour.a, 0.6f);  // the label of an inert button is dimmed

  // Hidden touch controls are neither drawn nor hit, and never take the keyboard focus.
  options.hideTouchControls = true;
  for (const DrawItem& item : buildDrawList(engine, options).items) EXPECT_NE(item.text, "Left");
  const Vec2 onLeft = left.screenRect().centre();
  EXPECT_EQ(interactiveWidgetAt(engine, onLeft), &left);
  EXPECT_EQ(interactiveWidgetAt(engine, onLeft, true), nullptr);
  EXPECT_EQ(focusableButtons(engine), (std::vector<Button*>{&play}));
}

TEST(WidgetLookTest, AShownDialogKeepsThePointerAndTheFocusFromWhatLiesUnderIt) {
  Engine engine;
  engine.setScreenSize({1280.0f, 720.0f});
  auto button = [&](const std::string& name, Vec2 offset, Object* parent = nullptr) -> Button& {
    Object& o = engine.createObject(name, parent);
    Button& b = o.add<Button>();
    b.setRect({{0.5f, 0.5f}, offset, {200.0f, 80.0f}});
    return b;
  };
  Button& buy = button("Buy", {0.0f, 0.0f});
  Button& side = button("Side", {-500.0f, 0.0f});
  // A plain picture over a button (a lock) lets the pointer through.
  Button& locked = button("Locked", {0.0f, 250.0f});
  engine.createObject("Lock").add<Image>().setRect({{0.5f, 0.5f}, {0.0f, 250.0f}, {200.0f, 80.0f}});
  Object& dialog = engine.createObject("Dialog");
  Image& backdrop = dialog.add<Image>();
  backdrop.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {700.0f, 300.0f}});
  backdrop.setBlocksPointer(true);
  Button& ok = button("Ok", {0.0f, -80.0f}, &dialog);
  engine.frame(0.0);

  const Vec2 onBuy = buy.screenRect().centre();
  const Vec2 onBackdrop{onBuy.x + 300.0f, onBuy.y};
  EXPECT_EQ(interactiveWidgetAt(engine, onBuy), nullptr);
  EXPECT_EQ(interactiveWidgetAt(engine, onBackdrop), nullptr);
  EXPECT_EQ(interactiveWidgetAt(engine, ok.screenRect().centre()), &ok);
  EXPECT_EQ(interactiveWidgetAt(engine, side.screenRect().centre()), &side);
  EXPECT_EQ(interactiveWidgetAt(engine, locked.screenRect().centre()), &locked);
  EXPECT_EQ(focusableButtons(engine), (std::vector<Button*>{&side, &locked, &ok}));

  dialog.setActive(false);
  EXPECT_EQ(interactiveWidgetAt(engine, onBuy), &buy);
  EXPECT_EQ(focusableButtons(engine), (std::vector<Button*>{&buy, &side, &locked}));
}

TEST(WidgetLookTest, AModalDialogShadesTheScreenAndKeepsAllOfItFromThePointer) {
  Engine engine;
  engine.setScreenSize({1280.0f, 720.0f});
  Object& corner = engine.createObject("Corner");
  Button& far = corner.add<Button>();
  far.setRect({{1.0f, 1.0f}, {-130.0f, -40.0f}, {200.0f, 60.0f}});
  Object& dialog = engine.createObject("Dialog");
  Image& body = dialog.add<Image>();
  body.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {600.0f, 300.0f}});
  body.setColour({0.1f, 0.1f, 0.1f, 1.0f});
  body.setModal(true);
  Object& okObject = engine.createObject("Ok", &dialog);
  Button& ok = okObject.add<Button>();
  ok.setRect({{0.5f, 0.5f}, {0.0f, -80.0f}, {200.0f, 80.0f}});
  // A button made after the dialog is still behind it.
  Object& late = engine.createObject("Late");
  Button& lateButton = late.add<Button>();
  lateButton.setRect({{0.0f, 0.0f}, {110.0f, 50.0f}, {180.0f, 70.0f}});
  engine.frame(0.0);

  EXPECT_EQ(interactiveWidgetAt(engine, far.screenRect().centre()), nullptr);
  EXPECT_EQ(interactiveWidgetAt(engine, lateButton.screenRect().centre()), nullptr);
  EXPECT_EQ(interactiveWidgetAt(engine, ok.screenRect().centre()), &ok);
  EXPECT_EQ(focusableButtons(engine), (std::vector<Button*>{&ok}));
  // Drawn: the late button, then the shade over the whole screen, then the dialog.
  const DrawList frame = buildDrawList(engine);
  std::vector<DrawItem::Kind> kinds;
  for (const DrawItem& item : frame.items) kinds.push_back(item.kind);
  EXPECT_EQ(kinds, (std::vector<DrawItem::Kind>{DrawItem::Kind::Button, DrawItem::Kind::Button,
                                                DrawItem::Kind::Fill, DrawItem::Kind::Panel,
                                                DrawItem::Kind::Button}));

  dialog.setActive(false);
  EXPECT_EQ(interactiveWidgetAt(engine, far.screenRect().centre()), &far);
  EXPECT_EQ(interactiveWidgetAt(engine, lateButton.screenRect().centre()), &lateButton);
}

// A caption longer than its box is drawn inside the box: shrunk, or wrapped where it has room.
TEST(WidgetLookTest, ATextIsDrawnInsideItsBox) {
  for (const Vec2 box : {Vec2{150.0f, 35.0f}, Vec2{150.0f, 90.0f}}) {
    SCOPED_TRACE(box.y);
    Engine engine;
    engine.setScreenSize({640.0f, 360.0f});
    Object& o = engine.createObject("Caption");
    Text& text = o.add<Text>("play video for 250 coins");
    text.setFontSize(48);  // 24 pixels on this screen: wider than the box on one line
    text.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {box.x * 2.0f, box.y * 2.0f}});
    engine.frame(0.0);
    Picture picture;
    std::string error;
    ASSERT_TRUE(renderOffscreen(engine, picture, error)) << error;
    const PixelRect r = text.screenRect();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const Colour c = picture.pixel(x, y);
        if (c.r + c.g + c.b < 0.3f) continue;
        const bool in = r.contains({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        (in ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 200) << "the text is drawn";
    EXPECT_EQ(outside, 0) << "letters outside the box " << r.x << "," << r.y << " " << r.w << "x"
                          << r.h;
  }
}

// ---- the pictures themselves ----

// The picture `name` drawn alone on black: which pixels it covers and their mean colour.
struct Drawn {
  std::vector<bool> mask;
  Colour mean{0, 0, 0, 0};
  int covered = 0;
};

Drawn drawAlone(const std::string& name, Vec2 size) {
  Engine engine;
  engine.setScreenSize({240.0f, 240.0f});
  Object& eye = engine.createObject("Main Camera");
  eye.setPosition({0.0f, 0.0f, -10.0f});
  eye.add<Camera>(1.5f).setBackground({0.0f, 0.0f, 0.0f});
  Object& o = engine.createObject("Thing");
  o.add<Sprite>(Colour::white(), size).setPicture(name);
  engine.frame(0.0);
  Picture picture;
  std::string error;
  EXPECT_TRUE(renderOffscreen(engine, picture, error)) << error;
  Drawn d;
  d.mask.resize(static_cast<std::size_t>(picture.width * picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Colour c = picture.pixel(x, y);
      const bool on = c.r + c.g + c.b > 0.02f;
      d.mask[static_cast<std::size_t>(y * picture.width + x)] = on;
      if (!on) continue;
      ++d.covered;
      d.mean.r += c.r;
      d.mean.g += c.g;
      d.mean.b += c.b;
    }
  if (d.covered > 0) {
    const auto n = static_cast<float>(d.covered);
    d.mean = {d.mean.r / n, d.mean.g / n, d.mean.b / n};
  }
  return d;
}

// The frame with the menu picture `name` as an image widget of `size` reference pixels, tinted
// `tint`, in the middle.
Picture renderImage(const std::string& name, Vec2 size, Colour tint = Colour::white()) {
  Engine engine;
  engine.setScreenSize({240.0f, 240.0f});
  Object& eye = engine.createObject("Main Camera");
  eye.setPosition({0.0f, 0.0f, -10.0f});
  eye.add<Camera>(1.5f).setBackground({0.0f, 0.0f, 0.0f});
  Image& image = engine.createObject("Thing").add<Image>();
  image.setPicture(name);
  // `size` counts reference pixels at the frame's height (240 of 720), whatever its shape.
  const float k = 240.0f / kUiReferenceHeight / uiScale(engine.screenSize());
  image.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {size.x * k, size.y * k}});
  image.setColour(tint);
  engine.frame(0.0);
  Picture picture;
  std::string error;
  EXPECT_TRUE(renderOffscreen(engine, picture, error)) << error;
  return picture;
}

// The share of the two frames' pixels that differ clearly.
float pixelDifference(const Picture& a, const Picture& b) {
  int differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const Colour p = a.pixel(x, y);
      const Colour q = b.pixel(x, y);
      differ += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.15f ? 1 : 0;
    }
  return static_cast<float>(differ) / static_cast<float>(std::max(1, a.width * a.height));
}

float brightness(const Picture& picture) {
  float sum = 0.0f;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Colour c = picture.pixel(x, y);
      sum += c.r + c.g + c.b;
    }
  return sum / static_cast<float>(std::max(1, picture.width * picture.height));
}

float maskDifference(const Drawn& a, const Drawn& b) {
  int differ = 0;
  for (std::size_t i = 0; i < a.mask.size(); ++i) differ += a.mask[i] != b.mask[i] ? 1 : 0;
  return static_cast<float>(differ) /
         static_cast<float>(std::max(1, std::max(a.covered, b.covered)));
}

float colourDifference(const Drawn& a, const Drawn& b) {
  return std::fabs(a.mean.r - b.mean.r) + std::fabs(a.mean.g - b.mean.g) +
         std::fabs(a.mean.b - b.mean.b);
}

TEST(ArtTest, EveryPieceIsDrawnAndTheKindsAreToldApart) {
  // Every family draws a picture that fills a fair part of its box.
  const std::vector<std::pair<std::string, Vec2>> pieces = {{"heroine/x", {0.8f, 1.6f}},
                                                            {"enemy/G4Z", {0.8f, 1.5f}},
                                                            {"ground/sand/left", {1.0f, 1.0f}},
                                                            {"ground/magic/middle", {1.0f, 1.0f}},
                                                            {"coin", {0.5f, 0.5f}},
                                                            {"flag", {0.4f, 1.5f}},
                                                            {"osiris/Heart", {0.6f, 0.6f}},
                                                            {"gate", {2.0f, 2.5f}}};
  for (const auto& [name, size] : pieces) {
    const Drawn d = drawAlone(name, size);
    EXPECT_GT(d.covered, 150) << name;
  }
  // The three heroines differ in colour; the eight enemy families in shape.
  const Drawn x = drawAlone("heroine/x", {0.8f, 1.6f});
  const Drawn y = drawAlone("heroine/y", {0.8f, 1.6f});
  const Drawn z = drawAlone("heroine/z", {0.8f, 1.6f});
  EXPECT_GT(colourDifference(x, y), 0.1f);
  EXPECT_GT(colourDifference(y, z), 0.1f);
  EXPECT_GT(colourDifference(x, z), 0.1f);
  std::vector<Drawn> families;
  for (const char* kind : {"E1X", "E2X", "E3X", "E4X", "G1X", "G2X", "G3X", "G4X"})
    families.push_back(drawAlone(std::string("enemy/") + kind, {0.8f, 1.5f}));
  for (std::size_t i = 0; i < families.size(); ++i)
    for (std::size_t j = i + 1; j < families.size(); ++j)
      EXPECT_GT(maskDifference(families[i], families[j]), 0.15f) << i << " vs " << j;
  // A family's tiers differ in colour.
  const Drawn tierX = drawAlone("enemy/E3X", {0.8f, 1.5f});
  const Drawn tierY = drawAlone("enemy/E3Y", {0.8f, 1.5f});
  const Drawn tierZ = drawAlone("enemy/E3Z", {0.8f, 1.5f});
  EXPECT_GT(colourDifference(tierX, tierY), 0.1f);
  EXPECT_GT(colourDifference(tierY, tierZ), 0.1f);
  // The three ground sets differ, and a platform's end differs from its middle.
  const Drawn sand = drawAlone("ground/sand/middle", {1.0f, 1.0f});
  EXPECT_GT(colourDifference(sand, drawAlone("ground/grass/middle", {1.0f, 1.0f})), 0.05f);
  EXPECT_GT(colourDifference(sand, drawAlone("ground/magic/middle", {1.0f, 1.0f})), 0.2f);
  EXPECT_GT(colourDifference(sand, drawAlone("ground/sand/left", {1.0f, 1.0f})), 0.02f);
}

TEST(ArtTest, ACanvasShowsOnlyWhatWasDrawnOnIt) {
  // Canvases hand their buffer on: a picture drawn after a larger one drawn all over gives the
  // pixels it gave before, and one with nothing drawn is clear.
  const auto small = [] {
    art::Canvas c(40, 30, 0.0f, 0.0f, 40.0f, 30.0f);
    c.ellipse({14.0f, 12.0f}, 9.0f, 6.0f, {0.9f, 0.4f, 0.1f, 0.8f});
    c.line({3.0f, 25.0f}, {36.0f, 4.0f}, 3.0f, {0.1f, 0.3f, 0.9f, 0.5f});
    c.gradient(20.0f, 2.0f, 38.0f, 14.0f, {1.0f, 1.0f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.3f});
    return c.pixels();
  };
  const std::vector<std::uint8_t> first = small();
  {
    art::Canvas big(320, 200, 0.0f, 0.0f, 320.0f, 200.0f);
    big.rect(0.0f, 0.0f, 320.0f, 200.0f, {0.2f, 0.8f, 0.3f});
    big.ring({160.0f, 100.0f}, 90.0f, 60.0f, 12.0f, {1.0f, 0.0f, 1.0f});
    EXPECT_EQ(big.pixels()[3], 255);
  }
  EXPECT_EQ(small(), first);
  const art::Canvas empty(64, 48, 0.0f, 0.0f, 64.0f, 48.0f);
  const std::vector<std::uint8_t> clear = empty.pixels();
  EXPECT_TRUE(std::all_of(clear.begin(), clear.end(), [](std::uint8_t b) { return b == 0; }));
  // Channels round half away from zero: half of 255 is 128.
  art::Canvas half(8, 8, 0.0f, 0.0f, 8.0f, 8.0f);
  half.rect(0.0f, 0.0f, 8.0f, 8.0f, {1.0f, 0.5f, 0.2f, 0.5f});
  const std::vector<std::uint8_t> px = half.pixels();
  EXPECT_EQ((std::vector<std::uint8_t>{px[0], px[1], px[2], px[3]}),
            (std::vector<std::uint8_t>{255, 128, 51, 128}));
}

TEST(ArtTest, ChoiceCardsDrawEachItemAndTellTheirMarksApartByShape) {
  // 300 x 450 reference pixels make 100 x 150 of the 240 x 240 frame, a quarter of it.
  const Vec2 portrait{300.0f, 450.0f};
  const Picture nothing = renderImage("", portrait, Colour{0.0f, 0.0f, 0.0f, 0.0f});
  // Each of the 18 weapons differs from every other: in shape across kinds, in colour across
  // tiers.
  std::vector<std::pair<std::string, Picture>> weapons;
  for (char kind = '1'; kind <= '6'; ++kind)
    for (const char tier : {'x', 'y', 'z'}) {
      const std::string id = std::string("w") + kind + tier;
      weapons.emplace_back(id, renderImage("pictures/weapons/" + id + ".png", portrait));
    }
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    EXPECT_GT(pixelDifference(weapons[i].second, nothing), 0.2f) << weapons[i].first;
    for (std::size_t j = i + 1; j < weapons.size(); ++j)
      EXPECT_GT(pixelDifference(weapons[i].second, weapons[j].second), 0.005f)
          << weapons[i].first << " vs " << weapons[j].first;
  }
  // The three heroines differ.
  const Picture x = renderImage("pictures/heroines/isisx.png", portrait);
  const Picture y = renderImage("pictures/heroines/isisy.png", portrait);
  const Picture z = renderImage("pictures/heroines/isisz.png", portrait);
  EXPECT_GT(pixelDifference(x, nothing), 0.2f);
  EXPECT_GT(pixelDifference(x, y), 0.01f);
  EXPECT_GT(pixelDifference(y, z), 0.01f);
  EXPECT_GT(pixelDifference(x, z), 0.01f);
  // A tinted image is drawn darker: the picture of an item not owned.
  const Picture dim = renderImage("pictures/heroines/isisx.png", portrait, {0.6f, 0.6f, 0.65f});
  EXPECT_LT(brightness(dim), brightness(x) - 0.05f);
  // The padlock and the tick are different shapes; the frame and the plate are drawn.
  const Picture lock = renderImage("icon/lock", {450.0f, 450.0f});
  const Picture tick = renderImage("icon/check", {450.0f, 450.0f});
  EXPECT_GT(pixelDifference(lock, nothing), 0.05f);
  EXPECT_GT(pixelDifference(tick, nothing), 0.05f);
  EXPECT_GT(pixelDifference(lock, tick), 0.05f);
  EXPECT_GT(pixelDifference(renderImage("icon/frame", {600.0f, 600.0f}), nothing), 0.05f);
  EXPECT_GT(pixelDifference(renderImage("icon/plate", {600.0f, 150.0f}), nothing), 0.05f);
}

}  // namespace
}  // namespace mir
