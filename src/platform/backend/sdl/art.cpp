/*
 * Paints the game's pictures out of plain shapes on a Canvas, with y growing upward. A picture's
 * name goes through `classify` to a family and a detail, `frameOf` turns the item's pose and the
 * clock into a frame number, and `draw` sends family, detail and frame to the painter for it.
 * Backgrounds and buttons have entry points of their own, `drawBackground` and `drawButton`, which
 * work from x = 0 to w; the painters behind `draw` centre x on 0. Character frames carry the pose
 * in multiples of 32, which painters strip with `% 32`. Nothing is kept between calls, so the same
 * arguments give the same shapes.
 */
#include "platform/backend/sdl/art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace mir::art {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// ---- the palette --------------------------------------------------------------------------

constexpr Colour kSandstone{0.86f, 0.72f, 0.47f};
constexpr Colour kSandDark{0.62f, 0.46f, 0.26f};
constexpr Colour kGold{0.93f, 0.73f, 0.22f};
constexpr Colour kGoldLight{0.99f, 0.88f, 0.50f};
constexpr Colour kGoldDark{0.62f, 0.43f, 0.10f};
constexpr Colour kLapis{0.12f, 0.24f, 0.58f};
constexpr Colour kLapisLight{0.28f, 0.46f, 0.82f};
constexpr Colour kLapisDark{0.06f, 0.11f, 0.30f};
constexpr Colour kTurquoise{0.22f, 0.70f, 0.66f};
constexpr Colour kPapyrus{0.92f, 0.86f, 0.68f};
constexpr Colour kReed{0.40f, 0.58f, 0.22f};
constexpr Colour kReedDark{0.22f, 0.38f, 0.12f};
constexpr Colour kCarnelian{0.70f, 0.20f, 0.16f};
constexpr Colour kTerracotta{0.72f, 0.36f, 0.22f};
constexpr Colour kKohl{0.10f, 0.08f, 0.07f};
constexpr Colour kSkin{0.74f, 0.50f, 0.32f};
constexpr Colour kLinen{0.96f, 0.94f, 0.87f};
constexpr Colour kBronze{0.78f, 0.52f, 0.26f};
constexpr Colour kSilver{0.82f, 0.86f, 0.90f};
constexpr Colour kOsirisGreen{0.24f, 0.62f, 0.38f};
constexpr Colour kPurple{0.45f, 0.22f, 0.62f};

// `t` is not clamped, so a value outside 0..1 runs past the ends; callers here pass fractions
// already in that range. Halfway down a strike, lerp(3.0, 1.35, 0.5) is 2.175.
float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
// The direction has unit length, so `length` is the true distance and a negative one goes the
// opposite way. Angle 0 lowers y, a quarter turn (1.57) moves only x, and anything beyond that
// points upward: the 2.5 of a jumping arm puts the hand above the shoulder.
P along(P from, float angle, float length) {
  // Angles are measured from straight down, growing toward the front (+x).
  return {from.x + std::sin(angle) * length, from.y - std::cos(angle) * length};
}
Colour withA(Colour c, float a) {
  return c.withAlpha(a);
}

// ---- names --------------------------------------------------------------------------------

bool startsWith(const std::string& s, const char* prefix) {
  // rfind with position 0 can match only at the very start, so the rest of the string is not
  // searched.
  return s.rfind(prefix, 0) == 0;
}
// Works on its own copy and changes only A to Z, so other bytes pass through and the locale has no
// say.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

// The tests run from strict to loose: prefixes, then exact names, both minding case, and last a
// search of the lower-cased name for telling words. A loose test placed earlier could swallow a
// name meant for a strict one. A name that passes none comes back as Unknown, which `draw` paints
// as nothing.
PictureKind classify(const std::string& picture) {
  // Call it only after `startsWith` has accepted the same prefix; otherwise the cut could begin
  // past the end of the name, and substr throws. "enemy/E1X" gives "E1X".
  auto after = [&](const char* prefix) { return picture.substr(std::string(prefix).size()); };
  if (startsWith(picture, "heroine/")) return {Family::Heroine, after("heroine/")};
  if (startsWith(picture, "enemy/")) return {Family::Enemy, after("enemy/")};
  if (startsWith(picture, "ground/")) return {Family::Ground, after("ground/")};
  if (startsWith(picture, "background/")) return {Family::Background, after("background/")};
  if (startsWith(picture, "osiris/")) return {Family::Osiris, after("osiris/")};
  if (startsWith(picture, "weapon/")) return {Family::Weapon, after("weapon/")};
  if (picture == "coin") return {Family::Coin, ""};
  if (picture == "flag") return {Family::Flag, ""};
  if (picture == "gate") return {Family::Gate, ""};
  if (picture == "icon/lock") return {Family::LockIcon, ""};
  if (picture == "icon/check") return {Family::CheckIcon, ""};
  if (picture == "icon/frame") return {Family::SelectionFrame, ""};
  if (picture == "icon/plate") return {Family::NamePlate, ""};
  // Images of the menus: icons and portraits by what their names hold.
  const std::string l = lower(picture);
  // "weapons/" is 8 characters, so the id starts at w + 8 and needs three of them, hence the check
  // on w + 11. A name ending in "weapons/w4y" gives "w4y"; one cut short falls through to the
  // tests below. The lower-casing matters too, as `weaponOf` knows tiers only in small letters.
  if (const auto w = l.find("weapons/w"); w != std::string::npos && w + 11 <= l.size())
    return {Family::WeaponPortrait, l.substr(w + 8, 3)};
  // The one character after "isis" is the tier, already in lower case as `heroine` compares it.
  // Without a character there the name goes on to the coin and key tests.
  if (const auto i = l.find("isis"); i != std::string::npos && i + 5 <= l.size())
    return {Family::HeroinePortrait, l.substr(i + 4, 1)};
  // Coin comes before key, so a name holding both words is a coin icon.
  if (l.find("coin") != std::string::npos) return {Family::CoinIcon, ""};
  if (l.find("key") != std::string::npos) return {Family::KeyIcon, ""};
  return {Family::Unknown, ""};
}

// These numbers have to follow the painters: when a drawing grows past its box, its entry here
// must grow with it.
Reach reachOf(Family family) {
  switch (family) {
    case Family::Heroine:
      return {0.8f, 0.8f, 0.02f, 0.25f};
    case Family::Enemy:  // room over the head for a weapon raised to strike
      return {0.8f, 0.8f, 0.02f, 0.6f};
    case Family::Flag:
      // The raised cloth starts at -0.25 w and is 1.5 w long, so it ends at 1.25 w while the box
      // ends at 0.5 w. That overhang of 0.75 w is why the second number is so large.
      return {0.2f, 1.4f, 0.0f, 0.05f};
    case Family::Osiris:
      // The halo has a radius of 0.62 of the shorter side around the box's middle, which is 0.12
      // beyond a square box on every side.
      return {0.15f, 0.15f, 0.15f, 0.15f};
    case Family::Gate:
      // `drawGate` lifts the pylon by 0.58 h and squeezes it to 0.95, so the towers end at 0.58 +
      // 0.95 * 0.92 = 1.454 h, about 0.45 h over the box.
      return {0.1f, 0.1f, 0.0f, 0.6f};
    default:
      return {};
  }
}

namespace {

// The frame counts are shared by `frameOf`, which picks a frame, and the painters, which spread
// the motion over the same count. Changing one here keeps both in step, as long as it stays at 32
// or less.
constexpr int kWalkFrames = 8;
constexpr int kAttackFrames = 6;
constexpr int kDeathFrames = 8;
constexpr int kWindUpFrames = 6;
// In the Walk pose `poseTime` is measured against this length, so it has to be the distance walked
// and not seconds; that ties the feet to the ground covered.
constexpr float kStride = 1.3f;  // world units of one walk cycle
constexpr float kAttackSeconds = 0.32f;
constexpr float kDeathSeconds = 0.7f;

// Frame numbers of characters: pose * 32 + frame within the pose.
int poseFrame(Pose pose, int frame) {
  // `frame` must stay below 32, or it would run into the next pose's numbers and `% 32` would no
  // longer give it back. A pose of value 2 at frame 5 becomes 69, and 69 % 32 is 5 again.
  return static_cast<int>(pose) * 32 + frame;
}

// How far a wind-up has built at frame `f` within its pose (its last frame is the blow's eve).
float windUpOf(int f) {
  // Starts above zero: frame 0 gives 1/6 and frame 5 gives 1, so the first frame already shows
  // some movement.
  return (static_cast<float>(f) + 1.0f) / kWindUpFrames;
}

}  // namespace

// Time is cut into a few steps per pose, so many moments share one frame number. Poses that loop
// go through `cycle`; those that happen once are clamped and hold their last frame. What
// `poseTime` means depends on the pose: distance for Walk, seconds for Attack and Dead, a fraction
// for WindUp.
int frameOf(const PictureKind& kind, const DrawItem& item, float time) {
  // A negative time counts as zero. The remainder is below `period`, and the clamp catches a
  // product that rounding pushes up to `frames`.
  auto cycle = [](float t, float period, int frames) {
    const float u = std::fmod(std::max(t, 0.0f), period) / period;
    return std::clamp(static_cast<int>(u * static_cast<float>(frames)), 0, frames - 1);
  };
  switch (kind.family) {
    case Family::Heroine:
    case Family::Enemy:
      switch (item.pose) {
        case Pose::Walk:
          // After 2.0 units the remainder of 1.3 is 0.7, which is 0.54 of a cycle and so frame 4
          // of 8.
          return poseFrame(item.pose, cycle(item.poseTime, kStride, kWalkFrames));
        case Pose::Attack:
          // Each of the six frames lasts about 0.053 s: at 0.1 s it is frame 1. From 0.32 s on,
          // frame 5 stays until the pose changes.
          return poseFrame(item.pose,
                           std::clamp(static_cast<int>(item.poseTime / kAttackSeconds *
                                                       static_cast<float>(kAttackFrames)),
                                      0, kAttackFrames - 1));
        case Pose::Dead:
          // Scaled by one less than the count, so the last frame, 7, comes exactly as the 0.7 s
          // are up and is then held; at 0.35 s the product is 3.5 and frame 3 shows.
          return poseFrame(item.pose,
                           std::clamp(static_cast<int>(item.poseTime / kDeathSeconds *
                                                       static_cast<float>(kDeathFrames - 1)),
                                      0, kDeathFrames - 1));
        case Pose::WindUp:
          // There is no division by a duration here: `poseTime` is read as the share of the
          // wind-up done, so 0.5 gives frame 3 and 1 or more holds frame 5. How long a wind-up
          // lasts is for the caller to decide.
          return poseFrame(
              item.pose,
              std::clamp(static_cast<int>(item.poseTime * static_cast<float>(kWindUpFrames)), 0,
                         kWindUpFrames - 1));
        case Pose::Idle:
          // Runs on the common clock rather than `poseTime`, 0.4 s a frame, so idle figures
          // breathe together and do not start over when they stop walking.
          return poseFrame(item.pose, cycle(time, 1.6f, 4));
        default:
          // Jump, Fall, Hurt and the like are a single still picture.
          return poseFrame(item.pose, 0);
      }
    case Family::Coin:
      // The count of 8 is repeated as the divisor in `draw`, where the frame becomes an angle of
      // the spin.
      return cycle(time, 0.9f, 8);
    case Family::Flag:
      // Frame 0 is the lowered flag and 1 to 3 the waving one. This is how `lit` reaches the
      // picture, since `drawFlag` looks only at the frame.
      return item.lit ? 1 + cycle(time, 0.6f, 3) : 0;
    case Family::Osiris:
    case Family::Gate:
      // Both painters divide the frame by 4 to get the phase of their glow, so this count and
      // theirs belong together.
      return cycle(time, 1.2f, 4);
    default:
      return 0;
  }
}

