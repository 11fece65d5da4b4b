#include "platform/backend/draw_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/backend/pose_memory.h"
#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/fight_cue.h"
#include "platform/media/meter.h"
#include "platform/media/sprite.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"

namespace mir {

namespace {

constexpr Colour kPanel{0.05f, 0.05f, 0.08f, 0.6f};
/// The shade over what lies behind a modal dialog.
constexpr Colour kModalShade{0.0f, 0.0f, 0.0f, 0.55f};
/// How long the one-shot poses last, in game seconds (a strike's swoosh lasts its pose).
constexpr float kAttackSeconds = 0.32f;
constexpr float kHurtSeconds = 0.3f;
constexpr float kFlashSeconds = 0.18f;
/// The part of the attack pose that raises the weapon before it comes down.
constexpr float kDownswing = 0.35f;
/// How far a hit knocks a picture back, in world units, at the moment it lands.
constexpr float kKnockUnits = 0.15f;

// True when the object or an ancestor is the body of a modal dialog (its first image).
bool inModalDialog(const Object& object) {
  for (const Object* o = &object; o != nullptr; o = o->parent())
    if (const Image* image = o->get<Image>();
        image != nullptr && image->enabled() && image->modal())
      return true;
  return false;
}

// Calls `f` for every enabled widget of an active object, in drawing order: creation order,
// but the shown modal dialogs after everything else, so nothing of the screen lies over them.
template <class Objects, class F>
void forEachWidgetOf(const Objects& objects, bool hideTouchControls, F&& f) {
  std::vector<const Object*> dialogs;
  const auto widgetsOf = [&](const std::vector<Widget*>& widgets) {
    for (Widget* w : widgets)
      if (w->enabled() && dynamic_cast<Text*>(w) == nullptr) f(*w);
    for (Widget* w : widgets)
      if (w->enabled() && dynamic_cast<Text*>(w) != nullptr) f(*w);
  };
  for (const Object* o : objects) {
    if (!o->activeInHierarchy()) continue;
    if (hideTouchControls && isTouchControl(*o)) continue;
    const std::vector<Widget*> widgets = o->getAll<Widget>();
    if (widgets.empty()) continue;
    if (inModalDialog(*o))
      dialogs.push_back(o);
    else
      widgetsOf(widgets);
  }
  for (const Object* o : dialogs) widgetsOf(o->getAll<Widget>());
}

template <class F>
void forEachWidget(const Engine& engine, bool hideTouchControls, F&& f) {
  forEachWidgetOf(engine.allObjects(), hideTouchControls, std::forward<F>(f));
}

/// The cache made current for `engine`: its lists found again when the engine's counts moved.
void refresh(const Engine& engine, DrawCache& cache) {
  if (cache.engine == &engine && cache.components == engine.componentEpoch() &&
      cache.activity == engine.activityEpoch())
    return;
  cache.engine = &engine;
  cache.components = engine.componentEpoch();
  cache.activity = engine.activityEpoch();
  cache.sprites = engine.findComponents<Sprite>();
  cache.widgetObjects.clear();
  for (const Object* o : engine.allObjects())
    if (o->activeInHierarchy() && !o->getAll<Widget>().empty()) cache.widgetObjects.push_back(o);
}

void add(DrawList& list, DrawItem::Kind kind, PixelRect rect, Colour colour) {
  DrawItem item;
  item.kind = kind;
  item.rect = rect;
  item.colour = colour;
  list.items.push_back(std::move(item));
}

void addText(DrawList& list, PixelRect rect, Colour colour, const std::string& text, int size) {
  if (text.empty()) return;
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.rect = rect;
  item.colour = colour;
  item.text = text;
  item.fontPixels = static_cast<float>(size) * uiScale(list.screen);
  list.items.push_back(std::move(item));
}

// The pose of an animated picture from its parameters, its fight cue and recent triggers.
void pose(const Engine& engine, const Object& o, const Camera& camera, const DrawOptions& options,
          DrawItem& item) {
  const float now = static_cast<float>(engine.clock().timeSeconds());
  item.facingLeft = o.mirrored();
  const Animator* anim = o.getInParents<Animator>();
  const RecentTriggers* recent =
      options.poses != nullptr && anim != nullptr ? options.poses->find(anim->object()) : nullptr;
  auto since = [&](double at) { return at < 0.0 ? 1e9f : now - static_cast<float>(at); };
  // A moment that began this frame may read a hair in the future through float rounding.
  auto within = [](float t, float seconds) { return t > -0.01f && t < seconds; };
  if (anim != nullptr && &anim->object() != &o) {
    // A held thing (a weapon) only follows its holder's strike.
    if (recent != nullptr && within(since(recent->attack), kAttackSeconds)) {
      item.pose = Pose::Attack;
      item.poseTime = since(recent->attack);
    }
    return;
  }
  if (anim != nullptr) item.lit = anim->getBool("raised");
  if (recent != nullptr) item.variant = recent->held;
  const int dead = engine.layers().index("DEAD");
  if (dead >= 0 && o.layer() == dead) {
    item.pose = Pose::Dead;
    item.poseTime = recent != nullptr ? std::min(since(recent->death), 100.0f) : 100.0f;
    return;
  }
  // A fighter's blows and strikes come from its cue, which knows them without pose memory; the
  // tell of a wind-up and the swoosh of a strike show whatever pose wins below.
  const FightCue* cue = anim != nullptr ? o.get<FightCue>() : nullptr;
  float blow = 1e9f;
  float swing = 1e9f;
  if (cue != nullptr) {
    item.windUp = cue->windUpFraction();
    blow = since(cue->lastBlowTime());
    const StrikeCue strike = cue->lastStrike();
    swing = since(strike.at);
    if (within(swing, kAttackSeconds)) {
      swing = std::max(swing, 0.0f);
      item.strike = swing / kAttackSeconds;
      const Vec3 from = camera.worldToScreen({strike.from.x, strike.from.y, 0.0f});
      const Vec3 to = camera.worldToScreen({strike.to.x, strike.to.y, 0.0f});
      item.strikeFrom = {from.x, from.y};
      item.strikeTo = {to.x, to.y};
    }
  }
  if (recent != nullptr) {
    const float hurt = since(recent->hurt);
    if (hurt < kFlashSeconds) item.flash = 1.0f - hurt / kFlashSeconds;
    if (hurt < kHurtSeconds) {
      item.pose = Pose::Hurt;
      item.poseTime = hurt;
      return;
    }
  }
  if (cue != nullptr) {
    if (within(blow, kAttackSeconds)) {
      // The wind-up already raised the weapon: the blow plays the attack from its downswing.
      item.pose = Pose::Attack;
      item.poseTime = kAttackSeconds * kDownswing + std::max(blow, 0.0f) * (1.0f - kDownswing);
      return;
    }
    if (item.windUp >= 0.0f) {
      item.pose = Pose::WindUp;
      item.poseTime = item.windUp;
      return;
    }
    if (item.strike >= 0.0f) {
      item.pose = Pose::Attack;
      item.poseTime = swing;
      return;
    }
  } else if (recent != nullptr) {
    const float attack = since(recent->attack);
    if (attack < kAttackSeconds) {
      item.pose = Pose::Attack;
      item.poseTime = attack;
      return;
    }
  }
  if (anim == nullptr) return;
  const auto& bools = anim->bools();
  if (auto g = bools.find("isgrounded"); g != bools.end() && !g->second) {
    item.pose = anim->getBool("iffalling") ? Pose::Fall : Pose::Jump;
    return;
  }
  bool walking = false;
  if (anim->integers().contains("walk")) {
    walking = anim->getInteger("walk") != 0;
  } else if (const Rigidbody* body = o.get<Rigidbody>()) {
    walking = std::fabs(body->velocity().x) > 0.05f;
  }
  if (walking) {
    item.pose = Pose::Walk;
    item.poseTime = std::fabs(o.position().x);
  }
}

void addSprites(const Engine& engine, const DrawOptions& options, DrawList& list) {
  const Camera* camera = Camera::main(engine);
  if (camera == nullptr) return;
  list.background = camera->background();
  const Vec3 eye = camera->object().position();
  list.view = {eye.x, eye.y};
  std::vector<Sprite*> sprites =
      options.cache != nullptr ? options.cache->sprites : engine.findComponents<Sprite>();
  std::erase_if(sprites, [](const Sprite* s) { return !s->enabled(); });
  std::stable_sort(sprites.begin(), sprites.end(), [](const Sprite* a, const Sprite* b) {
    return a->sortingOrder() < b->sortingOrder();
  });
  const float ppu = camera->pixelsPerUnit();
  list.pixelsPerUnit = ppu;
  for (const Sprite* s : sprites) {
    const Object& o = s->object();
    const Vec3 centre = camera->worldToScreen(o.position());
    const float w = s->size().x * std::fabs(o.scale().x) * ppu;
    const float h = s->size().y * std::fabs(o.scale().y) * ppu;
    const PixelRect rect{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    if (s->picture().empty()) {
      if (s->colour().a > 0.0f) {
        add(list, DrawItem::Kind::Fill, rect, s->colour());
        list.items.back().inWorld = true;
      }
      continue;
    }
    // Pictures far outside the screen cost nothing to leave out (the widest reach of a pose,
    // a strike or a bar, stays within a picture's own size around it).
    if (rect.x + 2.0f * w < 0.0f || rect.x - w > list.screen.x || rect.y + 2.0f * h < 0.0f ||
        rect.y - h > list.screen.y)
      continue;
    DrawItem item;
    item.kind = DrawItem::Kind::Picture;
    item.rect = rect;
    item.colour = s->colour();
    item.picture = s->picture();
    item.inWorld = true;
    pose(engine, o, *camera, options, item);
    if (item.pose == Pose::Hurt) {
      // A hit knocks the picture back a little, away from where it faces, easing home.
      const float left = 1.0f - std::clamp(item.poseTime / kHurtSeconds, 0.0f, 1.0f);
      const float back = kKnockUnits * ppu * left * left;
      item.rect.x += item.facingLeft ? back : -back;
    }
    if (s->showsMeter() && item.pose != Pose::Dead)
      if (const Meter* m = o.get<Meter>()) item.meter = std::clamp(m->meterFraction(), 0.0f, 1.0f);
    list.items.push_back(std::move(item));
  }
}

// True when the nearest button on the widget's object or an ancestor does not react.
bool onInertButton(const Widget& widget) {
  const Button* b = widget.object().getInParents<Button>();
  return b != nullptr && !b->reacts();
}

void addWidget(DrawList& list, const Widget& widget, const DrawOptions& options) {
  const PixelRect r = widget.screenRect();
  if (const auto* image = dynamic_cast<const Image*>(&widget)) {
    if (image->modal())
      add(list, DrawItem::Kind::Fill, {0.0f, 0.0f, list.screen.x, list.screen.y}, kModalShade);
    DrawItem item;
    item.kind = image->picture().empty() ? DrawItem::Kind::Panel : DrawItem::Kind::Picture;
    item.rect = r;
    item.colour = image->colour();
    item.picture = image->picture();
    item.fill = image->fill();
    if (item.kind == DrawItem::Kind::Panel) item.rect.w *= image->fill();
    list.items.push_back(std::move(item));
  } else if (const auto* slider = dynamic_cast<const Slider*>(&widget)) {
    DrawItem item;
    item.kind = DrawItem::Kind::Bar;
    item.rect = r;
    item.colour = slider->colour();
    item.fill = slider->value();
    list.items.push_back(std::move(item));
  } else if (const auto* button = dynamic_cast<const Button*>(&widget)) {
    DrawItem item;
    item.kind = DrawItem::Kind::Button;
    item.rect = r;
    item.colour = button->colour();
    if (!button->reacts())
      item.look = ButtonLook::Inert;
    else if (button->held())
      item.look = ButtonLook::Pressed;
    else if (button == options.focused)
      item.look = ButtonLook::Focused;
    list.items.push_back(std::move(item));
  } else if (const auto* input = dynamic_cast<const TextInput*>(&widget)) {
    add(list, DrawItem::Kind::Fill, r, kPanel);
    add(list, DrawItem::Kind::Outline, r, Colour::white());
    addText(list, r, Colour::white(), input->text(), input->fontSize());
  } else if (const auto* text = dynamic_cast<const Text*>(&widget)) {
    Colour c = text->colour();
    if (onInertButton(widget)) c = c.withAlpha(c.a * 0.45f);
    addText(list, textBox(*text), c, text->text(), text->fontSize());
  }
}

}  // namespace

float buttonRimSide(const PixelRect& rect, Vec2 screen) {
  return std::min({rect.w, rect.h, kButtonRimSide * uiScale(screen)});
}

PixelRect textBox(const Text& text) {
  const PixelRect r = text.screenRect();
  if (text.rect().hasSize()) return r;
  const Button* button = text.object().getInParents<Button>();
  if (button == nullptr || !button->rect().hasSize() || button->screenRect() != r) return r;
  // The rim is 0.06 of the side, the face starts at 0.13, the end studs reach to 0.33 (see the
  // painter's buttons).
  const float side = buttonRimSide(r, text.engine().screenSize());
  const float dx = (r.w >= 1.5f * r.h ? 0.36f : 0.15f) * side;
  const float dy = 0.12f * side;
  return {r.x + dx, r.y + dy, std::max(1.0f, r.w - 2.0f * dx), std::max(1.0f, r.h - 2.0f * dy)};
}

std::vector<Widget*> widgetsInDrawingOrder(const Engine& engine, bool hideTouchControls) {
  std::vector<Widget*> out;
  forEachWidget(engine, hideTouchControls, [&](Widget& w) { out.push_back(&w); });
  return out;
}

bool isTouchControl(const Object& object) {
  for (const Object* o = &object; o != nullptr; o = o->parent())
    if (o->compareTag(kTouchControlTag)) return true;
  return false;
}

DrawList buildDrawList(const Engine& engine, const DrawOptions& options) {
  DrawList list;
  list.screen = engine.screenSize();
  list.time = static_cast<float>(engine.clock().timeSeconds());
  list.parallax = options.parallax;
  if (options.cache != nullptr) refresh(engine, *options.cache);
  addSprites(engine, options, list);
  const auto add = [&](const Widget& w) { addWidget(list, w, options); };
  if (options.cache != nullptr)
    forEachWidgetOf(options.cache->widgetObjects, options.hideTouchControls, add);
  else
    forEachWidget(engine, options.hideTouchControls, add);
  return list;
}

namespace {

/// The backdrop of a shown dialog or panel: it hides what was drawn before it.
const Image* blockingBackdrop(const Widget& w) {
  const auto* image = dynamic_cast<const Image*>(&w);
  return image != nullptr && image->blocksPointer() ? image : nullptr;
}

}  // namespace

Widget* interactiveWidgetAt(const Engine& engine, Vec2 point, bool hideTouchControls) {
  Widget* hit = nullptr;
  forEachWidget(engine, hideTouchControls, [&](Widget& w) {
    const Image* backdrop = blockingBackdrop(w);
    if (backdrop != nullptr && backdrop->modal()) {
      hit = nullptr;  // a modal dialog: the whole screen behind it is out of reach
      return;
    }
    if (!w.screenRect().contains(point)) return;
    if (backdrop != nullptr)
      hit = nullptr;  // a backdrop over the controls drawn so far
    else if (dynamic_cast<Button*>(&w) != nullptr || dynamic_cast<TextInput*>(&w) != nullptr)
      hit = &w;
  });
  return hit;
}

std::vector<Button*> focusableButtons(const Engine& engine) {
  std::vector<Button*> out;
  forEachWidget(engine, true, [&](Widget& w) {
    if (const Image* backdrop = blockingBackdrop(w)) {
      // The buttons under a shown panel leave the focus to the panel's own; a modal dialog
      // keeps it among its own.
      if (backdrop->modal()) {
        out.clear();
        return;
      }
      const PixelRect over = backdrop->screenRect();
      std::erase_if(out,
                    [&over](const Button* b) { return over.contains(b->screenRect().centre()); });
    } else if (auto* b = dynamic_cast<Button*>(&w); b != nullptr && b->reacts()) {
      out.push_back(b);
    }
  });
  return out;
}

}  // namespace mir
