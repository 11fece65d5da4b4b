// Every screen, panel and dialog of the game laid out at window sizes from 640x360 to 3840x2160:
// each text fits its box at a readable size (measured with the painter's own font), no two
// controls or texts overlap, nothing drawn later covers a text, a dialog's controls stay on its
// body, everything stays on the screen and clear of the frame counter's corner. A modal dialog
// takes every click on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/sponsor_screen.h"
#include "content/ui_kit.h"
#include "menu_world.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/sdl_painter.h"
#include "platform/backend/sdl/ttf_metrics.h"
#include "platform/backend/settings.h"
#include "platform/backend/text_fit.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_input.h"

namespace {

using menus_test::MenuRun;

const std::vector<mir::Vec2> kSizes = {{640, 360},   {800, 600},   {1024, 768},  {1280, 720},
                                       {1920, 1080}, {2560, 1080}, {3840, 2160}, {900, 600}};

/// What the game writes into a dialog's empty text when it shows it, at its longest.
constexpr const char* kLongestDialogText = "Congratulations you unlocked Mother of Pharaohs";
/// The frame counter's line at its widest.
constexpr const char* kOverlayLine = "144 fps  16.7 ms  draw 12.3 ms";

bool overlap(const mir::PixelRect& a, const mir::PixelRect& b) {
  constexpr float kSlack = 1.0f;  // rounding: touching edges do not overlap
  return a.x < b.x + b.w - kSlack && b.x < a.x + a.w - kSlack && a.y < b.y + b.h - kSlack &&
         b.y < a.y + a.h - kSlack;
}

bool inside(const mir::PixelRect& inner, const mir::PixelRect& outer) {
  constexpr float kSlack = 1.0f;
  return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
         inner.x + inner.w <= outer.x + outer.w + kSlack &&
         inner.y + inner.h <= outer.y + outer.h + kSlack;
}

std::string path(const mir::Object& o) {
  return o.parent() != nullptr ? path(*o.parent()) + "/" + o.name() : o.name();
}

std::string show(const mir::PixelRect& r) {
  std::ostringstream s;
  s << "[" << std::lround(r.x) << "," << std::lround(r.y) << " " << std::lround(r.w) << "x"
    << std::lround(r.h) << "]";
  return s.str();
}

bool isAncestorOrSelf(const mir::Object& a, const mir::Object& of) {
  for (const mir::Object* o = &of; o != nullptr; o = o->parent())
    if (o == &a) return true;
  return false;
}

/// Every panel and dialog of the scene, shown or not, in creation order.
std::vector<mir::Object*> panels(const mir::Engine& engine) {
  std::vector<mir::Object*> out;
  for (mir::Object* o : engine.allObjects())
    if (o->get<content::ui::PanelMark>() != nullptr) out.push_back(o);
  return out;
}

/// The first object named `name`, shown or not.
mir::Object* anyNamed(const mir::Engine& engine, const std::string& name) {
  for (mir::Object* o : engine.allObjects())
    if (o->name() == name) return o;
  return nullptr;
}

/// Lays out what a scene shows and collects the faults found.
class LayoutCheck {
 public:
  explicit LayoutCheck(mir::Engine& engine) : engine_(engine) {}

  /// Checks the current state at every size; `what` names it in the faults.
  void atEverySize(const std::string& what) {
    const mir::Vec2 before = engine_.screenSize();
    for (const mir::Vec2 size : kSizes) {
      engine_.setScreenSize(size);
      state_ = what;
      size_ =
          std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
      check();
    }
    engine_.setScreenSize(before);
  }

  /// Shows `panel` (and its ancestors) with every other panel of the scene hidden, checks, and
  /// puts the panels back as they were.
  void panelAtEverySize(mir::Object& panel) {
    std::vector<std::pair<mir::Object*, bool>> saved;
    for (mir::Object* o : panels(engine_)) {
      saved.emplace_back(o, o->activeSelf());
      o->setActive(isAncestorOrSelf(*o, panel));
    }
    std::vector<std::pair<mir::Object*, bool>> ancestors;
    for (mir::Object* o = &panel; o != nullptr; o = o->parent()) {
      ancestors.emplace_back(o, o->activeSelf());
      o->setActive(true);
    }
    std::vector<mir::Object*> hidden;
    for (const std::string& name : hideWith_[panel.name()])
      if (mir::Object* o = anyNamed(engine_, name); o != nullptr && o->activeSelf()) {
        o->setActive(false);
        hidden.push_back(o);
      }
    // A dialog's message is written when it opens: check it with the longest.
    std::vector<mir::Text*> filled;
    for (mir::Text* t : panel.getAllInChildren<mir::Text>())
      if (t->text().empty() && t->object().name() == "Text") {
        t->setText(kLongestDialogText);
        filled.push_back(t);
      }
    atEverySize(path(panel));
    for (mir::Text* t : filled) t->setText("");
    for (mir::Object* o : hidden) o->setActive(true);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
      it->first->setActive(it->second);
    for (auto& [o, active] : saved) o->setActive(active);
  }