namespace {

// ---- weapons ------------------------------------------------------------------------------

struct WeaponLook {
  int kind = 1;  // 1 dagger, 2 darts, 3 axe, 4 lance, 5 staff, 6 hatchets
  Colour metal = kBronze;
  Colour grip = kSandDark;
  bool gems = false;
};

// An id is 'w', a digit for the kind and a letter for the tier: "w4y" is a silver lance with a
// dark lapis grip. Ids shorter than three characters or with another first letter keep the
// defaults.
WeaponLook weaponOf(const std::string& id) {
  WeaponLook w;
  if (id.size() >= 3 && id[0] == 'w') {
    // A character outside 1 to 6 is pulled to the nearer end instead of being refused, so '0'
    // gives a dagger and '9' gives kind 6.
    w.kind = std::clamp(id[1] - '0', 1, 6);
    const char tier = id[2];
    // Any tier letter other than 'y' and 'z' counts as the first tier.
    w.metal = tier == 'z' ? kGold : tier == 'y' ? kSilver : kBronze;
    w.grip = tier == 'z' ? kLapis : tier == 'y' ? kLapisDark : kSandDark;
    w.gems = tier == 'z';
  }
  return w;
}

// The weapon trigger of a heroine ("weapon5") as her weapon's id: the trigger numbers run
// 4 to 12 for the first tier, 16 to 24 for the second and 28 to 36 for the third.
std::string weaponFromTrigger(const std::string& trigger, char tier) {
  // `tier` is used only in this fallback; for a real trigger the number itself decides the tier,
  // so a heroine can hold a weapon of another tier than her own.
  if (!startsWith(trigger, "weapon")) return std::string("w1") + tier;
  // Reads the digits after the six letters of "weapon". With no digits there atoi gives 0, which
  // lands in `case 0` below.
  const int n = std::atoi(trigger.c_str() + 6);
  int kind = 1;
  // The same weapon sits 12 numbers further on in the next tier, so the remainder names the kind:
  // 5, 17 and 29 are all daggers. Remainders without a case become daggers as well.
  switch (n % 12) {
    case 5:
      kind = 1;
      break;
    case 6:
      kind = 2;
      break;
    case 7:
      kind = 3;
      break;
    case 11:
      kind = 4;
      break;
    case 4:
      kind = 5;
      break;
    // The last number of a tier, 12, 24 or 36, divides evenly, so this kind appears as 0 and not
    // as 12.
    case 0:
      kind = 6;
      break;
    default:
      kind = 1;
      break;
  }
  // The upper bounds are included because 12 and 24 still belong to the tier they close.
  // "weapon19" leaves 7, the axe, and lies in the second range, so the result is "w3y".
  const char t = n <= 12 ? 'x' : n <= 24 ? 'y' : 'z';
  return std::string("w") + static_cast<char>('0' + kind) + t;
}

// A weapon held at `hand`, pointing along `angle` (from straight down), `s` the figure's scale.
void drawWeapon(Canvas& c, const WeaponLook& w, P hand, float angle, float s) {
  // Distances run along the weapon in units of `s`, with 0 at the hand and negative values behind
  // it. How far each case goes is repeated in `weaponSpan`, so a longer or shorter blade must be
  // changed in both.
  auto at = [&](float d) { return along(hand, angle, d * s); };
  // Steps off the axis by a quarter turn. With the weapon level and pointing to the front,
  // positive is up, so the axe blade and the sickle's hook face upward there.
  auto side = [&](P p, float d) { return along(p, angle + kPi * 0.5f, d * s); };
  const Colour edge = shade(w.metal, 0.45f);
  switch (w.kind) {
    case 1: {  // dagger
      c.line(at(-0.04f), at(0.06f), 0.05f * s, w.grip);
      c.line(side(at(0.06f), -0.06f), side(at(0.06f), 0.06f), 0.035f * s, kGold);
      c.poly({side(at(0.07f), -0.035f), at(0.36f), side(at(0.07f), 0.035f)}, w.metal);
      c.line(at(0.08f), at(0.3f), 0.012f * s, edge);
      break;
    }
    case 2: {  // javelin with a barbed head
      c.line(at(-0.25f), at(0.45f), 0.03f * s, w.grip);
      // The fourth point, at 0.47, lies ahead of the two back corners at 0.42; that notch is what
      // turns the triangle into barbs.
      c.poly({side(at(0.42f), -0.06f), at(0.62f), side(at(0.42f), 0.06f), at(0.47f)}, w.metal);
      c.line(at(-0.25f), at(-0.18f), 0.05f * s, kCarnelian);
      break;
    }
    case 3: {  // axe: haft and crescent head
      c.line(at(-0.08f), at(0.5f), 0.035f * s, w.grip);
      const P head = at(0.44f);
      // The corners all lie on the positive side of the haft, which gives the axe one blade that
      // turns with the strike.
      c.poly({side(head, 0.02f), side(at(0.33f), 0.2f), side(at(0.43f), 0.24f),
              side(at(0.55f), 0.2f), side(at(0.52f), 0.02f)},
             w.metal);
      c.line(side(at(0.34f), 0.2f), side(at(0.54f), 0.2f), 0.02f * s, edge);
      break;
    }
    case 4: {  // lance: long shaft and leaf blade
      c.line(at(-0.35f), at(0.72f), 0.03f * s, w.grip);
      // The point at 0.66 behind the widest place at 0.7 closes the blade into a leaf instead of a
      // flat-based triangle.
      c.poly({side(at(0.7f), -0.045f), at(0.95f), side(at(0.7f), 0.045f), at(0.66f)}, w.metal);
      c.line(side(at(0.66f), -0.05f), side(at(0.66f), 0.05f), 0.025f * s, kGold);
      break;
    }
    case 5: {  // staff with a lapis orb
      c.line(at(-0.3f), at(0.5f), 0.035f * s, w.grip);
      c.ring(at(0.58f), 0.1f * s, 0.1f * s, 0.03f * s, kGold);
      c.ellipse(at(0.58f), 0.07f * s, 0.07f * s, w.gems ? kTurquoise : kLapisLight);
      // The glow lies over the orb and tints it as well. Its edge, 0.58 + 0.13 = 0.71, is the
      // farthest point of the staff and the one `weaponSpan` gives.
      c.ellipse(at(0.58f), 0.13f * s, 0.13f * s, withA(kTurquoise, 0.25f));
      break;
    }
    // Kind 6 is drawn here.
    default: {  // khopesh: a hooked sickle blade
      c.line(at(-0.04f), at(0.12f), 0.045f * s, w.grip);
      c.path({at(0.12f), at(0.3f), side(at(0.38f), 0.06f), side(at(0.4f), 0.14f),
              side(at(0.34f), 0.2f)},
             0.06f * s, w.metal);
      c.path({at(0.14f), at(0.3f), side(at(0.38f), 0.06f)}, 0.015f * s, edge);
      break;
    }
  }
  // Set at the hand and painted last, or the grip would cover it.
  if (w.gems) c.ellipse(at(0.0f), 0.025f * s, 0.025f * s, kCarnelian);
}

// ---- people -------------------------------------------------------------------------------

enum class Head { Human, Jackal, Croc, Falcon, Mummy };
enum class Crown { None, Band, Nemes, Horns, Atef };

// A standing person in parts, without size or pose; `drawFigure` adds those. `heroine` and
// `enemyFigure` begin with these defaults and change what differs.
struct Figure {
  Head head = Head::Human;
  Crown crown = Crown::None;
  // Not used when `wraps` is set: skin then takes the papyrus colour.
  Colour skin = kSkin;
  Colour cloth = kLinen;
  Colour accent = kCarnelian;
  Colour hair = kKohl;
  // Also colours the torso with `cloth` and shortens the front leg's swing; with a kilt the chest
  // is bare skin.
  bool dress = true;    // a long dress, otherwise a kilt
  bool wraps = false;   // mummy bandages over everything
  bool collar = false;  // a broad gold collar
  bool wings = false;   // wings along the arms
  bool shield = false;
  bool glowingEyes = false;
  // A wrapped figure without a weapon also gets the outstretched arms of `jointsFor`.
  bool hasWeapon = true;
  /// Whether a strike draws its swept arc in the picture (the heroine's is drawn along her
  /// weapon's reach instead).
  bool strikeArc = true;
  WeaponLook weapon;
};

// Joint angles of a pose (radians from straight down, toward the front), plus a body tilt.
struct Joints {
  float hipF = 0.05f, kneeF = 0.0f, hipB = -0.05f, kneeB = 0.0f;
  float armF = 0.2f, elbowF = 0.3f, armB = -0.15f, elbowB = 0.2f;
  float tilt = 0.0f;     // whole body, about the feet (negative: leaning back)
  float bob = 0.0f;      // vertical offset in figure heights
  float strike = -1.0f;  // progress of a visible strike arc (0..1), negative: none
  float lie = 0.0f;      // 0 standing .. 1 lying dead
  float fade = 1.0f;
};

// `frame` is the frame within the pose, with the pose's share already removed. Each case sets only
// what differs from the standing defaults, and a pose without a case simply stands.
Joints jointsFor(Pose pose, int frame, bool mummyArms) {
  Joints j;
  switch (pose) {
    case Pose::Idle: {
      // Four frames a quarter turn apart make the sine 0, 1, 0 and -1: the figure rises by 0.006
      // of its height, returns, sinks and returns.
      const float t = static_cast<float>(frame) / 4.0f * 2.0f * kPi;
      j.bob = 0.006f * std::sin(t);
      j.armF = 0.15f + 0.04f * std::sin(t);
      break;
    }
    case Pose::Walk: {
      // The half step samples the middle of each frame, so the eight angles are spread evenly and
      // the step from the last frame to the first is like any other.
      const float t = (static_cast<float>(frame) + 0.5f) / kWalkFrames * 2.0f * kPi;
      const float s = std::sin(t);
      const float c = std::cos(t);
      // The hips swing against each other and each arm against the leg on its side. The knees bend
      // by turns: while one goes up to 0.65, the other rests at 0.15.
      j.hipF = 0.5f * s;
      j.hipB = -0.5f * s;
      j.kneeF = 0.15f + 0.5f * std::max(0.0f, -c);
      j.kneeB = 0.15f + 0.5f * std::max(0.0f, c);
      j.armF = -0.45f * s + 0.1f;
      j.armB = 0.45f * s - 0.1f;
      j.elbowF = j.elbowB = 0.35f;
      j.bob = 0.012f * std::fabs(c);
      break;
    }
    case Pose::Jump:
      // Arm angles above 1.57 point upward, so both hands are over the shoulders here and in the
      // fall below.
      j.hipF = 0.75f, j.kneeF = 1.2f, j.hipB = -0.1f, j.kneeB = 0.7f;
      j.armF = 2.5f, j.elbowF = 0.2f, j.armB = 2.1f, j.elbowB = 0.3f;
      break;
    case Pose::Fall:
      j.hipF = 0.3f, j.kneeF = 0.3f, j.hipB = -0.3f, j.kneeB = 0.4f;
      j.armF = 1.9f, j.elbowF = 0.3f, j.armB = 2.2f, j.elbowB = 0.3f;
      break;
    case Pose::Attack: {
      // The six frames fall at 0.08, 0.25, 0.42, 0.58, 0.75 and 0.92: two raise the arm, two bring
      // it down, and the last two hold the blow.
      const float u = (static_cast<float>(frame) + 0.5f) / kAttackFrames;
      if (u < 0.35f) {
        j.armF = lerp(0.4f, 3.0f, u / 0.35f);
      } else if (u < 0.75f) {
        // The ends of this swing, 3.0 and 1.35, are written again in `drawFigure` for the swept
        // arc; if only one place changes, the arc and the arm come apart.
        j.armF = lerp(3.0f, 1.35f, (u - 0.35f) / 0.4f);
        // Frame 2 gives 0.17 and frame 3 gives 0.58. While the arm is still rising, `strike` keeps
        // its -1 and no arc is drawn.
        j.strike = (u - 0.35f) / 0.4f;
      } else {
        j.armF = 1.35f;
        j.strike = 1.0f;
      }
      j.elbowF = 0.1f;
      j.armB = -0.7f, j.elbowB = 0.5f;
      j.hipF = 0.45f, j.kneeF = 0.35f, j.hipB = -0.35f, j.kneeB = 0.1f;
      // Leans back while the arm goes up and forward from the moment it comes down.
      j.tilt = u < 0.35f ? -0.08f : 0.1f;
      break;
    }
    case Pose::WindUp: {
      // Gathering for the blow: the weapon drawn up and back, knees bending, leaning back.
      const float u = (static_cast<float>(frame) + 1.0f) / kWindUpFrames;
      // `u` goes from 1/6 to 1 as in `windUpOf`, so the last frame reaches the full values, the
      // arm at 2.8 and the body tilted back by 0.12.
      j.armF = lerp(0.5f, 2.8f, u), j.elbowF = lerp(0.3f, 0.05f, u);
      j.armB = lerp(-0.2f, -0.8f, u), j.elbowB = 0.4f;
      j.hipF = lerp(0.15f, 0.5f, u), j.kneeF = lerp(0.1f, 0.6f, u);
      j.hipB = lerp(-0.1f, -0.3f, u), j.kneeB = lerp(0.05f, 0.35f, u);
      j.tilt = -0.12f * u;
      j.bob = -0.03f * u;
      break;
    }
    case Pose::Hurt:
      j.tilt = -0.28f;
      j.armF = -0.9f, j.elbowF = 0.6f, j.armB = 1.0f, j.elbowB = 0.5f;
      j.hipF = 0.3f, j.kneeF = 0.2f, j.hipB = -0.15f;
      break;
    case Pose::Dead: {
      // The factor 1.4 lets the body reach the ground early: frame 5 gives 5/7 * 1.4 = 1, and the
      // last two frames lie still.
      const float u = static_cast<float>(frame) / static_cast<float>(kDeathFrames - 1);
      j.lie = clamp01(u * 1.4f);
      j.armF = 2.6f, j.armB = 2.9f, j.elbowF = j.elbowB = 0.1f;
      j.hipF = 0.1f, j.hipB = -0.05f;
      break;
    }
  }
  // A mummy reaches forward whatever its legs do. The four poses left out keep their own arms,
  // since a blow, a stagger or a fall would not read with stiff ones.
  if (mummyArms && pose != Pose::Attack && pose != Pose::Dead && pose != Pose::Hurt &&
      pose != Pose::WindUp) {
    // Works out to 1.45 plus a fiftieth of the pose's own angle, nearly level, so just a trace of
    // the walk's swing is left in the front arm.
    j.armF = 1.45f + 0.1f * j.armF * 0.2f;
    j.armB = 1.35f;
    j.elbowF = j.elbowB = 0.05f;
  }
  return j;
}

// The head faces +x, and its features are given in multiples of the radius `r` around `centre`, so
// it grows with `H` alone. The head comes first, then the eye, at the same place for all heads,
// and then the crown over both.
void drawHeadOf(Canvas& c, const Figure& f, P neck, float H) {
  const float r = 0.075f * H;
  const P centre{neck.x + 0.01f * H, neck.y + 0.07f * H};
  const Colour skin = f.wraps ? kPapyrus : f.skin;
  switch (f.head) {
    case Head::Jackal: {
      c.ellipse(centre, r * 0.95f, r, skin);
      c.poly({{centre.x + 0.2f * r, centre.y + 0.3f * r},
              {centre.x + 2.1f * r, centre.y - 0.35f * r},
              {centre.x + 1.9f * r, centre.y - 0.75f * r},
              {centre.x + 0.1f * r, centre.y - 0.8f * r}},
             skin);
      c.poly({{centre.x - 0.5f * r, centre.y + 0.5f * r},
              {centre.x - 0.25f * r, centre.y + 2.3f * r},
              {centre.x + 0.35f * r, centre.y + 0.6f * r}},
             skin);
      c.poly({{centre.x - 0.35f * r, centre.y + 0.7f * r},
              {centre.x - 0.22f * r, centre.y + 1.8f * r},
              {centre.x + 0.12f * r, centre.y + 0.75f * r}},
             f.accent);
      break;
    }
    case Head::Croc: {
      c.ellipse(centre, r, r * 0.85f, skin);
      c.poly({{centre.x, centre.y + 0.2f * r},
              {centre.x + 2.6f * r, centre.y - 0.2f * r},
              {centre.x + 2.6f * r, centre.y - 0.7f * r},
              {centre.x, centre.y - 0.8f * r}},
             skin);
      // Teeth start at 0.6 r and step by 0.4 r, so the fifth ends at 2.5 r, just inside the
      // snout's 2.6 r. The mouth line afterwards covers the roots.
      for (int i = 0; i < 5; ++i) {
        const float x = centre.x + (0.6f + 0.4f * static_cast<float>(i)) * r;
        c.poly({{x, centre.y - 0.5f * r},
                {x + 0.15f * r, centre.y - 0.8f * r},
                {x + 0.3f * r, centre.y - 0.5f * r}},
               kLinen);
      }
      c.line({centre.x + 0.3f * r, centre.y - 0.45f * r},
             {centre.x + 2.5f * r, centre.y - 0.45f * r}, 0.12f * r, shade(skin, -0.5f));
      break;
    }
    case Head::Falcon: {
      c.ellipse(centre, r * 1.05f, r, skin);
      c.poly({{centre.x + 0.6f * r, centre.y + 0.3f * r},
              {centre.x + 1.6f * r, centre.y - 0.1f * r},
              {centre.x + 1.2f * r, centre.y - 0.8f * r},
              {centre.x + 0.5f * r, centre.y - 0.3f * r}},
             kGoldDark);
      c.path({{centre.x + 0.1f * r, centre.y + 0.05f * r},
              {centre.x - 0.1f * r, centre.y - 0.7f * r},
              {centre.x + 0.3f * r, centre.y - 0.9f * r}},
             0.16f * r, kKohl);
      break;
    }
    // Human and mummy share this head; `wraps`, not the kind of head, decides between bandages and
    // hair.
    default:
      c.ellipse(centre, r, r * 1.05f, skin);
      c.poly({{centre.x + 0.8f * r, centre.y - 0.1f * r},
              {centre.x + 1.15f * r, centre.y - 0.35f * r},
              {centre.x + 0.85f * r, centre.y - 0.5f * r}},
             skin);
      if (f.wraps) {
        for (int i = -2; i <= 2; ++i)
          c.line({centre.x - r, centre.y + static_cast<float>(i) * 0.35f * r + 0.1f * r},
                 {centre.x + r, centre.y + static_cast<float>(i) * 0.35f * r - 0.1f * r}, 0.08f * r,
                 shade(kPapyrus, -0.25f));
      } else {
        // A black bob of hair behind the face.
        c.poly({{centre.x - 1.25f * r, centre.y + 0.9f * r},
                {centre.x + 0.6f * r, centre.y + 1.15f * r},
                {centre.x + 0.55f * r, centre.y + 0.45f * r},
                {centre.x - 0.1f * r, centre.y + 0.5f * r},
                {centre.x - 0.2f * r, centre.y - 1.45f * r},
                {centre.x - 1.3f * r, centre.y - 1.45f * r}},
               f.hair);
      }
      break;
  }
  // The eye, lined with kohl.
  const P eye{centre.x + 0.45f * r, centre.y + 0.15f * r};
  // Glowing eyes only swap the colours of the white and the pupil.
  c.ellipse(eye, 0.24f * r, 0.14f * r, f.glowingEyes ? kGoldLight : kLinen);
  c.ellipse({eye.x + 0.06f * r, eye.y}, 0.1f * r, 0.11f * r, f.glowingEyes ? kCarnelian : kKohl);
  c.line({eye.x + 0.2f * r, eye.y - 0.02f * r}, {eye.x + 0.45f * r, eye.y - 0.12f * r}, 0.06f * r,
         kKohl);

  switch (f.crown) {
    case Crown::Band:
      c.line({centre.x - 1.05f * r, centre.y + 0.55f * r},
             {centre.x + 0.75f * r, centre.y + 0.62f * r}, 0.22f * r, kGold);
      c.ellipse({centre.x + 0.7f * r, centre.y + 0.75f * r}, 0.14f * r, 0.2f * r, kCarnelian);
      break;
    case Crown::Nemes: {
      // A striped head cloth falling behind the shoulders.
      const std::vector<P> cloth = {{centre.x - 1.3f * r, centre.y + 0.85f * r},
                                    {centre.x + 0.7f * r, centre.y + 1.1f * r},
                                    {centre.x + 0.75f * r, centre.y + 0.45f * r},
                                    {centre.x - 0.15f * r, centre.y + 0.35f * r},
                                    {centre.x - 0.3f * r, centre.y - 1.7f * r},
                                    {centre.x - 1.5f * r, centre.y - 1.6f * r}};
      c.poly(cloth, kLapis);
      // The stripes go down from 0.8 r in steps of 0.65 r, the last at -1.15 r, still above the
      // lower edge of the cloth.
      for (int i = 0; i < 4; ++i) {
        const float y = centre.y + 0.8f * r - static_cast<float>(i) * 0.65f * r;
        c.line({centre.x - 1.35f * r, y}, {centre.x - 0.3f * r, y + 0.05f * r}, 0.16f * r, kGold);
      }
      c.ellipse({centre.x + 0.72f * r, centre.y + 0.85f * r}, 0.16f * r, 0.22f * r, kGold);
      break;
    }
    case Crown::Horns: {
      // Cow horns holding the red sun disk, over a vulture cap of gold.
      c.poly({{centre.x - 1.15f * r, centre.y + 0.4f * r},
              {centre.x + 0.8f * r, centre.y + 0.9f * r},
              {centre.x + 0.8f * r, centre.y + 0.35f * r}},
             kGold);
      // The foot of the horns. They open to 1.0 r on either side, which leaves room for the disk
      // of 0.7 r between them; it is painted after them and so lies in front.
      const P base{centre.x - 0.15f * r, centre.y + 1.05f * r};
      c.path({{base.x - 1.0f * r, base.y + 1.5f * r},
              {base.x - 0.9f * r, base.y + 0.3f * r},
              {base.x, base.y},
              {base.x + 0.9f * r, base.y + 0.3f * r},
              {base.x + 1.0f * r, base.y + 1.5f * r}},
             0.22f * r, kGoldLight);
      c.ellipse({base.x, base.y + 0.85f * r}, 0.7f * r, 0.7f * r, kCarnelian);
      c.ellipse({base.x - 0.2f * r, base.y + 1.05f * r}, 0.22f * r, 0.22f * r,
                shade(kCarnelian, 0.4f));
      break;
    }
    case Crown::Atef:
      c.poly({{centre.x - 0.6f * r, centre.y + 0.7f * r},
              {centre.x - 0.2f * r, centre.y + 2.6f * r},
              {centre.x + 0.2f * r, centre.y + 2.6f * r},
              {centre.x + 0.6f * r, centre.y + 0.7f * r}},
             kLinen);
      c.ellipse({centre.x, centre.y + 2.7f * r}, 0.25f * r, 0.25f * r, kGold);
      break;
    case Crown::None:
      break;
  }
}

// The origin is the ground between the feet, `H` the full height, and the figure faces +x. The
// order of the calls is the depth: back wing, arm and leg, then body and garment, front leg, head,
// front wing and arm, weapon and shield. Moving a block changes what covers what. `frame` must
// already be within the pose.
void drawFigure(Canvas& c, const Figure& f, float H, Pose pose, int frame) {
  const Joints j = jointsFor(pose, frame, f.wraps && !f.hasWeapon);
  // Closed by the pop at the end, so fading, falling and tilting do not leak into what the caller
  // draws next.
  c.push();
  c.fade(j.fade);
  if (j.lie > 0.0f) {
    // Falls backward and lies on the ground, centred on the box.
    c.translate({0.42f * H * j.lie, -0.02f * H * j.lie});
    // At the end of the fall a quarter turn puts the head at -0.94 H and the feet at 0.06 H. The
    // shift of 0.42 H makes that -0.52 to 0.48, which is how the body ends up centred.
    c.rotate(j.lie * kPi * 0.5f, {0.0f, 0.06f * H});
  }
  // Turns about the feet, so they stay in place while the upper body leans. The sign is flipped
  // because a positive turn goes backward and a positive tilt forward.
  if (j.tilt != 0.0f) c.rotate(-j.tilt, {0.0f, 0.0f});
  // Added to hip and shoulder, and through them to the limbs and the head, which hang from those
  // two points.
  const float lift = j.bob * H;
  const float limb = 0.068f * H;
  const float arm = 0.052f * H;
  // A straight leg is 0.245 + 0.235 = 0.48 H long, just over the hip's height, so the feet of a
  // standing figure meet the ground.
  const P hip{0.0f, 0.47f * H + lift};
  const P shoulder{0.01f * H, 0.78f * H + lift};
  const P hipF{hip.x + 0.02f * H, hip.y};
  const P hipB{hip.x - 0.03f * H, hip.y};
  // The knee's bend is subtracted, which swings the shank behind the thigh. The short dark line
  // forward from the ankle is the shoe, and it shows which way the figure faces.
  auto leg = [&](P at, float a, float knee, Colour colour) {
    const P k = along(at, a, 0.245f * H);
    const P foot = along(k, a - knee, 0.235f * H);
    c.path({at, k, foot}, limb, colour);
    c.line(foot, {foot.x + 0.06f * H, foot.y - 0.005f * H}, limb * 0.7f, shade(colour, -0.25f));
    return foot;
  };
  // Gives back the hand and the forearm's final angle, from which the weapon is placed so that it
  // follows the arm.
  auto armAt = [&](float a, float elbow, Colour colour) {
    const P e = along(shoulder, a, 0.16f * H);
    const P hand = along(e, a + elbow, 0.15f * H);
    c.path({shoulder, e, hand}, arm, colour);
    c.ellipse(hand, arm * 0.6f, arm * 0.6f, colour);
    return std::pair{hand, a + elbow};
  };
  const Colour skin = f.wraps ? kPapyrus : f.skin;
  // The far limbs are darker, or they would merge with the near ones where they cross.
  const Colour backSkin = shade(skin, -0.22f);

  // Back wing, arm and leg.
  if (f.wings) {
    // The wing's angles are the arm's plus a fixed offset, so it beats with the arm and needs no
    // animation of its own.
    const P tip = along(shoulder, j.armB + 0.6f, 0.42f * H);
    c.poly({shoulder, tip, along(shoulder, j.armB - 0.3f, 0.3f * H)}, shade(f.accent, -0.3f));
  }
  armAt(j.armB, j.elbowB, backSkin);
  leg(hipB, j.hipB, j.kneeB, backSkin);

  // Body: torso and garment.
  const float waist = 0.5f * H + lift;
  // With a dress or wraps the torso takes the garment's colour; with a kilt it is skin.
  c.poly({{shoulder.x - 0.1f * H, shoulder.y + 0.02f * H},
          {shoulder.x + 0.1f * H, shoulder.y + 0.02f * H},
          {hip.x + 0.075f * H, waist},
          {hip.x - 0.085f * H, waist}},
         f.dress || f.wraps ? f.cloth : skin);
  if (f.dress) {
    // Only walking moves the hem; in other poses it hangs still. At frame 2 the shift is 0.02 *
    // 0.91 of the height, about 0.018 H.
    const float sway = pose == Pose::Walk ? 0.02f * H * std::sin(static_cast<float>(frame)) : 0.0f;
    c.poly({{hip.x - 0.09f * H, waist + 0.02f * H},
            {hip.x + 0.085f * H, waist + 0.02f * H},
            {hip.x + 0.14f * H + sway, 0.12f * H + lift},
            {hip.x - 0.13f * H + sway, 0.12f * H + lift}},
           f.cloth);
    c.line({hip.x - 0.13f * H + sway, 0.13f * H + lift},
           {hip.x + 0.14f * H + sway, 0.13f * H + lift}, 0.025f * H, f.accent);
  } else {
    c.poly({{hip.x - 0.1f * H, waist + 0.02f * H},
            {hip.x + 0.1f * H, waist + 0.02f * H},
            {hip.x + 0.14f * H, 0.33f * H + lift},
            {hip.x - 0.12f * H, 0.33f * H + lift}},
           f.cloth);
    // A flap in the accent colour down the front of the kilt, ending at the same hem.
    c.poly({{hip.x - 0.02f * H, waist},
            {hip.x + 0.05f * H, waist},
            {hip.x + 0.03f * H, 0.33f * H + lift}},
           f.accent);
  }
  // The sash hides the seam, where the torso ends at `waist` and the garment begins 0.02 H higher.
  c.line({hip.x - 0.09f * H, waist + 0.01f * H}, {hip.x + 0.085f * H, waist + 0.01f * H}, 0.03f * H,
         f.accent);
  if (f.wraps) {
    // Six bands from 0.2 H to 0.7 H. They come before the front leg and arm, which therefore lie
    // over them.
    for (int i = 0; i < 6; ++i) {
      const float y = 0.2f * H + static_cast<float>(i) * 0.1f * H + lift;
      c.line({-0.1f * H, y}, {0.1f * H, y + 0.03f * H}, 0.012f * H, shade(kPapyrus, -0.3f));
    }
  }
  // The front leg is painted after the garment, so with a dress its swing is cut to 0.6: the
  // walk's widest hip angle, about 0.46, becomes 0.28.
  if (!f.dress)
    leg(hipF, j.hipF, j.kneeF, skin);
  else
    leg(hipF, j.hipF * 0.6f, j.kneeF * 0.6f, skin);

  // Gold below and lapis on top. It precedes the neck, which then stands in front of it.
  if (f.collar) {
    c.ellipse({shoulder.x + 0.01f * H, shoulder.y - 0.005f * H}, 0.1f * H, 0.045f * H, kGold);
    c.ellipse({shoulder.x + 0.01f * H, shoulder.y - 0.015f * H}, 0.07f * H, 0.025f * H, kLapis);
  }
  // Neck and head.
  c.line(shoulder, {shoulder.x + 0.01f * H, shoulder.y + 0.05f * H}, 0.05f * H, skin);
  drawHeadOf(c, f, {shoulder.x, shoulder.y + 0.02f * H}, H);

  // Front arm with the weapon, the strike arc and the shield.
  if (f.wings) {
    const P tip = along(shoulder, j.armF + 0.5f, 0.4f * H);
    c.poly({shoulder, tip, along(shoulder, j.armF - 0.35f, 0.28f * H)}, f.accent);
    c.line(shoulder, tip, 0.015f * H, kGold);
  }
  // The forearm's angle comes back with the elbow already added, so use it as it is for whatever
  // the hand holds.
  const auto [hand, handAngle] = armAt(j.armF, j.elbowF, skin);
  if (f.hasWeapon) {
    // Drawn before the weapon, so the blade stays visible over the glow. A negative `strike` means
    // that no blow is falling.
    if (j.strike >= 0.0f && f.strikeArc) {
      // The swept arc of the strike: from the raised weapon down to where it is now.
      const float from = 3.0f;
      const float to = lerp(3.0f, 1.35f, std::min(1.0f, j.strike));
      // Eleven points along the outer edge and then eleven back along the inner one, at 0.55 of
      // the reach, close into a curved band. The way back must run in reverse or the outline would
      // cross itself.
      std::vector<P> arc;
      const float reach = 0.42f * H;
      const int n = 10;
      for (int i = 0; i <= n; ++i)
        arc.push_back(along(shoulder, lerp(from, to, static_cast<float>(i) / n), reach));
      for (int i = n; i >= 0; --i)
        arc.push_back(along(shoulder, lerp(from, to, static_cast<float>(i) / n), reach * 0.55f));
      // Stronger while the blow is moving, weaker in the two frames that hold its end.
      const float alpha = j.strike < 1.0f ? 0.55f : 0.3f;
      c.poly(arc, withA(kGoldLight, alpha));
    }
    // The weapon points a little ahead of the forearm. At a scale of 0.62 H a lance, whose tip is
    // at 0.95, reaches about 0.59 H from the hand.
    drawWeapon(c, f.weapon, hand, handAngle + 0.25f, H * 0.62f);
  }
  if (f.shield) {
    // Hung from the back arm's angle but painted last, so it covers the body instead of hiding
    // behind it.
    const P s = along(shoulder, j.armB + 0.9f, 0.18f * H);
    c.ellipse(s, 0.09f * H, 0.14f * H, shade(f.accent, -0.2f));
    c.ring(s, 0.09f * H, 0.14f * H, 0.018f * H, kGold);
    c.ellipse(s, 0.025f * H, 0.025f * H, kGold);
  }
  c.pop();
}

// `tier` picks the clothes and `weaponId` the weapon, independently of each other. Tiers are small
// letters here, and any letter but 'y' and 'z' gives the first look.
Figure heroine(char tier, const std::string& weaponId) {
  Figure f;
  f.weapon = weaponOf(weaponId);
  f.strikeArc = false;
  if (tier == 'y') {
    f.cloth = kLapisLight;
    f.accent = kGold;
    f.crown = Crown::Nemes;
    f.collar = true;
  } else if (tier == 'z') {
    f.cloth = kGoldLight;
    f.accent = kLapis;
    f.crown = Crown::Horns;
    f.collar = true;
    f.wings = true;
  } else {
    f.cloth = kLinen;
    f.accent = kCarnelian;
    f.crown = Crown::Band;
  }
  return f;
}

// ---- enemies ------------------------------------------------------------------------------

// Tier colours: the first tier in terracotta, the second in lapis, the third in gold.
Colour tierColour(char tier) {
  // Enemy tiers are capital letters, unlike those of heroines and weapons; a small letter would
  // come out as the first tier.
  return tier == 'Z' ? kGold : tier == 'Y' ? kLapisLight : kTerracotta;
}

// What the tier decides is set first, then what the kind decides, so a kind can override the
// shared part, as the mummy does with `dress`. The weapon is filled in directly and not read from
// an id.
Figure enemyFigure(char family, int number, char tier) {
  Figure f;
  f.accent = tierColour(tier);
  f.collar = tier != 'X';
  f.glowingEyes = tier == 'Z';
  f.dress = false;
  f.weapon.metal = tier == 'Z' ? kGold : tier == 'Y' ? kSilver : kBronze;
  f.weapon.grip = kSandDark;
  f.weapon.gems = tier == 'Z';
  if (family == 'E' && number == 1) {  // jackal warrior with a lance
    f.head = Head::Jackal;
    f.skin = {0.16f, 0.14f, 0.14f};
    f.cloth = kLinen;
    f.weapon.kind = 4;
  } else if (family == 'E' && number == 2) {  // mummy
    f.head = Head::Mummy;
    f.wraps = true;
    f.cloth = kPapyrus;
    f.dress = true;
    f.hasWeapon = false;
    if (tier == 'Z') f.crown = Crown::Band;
  } else if (family == 'G' && number == 1) {  // crocodile guard with shield and khopesh
    f.head = Head::Croc;
    f.skin = {0.30f, 0.46f, 0.22f};
    // Made from the tier's accent, so the kilt shows the tier as well as the trimmings do.
    f.cloth = shade(f.accent, -0.1f);
    f.shield = true;
    f.weapon.kind = 6;
  } else {  // falcon guard with wings and an axe
    // Takes G2 and also any kind that has no branch above; `drawEnemy` has sent the four that are
    // not shaped like people elsewhere before this is called.
    f.head = Head::Falcon;
    f.skin = {0.50f, 0.34f, 0.20f};
    f.cloth = kLinen;
    f.wings = true;
    f.weapon.kind = 3;
    if (tier == 'Z') f.crown = Crown::Atef;
  }
  return f;
}

// A sacred scarab: a low, wide beetle that rears up to attack.
void drawScarab(Canvas& c, float w, float h, Pose pose, int frame, char tier) {
  // Only the shell, the eye and the gold trimmings depend on the tier; size and movement are the
  // same for all three.
  const Colour shell = tier == 'Z' ? kGold : tier == 'Y' ? kLapis : Colour{0.20f, 0.42f, 0.30f};
  // One scale for both directions keeps the beetle's proportions in any box: 1.6 times the width,
  // or the height if that is less.
  const float s = std::min(w * 1.6f, h);
  // Accepts both a packed frame number and one within the pose, as the remainder leaves small
  // numbers alone.
  const int f = frame % 32;
  float rear = 0.0f;
  // Half a sine wave over the six frames: it rises to about 0.34 in the middle two and falls
  // again, so the blow ends near where it began.
  if (pose == Pose::Attack)
    rear = 0.35f * std::sin(kPi * (static_cast<float>(f) + 0.5f) / kAttackFrames);
  if (pose == Pose::Hurt) rear = -0.15f;
  if (pose == Pose::WindUp) rear = 0.22f * windUpOf(f);
  c.push();
  if (pose == Pose::Dead) {
    // The turn is complete at frame 5, where 5/7 * 1.4 reaches 1. From there it lies on its back
    // at half strength.
    const float u = clamp01(static_cast<float>(f) / (kDeathFrames - 1) * 1.4f);
    c.rotate(kPi * u, {0.0f, 0.2f * s});  // rolls onto its back
    c.fade(1.0f - 0.5f * u);
  }
  // Pivots near the hind legs, so rearing lifts the head and leaves the tail end down.
  c.rotate(rear, {-0.25f * s, 0.05f * s});
  const float step = pose == Pose::Walk
                         ? std::sin((static_cast<float>(f) + 0.5f) / kWalkFrames * 2.0f * kPi)
                         : 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float x = -0.2f * s + static_cast<float>(i) * 0.2f * s;
    // The middle leg moves against the outer two, which makes a crawl out of one shared step
    // value.
    const float sw = (i % 2 == 0 ? 1.0f : -1.0f) * step * 0.06f * s;
    c.path({{x, 0.15f * s}, {x + 0.08f * s + sw, 0.08f * s}, {x + 0.1f * s + sw, 0.0f}}, 0.03f * s,
           kKohl);
  }
  c.ellipse({0.0f, 0.22f * s}, 0.36f * s, 0.2f * s, shade(shell, -0.35f));
  c.ellipse({-0.02f * s, 0.25f * s}, 0.33f * s, 0.17f * s, shell);
  c.line({-0.3f * s, 0.25f * s}, {0.22f * s, 0.25f * s}, 0.012f * s, shade(shell, -0.5f));
  c.ellipse({-0.08f * s, 0.32f * s}, 0.12f * s, 0.04f * s, withA(shade(shell, 0.6f), 0.6f));
  c.ellipse({0.34f * s, 0.22f * s}, 0.09f * s, 0.08f * s, shade(shell, -0.4f));
  c.poly({{0.38f * s, 0.26f * s}, {0.5f * s, 0.42f * s}, {0.42f * s, 0.22f * s}}, kKohl);
  c.ellipse({0.38f * s, 0.24f * s}, 0.02f * s, 0.02f * s, tier == 'Z' ? kCarnelian : kGoldLight);
  // Tiers add up: the second and third have the gold rim, the third also the red gem.
  if (tier != 'X') c.ring({-0.02f * s, 0.25f * s}, 0.33f * s, 0.17f * s, 0.02f * s, kGold);
  if (tier == 'Z') c.ellipse({-0.02f * s, 0.28f * s}, 0.06f * s, 0.06f * s, kCarnelian);
  c.pop();
}

