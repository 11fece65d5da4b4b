/*
 * Drives an engine without a window or devices: callers name a button, text field or key, and the
 * resulting state can be read back as text. An input call looks up its target at once, tells the
 * replay recorder if there is one, then posts a closure that makes the change when the engine runs
 * it. A true result therefore means the input was accepted, not that it had an effect. Physical
 * keys and controller buttons first pass through the player's bindings, which turn them into
 * logical game keys.
 */
#include "platform/backend/headless/headless_backend.h"

#include <cstdio>

#include "platform/backend/input.h"
#include "platform/backend/replay.h"
#include "platform/backend/settings.h"
#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"

namespace mir {

// A zero or negative `frameSeconds` falls back to a sixtieth of a second.
HeadlessBackend::HeadlessBackend(Engine& engine, double frameSeconds)
    : Backend(engine),
      frameSeconds_(frameSeconds > 0.0 ? frameSeconds : 1.0 / 60.0),
      input_(Input::of(engine)) {
  (void)Settings::of(engine);
}

// There are no device events to read here, so this only reports whether the engine still runs.
bool HeadlessBackend::pollInput() {
  return !engine_.hasQuit();
}

void HeadlessBackend::setScreenSize(Vec2 pixels) {
  if (ReplayRecorder* r = recorder()) r->screen(pixels);
  engine_.setScreenSize(pixels);
}

// Takes the first match in the engine's object order. An active object with the right name but no
// Button is passed over and the search goes on. Whether the button reacts is not checked.
Button* HeadlessBackend::findButton(std::string_view name) const {
  for (Object* o : engine_.allObjects())
    if (o->activeInHierarchy() && o->name() == name)
      if (Button* b = o->get<Button>()) return b;
  return nullptr;
}

bool HeadlessBackend::pressButton(std::string_view name) {
  Ref<Button> button = findButton(name);
  if (!button) return false;
  if (ReplayRecorder* r = recorder()) r->button(ReplayEvent::Kind::Press, button->object());
  // The closure holds a Ref and asks it again when it runs, so a button gone by then is skipped.
  engine_.postInput([button] {
    if (Button* b = button.get()) b->press();
  });
  return true;
}

bool HeadlessBackend::releaseButton(std::string_view name) {
  Ref<Button> button = findButton(name);
  if (!button) return false;
  if (ReplayRecorder* r = recorder()) r->button(ReplayEvent::Kind::Release, button->object());
  engine_.postInput([button] {
    if (Button* b = button.get()) b->release();
  });
  return true;
}

bool HeadlessBackend::clickButton(std::string_view name) {
  Ref<Button> button = findButton(name);
  if (!button) return false;
  if (ReplayRecorder* r = recorder()) r->button(ReplayEvent::Kind::Click, button->object());
  engine_.postInput([button] {
    if (Button* b = button.get()) b->click();
  });
  return true;
}

// Finds its field as findButton finds a button: the first active object of that name that has a
// TextInput.
bool HeadlessBackend::typeText(std::string_view name, std::string text) {
  Ref<TextInput> input;
  for (Object* o : engine_.allObjects())
    if (o->activeInHierarchy() && o->name() == name)
      if (TextInput* t = o->get<TextInput>()) {
        input = t;
        break;
      }
  if (!input) return false;
  // The recorder must read `text` before the closure below moves it away.
  if (ReplayRecorder* r = recorder()) r->text(input->object(), text);
  // The old text is read when the closure runs, so calls add up: "ab" then "c" on an empty field
  // gives "abc".
  engine_.postInput([input, typed = std::move(text)] {
    if (TextInput* t = input.get()) t->setText(t->text() + typed);
  });
  return true;
}

// An unknown key name returns false before anything is recorded or posted.
bool HeadlessBackend::postKey(std::string_view name, bool down) {
  const std::optional<Key> key = keyFromName(name);
  if (!key) return false;
  Input* input = &input_;
  const Key k = *key;
  if (ReplayRecorder* r = recorder()) r->key(k, down);
  engine_.postInput([input, k, down] { input->setKey(k, down); });
  return true;
}

bool HeadlessBackend::physical(Device device, const std::string& name, bool down) {
  Settings& settings = Settings::of(engine_);
  // While the settings wait for a key to bind, a press goes to them instead of the game, and
  // counts as handled even if nothing is bound to it. Releases still go through the bindings.
  if (down && settings.catching()) {
    if (ReplayRecorder* r = recorder()) r->caught(device, name);
    Settings* s = &settings;
    engine_.postInput([s, device, name] { s->deliver(device, name); });
    return true;
  }
  const std::vector<Action> actions = settings.bindings().actionsOf(device, name);
  // Menu actions have no game key, so they post nothing, yet they still make the result true. A
  // key bound to both Left and MenuLeft posts just the logical left key.
  for (Action a : actions)
    if (const std::optional<Key> key = gameKey(a)) postKey(keyName(*key), down);
  return !actions.empty();
}

bool HeadlessBackend::pressPhysical(Device device, const std::string& name) {
  return physical(device, name, true);
}

bool HeadlessBackend::releasePhysical(Device device, const std::string& name) {
  return physical(device, name, false);
}

bool HeadlessBackend::pressKey(std::string_view name) {
  return postKey(name, true);
}
bool HeadlessBackend::releaseKey(std::string_view name) {
  return postKey(name, false);
}

namespace {

// Shortest text that reads back as the same float.
std::string num(double v) {
  char buffer[32];
  // Nine significant digits are enough to tell any two floats apart: 0.5f gives "0.5", 0.1f gives
  // "0.100000001". A value with double precision is rounded to nine digits.
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  return buffer;
}

std::string colour(Colour c) {
  return "(" + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a) + ")";
}

// Writes one line per component. A type that no branch matches still gets its name and, when it is
// off, "disabled".
void describe(const Component& c, std::string& out) {
  out += "  ";
  out += c.typeName();
  out += c.enabled() ? "" : " disabled";
  if (const auto* t = dynamic_cast<const Text*>(&c)) {
    out += " text=\"" + t->text() + "\" colour=" + colour(t->colour());
  } else if (const auto* b = dynamic_cast<const Button*>(&c)) {
    out += std::string(" interactable=") + (b->interactable() ? "1" : "0") +
           " held=" + (b->held() ? "1" : "0");
  } else if (const auto* s = dynamic_cast<const Slider*>(&c)) {
    out += " value=" + num(s->value());
  } else if (const auto* i = dynamic_cast<const Image*>(&c)) {
    out += " picture=\"" + i->picture() + "\" fill=" + num(i->fill());
  } else if (const auto* in = dynamic_cast<const TextInput*>(&c)) {
    out += " text=\"" + in->text() + "\"";
  } else if (const auto* sp = dynamic_cast<const Sprite*>(&c)) {
    out += " colour=" + colour(sp->colour()) + " size=(" + num(sp->size().x) + "," +
           num(sp->size().y) + ") order=" + std::to_string(sp->sortingOrder());
  } else if (const auto* a = dynamic_cast<const Animator*>(&c)) {
    for (const auto& [name, value] : a->bools()) out += " " + name + "=" + (value ? "1" : "0");
    for (const auto& [name, value] : a->integers()) out += " " + name + "=" + std::to_string(value);
    out += " triggers=";
    // Each name ends in a semicolon, so two triggers read "a;b;" and none leaves "triggers=" bare.
    for (const auto& name : a->triggerRecord()) out += name + ";";
  } else if (const auto* au = dynamic_cast<const AudioSource*>(&c)) {
    out += " clip=\"" + au->clip() + "\" playing=" + (au->isPlaying() ? "1" : "0") +
           " paused=" + (au->isPaused() ? "1" : "0") + " time=" + num(au->time());
  } else if (const auto* cam = dynamic_cast<const Camera*>(&c)) {
    out += " size=" + num(cam->size());
  }
  out += "\n";
}

}  // namespace

