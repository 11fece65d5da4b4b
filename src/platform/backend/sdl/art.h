#pragma once
// The game's pictures, drawn in code in one ancient-Egyptian look (sandstone and gold, lapis
// blue, papyrus): the heroine in her three tiers and her weapons, the 24 enemies, the ground
// sets, the background layers, coins, flags, the body parts of Osiris, the level-end gate,
// icons and the faces of buttons. A picture is named by its sprite or image (see
// `classify`), posed by its draw item, and drawn at the pixel size it is shown at.

#include <string>

#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/art_canvas.h"

namespace mir::art {

/// The kinds of pictures.
enum class Family {
  Unknown,
  Heroine,
  Enemy,
  Ground,
  Background,
  Coin,
  Flag,
  Osiris,
  Gate,
  Weapon,
  CoinIcon,
  KeyIcon,
  /// The choice screens' cards: a heroine or a weapon in its niche, and the marks of a card.
  HeroinePortrait,
  WeaponPortrait,
  LockIcon,
  CheckIcon,
  SelectionFrame,
  NamePlate
};

/// A picture name, understood.
struct PictureKind {
  Family family = Family::Unknown;
  /// The part after the family: the tier letter, the enemy kind ("E1X"), the ground set and
  /// piece ("sand/left"), the background ("dunes"), the body part ("Brain"), the weapon id.
  std::string detail;
};

/// What `picture` names: "heroine/x", "enemy/E1X", "ground/sand/left", "background/dunes",
/// "coin", "flag", "osiris/Brain", "gate", "weapon/w1x"; "icon/lock", "icon/check",
/// "icon/frame" and "icon/plate" are the marks and the name plate of a card; other image names
/// holding "coin", "key", "isis<tier>" or "weapons/w<kind><tier>" are icons and portraits.
[[nodiscard]] PictureKind classify(const std::string& picture);

/// How far a picture's drawing reaches beyond its box, in fractions of the box's size.
struct Reach {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
};
[[nodiscard]] Reach reachOf(Family family);

/// The frame of an animated picture: a number that names one drawing of it (the cache keys on
/// it), from its pose and the frame's game time.
[[nodiscard]] int frameOf(const PictureKind& kind, const DrawItem& item, float time);

/// Draws the picture into `canvas`, whose coordinates are world units with the box's bottom
/// centre at (0, 0) and the box `w` x `h`, facing right.
void draw(Canvas& canvas, const PictureKind& kind, float w, float h, Pose pose, int frame, bool lit,
          const std::string& variant);

/// The number of parallax layers of a background: the sky with the far land, then the near
/// land.
inline constexpr int kBackgroundLayers = 2;
/// How much of the camera's travel each background layer follows.
[[nodiscard]] float parallaxOf(int layer);
/// Draws background layer `layer` of `kind` ("dunes", ...) over a canvas whose coordinates run
/// from 0 to `w` across and 0 to `h` up (the screen's proportions); every layer repeats across
/// `w`.
void drawBackground(Canvas& canvas, const std::string& kind, int layer, float w, float h);

/// Draws a button face of `look` filling a canvas of 0..`w` x 0..`h`, tinted by `tint` (white:
/// the game's lapis).
/// `rimSide`, when positive, caps the side the rim, the corners and the shine are sized by: a
/// large button (a card) keeps a rim as slim as a small one's, clear of the texts on its face.
void drawButton(Canvas& canvas, ButtonLook look, Colour tint, float w, float h,
                float rimSide = 0.0f);

}  // namespace mir::art