// A cobra rising from its coils, its hood spread; it lunges to attack.
void drawCobra(Canvas& c, float w, float h, Pose pose, int frame, char tier) {
  // Widths here follow `w` and heights follow `h`, so unlike the scarab the snake stretches with
  // its box.
  const Colour body = tier == 'Z' ? kGold : tier == 'Y' ? kTurquoise : Colour{0.58f, 0.45f, 0.22f};
  const Colour belly = tier == 'Z' ? kKohl : kPapyrus;
  const int f = frame % 32;
  float lunge = 0.0f;
  // One number drives the whole strike: positive throws the head forward and down, negative draws
  // it back and up, zero is upright.
  if (pose == Pose::Attack) lunge = std::sin(kPi * (static_cast<float>(f) + 0.5f) / kAttackFrames);
  if (pose == Pose::WindUp) lunge = -0.35f * windUpOf(f);  // coils back, the head rising
  float sway = 0.0f;
  // The wave takes eight frames, one walk cycle. Idle has only four, so it stays in the half where
  // the sway leans forward.
  if (pose == Pose::Walk || pose == Pose::Idle)
    sway = 0.04f * std::sin((static_cast<float>(f) + 0.5f) / 4.0f * kPi);
  c.push();
  if (pose == Pose::Dead) {
    const float u = clamp01(static_cast<float>(f) / (kDeathFrames - 1) * 1.4f);
    // Sinks to a quarter of its height with the ground line held fixed, so it collapses onto the
    // floor rather than toward its middle.
    c.scale(1.0f, 1.0f - 0.75f * u, {0.0f, 0.0f});
    c.fade(1.0f - 0.4f * u);
  }
  if (pose == Pose::Hurt) c.rotate(0.2f, {0.0f, 0.0f});
  const float s = h;
  c.ellipse({-0.05f * w, 0.08f * s}, 0.55f * w, 0.09f * s, shade(body, -0.3f));
  c.ellipse({0.0f, 0.12f * s}, 0.42f * w, 0.07f * s, body);
  // At the end of a wind-up `lunge` is -0.35, which puts the head at about -0.02 w and 0.755 of
  // the height, against 0.1 w and 0.72 at rest.
  const P top{0.1f * w + 0.35f * w * lunge + sway * w, 0.72f * s - 0.1f * s * lunge};
  const std::vector<P> spine = {
      {-0.1f * w, 0.12f * s}, {0.15f * w, 0.3f * s}, {-0.05f * w + sway * w, 0.5f * s}, top};
  // Body and belly follow the same spine, the second narrower, so they bend as one.
  c.path(spine, 0.2f * w, body);
  c.path(spine, 0.08f * w, belly);
  // The hood with its eye markings.
  c.ellipse({top.x - 0.03f * w, top.y + 0.04f * s}, 0.24f * w, 0.14f * s, body);
  c.ellipse({top.x - 0.03f * w, top.y + 0.03f * s}, 0.1f * w, 0.1f * s, belly);
  c.ellipse({top.x + 0.12f * w, top.y + 0.16f * s}, 0.13f * w, 0.05f * s, shade(body, -0.15f));
  c.ellipse({top.x + 0.2f * w, top.y + 0.17f * s}, 0.03f * w, 0.02f * s,
            tier == 'Z' ? kCarnelian : kKohl);
  // The tongue shows while the lunge is well under way: frames 0 and 5 of the attack reach only
  // 0.26, so it appears in 1 to 4, and never in the wind-up, where `lunge` is negative.
  if (lunge > 0.3f)
    c.path({{top.x + 0.24f * w, top.y + 0.13f * s},
            {top.x + 0.33f * w, top.y + 0.12f * s},
            {top.x + 0.37f * w, top.y + 0.15f * s}},
           0.02f * w, kCarnelian);
  if (tier != 'X')
    c.ring({top.x - 0.03f * w, top.y + 0.04f * s}, 0.24f * w, 0.14f * s, 0.03f * w, kGold);
  c.pop();
}