  /// Every panel of the scene, one at a time, and the screen without panels.
  void everyPanel(const std::string& screen) {
    std::vector<std::pair<mir::Object*, bool>> saved;
    for (mir::Object* o : panels(engine_)) {
      saved.emplace_back(o, o->activeSelf());
      o->setActive(false);
    }
    atEverySize(screen);
    for (auto& [o, active] : saved) o->setActive(active);
    for (mir::Object* o : panels(engine_)) panelAtEverySize(*o);
  }

  /// While `panel` is checked, the objects `hidden` are hidden (what the game hides when it
  /// shows that panel).
  void hideWith(const std::string& panel, std::vector<std::string> hidden) {
    hideWith_[panel] = std::move(hidden);
  }

  [[nodiscard]] bool ready() { return metrics_.ready(); }
  [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }
  [[nodiscard]] int checks() const { return checks_; }

 private:
  struct Part {
    std::string name;
    mir::PixelRect rect;
    const mir::Button* owner = nullptr;  // the button a text is the label of
    const mir::Widget* widget = nullptr;
    std::size_t order = 0;
  };

  // One line per fault and state, naming the sizes it shows at and its rectangles at the first.
  void fault(const std::string& what, const std::string& rects = {}) {
    const std::string key = state_ + ": " + what;
    auto it = std::find_if(faults_.begin(), faults_.end(),
                           [&](const std::string& f) { return f.rfind(key + " at ", 0) == 0; });
    if (it == faults_.end())
      faults_.push_back(key + " at " + size_ + " " + rects);
    else
      *it += " " + size_;
  }

  void check() {
    ++checks_;
    const mir::Vec2 size = engine_.screenSize();
    const mir::PixelRect screen{0.0f, 0.0f, size.x, size.y};
    std::vector<mir::Widget*> widgets = mir::widgetsInDrawingOrder(engine_);
    // What lies behind the last modal dialog is shaded and out of reach, and what lies behind
    // an opaque picture over the whole screen is not seen.
    const mir::Image* modal = nullptr;
    for (std::size_t i = widgets.size(); i-- > 0;) {
      const auto* image = dynamic_cast<const mir::Image*>(widgets[i]);
      if (image != nullptr &&
          (image->modal() || (image->colour().a >= 1.0f && inside(screen, image->screenRect())))) {
        if (image->modal()) modal = image;
        widgets.erase(widgets.begin(), widgets.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    std::vector<Part> parts;
    std::vector<Part> covers;  // images that hide what they are drawn over
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      const mir::Widget& w = *widgets[i];
      const std::string name = path(w.object());
      mir::PixelRect box = w.screenRect();
      if (const auto* text = dynamic_cast<const mir::Text*>(&w)) {
        box = mir::textBox(*text);
        if (text->text().empty()) continue;
        const int wanted = mir::wantedTextPixels(text->fontSize(), size);
        const mir::FittedText fit = mir::fitText(text->text(), {box.w, box.h}, wanted, metrics_);
        if (!fit.fits || fit.pixels < mir::readableTextPixels(text->fontSize(), size))
          fault("\"" + text->text() + "\" (" + name + ") does not fit its box at a readable size",
                show(box) + " " + std::to_string(fit.pixels) + " px");
        const mir::Vec2 c = box.centre();
        parts.push_back({"\"" + text->text() + "\" (" + name + ")",
                         {c.x - fit.width * 0.5f, c.y - fit.height * 0.5f, fit.width, fit.height},
                         w.object().getInParents<mir::Button>(),
                         &w,
                         i});
      } else if (dynamic_cast<const mir::Button*>(&w) != nullptr ||
                 dynamic_cast<const mir::TextInput*>(&w) != nullptr ||
                 dynamic_cast<const mir::Slider*>(&w) != nullptr) {
        parts.push_back({name, box, nullptr, &w, i});
      } else if (const auto* image = dynamic_cast<const mir::Image*>(&w)) {
        // A plain rectangle hides what it is drawn over (a picture may leave it seen).
        if (image->picture().empty() && image->colour().a > 0.3f)
          covers.push_back({name, box, nullptr, &w, i});
      }
    }
    const float overlayPixels = mir::SdlPainter::overlayPixels(size);
    const mir::PixelRect overlay = mir::SdlPainter::overlayRect(
        size, metrics_.lineWidth(kOverlayLine, static_cast<int>(std::lround(overlayPixels))),
        overlayPixels);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Part& a = parts[i];
      if (!inside(a.rect, screen)) fault(a.name + " leaves the screen", show(a.rect));
      if (a.owner != nullptr && !inside(a.rect, a.owner->screenRect()))
        fault(a.name + " leaves its button", show(a.rect) + " " + show(a.owner->screenRect()));
      if (overlap(a.rect, overlay)) fault(a.name + " lies under the frame counter", show(a.rect));
      if (modal != nullptr && isAncestorOrSelf(modal->object(), a.widget->object()) &&
          !inside(a.rect, modal->screenRect()))
        fault(a.name + " leaves its dialog's body", show(a.rect));
      if (modal != nullptr && !isAncestorOrSelf(modal->object(), a.widget->object()))
        fault(a.name + " lies over the shade of " + path(modal->object()), show(a.rect));
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        const Part& b = parts[j];
        const mir::Widget* bw = b.widget;
        const mir::Widget* aw = a.widget;
        if (a.owner != nullptr && a.owner == bw) continue;  // a label on its button
        if (b.owner != nullptr && b.owner == aw) continue;
        if (overlap(a.rect, b.rect))
          fault(a.name + " and " + b.name + " overlap", show(a.rect) + " " + show(b.rect));
      }
      if (dynamic_cast<const mir::Text*>(a.widget) == nullptr) continue;
      for (const Part& c : covers)
        if (c.order > a.order && overlap(a.rect, c.rect))
          fault(c.name + " is drawn over " + a.name, show(c.rect) + " " + show(a.rect));
    }
  }