// Lists inactive objects too. The two digits after "active=" are the object's own switch and its
// state in the hierarchy: "10" is an object switched on under an inactive parent.
std::string HeadlessBackend::stateText() const {
  const Clock& clock = engine_.clock();
  std::string out = "frame " + std::to_string(clock.frameCount()) + " time " +
                    num(clock.timeSeconds()) + " scale " + num(clock.timeScale()) + " scene \"" +
                    engine_.activeSceneName() + "\"\n";
  for (const Object* o : engine_.allObjects()) {
    const Vec3 p = o->position();
    const std::string path = o->parentPath();
    out += (path.empty() ? "" : path + "/") + o->name() + " tag=" + o->tag() +
           " layer=" + std::to_string(o->layer()) + " active=" + (o->activeSelf() ? "1" : "0") +
           (o->activeInHierarchy() ? "1" : "0") + " pos=(" + num(p.x) + "," + num(p.y) + "," +
           num(p.z) + ") rot=" + num(o->rotationY()) + "\n";
    for (const auto& c : o->components())
      if (c->alive()) describe(*c, out);
  }
  // Walks the key values from 0 to kKeyCount - 1 and writes only held keys, so no key lines means
  // none is down.
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (input_.held(static_cast<Key>(i)))
      out += "key " + std::string(keyName(static_cast<Key>(i))) + "\n";
  return out;
}

}  // namespace mir