// A lion-bodied sphinx with a striped head cloth; it pounces.
void drawSphinx(Canvas& c, float w, float h, Pose pose, int frame, char tier) {
  // Coat and cloth both change with the tier, the cloth in the colours the other enemies use.
  const Colour coat = tier == 'Z'   ? kGoldLight
                      : tier == 'Y' ? Colour{0.78f, 0.66f, 0.48f}
                                    : kSandstone;
  const Colour cloth = tierColour(tier);
  const int f = frame % 32;
  // A single scale from the tighter of the two limits, so the body keeps its shape in a wide or a
  // tall box.
  const float s = std::min(w * 1.3f, h * 0.9f);
  float step = 0.0f;
  if (pose == Pose::Walk)
    step = std::sin((static_cast<float>(f) + 0.5f) / kWalkFrames * 2.0f * kPi);
  float pounce = 0.0f;
  if (pose == Pose::Attack) pounce = std::sin(kPi * (static_cast<float>(f) + 0.5f) / kAttackFrames);
  c.push();
  if (pose == Pose::WindUp) {  // crouches low on its haunches, ready to spring
    const float u = windUpOf(f);
    c.translate({-0.06f * s * u, 0.0f});
    // Flattens toward the ground line and widens slightly, so the crouch keeps the paws on the
    // floor.
    c.scale(1.0f + 0.05f * u, 1.0f - 0.16f * u, {0.0f, 0.0f});
  }
  if (pose == Pose::Dead) {
    const float u = clamp01(static_cast<float>(f) / (kDeathFrames - 1) * 1.4f);
    // Tips over by a quarter turn and stops at frame 5; 0.6 of its strength is left at the end.
    c.rotate(u * 0.5f * kPi, {-0.3f * s, 0.0f});
    c.fade(1.0f - 0.4f * u);
  }
  if (pose == Pose::Hurt) c.rotate(0.15f, {-0.4f * s, 0.0f});
  // Turns about the hind feet and is zero outside the attack. The foreleg's extra reach below uses
  // the same `pounce`, so body and leg move together.
  c.rotate(-0.25f * pounce, {-0.4f * s, 0.0f});
  const float bodyY = 0.38f * s;
  const Colour back = shade(coat, -0.25f);
  // The two far legs come before the body and the two near ones after it. The signs of `step` pair
  // each far leg with the near one at the other end, which gives a trot on diagonals.
  c.line({-0.32f * s, bodyY}, {-0.3f * s + 0.1f * s * step, 0.0f}, 0.08f * s, back);
  c.line({0.25f * s, bodyY}, {0.27f * s - 0.1f * s * step, 0.0f}, 0.08f * s, back);
  c.ellipse({-0.02f * s, bodyY + 0.02f * s}, 0.42f * s, 0.16f * s, coat);
  c.path({{-0.42f * s, bodyY + 0.05f * s},
          {-0.6f * s, bodyY + 0.2f * s},
          {-0.62f * s, bodyY + 0.35f * s}},
         0.035f * s, coat);
  c.ellipse({-0.63f * s, bodyY + 0.37f * s}, 0.045f * s, 0.06f * s, kKohl);
  c.line({-0.28f * s, bodyY - 0.05f * s}, {-0.26f * s - 0.1f * s * step, 0.0f}, 0.08f * s, coat);
  c.line({0.3f * s, bodyY - 0.05f * s}, {0.32f * s + 0.12f * s * step + 0.15f * s * pounce, 0.0f},
         0.08f * s, coat);
  // Head in a striped cloth.
  const P head{0.4f * s, bodyY + 0.3f * s};
  c.poly({{head.x - 0.16f * s, head.y + 0.14f * s},
          {head.x + 0.08f * s, head.y + 0.16f * s},
          {head.x + 0.12f * s, head.y - 0.2f * s},
          {head.x - 0.2f * s, head.y - 0.25f * s}},
         cloth);
  for (int i = 0; i < 4; ++i)
    c.line({head.x - 0.18f * s, head.y + 0.1f * s - static_cast<float>(i) * 0.09f * s},
           {head.x + 0.1f * s, head.y + 0.12f * s - static_cast<float>(i) * 0.09f * s}, 0.02f * s,
           kGold);
  c.ellipse({head.x + 0.06f * s, head.y}, 0.09f * s, 0.11f * s, coat);
  c.ellipse({head.x + 0.1f * s, head.y + 0.03f * s}, 0.02f * s, 0.015f * s,
            tier == 'Z' ? kCarnelian : kKohl);
  if (tier == 'Z')
    c.ellipse({head.x + 0.05f * s, head.y + 0.15f * s}, 0.03f * s, 0.04f * s, kCarnelian);
  if (tier != 'X') c.ellipse({head.x - 0.02f * s, head.y - 0.17f * s}, 0.12f * s, 0.04f * s, kGold);
  c.pop();
}