  mir::Engine& engine_;
  mir::TtfMetrics metrics_{mir::kDefaultFontPath};
  std::vector<std::string> faults_;
  std::map<std::string, std::vector<std::string>> hideWith_;
  std::string state_;
  std::string size_;
  int checks_ = 0;
};

std::string listed(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += "  " + f + "\n";
  return out;
}

TEST(ScreenLayout, EveryScreenPanelAndDialogFitsEveryWindow) {
  MenuRun run;
  ASSERT_TRUE(run.start(false));  // the first start: the tutorial over the menu
  LayoutCheck check(*run.engine);
  ASSERT_TRUE(check.ready()) << "the font " << mir::kDefaultFontPath << " is missing";
  check.everyPanel("menu");
  // The options screen and its controls screen are panels of the menu and of the pause screen;
  // the conflict dialog's message at its longest.
  for (const char* name : {"OptionsPanel", "ControlsPanel", "PlayControls", "MenuControls",
                           "PressKeyDialog", "ConflictDialog"})
    EXPECT_NE(anyNamed(*run.engine, name), nullptr) << name;
  if (mir::Object* conflict = anyNamed(*run.engine, "ConflictDialog")) {
    mir::Text* text = conflict->findChild("Text")->get<mir::Text>();
    text->setText("\"Keypad Enter\" is Focus right now: swap it onto Focus down?");
    check.panelAtEverySize(*conflict);
    text->setText("");
  }
  // The achievements, shown over the menu once the player has signed in.
  run.tap("TutorialClose");
  run.tap("SignInButton");
  run.tap("AchievementsButton");
  for (int i = 0; i < 10; ++i) run.step();
  if (mir::Object* awards = run.find("AchievementsScreen"))
    check.panelAtEverySize(*awards);
  else
    ADD_FAILURE() << "the achievements did not show";

  run.record().finishedBasicTutorial = true;
  ASSERT_TRUE(run.go(content::kMapScene));
  check.hideWith("GrassMap", {"GrassEntry"});  // an open map shows its levels
  check.everyPanel("maps");
  // The Grass map's entry with its lock.
  if (mir::Object* lock = anyNamed(*run.engine, "GrassMapLock")) {
    mir::Object* page = anyNamed(*run.engine, "GrassMapPage");
    ASSERT_NE(page, nullptr);
    lock->setActive(true);
    check.panelAtEverySize(*page);
  }

  ASSERT_TRUE(run.go(content::kShopScene));
  check.everyPanel("shop");
  // Every item of the shop locked.
  for (const std::string page :
       {"KeysAndHeroinesPage", "WeaponsTierXPage", "WeaponsTierYPage", "WeaponsTierZPage"}) {
    mir::Object* p = anyNamed(*run.engine, page);
    ASSERT_NE(p, nullptr) << page;
    std::vector<mir::Object*> locks;
    for (mir::Image* i : p->getAllInChildren<mir::Image>(true))
      if (i->object().name() == "Lock" && !i->object().activeSelf()) {
        i->object().setActive(true);
        locks.push_back(&i->object());
      }
    check.panelAtEverySize(*p);
    for (mir::Object* l : locks) l->setActive(false);
  }

  ASSERT_TRUE(run.go(content::kMenuScene));
  ASSERT_TRUE(run.enter(1));
  check.everyPanel("level 1");
  EXPECT_NE(anyNamed(*run.engine, "OptionsPanel"), nullptr) << "the pause screen's options";
  // The on-screen controls at their largest.
  mir::Settings& settings = mir::Settings::of(*run.engine);
  const mir::PlayerSettings before = settings.values();
  mir::PlayerSettings largest = before;
  largest.touchSize = mir::kTouchSizeMax;
  settings.change(largest);
  run.step();
  check.atEverySize("level 1 with the largest touch controls");
  settings.change(before);
  run.step();
  // The sponsor's video over the level.
  content::showSponsorScreen(*run.engine, 5.0, [](bool) {});
  if (mir::Object* sponsor = run.find(content::SponsorScreen::kName))
    check.panelAtEverySize(*sponsor);
  else
    ADD_FAILURE() << "the sponsor screen did not show";

  EXPECT_GE(check.checks(), 100);
  EXPECT_TRUE(check.faults().empty()) << check.faults().size() << " layout faults (first ones):\n"
                                      << listed(check.faults());
}

// A modal dialog shades the whole screen and takes every click on it, also where the body does
// not reach: the menu's sound switch in the top right corner stays out of reach while the
// heroine panel shows.
TEST(ScreenLayout, AModalDialogTakesEveryClickOnTheScreen) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.engine->setScreenSize({1280, 720});
  const auto at = [&](const std::string& name) {
    const mir::Object* o = run.find(name);
    const mir::Button* b = o != nullptr ? o->get<mir::Button>() : nullptr;
    EXPECT_NE(b, nullptr) << name;
    return b != nullptr ? b->screenRect().centre() : mir::Vec2{};
  };
  const auto hit = [&](mir::Vec2 point) -> std::string {
    const mir::Widget* w = mir::interactiveWidgetAt(*run.engine, point);
    return w != nullptr ? w->object().name() : "nothing";
  };
  const mir::Vec2 sound =
      at(run.find("SoundOnButton") != nullptr ? "SoundOnButton" : "SoundOffButton");
  const mir::Vec2 play = at("PlayButton");
  ASSERT_EQ(hit(play), "PlayButton");
  ASSERT_NE(hit(sound), "nothing");

