#include "platform/backend/draw_list.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/media/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"

namespace mir {

namespace {

constexpr Colour kPanel{0.05f, 0.05f, 0.08f, 0.6f};

// Calls `f` for every enabled widget of an active object, in drawing order.
template <class F>
void forEachWidget(const Engine& engine, F&& f) {
  for (const Object* o : engine.allObjects()) {
    if (!o->activeInHierarchy()) continue;
    const std::vector<Widget*> widgets = o->getAll<Widget>();
    for (Widget* w : widgets)
      if (w->enabled() && dynamic_cast<Text*>(w) == nullptr) f(*w);
    for (Widget* w : widgets)
      if (w->enabled() && dynamic_cast<Text*>(w) != nullptr) f(*w);
  }
}

void add(DrawList& list, DrawItem::Kind kind, PixelRect rect, Colour colour) {
  list.items.push_back(DrawItem{kind, rect, colour, {}, 0.0f});
}

void addText(DrawList& list, PixelRect rect, Colour colour, const std::string& text, int size) {
  if (text.empty()) return;
  list.items.push_back(DrawItem{DrawItem::Kind::Text, rect, colour, text,
                                static_cast<float>(size) * uiScale(list.screen)});
}

void addSprites(const Engine& engine, DrawList& list) {
  const Camera* camera = Camera::main(engine);
  if (camera == nullptr) return;
  list.background = camera->background();
  std::vector<Sprite*> sprites = engine.findComponents<Sprite>();
  std::erase_if(sprites, [](const Sprite* s) { return !s->enabled(); });
  std::stable_sort(sprites.begin(), sprites.end(), [](const Sprite* a, const Sprite* b) {
    return a->sortingOrder() < b->sortingOrder();
  });
  const float ppu = camera->pixelsPerUnit();
  for (const Sprite* s : sprites) {
    const Object& o = s->object();
    const Vec3 centre = camera->worldToScreen(o.position());
    const float w = s->size().x * std::fabs(o.scale().x) * ppu;
    const float h = s->size().y * std::fabs(o.scale().y) * ppu;
    add(list, DrawItem::Kind::Fill, {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h}, s->colour());
  }
}

void addWidget(DrawList& list, const Widget& widget) {
  const PixelRect r = widget.screenRect();
  if (const auto* image = dynamic_cast<const Image*>(&widget)) {
    add(list, DrawItem::Kind::Fill, {r.x, r.y, r.w * image->fill(), r.h}, image->colour());
  } else if (const auto* slider = dynamic_cast<const Slider*>(&widget)) {
    add(list, DrawItem::Kind::Fill, r, kPanel);
    add(list, DrawItem::Kind::Fill, {r.x, r.y, r.w * slider->value(), r.h}, slider->colour());
    add(list, DrawItem::Kind::Outline, r, Colour::white());
  } else if (const auto* button = dynamic_cast<const Button*>(&widget)) {
    const Colour c = button->colour();
    const float alpha = button->reacts() ? (button->held() ? 0.45f : 0.2f) : 0.08f;
    add(list, DrawItem::Kind::Fill, r, c.withAlpha(alpha));
    add(list, DrawItem::Kind::Outline, r, button->reacts() ? c : c.withAlpha(0.4f));
  } else if (const auto* input = dynamic_cast<const TextInput*>(&widget)) {
    add(list, DrawItem::Kind::Fill, r, kPanel);
    add(list, DrawItem::Kind::Outline, r, Colour::white());
    addText(list, r, Colour::white(), input->text(), input->fontSize());
  } else if (const auto* text = dynamic_cast<const Text*>(&widget)) {
    addText(list, r, text->colour(), text->text(), text->fontSize());
  }
}

}  // namespace

DrawList buildDrawList(const Engine& engine) {
  DrawList list;
  list.screen = engine.screenSize();
  addSprites(engine, list);
  forEachWidget(engine, [&](const Widget& w) { addWidget(list, w); });
  return list;
}

Widget* interactiveWidgetAt(const Engine& engine, Vec2 point) {
  Widget* hit = nullptr;
  forEachWidget(engine, [&](Widget& w) {
    const bool interactive =
        dynamic_cast<Button*>(&w) != nullptr || dynamic_cast<TextInput*>(&w) != nullptr;
    if (interactive && w.screenRect().contains(point)) hit = &w;
  });
  return hit;
}

}  // namespace mir