// A ghostly spirit: a wrapped, floating shade with bird wings; it swoops.
void drawSpirit(Canvas& c, float w, float h, Pose pose, int frame, char tier) {
  const Colour glow = tier == 'Z' ? kGoldLight : tier == 'Y' ? kLapisLight : kTurquoise;
  const int f = frame % 32;
  // `f % 8` repeats the wave every eight frames, so it floats in any pose instead of only when it
  // moves.
  const float bob = 0.05f * h * std::sin((static_cast<float>(f % 8) + 0.5f) / 4.0f * kPi);
  float swoop = 0.0f;
  if (pose == Pose::Attack) swoop = std::sin(kPi * (static_cast<float>(f) + 0.5f) / kAttackFrames);
  if (pose == Pose::WindUp) swoop = -0.35f * windUpOf(f);  // draws back, rising to swoop
  c.push();
  if (pose == Pose::Dead) {
    // Unlike the other enemies it fades out entirely: at frame 6 the product 6/7 * 1.2 is past 1,
    // so nothing remains in the last two frames.
    const float u = clamp01(static_cast<float>(f) / (kDeathFrames - 1) * 1.2f);
    c.fade(1.0f - u);
    c.scale(1.0f + u * 0.5f, 1.0f - u * 0.3f, {0.0f, 0.3f * h});
  }
  // Stays 0.1 h off the ground even at rest; a negative `swoop` in the wind-up draws it back.
  c.translate({0.2f * w * swoop, bob + 0.1f * h});
  if (pose == Pose::Hurt) c.rotate(0.25f, {0.0f, 0.5f * h});
  c.ellipse({0.0f, 0.45f * h}, 0.5f * w, 0.36f * h, withA(glow, 0.18f));
  // Added to the height of the wing tips: held high for the attack, rising step by step in the
  // wind-up, beating in other poses.
  const float flap = pose == Pose::Attack   ? 0.3f
                     : pose == Pose::WindUp ? 0.12f + 0.25f * windUpOf(f)
                                            : 0.12f * std::sin(static_cast<float>(f));
  // The same wing mirrored by `dir`; the one behind comes first and is darker.
  for (int side = 0; side < 2; ++side) {
    const float dir = side == 0 ? -1.0f : 1.0f;
    c.poly({{0.0f, 0.62f * h},
            {dir * 0.7f * w, (0.85f + flap) * h},
            {dir * 0.6f * w, 0.6f * h},
            {dir * 0.35f * w, 0.5f * h}},
           withA(side == 0 ? shade(glow, -0.4f) : glow, 0.85f));
  }
  c.poly({{-0.16f * w, 0.72f * h},
          {0.18f * w, 0.72f * h},
          {0.12f * w, 0.15f * h},
          {0.0f, 0.05f * h},
          {-0.14f * w, 0.15f * h}},
         withA(kPapyrus, 0.92f));
  for (int i = 0; i < 4; ++i)
    c.line({-0.14f * w, 0.25f * h + static_cast<float>(i) * 0.11f * h},
           {0.14f * w, 0.3f * h + static_cast<float>(i) * 0.11f * h}, 0.02f * h,
           withA(shade(kPapyrus, -0.3f), 0.9f));
  c.ellipse({0.02f * w, 0.8f * h}, 0.15f * w, 0.1f * h, withA(kPapyrus, 0.95f));
  c.ellipse({0.08f * w, 0.81f * h}, 0.05f * w, 0.025f * h, glow);
  c.ellipse({-0.04f * w, 0.81f * h}, 0.04f * w, 0.022f * h, glow);
  if (tier != 'X') c.line({-0.15f * w, 0.7f * h}, {0.17f * w, 0.7f * h}, 0.03f * h, kGold);
  if (tier == 'Z') c.ellipse({0.02f * w, 0.92f * h}, 0.12f * w, 0.06f * h, kGold);
  c.pop();
}

// `kind` is read by position, as family letter, number and tier letter. "G3Y" is a sphinx of the
// second tier. Characters that are missing count as E, 1 and X, so an empty name gives a jackal of
// the first tier.
void drawEnemy(Canvas& c, const std::string& kind, float w, float h, Pose pose, int frame) {
  const char family = kind.size() > 0 ? kind[0] : 'E';
  const int number = kind.size() > 1 ? kind[1] - '0' : 1;
  const char tier = kind.size() > 2 ? kind[2] : 'X';
  const int inPose = frame % 32;
  // The four creatures animate their own death, so they leave before the fade below, which is
  // meant for upright figures.
  if (family == 'E' && number == 3) return drawScarab(c, w, h, pose, frame, tier);
  if (family == 'E' && number == 4) return drawCobra(c, w, h, pose, frame, tier);
  if (family == 'G' && number == 3) return drawSphinx(c, w, h, pose, frame, tier);
  if (family == 'G' && number == 4) return drawSpirit(c, w, h, pose, frame, tier);
  c.push();
  // Waits until the body is nearly down: frame 4 is still solid and frame 7 is at 0.4.
  if (pose == Pose::Dead) c.fade(1.0f - 0.6f * clamp01((static_cast<float>(inPose) - 4.0f) / 3.0f));
  drawFigure(c, enemyFigure(family, number, tier), h, pose, inPose);
  c.pop();
}

// ---- ground -------------------------------------------------------------------------------

void drawGround(Canvas& c, const std::string& detail, float w, float h) {
  // The detail is "set/piece". Without a slash both parts are the whole text, because npos + 1
  // wraps round to 0; "grass" alone is then the grass set with a piece that gets no end cap.
  const std::string set = detail.substr(0, detail.find('/'));
  const std::string piece = detail.substr(detail.find('/') + 1);
  const float x0 = -w * 0.5f;
  const float x1 = w * 0.5f;
  // The plain sandstone look, also used for a set with no branch below.
  Colour stone = kSandstone;
  Colour mortar = kSandDark;
  if (set == "magic") {
    stone = {0.30f, 0.24f, 0.52f};
    mortar = kLapisDark;
  }
  c.gradient(x0, 0.0f, x1, h, shade(stone, 0.1f), shade(stone, -0.2f));
  // Two courses of blocks, the joints staggered.
  c.rect(x0, h * 0.48f, x1, h * 0.52f, withA(mortar, 0.8f));
  c.rect(x0, 0.0f, x1, h * 0.03f, withA(mortar, 0.8f));
  // The upper joint is in the middle and the lower course has a half joint at each edge, so two
  // blocks side by side complete it between them.
  c.rect(x0 + w * 0.48f, h * 0.52f, x0 + w * 0.52f, h, withA(mortar, 0.7f));
  c.rect(x0, 0.0f, x0 + w * 0.03f, h * 0.48f, withA(mortar, 0.7f));
  c.rect(x1 - w * 0.03f, 0.0f, x1, h * 0.48f, withA(mortar, 0.7f));
  // Speckles of the stone.
  std::uint32_t seed = 0x9e3779b9u;
  // Starts from the same seed on each call, so the speckles do not flicker between draws, and
  // blocks of one size share a pattern. The unsigned arithmetic is meant to wrap.
  for (int i = 0; i < 14; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly; divided by 2^24 the result
    // is from 0 up to but not including 1.
    const float u = static_cast<float>(seed >> 8) / 16777216.0f;
    seed = seed * 1664525u + 1013904223u;
    const float v = static_cast<float>(seed >> 8) / 16777216.0f;
    c.ellipse({x0 + u * w, v * h * 0.9f}, 0.02f * w, 0.015f * h, withA(shade(stone, -0.35f), 0.5f));
  }
  if (set == "magic") {
    // Glowing glyph lines in gold and turquoise.
    c.path({{x0 + 0.2f * w, 0.25f * h}, {x0 + 0.35f * w, 0.38f * h}, {x0 + 0.5f * w, 0.25f * h}},
           0.03f * h, withA(kTurquoise, 0.9f));
    c.ring({x0 + 0.75f * w, 0.75f * h}, 0.09f * w, 0.09f * h, 0.02f * w, withA(kGoldLight, 0.9f));
    c.ellipse({x0 + 0.75f * w, 0.75f * h}, 0.03f * w, 0.03f * h, kTurquoise);
    // The trim along the walking surface comes after the stone and speckles, so the top edge stays
    // crisp.
    c.rect(x0, h * 0.9f, x1, h, kGold);
    c.rect(x0, h * 0.86f, x1, h * 0.9f, kTurquoise);
  } else if (set == "grass") {
    // A papyrus-green turf with blades over the stone.
    c.rect(x0, h * 0.78f, x1, h, kReed);
    c.rect(x0, h * 0.74f, x1, h * 0.8f, kReedDark);
    // Nine blades w/9 apart, with half a gap at either end, so the spacing carries on into the
    // next block.
    for (int i = 0; i < 9; ++i) {
      const float x = x0 + (static_cast<float>(i) + 0.5f) * w / 9.0f;
      c.poly({{x - 0.04f * w, h * 0.96f},
              {x + 0.01f * w, h * 1.0f + 0.0f},
              {x + 0.04f * w, h * 0.96f}},
             shade(kReed, 0.25f));
    }
  } else {
    c.rect(x0, h * 0.92f, x1, h, shade(kSandstone, 0.35f));
    c.rect(x0, h * 0.9f, x1, h * 0.92f, kGoldDark);
  }
  // Platform ends: a gold-banded cap.
  if (piece == "left" || piece == "right") {
    // One drawing serves both ends: `dir` points inward from the edge. On the right that reverses
    // the order of the x values, so min and max put the smaller one first again.
    const bool left = piece == "left";
    const float ex = left ? x0 : x1;
    const float dir = left ? 1.0f : -1.0f;
    c.rect(std::min(ex, ex + dir * 0.14f * w), 0.0f, std::max(ex, ex + dir * 0.14f * w), h,
           shade(stone, -0.3f));
    c.rect(std::min(ex + dir * 0.14f * w, ex + dir * 0.2f * w), 0.0f,
           std::max(ex + dir * 0.14f * w, ex + dir * 0.2f * w), h, kGold);
    c.rect(std::min(ex + dir * 0.2f * w, ex + dir * 0.24f * w), 0.0f,
           std::max(ex + dir * 0.2f * w, ex + dir * 0.24f * w), h, kLapis);
    c.ellipse({ex + dir * 0.07f * w, 0.6f * h}, 0.04f * w, 0.04f * h, kGold);
  }
}