  run.tap("HeroinesButton");
  ASSERT_TRUE(run.find("HeroineSelectPanel") != nullptr);
  EXPECT_EQ(hit(sound), "nothing") << "the switch is under the panel's shade";
  EXPECT_NE(hit(play), "PlayButton");
  EXPECT_EQ(hit({2.0f, 2.0f}), "nothing");
  EXPECT_EQ(hit(at("CloseHeroinesButton")), "CloseHeroinesButton");
  for (const mir::Button* b : mir::focusableButtons(*run.engine))
    EXPECT_TRUE(isAncestorOrSelf(*run.find("HeroineSelectPanel"), b->object()))
        << b->object().name() << " keeps the focus behind the panel";
  // The frame shades the screen before the panel's body, and the body is opaque.
  const mir::DrawList frame = mir::buildDrawList(*run.engine);
  bool shaded = false;
  for (const mir::DrawItem& item : frame.items) {
    if (item.kind == mir::DrawItem::Kind::Fill && item.rect.w >= 1280.0f && item.rect.h >= 720.0f)
      shaded = true;
    if (item.kind == mir::DrawItem::Kind::Panel && shaded) {
      EXPECT_EQ(item.colour.a, 1.0f) << "the dialog's body lets the screen show through";
      break;
    }
  }
  EXPECT_TRUE(shaded);
}

}  // namespace
