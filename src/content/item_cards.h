#pragma once
// The cards of the choice screens and the shop: a heroine or a weapon drawn in its niche, with
// its name, its line of health or damage and price, and marks that tell owned, locked and
// selected apart by shape and text, not by colour alone:
//  - locked: the picture dimmed under a padlock, and "Locked" with a small padlock;
//  - selected (selection screens): a gold frame round the card, a tick and "Selected";
//  - owned (shop): a tick and "Owned", or "Selected" for the chosen heroine and weapons.
// A card's pictures are named images ("pictures/heroines/isisx.png", "icon/lock", ...) that the
// painter draws once per size, so a card costs a few textured rectangles a frame.

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ref.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace content::cards {

/// The parts of a card that the screen components write to.
struct Card {
  /// "NameText" and "InfoText".
  mir::Text& name;
  mir::Text& info;
  /// Selection cards: "SelectionMark", shown while the item is chosen. Shop cards: "Lock",
  /// shown while the item is not owned.
  mir::Object& mark;
  /// Shop cards: where the buy button goes.
  mir::ScreenRect button;
};

/// The picture of heroine or weapon `id` as the data asset names it (`photo`), or the usual
/// name when the asset names none.
[[nodiscard]] std::string photoOf(const std::string& id, const std::string& photo);

/// Fills the selection card `card`, a button at `rect`, for heroine or weapon `id` drawn from
/// `photo`: name, picture, info line, the lock of an item not owned (kept in step by an
/// ItemCard on `card`) and the hidden selection mark.
Card selectionCard(mir::Engine& engine, mir::Object& card, const mir::ScreenRect& rect,
                   const std::string& id, const std::string& photo);

/// Fills the shop card `card` at `rect` titled `title`: for a heroine or weapon `id` its picture
/// and the "Owned" / "Selected" line (kept in step by an ItemCard), for a key pack (`id` "") the
/// key; and the hidden lock.
Card shopCard(mir::Engine& engine, mir::Object& card, const mir::ScreenRect& rect,
              const std::string& id, const std::string& photo, const std::string& title);

/// Scene content of a card: every frame it is shown, it dims the picture and shows the lock
/// while the item is not owned, and on shop cards names the owned item "Owned" or "Selected".
/// Ownership is read through the game manager, the choice from the record.
class ItemCard : public mir::Component {
  MIR_COMPONENT(ItemCard)
 public:
  /// "isisx" ... "isisz" or "w1x" ... "w6z".
  std::string itemId;
  mir::Ref<mir::Image> picture;
  /// Shown while the item is not owned (empty where another component shows the lock).
  mir::Ref<mir::Object> lock;
  /// Shown while the item is owned, with its text.
  mir::Ref<mir::Object> owned;
  mir::Ref<mir::Text> ownedText;

  void onEnable() override { refresh(); }
  void onFrame() override { refresh(); }

  /// Whether the item is owned now, and whether it is the chosen heroine or a chosen weapon.
  [[nodiscard]] bool isOwned() const;
  [[nodiscard]] bool isSelected() const;

 private:
  void refresh();
};

}  // namespace content::cards