// ---- pickups, flags, the gate -------------------------------------------------------------

void drawAnkh(Canvas& c, P centre, float s, Colour colour) {
  // About `s` tall around `centre`, from -0.5 s at the foot to 0.48 s at the top of the loop.
  c.ring({centre.x, centre.y + 0.28f * s}, 0.16f * s, 0.2f * s, 0.07f * s, colour);
  c.rect(centre.x - 0.04f * s, centre.y - 0.5f * s, centre.x + 0.04f * s, centre.y + 0.1f * s,
         colour);
  c.rect(centre.x - 0.26f * s, centre.y + 0.02f * s, centre.x + 0.26f * s, centre.y + 0.1f * s,
         colour);
}

// `squeeze` is the visible share of the width, from 1 face on to 0 edge on; the height never
// changes, and that makes the coin seem to spin.
void drawCoinFace(Canvas& c, P centre, float r, float squeeze) {
  // Keeps a sliver of 8% of the radius, or the coin would vanish when edge on.
  const float rx = std::max(0.08f * r, r * squeeze);
  // The dark copy slides sideways as the coin turns and so shows as its thickness; face on, the
  // shift is zero and it is hidden.
  c.ellipse({centre.x + (1.0f - squeeze) * 0.08f * r, centre.y}, rx, r, kGoldDark);
  c.ellipse(centre, rx, r, kGold);
  c.ring(centre, rx, r, 0.14f * r, kGoldLight);
  // The sign is squeezed along with the coin, and left out below about a third of the width, where
  // it would be only a smear.
  if (squeeze > 0.35f) {
    c.push();
    c.scale(squeeze, 1.0f, centre);
    drawAnkh(c, {centre.x, centre.y - 0.05f * r}, r * 1.1f, kGoldDark);
    c.pop();
  }
  c.ellipse({centre.x - 0.35f * rx, centre.y + 0.4f * r}, 0.18f * rx, 0.12f * r,
            withA(kLinen, 0.7f));
}

void drawFlag(Canvas& c, float w, float h, int frame) {
  // Relies on the numbering of `frameOf`: 0 is the flag not yet reached, anything above is raised.
  const bool raised = frame > 0;
  const float x = -0.25f * w;
  c.rect(x - 0.06f * w, 0.0f, x + 0.06f * w, 0.95f * h, kSandDark);
  c.ellipse({x, 0.97f * h}, 0.12f * w, 0.03f * h, raised ? kGold : kSandDark);
  c.rect(x - 0.2f * w, 0.0f, x + 0.2f * w, 0.04f * h, shade(kSandstone, -0.2f));
  const float top = raised ? 0.93f * h : 0.45f * h;
  const float len = raised ? 1.5f * w : 1.1f * w;
  const float droop = raised ? 0.0f : 0.1f * h;
  // Frames 1, 2 and 3 give sines of about 0.86, -0.87 and 0.02, so the cloth bulges one way, then
  // the other, then lies almost flat.
  const float wave = raised ? 0.03f * h * std::sin(static_cast<float>(frame) * 2.1f) : 0.0f;
  const Colour cloth = raised ? kLapis : Colour{0.55f, 0.5f, 0.45f};
  c.poly({{x, top},
          {x + len * 0.5f, top + wave},
          {x + len, top - droop - 0.02f * h},
          {x + len, top - droop - 0.22f * h},
          {x + len * 0.5f, top - 0.22f * h - wave},
          {x, top - 0.24f * h}},
         cloth);
  if (raised) {
    // The eye of Horus in gold on lapis.
    const P eye{x + len * 0.5f, top - 0.11f * h};
    c.ellipse(eye, 0.22f * w, 0.04f * h, kGoldLight);
    c.ellipse(eye, 0.08f * w, 0.035f * h, kKohl);
    c.path({{eye.x - 0.05f * w, eye.y - 0.035f * h},
            {eye.x - 0.08f * w, eye.y - 0.08f * h},
            {eye.x + 0.02f * w, eye.y - 0.1f * h}},
           0.04f * w, kGoldLight);
    c.rect(x + len * 0.02f, top - 0.235f * h, x + len, top - 0.215f * h, kGold);
  }
}

// `part` is a name such as a side followed by a body part, searched for known words; one with no
// known word is drawn as a plain limb. The halo and ring are the same for every part and come
// first.
void drawOsirisPart(Canvas& c, const std::string& part, float w, float h, int frame) {
  const P centre{0.0f, h * 0.5f};
  const float s = std::min(w, h);
  // Over frames 0 to 3 this is 0.5, 1, 0.5 and 0.
  const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(frame) / 4.0f * 2.0f * kPi);
  c.ellipse(centre, 0.62f * s, 0.62f * s, withA(kGoldLight, 0.18f + 0.12f * pulse));
  c.ring(centre, 0.5f * s, 0.5f * s, 0.05f * s, withA(kGold, 0.85f));
  const Colour g = kOsirisGreen;
  const Colour dark = shade(g, -0.4f);
  // Only a name that begins with "Right" is mirrored; the left form is the one the shapes below
  // are written for.
  const bool right = part.find("Right") == 0;
  c.push();
  if (right) c.scale(-1.0f, 1.0f, centre);
  // The search minds case, and the tests depend on that: "Forearm" and "Heart" contain "ear" but
  // not "Ear". It is also why "Arm" and "Forearm" have to be asked for separately further down.
  auto has = [&](const char* s2) { return part.find(s2) != std::string::npos; };
  if (has("Brain")) {
    c.ellipse(centre, 0.3f * s, 0.22f * s, {0.85f, 0.55f, 0.6f});
    c.path({{-0.2f * s, centre.y},
            {-0.05f * s, centre.y + 0.1f * s},
            {0.1f * s, centre.y - 0.05f * s},
            {0.22f * s, centre.y + 0.05f * s}},
           0.03f * s, {0.6f, 0.3f, 0.35f});
  } else if (has("Heart")) {
    c.ellipse({-0.1f * s, centre.y + 0.08f * s}, 0.13f * s, 0.13f * s, kCarnelian);
    c.ellipse({0.1f * s, centre.y + 0.08f * s}, 0.13f * s, 0.13f * s, kCarnelian);
    c.poly({{-0.23f * s, centre.y + 0.04f * s},
            {0.23f * s, centre.y + 0.04f * s},
            {0.0f, centre.y - 0.25f * s}},
           kCarnelian);
  } else if (has("Head")) {
    c.ellipse(centre, 0.2f * s, 0.24f * s, g);
    c.poly({{-0.12f * s, centre.y + 0.2f * s},
            {-0.05f * s, centre.y + 0.42f * s},
            {0.05f * s, centre.y + 0.42f * s},
            {0.12f * s, centre.y + 0.2f * s}},
           kLinen);
    c.poly({{0.05f * s, centre.y - 0.2f * s},
            {0.0f, centre.y - 0.38f * s},
            {0.1f * s, centre.y - 0.35f * s}},
           kLapis);
  } else if (has("Eye")) {
    c.ellipse(centre, 0.3f * s, 0.12f * s, kLinen);
    c.ellipse(centre, 0.1f * s, 0.1f * s, kKohl);
    c.path({{-0.32f * s, centre.y + 0.15f * s}, {0.3f * s, centre.y + 0.17f * s}}, 0.05f * s,
           kKohl);
    c.path({{-0.05f * s, centre.y - 0.1f * s},
            {-0.1f * s, centre.y - 0.28f * s},
            {0.05f * s, centre.y - 0.3f * s}},
           0.05f * s, kKohl);
  } else if (has("Ear")) {
    c.ring(centre, 0.18f * s, 0.26f * s, 0.09f * s, g);
    c.ellipse({-0.05f * s, centre.y}, 0.05f * s, 0.1f * s, dark);
  } else if (has("Torso")) {
    c.poly({{-0.25f * s, centre.y + 0.28f * s},
            {0.25f * s, centre.y + 0.28f * s},
            {0.15f * s, centre.y - 0.28f * s},
            {-0.15f * s, centre.y - 0.28f * s}},
           g);
    c.ellipse({0.0f, centre.y + 0.22f * s}, 0.24f * s, 0.07f * s, kGold);
  } else if (has("Butt")) {
    c.ellipse({-0.12f * s, centre.y}, 0.16f * s, 0.2f * s, g);
    c.ellipse({0.12f * s, centre.y}, 0.16f * s, 0.2f * s, shade(g, -0.1f));
    c.rect(-0.28f * s, centre.y + 0.1f * s, 0.28f * s, centre.y + 0.2f * s, kLinen);
  } else if (has("Neck")) {
    c.rect(-0.1f * s, centre.y - 0.2f * s, 0.1f * s, centre.y + 0.2f * s, g);
    c.ellipse({0.0f, centre.y - 0.18f * s}, 0.26f * s, 0.08f * s, kGold);
  } else if (has("Palm")) {
    c.ellipse(centre, 0.15f * s, 0.17f * s, g);
    for (int i = 0; i < 4; ++i)
      c.line({-0.1f * s + static_cast<float>(i) * 0.065f * s, centre.y + 0.1f * s},
             {-0.12f * s + static_cast<float>(i) * 0.07f * s, centre.y + 0.32f * s}, 0.05f * s, g);
    c.line({0.12f * s, centre.y}, {0.28f * s, centre.y + 0.1f * s}, 0.05f * s, g);
  } else if (has("Foot")) {
    c.poly({{-0.1f * s, centre.y + 0.25f * s},
            {0.05f * s, centre.y + 0.25f * s},
            {0.06f * s, centre.y - 0.1f * s},
            {0.3f * s, centre.y - 0.12f * s},
            {0.3f * s, centre.y - 0.22f * s},
            {-0.12f * s, centre.y - 0.22f * s}},
           g);
  } else {
    // Limbs: arms, forearms, shoulders, thighs, shanks, each at its own angle and thickness.
    float angle = 0.5f;
    // The starting angle and thickness are those of the upper arm; the other limbs replace both.
    float thick = 0.13f;
    if (has("Forearm"))
      angle = 0.9f, thick = 0.1f;
    else if (has("Shoulder"))
      angle = 0.2f, thick = 0.18f;
    else if (has("Thigh"))
      angle = -0.3f, thick = 0.17f;
    else if (has("Shank"))
      angle = -0.1f, thick = 0.12f;
    // The ends lie opposite each other at 0.26 s from the middle, so each limb is 0.52 s long and
    // centred in the ring whatever its angle.
    const P a = along(centre, angle + kPi, 0.26f * s);
    const P b = along(centre, angle, 0.26f * s);
    c.line(a, b, thick * s, g);
    c.line(a, b, thick * s * 0.3f, withA(shade(g, 0.3f), 0.6f));
    c.ellipse(a, 0.5f * thick * s, 0.5f * thick * s, dark);
    // The gold band is for arms only and sits at the lower end, away from the dark joint.
    if (has("Arm") || has("Forearm")) c.ellipse(b, 0.05f * s, 0.05f * s, kGold);
  }
  c.pop();
}

void drawGate(Canvas& c, float w, float h, int frame) {
  // A temple pylon: two sloping towers, a lintel with the winged sun, light in the doorway.
  // The level end's volume reaches from inside its block, whose top is at 0.6 of its height,
  // to above the heroine: the pylon stands on the block and rises above the volume.
  c.push();
  c.translate({0.0f, 0.58f * h});
  c.scale(1.0f, 0.95f, {0.0f, 0.0f});
  const float base = 0.02f * h;
  const float top = 0.92f * h;
  const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(frame) / 4.0f * 2.0f * kPi);
  // Mirrors one tower with `dir`. The min and max around the rectangles keep their left edge below
  // their right one on the mirrored side.
  for (int side = 0; side < 2; ++side) {
    const float dir = side == 0 ? -1.0f : 1.0f;
    const std::vector<P> tower = {{dir * 0.2f * w, base},
                                  {dir * 0.5f * w, base},
                                  {dir * 0.43f * w, top},
                                  {dir * 0.2f * w, top}};
    c.poly(tower, kSandstone);
    c.line({dir * 0.43f * w, top}, {dir * 0.5f * w, base}, 0.03f * w, shade(kSandstone, -0.3f));
    for (int i = 0; i < 4; ++i) {
      const float y = base + (top - base) * (0.2f + 0.2f * static_cast<float>(i));
      c.rect(std::min(dir * 0.25f * w, dir * 0.4f * w), y,
             std::max(dir * 0.25f * w, dir * 0.4f * w), y + 0.012f * h, kSandDark);
    }
    c.rect(std::min(dir * 0.2f * w, dir * 0.44f * w), top - 0.03f * h,
           std::max(dir * 0.2f * w, dir * 0.44f * w), top, kGold);
  }
  // Two layers of light that pulse together, the inner narrower and paler, so the doorway is
  // brightest in the middle. The lintel below is painted afterwards and closes the top.
  c.rect(-0.2f * w, base, 0.2f * w, 0.62f * h, withA(kGoldLight, 0.45f + 0.35f * pulse));
  c.rect(-0.15f * w, base, 0.15f * w, 0.58f * h, withA(kLinen, 0.35f + 0.4f * pulse));
  c.rect(-0.24f * w, 0.62f * h, 0.24f * w, 0.7f * h, kSandstone);
  c.rect(-0.24f * w, 0.69f * h, 0.24f * w, 0.71f * h, kLapis);
  // The winged sun disk.
  c.ellipse({0.0f, 0.665f * h}, 0.045f * w, 0.018f * h, kCarnelian);
  for (int side = 0; side < 2; ++side) {
    const float dir = side == 0 ? -1.0f : 1.0f;
    c.poly({{dir * 0.04f * w, 0.67f * h},
            {dir * 0.22f * w, 0.68f * h},
            {dir * 0.2f * w, 0.655f * h},
            {dir * 0.05f * w, 0.655f * h}},
           kGold);
  }
  c.rect(-0.55f * w, base - 0.01f * h, 0.55f * w, base, kGold);
  c.pop();
}

