#include "content/item_cards.h"

#include <algorithm>
#include <cmath>

#include "content/ui_kit.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

namespace content::cards {
namespace {

/// A not-owned item's picture: dimmed, so the padlock over it stands out.
constexpr mir::Colour kDimmed{0.6f, 0.6f, 0.65f};
constexpr mir::Colour kOwnedText{0.75f, 0.95f, 0.70f};
constexpr mir::Colour kSelectedText{1.0f, 0.9f, 0.55f};
/// How far a chosen card's frame lies outside the card, in reference pixels.
constexpr float kFrameMargin = 7.0f;

/// A rectangle `dx`, `dy` from the centre of `r`, `w` x `h` (reference pixels).
mir::ScreenRect inside(const mir::ScreenRect& r, float dx, float dy, float w, float h) {
  return ui::at(r.anchor.x, r.anchor.y, r.offset.x + dx, r.offset.y + dy, w, h);
}

int fontFor(float height) {
  return static_cast<int>(std::lround(height));
}

/// A letter height of at most `height` at which `text` stays inside `box`, for the game's font,
/// whose letters are on average a little over half as wide as they are high.
int fittedFont(const std::string& text, float height, const mir::ScreenRect& box) {
  constexpr float kLetterWidth = 0.58f;  // with room to spare
  const float letters = static_cast<float>(std::max<std::size_t>(1, text.size()));
  return fontFor(std::min(height, box.size.x / (kLetterWidth * letters)));
}

mir::Image& image(mir::Engine& engine, const std::string& name, mir::Object& parent,
                  const std::string& picture, const mir::ScreenRect& rect) {
  mir::Image& i = engine.createObject(name, &parent).add<mir::Image>();
  i.setPicture(picture);
  i.setRect(rect);
  return i;
}

/// A line of a card: the picture `icon` at its left end and `text` in the rest.
mir::Text& markLine(mir::Engine& engine, mir::Object& parent, const std::string& icon,
                    const std::string& text, const mir::ScreenRect& row, float height) {
  const float h = row.size.y;
  const float w = row.size.x;
  image(engine, "Icon", parent, icon, inside(row, -0.5f * w + 0.5f * h, 0.0f, h, h));
  return ui::label(engine, "Text", &parent, text, fontFor(0.75f * height),
                   inside(row, 0.5f * h, 0.0f, w - h, h));
}

/// The lock of an item not owned: a padlock over its picture and the line "Locked".
mir::Object& lockOver(mir::Engine& engine, mir::Object& card, const mir::ScreenRect& picture,
                      const mir::ScreenRect& row, float rowHeight) {
  mir::Object& lock = engine.createObject("Lock", &card);
  // In the picture's lower right corner, leaving the heroine or the weapon in sight.
  const float side = 0.42f * std::min(picture.size.x, picture.size.y);
  const float dx = 0.5f * picture.size.x - 0.5f * side - 0.04f * picture.size.x;
  const float dy = -0.5f * picture.size.y + 0.5f * side + 0.04f * picture.size.y;
  image(engine, "Padlock", lock, "icon/lock", inside(picture, dx, dy, side, side));
  markLine(engine, lock, "icon/lock", "Locked", row, rowHeight);
  lock.setActive(false);
  return lock;
}

/// Where the parts of a card go. Square cards stack name, picture, info line and mark line;
/// wide ones put the picture at the left and the rest beside it. A selection card is a button,
/// whose face lies a little inside its rectangle (by 6% of its smaller side, more at the
/// bottom) within a gold rim as wide again, rounds its corners by a fifth of that side and
/// carries a light stripe near its top: the name sits on a plate over the stripe, and the rest
/// stays off the rim and out of the corners.
struct Layout {
  mir::ScreenRect plate, name, picture, info, row, button, frame;
  float nameHeight = 0.0f;
  float infoHeight = 0.0f;
  float rowHeight = 0.0f;
};

Layout layoutOf(const mir::ScreenRect& card, bool shop) {
  const float W = card.size.x;
  const float H = card.size.y;
  const float edge = 0.06f * std::min(W, H);
  Layout l;
  l.frame = inside(card, 0.0f, 0.1f * edge, W - 2.0f * edge + 2.0f * kFrameMargin,
                   H - 2.2f * edge + 2.0f * kFrameMargin);
  if (W < 1.3f * H) {
    l.plate = inside(card, 0.0f, 0.31f * H, W - 60.0f, 0.13f * H);
    l.name = inside(card, 0.0f, 0.31f * H, W - 76.0f, 0.11f * H);
    l.picture = inside(card, 0.0f, 0.015f * H, 0.5f * W, 0.43f * H);
    l.info = inside(card, 0.0f, -0.235f * H, W - 60.0f, 0.075f * H);
    l.row = inside(card, 0.0f, -0.31f * H, 0.56f * W, 0.075f * H);
    l.nameHeight = 0.075f * H;
    l.infoHeight = 0.065f * H;
    l.rowHeight = 0.075f * H;
    return l;
  }
  if (shop) {
    const float pictureW = 0.34f * W;
    l.picture = inside(card, -0.44f * W + 0.5f * pictureW, 0.0f, pictureW, 0.8f * H);
    const float columnX = 0.195f * W;
    const float columnW = 0.53f * W;
    l.name = inside(card, columnX, 0.36f * H, columnW, 0.18f * H);
    l.info = inside(card, columnX, 0.12f * H, columnW, 0.26f * H);
    l.row = inside(card, columnX, -0.12f * H, columnW, 0.15f * H);
    l.button = inside(card, columnX, -0.34f * H, 0.45f * W, 0.26f * H);
    l.nameHeight = 0.105f * H;
    l.infoHeight = 0.09f * H;
    l.rowHeight = 0.15f * H;
    return l;
  }
  l.plate = inside(card, 0.0f, 0.32f * H, W - 80.0f, 0.17f * H);
  l.name = inside(card, 0.0f, 0.32f * H, W - 96.0f, 0.15f * H);
  l.picture = inside(card, -0.27f * W, -0.1f * H, 0.28f * W, 0.58f * H);
  const float columnX = 0.17f * W;
  const float columnW = 0.52f * W;
  l.info = inside(card, columnX, 0.02f * H, columnW, 0.3f * H);
  l.row = inside(card, columnX, -0.24f * H, columnW, 0.14f * H);
  l.nameHeight = 0.12f * H;
  l.infoHeight = 0.1f * H;
  l.rowHeight = 0.14f * H;
  return l;
}

bool isHeroine(const std::string& id) {
  return id.rfind("isis", 0) == 0;
}

}  // namespace

std::string photoOf(const std::string& id, const std::string& photo) {
  if (!photo.empty()) return photo;
  return (isHeroine(id) ? "pictures/heroines/" : "pictures/weapons/") + id + ".png";
}

Card selectionCard(mir::Engine& engine, mir::Object& card, const mir::ScreenRect& rect,
                   const std::string& id, const std::string& photo) {
  const Layout l = layoutOf(rect, false);
  image(engine, "NamePlate", card, "icon/plate", l.plate);
  mir::Text& name = ui::label(engine, "NameText", &card, id, fontFor(l.nameHeight), l.name);
  mir::Image& picture = image(engine, "Picture", card, photoOf(id, photo), l.picture);
  mir::Text& info = ui::label(engine, "InfoText", &card, "", fontFor(l.infoHeight), l.info);
  mir::Object& lock = lockOver(engine, card, l.picture, l.row, l.rowHeight);

  mir::Object& mark = engine.createObject("SelectionMark", &card);
  image(engine, "Frame", mark, "icon/frame", l.frame);
  markLine(engine, mark, "icon/check", "Selected", l.row, l.rowHeight).setColour(kSelectedText);
  mark.setActive(false);

  ItemCard& state = card.add<ItemCard>();
  state.itemId = id;
  state.picture = &picture;
  state.lock = &lock;
  return {name, info, mark, {}};
}

Card shopCard(mir::Engine& engine, mir::Object& card, const mir::ScreenRect& rect,
              const std::string& id, const std::string& photo, const std::string& title) {
  const Layout l = layoutOf(rect, true);
  mir::Text& name =
      ui::label(engine, "NameText", &card, title, fittedFont(title, l.nameHeight, l.name), l.name);
  mir::Image& picture =
      image(engine, "Picture", card, id.empty() ? "icon/key" : photoOf(id, photo), l.picture);
  mir::Text& info = ui::label(engine, "InfoText", &card, "", fontFor(l.infoHeight), l.info);
  mir::Object& lock = lockOver(engine, card, l.picture, l.row, l.rowHeight);
  if (!id.empty()) {
    mir::Object& owned = engine.createObject("Owned", &card);
    mir::Text& ownedText = markLine(engine, owned, "icon/check", "Owned", l.row, l.rowHeight);
    ownedText.setColour(kOwnedText);
    owned.setActive(false);
    ItemCard& state = card.add<ItemCard>();
    state.itemId = id;
    state.picture = &picture;
    state.owned = &owned;
    state.ownedText = &ownedText;
  }
  return {name, info, lock, l.button};
}

bool ItemCard::isOwned() const {
  if (!GameManager::Instance) return false;
  return isHeroine(itemId) ? GameManager::Instance->checkCharacterLock(itemId)
                           : GameManager::Instance->checkWeaponLock(itemId);
}

bool ItemCard::isSelected() const {
  if (!saveData::Instance) return false;
  const PlayerData& r = saveData::Instance->mData;
  if (isHeroine(itemId)) return r.selectedPlayer == itemId;
  return r.selectedXweaponID == itemId || r.selectedYweaponID == itemId ||
         r.selectedZweaponID == itemId;
}

void ItemCard::refresh() {
  const bool own = isOwned();
  if (mir::Image* p = picture.get()) p->setColour(own ? mir::Colour::white() : kDimmed);
  mir::setActive(lock, !own);
  mir::setActive(owned, own);
  if (!own) return;
  const char* text = isSelected() ? "Selected" : "Owned";
  if (mir::textOf(ownedText) != text) mir::setText(ownedText, text);
}

}  // namespace content::cards