void drawKeyIcon(Canvas& c, float w, float h) {
  const float s = std::min(w, h);
  // The dark copy first and the gold one slightly up and to the left of it, which gives the key a
  // shaded edge.
  drawAnkh(c, {0.0f, h * 0.5f}, s * 0.95f, kGoldDark);
  drawAnkh(c, {-0.02f * s, h * 0.52f}, s * 0.9f, kGold);
}

// ---- backgrounds --------------------------------------------------------------------------

struct Sky {
  Colour top;
  Colour bottom;
};

// An unknown name gets the sky of the dunes instead of an error.
Sky skyOf(const std::string& kind) {
  if (kind == "night") return {{0.02f, 0.03f, 0.12f}, {0.10f, 0.14f, 0.36f}};
  if (kind == "pyramids") return {{0.95f, 0.62f, 0.32f}, {0.99f, 0.86f, 0.58f}};
  if (kind == "palms") return {{0.36f, 0.62f, 0.90f}, {0.85f, 0.92f, 0.95f}};
  if (kind == "columns") return {{0.52f, 0.40f, 0.62f}, {0.98f, 0.74f, 0.52f}};
  return {{0.45f, 0.70f, 0.92f}, {0.98f, 0.88f, 0.68f}};  // dunes
}

// Rolling hills across the width, repeating seamlessly.
void hills(Canvas& c, float w, float base, float amp, float waves, float phase, Colour colour) {
  // The outline joins up across the width only when `waves` is a whole number, since both sines
  // are then back at their start; the calls here use 2 and 3. The sum stays within `amp` of
  // `base`.
  std::vector<P> pts;
  constexpr int kSteps = 64;
  for (int i = 0; i <= kSteps; ++i) {
    const float x = w * static_cast<float>(i) / kSteps;
    const float t = 2.0f * kPi * waves * static_cast<float>(i) / kSteps + phase;
    pts.push_back({x, base + amp * (0.6f * std::sin(t) + 0.4f * std::sin(2.0f * t + 1.3f))});
  }
  // The two corners at the bottom close the curve into a filled area down to y = 0.
  pts.push_back({w, 0.0f});
  pts.push_back({0.0f, 0.0f});
  c.poly(pts, colour);
}

// The apex is at 0.9 of `size`, and the edge between the lit and the dark face meets the ground
// 0.15 to the right. The cap begins at 0.79, where the sides are still about 0.12 from the middle,
// so its corners lie on them.
void pyramid(Canvas& c, float x, float base, float size, Colour lit, Colour dark) {
  c.poly({{x - size, base}, {x, base + size * 0.9f}, {x + size * 0.15f, base}}, lit);
  c.poly({{x + size * 0.15f, base}, {x, base + size * 0.9f}, {x + size, base}}, dark);
  c.poly({{x - size * 0.12f, base + size * 0.79f},
          {x, base + size * 0.9f},
          {x + size * 0.12f, base + size * 0.79f}},
         kGoldLight);
}

void palm(Canvas& c, float x, float base, float size, Colour trunk, Colour leaves) {
  c.path({{x, base}, {x + 0.08f * size, base + 0.5f * size}, {x + 0.05f * size, base + size}},
         0.06f * size, trunk);
  const P top{x + 0.05f * size, base + size};
  // Six leaves at angles from -1.1 to 1.15, spread almost evenly to both sides. Each rises first
  // and then droops to a point below the crown.
  for (int i = 0; i < 6; ++i) {
    const float a = -1.1f + static_cast<float>(i) * 0.45f;
    const P mid{top.x + std::sin(a) * 0.25f * size, top.y + 0.12f * size};
    const P end{top.x + std::sin(a) * 0.5f * size,
                top.y - 0.1f * size + std::cos(a) * 0.05f * size};
    c.path({top, mid, end}, 0.07f * size, leaves);
  }
  c.ellipse(top, 0.06f * size, 0.05f * size, shade(trunk, -0.3f));
}

void column(Canvas& c, float x, float base, float height, float width, Colour stone) {
  c.rect(x - width * 0.5f, base, x + width * 0.5f, base + height, stone);
  c.rect(x - width * 0.5f, base, x - width * 0.3f, base + height, shade(stone, -0.2f));
  // Pairs of lapis and gold bands at 0.3, 0.5 and 0.7 of the height. With the capital and slab on
  // top, the column is 1.14 times `height` tall.
  for (int i = 0; i < 3; ++i) {
    const float y = base + height * (0.3f + 0.2f * static_cast<float>(i));
    c.rect(x - width * 0.5f, y, x + width * 0.5f, y + height * 0.025f, kLapis);
    c.rect(x - width * 0.5f, y + height * 0.03f, x + width * 0.5f, y + height * 0.045f, kGold);
  }
  // A lotus capital.
  c.poly({{x - width * 0.5f, base + height},
          {x - width * 0.85f, base + height * 1.1f},
          {x + width * 0.85f, base + height * 1.1f},
          {x + width * 0.5f, base + height}},
         kReed);
  c.rect(x - width * 0.9f, base + height * 1.1f, x + width * 0.9f, base + height * 1.14f, stone);
}

}  // namespace

// Splits the layers as `drawBackground` does: 0 is the far one and any other number the near one,
// so a new layer would need a change in both.
float parallaxOf(int layer) {
  return layer == 0 ? 0.2f : 0.5f;
}

// Layer 0 paints the whole area with sky and distant shapes and returns. The other layer paints
// only its own things and leaves the rest untouched, so it has to go over the first.
void drawBackground(Canvas& c, const std::string& kind, int layer, float w, float h) {
  const Sky sky = skyOf(kind);
  const bool night = kind == "night";
  if (layer == 0) {
    c.gradient(0.0f, 0.0f, w, h, sky.top, sky.bottom);
    if (night) {
      // A fixed seed puts the stars in the same places on every draw.
      std::uint32_t seed = 12345u;
      for (int i = 0; i < 140; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 16777216.0f * w;
        seed = seed * 1664525u + 1013904223u;
        // Keeps the stars in the upper 65% of the picture, clear of the horizon at 0.36 h.
        const float y = (0.35f + 0.65f * static_cast<float>(seed >> 8) / 16777216.0f) * h;
        const float r = (i % 7 == 0 ? 0.004f : 0.0022f) * h;
        c.ellipse({x, y}, r, r, withA(kLinen, i % 3 == 0 ? 1.0f : 0.7f));
      }
      c.ellipse({0.78f * w, 0.8f * h}, 0.07f * h, 0.07f * h, kPapyrus);
      // A disc in the sky's colour, slightly up and to the left, covers most of the moon and
      // leaves the crescent.
      c.ellipse({0.765f * w, 0.81f * h}, 0.06f * h, 0.062f * h, sky.top);  // a crescent
    } else {
      const P sun{kind == "columns" ? 0.3f * w : 0.75f * w,
                  kind == "pyramids" ? 0.55f * h : 0.8f * h};
      c.ellipse(sun, 0.13f * h, 0.13f * h, withA(kGoldLight, 0.35f));
      c.ellipse(sun, 0.08f * h, 0.08f * h, {1.0f, 0.95f, 0.75f});
    }
    // Far away, on the same layer: pale dunes, pyramids or a temple front.
    const Colour far = night ? Colour{0.08f, 0.10f, 0.26f} : mix(sky.bottom, kSandstone, 0.55f);
    const Colour farDark = shade(far, -0.15f);
    // The night shows the pyramids too, in its own dark colours.
    if (kind == "pyramids" || night) {
      pyramid(c, 0.22f * w, 0.36f * h, 0.22f * h, far, farDark);
      pyramid(c, 0.45f * w, 0.36f * h, 0.3f * h, far, farDark);
      pyramid(c, 0.68f * w, 0.36f * h, 0.16f * h, far, farDark);
    } else if (kind == "columns") {
      c.rect(0.1f * w, 0.36f * h, 0.9f * w, 0.62f * h, far);
      for (int i = 0; i < 8; ++i)
        c.rect((0.14f + 0.1f * static_cast<float>(i)) * w, 0.36f * h,
               (0.17f + 0.1f * static_cast<float>(i)) * w, 0.6f * h, farDark);
      c.rect(0.08f * w, 0.62f * h, 0.92f * w, 0.66f * h, farDark);
    } else if (kind == "palms") {
      c.rect(0.0f, 0.3f * h, w, 0.36f * h, {0.35f, 0.58f, 0.78f});  // the Nile
      c.rect(0.0f, 0.33f * h, w, 0.335f * h, withA(kLinen, 0.6f));
    }
    // Goes last, so the hills cover the feet of what stands on the horizon at 0.36 h.
    hills(c, w, 0.36f * h, 0.03f * h, 2.0f, 0.3f, far);
    return;
  }
  // Near: darker dunes with the kind's own things.
  const Colour near = night ? Colour{0.05f, 0.06f, 0.16f} : mix(kSandstone, kSandDark, 0.35f);
  if (kind == "palms") {
    for (int i = 0; i < 4; ++i)
      palm(c, (0.12f + 0.25f * static_cast<float>(i)) * w, 0.28f * h,
           (0.3f + 0.05f * static_cast<float>(i % 2)) * h, {0.45f, 0.32f, 0.2f}, kReedDark);
    // The sine of the index varies the tips between 0.33 h and 0.39 h without random numbers, so
    // the reeds look uneven but never change.
    for (int i = 0; i < 30; ++i) {
      const float x = static_cast<float>(i) / 30.0f * w;
      c.line({x, 0.26f * h},
             {x + 0.01f * w, 0.36f * h + 0.03f * h * std::sin(static_cast<float>(i))}, 0.004f * h,
             kReed);
    }
  } else if (kind == "columns") {
    // Columns stand at 0.125, 0.375, 0.625 and 0.875 of the width. Half a gap is left at either
    // side, so the row goes on evenly when the picture repeats.
    for (int i = 0; i < 4; ++i)
      column(c, (0.125f + 0.25f * static_cast<float>(i)) * w, 0.25f * h, 0.5f * h, 0.05f * w,
             shade(kSandstone, -0.05f));
    c.rect(0.0f, 0.8f * h, w, 0.84f * h, kSandstone);
    c.rect(0.0f, 0.84f * h, w, 0.86f * h, kGold);
  } else if (kind == "dunes") {
    c.rect(0.62f * w, 0.28f * h, 0.64f * w, 0.5f * h, kSandstone);  // an obelisk
    c.poly({{0.615f * w, 0.5f * h}, {0.63f * w, 0.53f * h}, {0.645f * w, 0.5f * h}}, kGold);
  } else if (night) {
    palm(c, 0.3f * w, 0.27f * h, 0.28f * h, {0.04f, 0.04f, 0.1f}, {0.04f, 0.06f, 0.12f});
    palm(c, 0.8f * w, 0.27f * h, 0.22f * h, {0.04f, 0.04f, 0.1f}, {0.04f, 0.06f, 0.12f});
  }
  // Paints over the feet of the palms, reeds, columns and obelisk, which start between 0.25 h and
  // 0.28 h. The pyramids have nothing else on this layer.
  hills(c, w, 0.27f * h, 0.045f * h, 3.0f, 1.7f, near);
}

// Layers from back to front: the focus glow, the shadow, the rim, the dark face, its lighter upper
// half, then highlight and studs. Each is inset from the one before, so its edge stays visible.
void drawButton(Canvas& c, ButtonLook look, Colour tint, float w, float h, float rimSide) {
  // A tint of nearly pure white means that no colour was asked for, and the button gets lapis. The
  // margin allows for rounding.
  const bool plain = tint.r > 0.99f && tint.g > 0.99f && tint.b > 0.99f;
  Colour face = plain ? kLapis : tint.withAlpha(1.0f);
  Colour rim = kGold;
  float drop = 0.0f;
  switch (look) {
    case ButtonLook::Pressed:
      face = shade(face, -0.35f);
      rim = kGoldDark;
      drop = 0.04f * h;
      break;
    case ButtonLook::Inert:
      // Mostly grey but with a quarter of the button's own colour, so an inert button can still be
      // told from its neighbours.
      face = mix(face, {0.42f, 0.38f, 0.34f}, 0.75f);
      rim = {0.55f, 0.5f, 0.42f};
      break;
    default:
      break;
  }
  // Corners and rim come from `rimSide` when it is positive, so buttons of different sizes can
  // share one rim; it cannot exceed the real sides. For 300 by 120 with a `rimSide` of 60 the
  // radius is 13.2 and not 26.4.
  const float side = rimSide > 0.0f ? std::min({w, h, rimSide}) : std::min(w, h);
  const float r = 0.22f * side;
  // At least one unit, or the rim of a very small button would disappear.
  const float e = std::max(1.0f, 0.06f * side);
  if (look == ButtonLook::Focused) {
    c.roundRect(0.0f, 0.0f, w, h, r, kGoldLight);
    c.roundRect(e * 0.6f, e * 0.6f, w - e * 0.6f, h - e * 0.6f, r, kTurquoise);
  }
  // A pressed button has no shadow, which helps it look pushed in.
  if (look != ButtonLook::Pressed)
    c.roundRect(e, 0.0f, w - e, h - 2.0f * e, r, withA(kKohl, 0.45f));  // shadow
  // One `drop` is taken off here and two are added where the rim and face begin, so a pressed
  // button's lower edge ends one `drop` higher while its top stays. With h = 50 and e = 3 it moves
  // from 3.6 to 5.6.
  const float y0 = e * 1.2f - drop;
  const float y1 = h - e;
  c.roundRect(e, y0 + drop * 2.0f, w - e, y1 - drop * 0.0f, r, rim);
  c.roundRect(e * 2.2f, y0 + e * 1.2f + drop * 2.0f, w - e * 2.2f, y1 - e * 1.2f, r * 0.8f,
              shade(face, -0.2f));
  c.roundRect(e * 2.2f, (y0 + y1) * 0.5f + drop, w - e * 2.2f, y1 - e * 1.2f, r * 0.8f,
              shade(face, 0.12f));
  if (look != ButtonLook::Inert) {
    c.rect(e * 3.0f + r, y1 - e * 2.4f, w - e * 3.0f - r, y1 - e * 1.8f, withA(kGoldLight, 0.5f));
    // Small lapis-and-gold studs at the ends, like inlay (not on a narrow button, whose caption
    // reaches its ends).
    if (w >= 1.5f * h)
      c.ellipse({e * 2.2f + r * 0.6f, (y0 + y1) * 0.5f + drop}, e * 0.7f, e * 0.7f, kGoldLight);
    if (w >= 1.5f * h)
      c.ellipse({w - e * 2.2f - r * 0.6f, (y0 + y1) * 0.5f + drop}, e * 0.7f, e * 0.7f, kGoldLight);
  }
}

// ---- the choice screens' cards ------------------------------------------------------------

namespace {

// The niche a portrait stands in: dark lapis under a gold rim, with a pale sun behind.
void drawNiche(Canvas& c, float w, float h, float sunY) {
  // Rim and corners come from the shorter side, so they look alike in tall and wide cards.
  const float m = std::min(w, h);
  const float e = 0.035f * m;
  const float r = 0.1f * m;
  c.roundRect(-0.5f * w, 0.0f, 0.5f * w, h, r, kGoldDark);
  c.roundRect(-0.5f * w + e * 0.5f, e * 0.5f, 0.5f * w - e * 0.5f, h - e * 0.5f, r, kGold);
  c.roundRect(-0.5f * w + e, e, 0.5f * w - e, h - e, r * 0.8f, kLapisDark);
  c.ellipse({0.0f, sunY}, 0.3f * m, 0.3f * m, withA(kGold, 0.16f));
  c.ellipse({0.0f, sunY}, 0.2f * m, 0.2f * m, withA(kGoldLight, 0.14f));
}

// The height is bounded by both sides of the card. At 100 by 200 the rim is 3.5, and of 176 by
// height and 93 / 0.9 = 103 by width the smaller wins. The figure stands still, at frame 0, with
// the first weapon of her tier.
void drawHeroinePortrait(Canvas& c, char tier, float w, float h) {
  drawNiche(c, w, h, 0.7f * h);
  const float e = 0.035f * std::min(w, h);
  // The figure with her weapon and (the third tier) her wings reaches about 0.45 of its height
  // to either side.
  const float H = std::min(0.88f * h, (w - 2.0f * e) / 0.9f);
  const float floor = e + 0.04f * h;
  c.ellipse({0.0f, floor}, 0.28f * H, 0.035f * H, withA(kKohl, 0.55f));
  c.push();
  // `drawFigure` puts the feet at the origin, so moving the origin up to the niche's floor is what
  // makes her stand on it.
  c.translate({-0.04f * H, floor});
  drawFigure(c, heroine(tier, std::string("w1") + tier), H, Pose::Idle, 0);
  c.pop();
}

// How far each weapon kind's drawing reaches along its own axis, from behind the hand to the
// tip, in weapon scales (see drawWeapon).
std::pair<float, float> weaponSpan(int kind) {
  // Must be kept equal to the farthest points in `drawWeapon`; if the two differ, the portrait is
  // off centre or touches the rim. Only the length counts, not the width of a blade.
  switch (kind) {
    case 1:
      return {-0.04f, 0.36f};
    case 2:
      return {-0.25f, 0.62f};
    case 3:
      return {-0.08f, 0.55f};
    case 4:
      return {-0.35f, 0.95f};
    case 5:
      return {-0.3f, 0.71f};
    default:
      return {-0.04f, 0.42f};
  }
}

void drawWeaponPortrait(Canvas& c, const std::string& id, float w, float h) {
  drawNiche(c, w, h, 0.55f * h);
  const WeaponLook look = weaponOf(id);
  const auto [from, to] = weaponSpan(look.kind);
  // Laid across the niche from bottom left to top right, its whole length fitted in.
  const float angle = 0.75f * kPi;
  const float room = std::min(w, h) * 0.74f;
  // At 135 degrees a length covers 0.707 of itself across and up. On a square of 100 the room is
  // 74, so a dagger 0.40 long is scaled by about 262 and a lance 1.30 long by about 80: both fill
  // the same diagonal.
  const float s = room / (std::sin(angle) * (to - from));
  const P centre{0.0f, 0.5f * h};
  // The hand is not the middle of a weapon. Moving it back by half of `from + to` puts the middle
  // of the drawn length on `centre`; for the dagger that is 0.16 of the scale.
  const P hand = along(centre, angle, -0.5f * (from + to) * s);
  // A halo in the tier's metal behind it, so the tier shows at a glance.
  const float disc = 0.36f * std::min(w, h);
  c.ellipse(centre, disc, disc, withA(kLapis, 0.55f));
  c.ring(centre, disc, disc, 0.05f * disc, withA(look.metal, 0.8f));
  c.ellipse(centre, disc * 0.8f, disc * 0.8f, withA(look.metal, 0.18f));
  drawWeapon(c, look, hand, angle, s);
}

// A padlock: the shackle over a gold body with a keyhole.
void drawLockIcon(Canvas& c, float w, float h) {
  const float s = std::min(w, h);
  // The lock is drawn in a square; this centres the square in a tall box.
  const float y0 = 0.5f * (h - s);
  // The shackle comes first, so the body covers its lower half and it seems to go into the lock.
  // The slightly larger dark shapes behind both serve as outlines.
  c.ring({0.0f, y0 + 0.64f * s}, 0.22f * s, 0.26f * s, 0.09f * s, kKohl);
  c.ring({0.0f, y0 + 0.64f * s}, 0.2f * s, 0.24f * s, 0.06f * s, kSilver);
  c.roundRect(-0.36f * s, y0 + 0.04f * s, 0.36f * s, y0 + 0.6f * s, 0.09f * s, kKohl);
  c.roundRect(-0.33f * s, y0 + 0.07f * s, 0.33f * s, y0 + 0.57f * s, 0.07f * s, kGold);
  c.rect(-0.29f * s, y0 + 0.5f * s, 0.29f * s, y0 + 0.53f * s, kGoldLight);
  c.ellipse({0.0f, y0 + 0.38f * s}, 0.07f * s, 0.07f * s, kKohl);
  c.poly({{-0.04f * s, y0 + 0.36f * s},
          {0.04f * s, y0 + 0.36f * s},
          {0.06f * s, y0 + 0.17f * s},
          {-0.06f * s, y0 + 0.17f * s}},
         kKohl);
}

// A tick in a green disc with a gold ring.
void drawCheckIcon(Canvas& c, float w, float h) {
  const float r = 0.46f * std::min(w, h);
  const P o{0.0f, 0.5f * h};
  c.ellipse(o, r, r, kKohl);
  c.ellipse(o, r * 0.92f, r * 0.92f, {0.22f, 0.6f, 0.3f});
  c.ring(o, r * 0.92f, r * 0.92f, 0.1f * r, kGold);
  c.path({{o.x - 0.42f * r, o.y + 0.02f * r},
          {o.x - 0.12f * r, o.y - 0.3f * r},
          {o.x + 0.44f * r, o.y + 0.36f * r}},
         0.2f * r, kLinen);
}

// The outline of a rectangle with corners rounded by `r`, counter-clockwise.
std::vector<P> roundedOutline(float x0, float y0, float x1, float y1, float r) {
  // Keeps the radius from going negative or past half the shorter side, where the arcs of
  // neighbouring corners would overlap.
  r = std::clamp(r, 0.0f, 0.5f * std::min(x1 - x0, y1 - y0));
  constexpr int kSteps = 8;
  // Ordered to match the angles below: corner 0 sweeps 0 to 90 degrees at the top right, corner 1
  // the next quarter at the top left, and so on. Another order would make the outline cross
  // itself.
  const P centres[4] = {{x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}, {x1 - r, y0 + r}};
  std::vector<P> points;
  points.reserve(4 * (kSteps + 1));
  for (int corner = 0; corner < 4; ++corner)
    for (int i = 0; i <= kSteps; ++i) {
      const float a = (static_cast<float>(corner) + static_cast<float>(i) / kSteps) * 0.5f * kPi;
      points.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
    }
  return points;
}

// A gold and turquoise band along the edge of the box, rounded like a button's face, with a
// gold stud at the middle of the top: the frame of a chosen card.
void drawSelectionFrame(Canvas& c, float w, float h) {
  const float m = std::min(w, h);
  const float t = 0.035f * m;
  const float r = 0.26f * m;
  const float x0 = -0.5f * w;
  const float x1 = 0.5f * w;
  // The band is the area between two outlines inset by `from` and `to`. Taking the inset off the
  // radius as well keeps both curves around the same centre, so the band is equally wide in the
  // corners.
  auto band = [&](float from, float to, Colour colour) {
    c.polys({roundedOutline(x0 + from, from, x1 - from, h - from, r - from),
             roundedOutline(x0 + to, to, x1 - to, h - to, r - to)},
            colour);
  };
  band(0.0f, t, kGold);
  band(t * 0.3f, t * 0.6f, kGoldLight);
  band(t, t * 1.5f, kTurquoise);
  // The stud is centred on the gold band and larger than it, so its tip is 1.3 t above the top of
  // the box.
  const float y = h - t * 0.5f;
  c.poly({{0.0f, y - 1.8f * t}, {1.8f * t, y}, {0.0f, y + 1.8f * t}, {-1.8f * t, y}}, kGoldDark);
  c.poly({{0.0f, y - 1.2f * t}, {1.2f * t, y}, {0.0f, y + 1.2f * t}, {-1.2f * t, y}}, kLapis);
}

// A dark lapis plate under a gold rim, for a name.
void drawNamePlate(Canvas& c, float w, float h) {
  // Everything but the length follows the height, so plates for long and short names have the same
  // rim and corners.
  const float r = 0.32f * h;
  const float e = 0.09f * h;
  c.roundRect(-0.5f * w, 0.0f, 0.5f * w, h, r, kGoldDark);
  c.roundRect(-0.5f * w + e * 0.5f, e * 0.5f, 0.5f * w - e * 0.5f, h - e * 0.5f, r, kGold);
  c.roundRect(-0.5f * w + e, e, 0.5f * w - e, h - e, r * 0.8f, kLapisDark);
  c.rect(-0.5f * w + r, h - 2.2f * e, 0.5f * w - r, h - 1.8f * e, withA(kLapisLight, 0.5f));
}

}  // namespace

// The box stands on y = 0 with x centred on 0, and `frame` must come from `frameOf` for the same
// kind, since painters take its meaning from there. `variant` matters only for the heroine.
void draw(Canvas& c, const PictureKind& kind, float w, float h, Pose pose, int frame, bool lit,
          const std::string& variant) {
  (void)lit;
  switch (kind.family) {
    case Family::Heroine: {
      // An empty detail counts as the first tier.
      const char tier = kind.detail.empty() ? 'x' : kind.detail[0];
      // `variant` is a weapon trigger such as "weapon5"; when it is empty she holds the dagger of
      // her own tier.
      const std::string weapon =
          variant.empty() ? std::string("w1") + tier : weaponFromTrigger(variant, tier);
      drawFigure(c, heroine(tier, weapon), h, pose, frame % 32);
      break;
    }
    case Family::Enemy:
      drawEnemy(c, kind.detail, w, h, pose, frame);
      break;
    case Family::Ground:
      drawGround(c, kind.detail, w, h);
      break;
    case Family::Coin: {
      // Half steps give only two widths, 0.92 and 0.38 of the full one, in the order wide, narrow,
      // narrow, wide, so no frame shows the coin quite edge on.
      const float t = (static_cast<float>(frame) + 0.5f) / 8.0f * 2.0f * kPi;
      drawCoinFace(c, {0.0f, h * 0.5f}, std::min(w, h) * 0.46f, std::fabs(std::cos(t)));
      break;
    }
    case Family::CoinIcon:
      // The coin's own drawing at full width, so the icon and the pickup look alike.
      drawCoinFace(c, {0.0f, h * 0.5f}, std::min(w, h) * 0.46f, 1.0f);
      break;
    case Family::KeyIcon:
      drawKeyIcon(c, w, h);
      break;
    case Family::Flag:
      drawFlag(c, w, h, frame);
      break;
    case Family::Osiris:
      drawOsirisPart(c, kind.detail, w, h, frame);
      break;
    case Family::Gate:
      drawGate(c, w, h, frame);
      break;
    case Family::HeroinePortrait:
      drawHeroinePortrait(c, kind.detail.empty() ? 'x' : kind.detail[0], w, h);
      break;
    case Family::WeaponPortrait:
      drawWeaponPortrait(c, kind.detail, w, h);
      break;
    case Family::LockIcon:
      drawLockIcon(c, w, h);
      break;
    case Family::CheckIcon:
      drawCheckIcon(c, w, h);
      break;
    case Family::SelectionFrame:
      drawSelectionFrame(c, w, h);
      break;
    case Family::NamePlate:
      drawNamePlate(c, w, h);
      break;
    case Family::Weapon: {
      const WeaponLook look = weaponOf(kind.detail);
      // Sized by the longer side, with the hand at the lower left and the blade at 2.36 radians,
      // about 135 degrees, pointing up and to the front.
      const float s = std::max(w, h);
      drawWeapon(c, look, {-0.35f * s, 0.5f * h - 0.3f * s}, 2.36f, s * 0.9f);
      break;
    }
    // Unknown pictures leave the canvas as it is. So does a background, which needs a layer and
    // goes through `drawBackground`.
    default:
      break;
  }
}

}  // namespace mir::art
