/*
 * Builds the object trees of the menu, map and shop scenes and wires their buttons to the
 * components that do the work. Each builder makes the camera, title, uiHandler, currency counts
 * and sound first, then pages, then dialogs, and the loading canvas last, because what is created
 * later draws over what came before. Builders pass the labels, panels and buttons they make to
 * uiHandler or a controller through its fields. Click handlers hold a mir::Ref to their target and
 * test it before use, so a click after the target is gone does nothing.
 */
#include "content/menu_scenes.h"

#include <array>
#include <string>
#include <vector>

#include "content/game_scenes.h"
#include "content/item_cards.h"
#include "content/loading_canvas.h"
#include "content/menu_services.h"
#include "content/options_screen.h"
#include "content/play_templates.h"
#include "content/ui_kit.h"
#include "menus/character_select.h"
#include "menus/level_controller.h"
#include "menus/list_changer.h"
#include "menus/shop_controller.h"
#include "menus/shop_item_data.h"
#include "menus/tutorials_manager.h"
#include "menus/ui_handler.h"
#include "menus/weapons_selection.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"
#include "platform/ui/camera.h"
#include "progress/character_data.h"
#include "progress/save_data.h"
#include "progress/weapon_data.h"
#include "services/remote_config/f_remote_config.h"
#include "sound/audio_manager.h"

namespace content {
namespace {

constexpr mir::Colour kMenuSky{0.93f, 0.80f, 0.55f};
constexpr mir::Colour kTitleBrown{0.40f, 0.22f, 0.08f};
constexpr mir::Colour kLockColour{0.15f, 0.12f, 0.10f, 0.75f};
/// Levels 1 to 12 lie on the Sand map, 13 to 25 on the Grass map.
constexpr int kLastSandLevel = 12;
// Twelve levels on the Sand map and thirteen on the Grass map. The map scene makes one button per
// level from this count.
constexpr int kLevels = 25;
// The index is the heroine tier, shared with kTierNames. A letter is the end of a heroine id
// ("isis" + "x") and what follows the first two characters of a weapon id ("w2x").
constexpr const char* kTierLetters[3] = {"x", "y", "z"};
constexpr const char* kTierNames[3] = {"Isis", "Mother of Pharaohs", "Goddess of Magic"};

using ObjectRef = mir::Ref<mir::Object>;

/// Scene content of the map screen: once a video has opened the Grass map, its unlock offer
/// gives way to the congratulations dialog.
class GrassOfferAnswer : public mir::Component {
  // The three references are filled in by buildMapScene. The component sits on the offer dialog
  // itself.
  MIR_COMPONENT(GrassOfferAnswer)
 public:
  ObjectRef offer;
  ObjectRef congratulations;
  mir::Ref<mir::Text> congratulationsText;

  // Polls the saved progress while the offer is shown. Note the sense of lockOfGrassMap: true is
  // what lets the swap happen, so it counts here as "the map is open". Hiding the offer makes the
  // activeSelf test fail on later frames, so the congratulations appear once per showing and can
  // be closed.
  void onFrame() override {
    const mir::Object* shown = offer.get();
    // The order of the tests matters: the offer and the save instance must be known to exist
    // before they are read.
    if (shown == nullptr || !shown->activeSelf() || !saveData::Instance ||
        !saveData::Instance->mData.lockOfGrassMap)
      return;
    mir::setActive(offer, false);
    mir::setText(congratulationsText, "Congratulations, the Grass map is open");
    mir::setActive(congratulations, true);
  }
};

void addCamera(mir::Engine& engine) {
  mir::Object& camera = engine.createObject("Main Camera");
  camera.setPosition({0.0f, 0.0f, -10.0f});
  camera.setTag("MainCamera");
  camera.add<mir::Camera>(5.0f).setBackground(kMenuSky);
}

void addTitle(mir::Engine& engine, const std::string& text) {
  ui::label(engine, "Title", nullptr, text, 72, ui::at(0.5f, 0.9f, 0, 0, 900, 100))
      .setColour(kTitleBrown);
}

/// The coin and key counts at the top left, shown through the scene's uiHandler.
void addCurrencies(mir::Engine& engine, uiHandler& screen) {
  // Both rows hang from the top left corner, with coins at -40 and keys 45 units lower at -85. The
  // counts start as "0" and are tied to the player's progress by joining the handler's two text
  // lists below.
  mir::Object& bar = engine.createObject("Currencies");
  ui::icon(engine, "CoinIcon", &bar, "icon/coin", ui::at(0.0f, 1.0f, 22, -40, 34, 34));
  ui::label(engine, "CoinsCaption", &bar, "Coins", 28, ui::at(0.0f, 1.0f, 80, -40, 120, 40));
  mir::Text& coins =
      ui::label(engine, "CoinsText", &bar, "0", 28, ui::at(0.0f, 1.0f, 190, -40, 100, 40));
  ui::icon(engine, "KeyIcon", &bar, "icon/key", ui::at(0.0f, 1.0f, 22, -85, 34, 34));
  ui::label(engine, "KeysCaption", &bar, "Keys", 28, ui::at(0.0f, 1.0f, 80, -85, 120, 40));
  mir::Text& keys =
      ui::label(engine, "KeysText", &bar, "0", 28, ui::at(0.0f, 1.0f, 190, -85, 100, 40));
  coins.setColour(ui::kGold);
  screen.CoinsTexts.emplace_back(&coins);
  screen.keysTexts.emplace_back(&keys);
}

/// The scene's music and coin sound.
audioManager& addAudio(mir::Engine& engine, const std::string& music) {
  // The sources are children of the manager's object, and only the music loops. The menu keeps the
  // returned manager for its sound switches, while the map and shop scenes ignore it.
  mir::Object& o = engine.createObject("audioManager");
  mir::AudioSource& tune = engine.createObject("Music", &o).add<mir::AudioSource>(music);
  tune.setLoop(true);
  mir::AudioSource& coin =
      engine.createObject("CoinSound", &o).add<mir::AudioSource>("sounds/coin");
  audioManager& audio = o.add<audioManager>();
  audio.musicAudio = &tune;
  audio.coinSoundAudio = &coin;
  return audio;
}

/// A named object under `parent` with a plain image: an item's box or a mark, not a panel.
mir::Object& box(mir::Engine& engine, const std::string& name, mir::Object* parent,
                 const mir::ScreenRect& rect, mir::Colour colour) {
  mir::Object& o = engine.createObject(name, parent);
  mir::Image& image = o.add<mir::Image>();
  image.setRect(rect);
  image.setColour(colour);
  return o;
}

/// A hidden dialog with a title, a text and an OK button that hides it.
struct Dialog {
  // Both members refer to objects that the scene holds, so a Dialog is just a handle for wiring
  // and must not be used after the scene is gone.
  mir::Object& root;
  mir::Text& text;
};

// The text starts empty, and whoever receives the Dialog writes it before or when showing it. The
// OK button captures a reference to the dialog itself, so it needs no controller. Names need not
// be unique: the menu makes two dialogs called "BuyItFirstDialog" and tells them apart by their
// references.
Dialog dialog(mir::Engine& engine, const std::string& name, const std::string& okName,
              mir::Object* parent = nullptr) {
  mir::Object& d = ui::modalPanel(engine, name, parent, ui::at(0.5f, 0.5f, 0, 0, 760, 320));
  mir::Text& text = ui::label(engine, "Text", &d, "", 32, ui::at(0.5f, 0.5f, 0, 50, 720, 120));
  const ObjectRef self = &d;
  ui::button(engine, okName, &d, "OK", ui::at(0.5f, 0.5f, 0, -90, 200, 80),
             [self] { mir::setActive(self, false); });
  d.setActive(false);
  return {d, text};
}

/// A hidden full panel with a title.
mir::Object& screenPanel(mir::Engine& engine, const std::string& name, const std::string& title) {
  // The panel is centred and its parts are placed from the same screen centre. The title takes the
  // row at height 260, which closeButton shares at its right end, so content should stay below
  // that row.
  mir::Object& p = ui::modalPanel(engine, name, nullptr, ui::at(0.5f, 0.5f, 0, 0, 1240, 640));
  ui::label(engine, "Title", &p, title, 48, ui::at(0.5f, 0.5f, 0, 260, 900, 70))
      .setColour(ui::kGold);
  p.setActive(false);
  return p;
}

/// A button that hides `panel`.
void closeButton(mir::Engine& engine, const std::string& name, mir::Object& panel) {
  // The button is a child of the panel it hides, so it disappears together with it.
  const ObjectRef target = &panel;
  ui::button(engine, name, &panel, "Close", ui::at(0.5f, 0.5f, 480, 260, 180, 70),
             [target] { mir::setActive(target, false); });
}

/// Makes `button` show `panel`, then run `after`.
void showOnClick(mir::Button& button, mir::Object& panel, std::function<void()> after = {}) {
  // The panel is activated before `after` runs, so `after` can refresh a panel that is already
  // showing. The test for an empty `after` is needed because calling an empty std::function
  // throws.
  const ObjectRef target = &panel;
  button.onClick().add([target, after] {
    mir::setActive(target, true);
    if (after) after();
  });
}

/// A switch pair: the "on" button turns the setting off, the "off" button turns it on.
void switchPair(mir::Engine& engine, const mir::Ref<audioManager>& audio, mir::Object* parent,
                const std::string& what, mir::Vec2 anchor, mir::Vec2 offset, bool music) {
  // Both buttons take the same rectangle, as they are two faces of one switch. Neither is hidden
  // here; the manager gets both through its fields.
  const mir::ScreenRect rect = ui::at(anchor.x, anchor.y, offset.x, offset.y, 200, 60);
  // The caption names the present state and the click asks for the opposite: "Sound: on" calls
  // UpdateSoundSetting(false). The `music` flag picks which of the two settings the pair drives.
  const auto set = [audio, music](bool on) {
    if (audioManager* a = audio.get()) {
      if (music)
        a->UpdateMusicSetting(on);
      else
        a->UpdateSoundSetting(on);
    }
  };
  mir::Object& on =
      ui::button(
          engine, what + "OnButton", parent, what + ": on", rect, [set] { set(false); }, 26)
          .button.object();
  mir::Object& off =
      ui::button(
          engine, what + "OffButton", parent, what + ": off", rect, [set] { set(true); }, 26)
          .button.object();
  // Without a manager the buttons still exist, but there is nothing to hand them to.
  audioManager* a = audio.get();
  if (a == nullptr) return;
  if (music) {
    a->musicOnButton = &on;
    a->musicOffButton = &off;
  } else {
    a->soundOnButton = &on;
    a->soundOffButton = &off;
  }
}

// ---- the menu ---------------------------------------------------------------------------

/// The heroine items: one page with the three heroines.
std::vector<CharacterSelect*> heroineScreen(mir::Engine& engine, mir::Object& panel) {
  // The items are returned because the dialog they share is created later, after the panels, so
  // that it lies over them. buildMenuScene then fills in buyitfirst and buyitfirsttext.
  std::vector<CharacterSelect*> items;
  for (int i = 0; i < 3; ++i) {
    const std::string id = std::string("isis") + kTierLetters[i];
    // Centres the row on the middle heroine: i = 0, 1, 2 gives -360, 0, 360. With items 320 wide
    // this leaves a gap of 40 between them.
    const float dx = static_cast<float>(i - 1) * 360.0f;
    const mir::ScreenRect rect = ui::at(0.5f, 0.5f, dx, 0, 320, 320);
    // Made without an action, because the CharacterSelect that the click needs goes on this
    // button's own object and does not exist yet. The action is added at the end of the loop body.
    ui::ButtonParts item = ui::button(engine, "Select_" + id, &panel, "", rect);
    mir::Object& o = item.button.object();
    item.caption.object().setActive(false);  // the name text is the item's label
    CharacterSelect& select = o.add<CharacterSelect>();
    select.characterInfo = heroineAsset(engine, id);
    // A heroine without an asset gets an empty photo name, and her card is still made.
    const std::string photo = select.characterInfo ? select.characterInfo->getCharacterPhoto() : "";
    const cards::Card card = cards::selectionCard(engine, o, rect, id, photo);
    select.characterNameText = &card.name;
    select.InfoText = &card.info;
    select.selectionMark = &card.mark;
    items.push_back(&select);
    const mir::Ref<CharacterSelect> target = &select;
    item.button.onClick().add([target] {
      if (CharacterSelect* s = target.get()) s->selectCharcter();
    });
  }
  return items;
}

/// The weapon items: a page per heroine tier, six weapons each, turned by a ListChanger.
std::vector<weaponsSelection*> weaponScreen(mir::Engine& engine, mir::Object& panel) {
  // Works like heroineScreen, with the items spread over three pages. The returned list runs
  // across the pages in tier order, and buildMenuScene uses it to give each item the weapon
  // dialog.
  std::vector<weaponsSelection*> items;
  ListChanger& pages = panel.add<ListChanger>();
  const std::vector<std::string> ids = weaponIds();
  for (int tier = 0; tier < 3; ++tier) {
    const std::string pageName = std::string("WeaponsTier") + static_cast<char>('X' + tier);
    mir::Object& page = engine.createObject(pageName, &panel);
    page.add<ui::PanelMark>();
    ui::label(engine, "TierName", &page, std::string("Weapons of ") + kTierNames[tier], 34,
              ui::at(0.5f, 0.5f, 0, 200, 800, 50));
    int slot = 0;
    for (const std::string& id : ids) {
      // Drops the first two characters and compares the rest, so "w2x" leaves "x" and belongs to
      // tier 0. Each id must have at least two characters, since substr throws when the start lies
      // past the end.
      if (id.substr(2) != kTierLetters[tier]) continue;
      // Two rows of three: slots 0 to 2 lie at height 70 and slots 3 to 5 at -150. Slot 4 gives 4
      // % 3 - 1 = 0, the middle of the lower row. A page has room for six; a seventh item would
      // get the column and row of slot 3 and cover it.
      const float dx = static_cast<float>(slot % 3 - 1) * 360.0f;
      const float dy = slot < 3 ? 70.0f : -150.0f;
      ++slot;
      const mir::ScreenRect rect = ui::at(0.5f, 0.5f, dx, dy, 320, 190);
      ui::ButtonParts item = ui::button(engine, "Select_" + id, &page, "", rect);
      mir::Object& o = item.button.object();
      item.caption.object().setActive(false);
      weaponsSelection& select = o.add<weaponsSelection>();
      select.weaponInfo = weaponAsset(engine, id);
      const std::string photo = select.weaponInfo ? select.weaponInfo->getWeaponPhoto() : "";
      const cards::Card card = cards::selectionCard(engine, o, rect, id, photo);
      select.weaponNameText = &card.name;
      select.InfoText = &card.info;
      select.selectionMark = &card.mark;
      items.push_back(&select);
      const mir::Ref<weaponsSelection> target = &select;
      item.button.onClick().add([target] {
        if (weaponsSelection* s = target.get()) s->selectWeapon();
      });
    }
    // Only the first tier's page starts visible, as the pages occupy the same place. They join the
    // list in tier order, which is the order the arrows work on.
    if (tier > 0) page.setActive(false);
    pages.lists.emplace_back(&page);
  }
  const mir::Ref<ListChanger> changer = &pages;
  ui::button(engine, "WeaponsLeftButton", &panel, "<", ui::at(0.5f, 0.5f, -565, 0, 70, 120),
             [changer] {
               if (ListChanger* c = changer.get()) c->left();
             });
  ui::button(engine, "WeaponsRightButton", &panel, ">", ui::at(0.5f, 0.5f, 565, 0, 70, 120),
             [changer] {
               if (ListChanger* c = changer.get()) c->right();
             });
  return items;
}

/// The weapon video panel: the offer of the next Head of Dart weapon, or the note that all
/// three are owned.
mir::Object& weaponVideoPanel(mir::Engine& engine, uiHandler& screen) {
  // Holds two alternative contents, the offer and the "you own them" note. Both start hidden, and
  // the handler receives them with the picture and text of the offer, so it must refresh the panel
  // through updateAdsStauts before there is anything to see.
  mir::Object& panel = screenPanel(engine, "WeaponVideoPanel", "Free Head of Dart weapons");
  mir::Object& one = engine.createObject("ScreenOne", &panel);
  one.add<ui::PanelMark>();
  mir::Image& picture = engine.createObject("WeaponPicture", &one).add<mir::Image>();
  picture.setRect(ui::at(0.5f, 0.5f, 0, 110, 260, 150));
  screen.showenImage = &picture;
  screen.w2Text =
      &ui::label(engine, "OfferText", &one, "", 32, ui::at(0.5f, 0.5f, 0, -20, 1000, 60));
  const mir::Ref<uiHandler> handler = &screen;
  ui::button(engine, "WatchWeaponVideoButton", &one, "Watch a video",
             ui::at(0.5f, 0.5f, 0, -140, 360, 90), [handler] {
               // The reward of the weapon offered now: 3, 7 or 8.
               const int reward = uiHandler::weaponVideoReward();
               // The reward is asked for at the moment of the click rather than when the scene is
               // built, so it follows the weapon now on offer. Zero means there is none, and no
               // video is requested.
               if (uiHandler* h = handler.get(); h != nullptr && reward != 0)
                 h->CallRewardAd(reward);
             });
  one.setActive(false);
  mir::Object& two = engine.createObject("ScreenTwo", &panel);
  two.add<ui::PanelMark>();
  ui::label(engine, "Text", &two, "You own every Head of Dart weapon", 34,
            ui::at(0.5f, 0.5f, 0, 0, 1000, 60));
  two.setActive(false);
  screen.screenOne = &one;
  screen.screenTwo = &two;
  // A missing asset still adds an empty string, which keeps positions 0, 1 and 2 matched to the x,
  // y and z weapons.
  for (const char* id : {"w2x", "w2y", "w2z"}) {
    const std::shared_ptr<weaponData> asset = weaponAsset(engine, id);
    screen.w2Images.push_back(asset ? asset->getWeaponPhoto() : std::string());
  }
  closeButton(engine, "CloseWeaponVideoButton", panel);
  return panel;
}

/// The five panels of the basic tutorial.
void tutorial(mir::Engine& engine, TutorialsManager& manager) {
  // One panel is made per text, in this order. The panel count follows the array, but the "/5" in
  // the panel titles is written out and has to be changed along with the number of lessons.
  static constexpr std::array<const char*, 5> kLessons = {
      "Walk with the < and > buttons (or the arrow keys)",
      "Jump with Jump (or space) over gaps and onto platforms",
      "Attack enemies with Attack (or J); each heroine has her weapon",
      "Collect coins and keep your life keys: spend them in the shop and to revive",
      "Defeat enough enemies, then reach the end of the level to win",
  };
  const mir::Ref<TutorialsManager> tm = &manager;
  for (std::size_t i = 0; i < kLessons.size(); ++i) {
    const std::string name = "TutorialPanel" + std::to_string(i + 1);
    mir::Object& p = ui::modalPanel(engine, name, nullptr, ui::at(0.5f, 0.45f, 0, 0, 1000, 360));
    ui::label(engine, "Title", &p, "Tutorial " + std::to_string(i + 1) + "/5", 44,
              ui::at(0.5f, 0.45f, 0, 120, 900, 60))
        .setColour(ui::kGold);
    ui::label(engine, "Text", &p, kLessons[i], 30, ui::at(0.5f, 0.45f, 0, 25, 860, 90));
    // The last lesson gets no Next button. For i = 4 the test 5 < 5 fails, so its single button
    // reads "Done" and sits in the middle, where the earlier panels have "Skip" at -150 and Next
    // at 150.
    if (i + 1 < kLessons.size())
      ui::button(engine, "TutorialNext", &p, "Next", ui::at(0.5f, 0.45f, 150, -110, 220, 80), [tm] {
        if (TutorialsManager* t = tm.get()) t->nextBasicTutorialStep();
      });
    ui::button(engine, "TutorialClose", &p, i + 1 < kLessons.size() ? "Skip" : "Done",
               ui::at(0.5f, 0.45f, i + 1 < kLessons.size() ? -150.0f : 0.0f, -110, 220, 80), [tm] {
                 if (TutorialsManager* t = tm.get()) t->closeBasicTutorial();
               });
    // All five start hidden and are handed over in lesson order, which nextBasicTutorialStep
    // depends on to move from one to the next.
    p.setActive(false);
    manager.tutorialPanels.emplace_back(&p);
  }
}

}  // namespace

// The order of the steps is the drawing order: the menu's own controls, the full panels, the
// buy-it-first dialogs, the failed-video note, the tutorial and the loading canvas. Buttons whose
// panels come later are made without an action and wired by showOnClick once the panel exists.
void buildMenuScene(mir::Engine& engine) {
  addCamera(engine);
  addTitle(engine, "Mirendal");
  uiHandler& screen = engine.createObject("uiHandler").add<uiHandler>();
  const mir::Ref<uiHandler> handler = &screen;
  // The balance values: fetched once per run, once the dependency check of the first scene
  // has reported the services available.
  engine.createObject("fRemoteConfig").add<fRemoteConfig>();
  addCurrencies(engine, screen);
  const mir::Ref<audioManager> audio = &addAudio(engine, "music/menu");

  // Returns a click action for one scene. It captures the pointer and not the characters, so the
  // name passed in must live as long as the button; a constant such as kMapScene does.
  const auto load = [handler](const char* scene) {
    return [handler, scene] {
      if (uiHandler* h = handler.get()) h->loadScene(scene);
    };
  };
  // Returns a click action that requests the video for a fixed reward number: 1 on the coins
  // button and 2 on the key button. The weapon video works out its number at the click instead.
  const auto reward = [handler](int number) {
    return [handler, number] {
      if (uiHandler* h = handler.get()) h->CallRewardAd(number);
    };
  };
  mir::Button& play = ui::button(engine, "PlayButton", nullptr, "Play",
                                 ui::at(0.5f, 0.56f, 0, 0, 320, 100), load(kMapScene), 46)
                          .button;
  mir::Button& shop = ui::button(engine, "ShopButton", nullptr, "Shop",
                                 ui::at(0.5f, 0.41f, 0, 0, 320, 80), load(kShopScene), 36)
                          .button;

  mir::Button& chooseHeroine = ui::button(engine, "HeroinesButton", nullptr, "Heroines",
                                          ui::at(0.5f, 0.27f, -180, 0, 300, 80))
                                   .button;
  mir::Button& chooseWeapons =
      ui::button(engine, "WeaponsButton", nullptr, "Weapons", ui::at(0.5f, 0.27f, 180, 0, 300, 80))
          .button;
  mir::Button& freeWeapons = ui::button(engine, "FreeWeaponsButton", nullptr, "Free weapons",
                                        ui::at(0.0f, 0.5f, 160, 100, 280, 70))
                                 .button;
  // The caption is left empty because the handler receives it in coinRewardValueText, the list of
  // labels for the size of the coin reward. All the parts are kept, since the button is also
  // needed for the tutorial below.
  ui::ButtonParts coins = ui::button(engine, "FreeCoinsButton", nullptr, "",
                                     ui::at(0.0f, 0.5f, 160, 10, 280, 70), reward(1), 24);
  screen.coinRewardValueText.emplace_back(&coins.caption);
  mir::Button& freeKey = ui::button(engine, "FreeKeyButton", nullptr, "Watch a video for a key",
                                    ui::at(0.0f, 0.5f, 160, -80, 280, 70), reward(2), 24)
                             .button;

  switchPair(engine, audio, nullptr, "Sound", {1.0f, 1.0f}, {-130, -40}, false);
  switchPair(engine, audio, nullptr, "Music", {1.0f, 1.0f}, {-130, -110}, true);
  mir::Button& options = ui::button(engine, "OptionsButton", nullptr, "Options",
                                    ui::at(1.0f, 1.0f, -130, -180, 200, 60), {}, 26)
                             .button;

  // A parent object of its own for the controls that addServicesControls adds.
  mir::Object& services = engine.createObject("ServicesPlace");
  addServicesControls(engine, services);

  // Panels over the menu, drawn after the menu's own controls; the dialog lies over the panels.
  mir::Object& heroines = screenPanel(engine, "HeroineSelectPanel", "Choose your heroine");
  const std::vector<CharacterSelect*> heroineItems = heroineScreen(engine, heroines);
  closeButton(engine, "CloseHeroinesButton", heroines);
  mir::Object& weapons = screenPanel(engine, "WeaponSelectPanel", "Choose the weapons");
  const std::vector<weaponsSelection*> weaponItems = weaponScreen(engine, weapons);
  closeButton(engine, "CloseWeaponsButton", weapons);
  mir::Object& video = weaponVideoPanel(engine, screen);
  // The options screen is built here, after the other panels, although its button was made earlier
  // with an empty action. The audio reference goes along so that the screen can work on the same
  // manager as the two switches.
  showOnClick(options, buildOptionsScreen(engine, nullptr, audio));
  // One buy-it-first dialog per screen: the weapon items write their text once when they
  // start, so a heroine's click must not write over it.
  const Dialog buyHeroineFirst = dialog(engine, "BuyItFirstDialog", "BuyItFirstOk");
  // The items already exist by now, so their dialog references are filled in afterwards. They must
  // be set before an item can be clicked.
  for (CharacterSelect* item : heroineItems) {
    item->buyitfirst = &buyHeroineFirst.root;
    item->buyitfirsttext = &buyHeroineFirst.text;
  }
  const Dialog buyWeaponFirst = dialog(engine, "BuyItFirstDialog", "BuyItFirstOk");
  for (weaponsSelection* item : weaponItems) {
    item->buyitfirst = &buyWeaponFirst.root;
    item->butitfirsttext = &buyWeaponFirst.text;
  }

  // Heroines and weapons need no refresh on opening, unlike the free weapons panel, whose offer
  // changes with progress.
  showOnClick(chooseHeroine, heroines);
  showOnClick(chooseWeapons, weapons);
  showOnClick(freeWeapons, video, [handler] {
    // The panel reads the player's progress each time it is shown.
    if (uiHandler* h = handler.get()) h->updateAdsStauts();
  });

  // Unlike the plain dialogs, this one is closed through uiHandler::closeadFailed rather than by
  // hiding itself, so the handler takes part in closing what it was given as adFailedScreen.
  mir::Object& failed =
      ui::modalPanel(engine, "AdFailedPanel", nullptr, ui::at(0.5f, 0.5f, 0, 0, 760, 300));
  ui::label(engine, "Text", &failed, "The video could not be shown, try again later", 30,
            ui::at(0.5f, 0.5f, 0, 50, 720, 80));
  ui::button(engine, "CloseAdFailedButton", &failed, "OK", ui::at(0.5f, 0.5f, 0, -80, 200, 80),
             [handler] {
               if (uiHandler* h = handler.get()) h->closeadFailed();
             });
  failed.setActive(false);
  screen.adFailedScreen = &failed;

  // The tutorial comes last, so its panels lie over everything else.
  TutorialsManager& tm = engine.createObject("TutorialsManager").add<TutorialsManager>();
  tutorial(engine, tm);
  // The video offers too: what a video grants during the tutorial would otherwise be written
  // over by the default catalogue at the next start.
  tm.buttonsToClose = {&play,        &shop,         &chooseHeroine, &chooseWeapons,
                       &freeWeapons, &coins.button, &freeKey};

  // Must stay after weaponVideoPanel, which supplies the picture, text, image names and two
  // screens that this refresh is about.
  screen.updateAdsStauts();
  addLoadingCanvas(engine);
}

// ---- the maps ---------------------------------------------------------------------------

void buildMapScene(mir::Engine& engine) {
  addCamera(engine);
  addTitle(engine, "Choose a level");
  uiHandler& screen = engine.createObject("uiHandler").add<uiHandler>();
  const mir::Ref<uiHandler> handler = &screen;
  addCurrencies(engine, screen);
  addAudio(engine, "music/maps");

  // The scene is built before any component is created, so the controller's references are
  // all in place when it locks the level buttons.
  LevelController& controller = engine.createObject("LevelController").add<LevelController>();
  // One reference is shared by the level buttons, the Grass map button and the two arrows.
  const mir::Ref<LevelController> slot = &controller;
  // The two map pages share one rectangle and only one is meant to show at a time. Sand starts
  // visible and the Grass page is hidden further down.
  mir::Object& sand =
      ui::panel(engine, "SandMapPage", nullptr, ui::at(0.5f, 0.45f, 0, 0, 1100, 420));
  ui::label(engine, "MapName", &sand, "Sand map", 40, ui::at(0.5f, 0.45f, 0, 170, 600, 60))
      .setColour(ui::kGold);
  mir::Object& grassPage =
      ui::panel(engine, "GrassMapPage", nullptr, ui::at(0.5f, 0.45f, 0, 0, 1100, 420));
  ui::label(engine, "MapName", &grassPage, "Grass map", 40, ui::at(0.5f, 0.45f, 0, 170, 600, 60))
      .setColour(ui::kGold);
  // The Grass page has two layers in the same area: the entry with the button that opens the map,
  // and the map with its level buttons. The map layer starts hidden, so a player who turns to this
  // page meets the entry first.
  mir::Object& entry = engine.createObject("GrassEntry", &grassPage);
  mir::Object& grass = engine.createObject("GrassMap", &grassPage);
  grass.add<ui::PanelMark>();

  constexpr int kPerRow = 7;
  for (int L = 1; L <= kLevels; ++L) {
    const bool onSand = L <= kLastSandLevel;
    // Numbers the levels from 0 on each map, so level 13 becomes 13 - 12 - 1 = 0 and starts at the
    // top left like level 1.
    const int indexOnMap = onSand ? L - 1 : L - kLastSandLevel - 1;
    // Seven to a row, centred by subtracting 3, so columns run from -450 to 450. Level 25 has
    // index 12: column 12 % 7 = 5 gives x = 300, and row 12 / 7 = 1 gives y = -50.
    const float x = static_cast<float>(indexOnMap % kPerRow - 3) * 150.0f;
    const float y = 60.0f - static_cast<float>(indexOnMap / kPerRow) * 110.0f;
    // The same string names the button's object and is the argument of loadLevel, so "L13" must
    // stay in the form the controller expects.
    const std::string name = "L" + std::to_string(L);
    ui::ButtonParts b = ui::button(
        engine, name, onSand ? &sand : &grass, std::to_string(L),
        ui::at(0.5f, 0.45f, x, y, 120, 90),
        [slot, name] {
          if (LevelController* c = slot.get()) c->loadLevel(name);
        },
        36);
    // Added in level order across both maps, so level L is at index L - 1.
    controller.NormalMapsButtons.emplace_back(&b.button);
  }
  const ObjectRef entryRef = &entry;
  // The click passes the entry along, so the controller can act on this layer as well as on the
  // GrassMap it holds.
  ui::ButtonParts grassButton = ui::button(
      engine, "GrassMapButton", &entry, "Open the Grass map", ui::at(0.5f, 0.45f, 0, 0, 460, 120),
      [slot, entryRef] {
        if (LevelController* c = slot.get()) c->selectGrassMap(entryRef);
      },
      34);
  // The caption takes the upper part of the button, the lock the lower.
  grassButton.caption.setRect(ui::at(0.5f, 0.45f, 0, 24, 420, 56));
  // A child of the button's object, so it follows the button when the entry is hidden. It starts
  // inactive, and showing it is left to the controller.
  mir::Object& lock = engine.createObject("GrassMapLock", &grassButton.button.object());
  mir::Image& lockImage = lock.add<mir::Image>();
  lockImage.setRect(ui::at(0.5f, 0.45f, 0, -30, 200, 44));
  lockImage.setColour(kLockColour);
  lockImage.setPicture("pictures/ui/lock.png");
  ui::label(engine, "Text", &lock, "Locked", 30, {});
  lock.setActive(false);
  grass.setActive(false);
  grassPage.setActive(false);

  // One object is both the controller's lock and the screen's, so a video that opens the map
  // hides it at once.
  controller.grassMapLock = &lock;
  screen.grassLock = &lock;
  controller.GrassMap = &grass;
  // The order is the order of the maps, Sand before Grass, matching the left and right arrows.
  controller.switchPanels = {&sand, &grassPage};

  const Dialog first = dialog(engine, "UnlockItFirstDialog", "UnlockItFirstOk");
  const Dialog money = dialog(engine, "NoMoneyDialog", "NoMoneyOk");
  const Dialog congrats = dialog(engine, "CongratsUnlockedItDialog", "CongratsOk");
  // Built by hand because it needs two buttons, where dialog() makes one. "Watch" has no action
  // here and is passed to the controller as wantToUnlockItButton, while "Not now" simply hides the
  // offer.
  mir::Object& want =
      ui::modalPanel(engine, "WantToUnlockItDialog", nullptr, ui::at(0.5f, 0.5f, 0, 0, 760, 320));
  mir::Text& wantText =
      ui::label(engine, "Text", &want, "", 32, ui::at(0.5f, 0.5f, 0, 50, 720, 100));
  mir::Button& watch = ui::button(engine, "WatchMapVideoButton", &want, "Watch",
                                  ui::at(0.5f, 0.5f, -130, -90, 220, 80))
                           .button;
  const ObjectRef wantRef = &want;
  ui::button(engine, "CloseUnlockMapDialog", &want, "Not now",
             ui::at(0.5f, 0.5f, 130, -90, 220, 80), [wantRef] { mir::setActive(wantRef, false); });
  want.setActive(false);
  controller.unlockItFirstText = &first.text;
  controller.UnlockItFirst = &first.root;
  controller.NoMoneyText = &money.text;
  controller.NoMoney = &money.root;
  // Shares the congratulations dialog with the controller, so the answer to a video and the
  // controller's own message use the same panel and text.
  GrassOfferAnswer& answer = want.add<GrassOfferAnswer>();
  answer.offer = &want;
  answer.congratulations = &congrats.root;
  answer.congratulationsText = &congrats.text;
  controller.congrtsUnlockedItText = &congrats.text;
  controller.congrtsUnlockedIt = &congrats.root;
  controller.wantToUnlockItText = &wantText;
  controller.wantToUnlockIt = &want;
  controller.wantToUnlockItButton = &watch;
  // The names must equal the OK button names given to dialog() above. The result of findChild is
  // used at once without a test, so renaming one side alone would break scene building.
  controller.UnlockItFirstButton = first.root.findChild("UnlockItFirstOk")->get<mir::Button>();
  controller.NoMoneyButton = money.root.findChild("NoMoneyOk")->get<mir::Button>();

  mir::Button& right =
      ui::button(
          engine, "MapRightButton", nullptr, ">", ui::at(1.0f, 0.45f, -50, 0, 80, 140),
          [slot] {
            if (LevelController* c = slot.get()) c->goright();
          },
          44)
          .button;
  mir::Button& left =
      ui::button(
          engine, "MapLeftButton", nullptr, "<", ui::at(0.0f, 0.45f, 50, 0, 80, 140),
          [slot] {
            if (LevelController* c = slot.get()) c->goleft();
          },
          44)
          .button;
  // The Sand page is the first one and is showing, so there is nothing to the left yet.
  left.setInteractable(false);
  controller.rightButton = &right;
  controller.LeftButton = &left;

  ui::button(engine, "BackButton", nullptr, "Back", ui::at(0.0f, 0.0f, 110, 62, 180, 70),
             [handler] {
               if (uiHandler* h = handler.get()) h->loadScene(kMenuScene);
             });
  ui::button(engine, "ShopButton", nullptr, "Shop", ui::at(1.0f, 0.0f, -110, 62, 180, 70),
             [handler] {
               if (uiHandler* h = handler.get()) h->loadScene(kShopScene);
             });

  addLoadingCanvas(engine);
}

// ---- the shop ---------------------------------------------------------------------------

namespace {

/// One shop item at `rect` on `page`: its object holds the shopController, a name, the picture
/// of heroine or weapon `id` (the key for a key pack, `id` ""), the info line, the lock and the
/// buy button `buttonName`.
shopController& shopItem(mir::Engine& engine, mir::Object& page, const std::string& objectName,
                         const std::string& buttonName, const std::string& title,
                         const mir::ScreenRect& rect, const std::string& id = "",
                         const std::string& photo = "") {
  // Key packs leave `id` and `photo` empty and fill in amount and cost afterwards; heroines and
  // weapons set characterInfo or weaponInfo instead. The caller also has to supply the three
  // result dialogs, which do not exist yet when the items are made.
  mir::Object& o = box(engine, objectName, &page, rect, {0.25f, 0.18f, 0.10f, 0.9f});
  const cards::Card card = cards::shopCard(engine, o, rect, id, photo, title);
  // The card decides where the button goes, so the layout of an item is kept in one place. The
  // action is added once the shopController exists.
  ui::ButtonParts buy = ui::button(engine, buttonName, &o, "Buy", card.button, {}, 26);
  shopController& item = o.add<shopController>();
  o.add<shopItemData>();
  item.InfoText = &card.info;
  item.lock_image = &card.mark;
  const mir::Ref<shopController> target = &item;
  buy.button.onClick().add([target] {
    if (shopController* s = target.get()) s->Buy();
  });
  return item;
}

// The shop's pages sit a little above the middle, clear of the Back and Maps buttons.
mir::ScreenRect gridCell(int slot) {
  // Slots 0 to 2 form the upper row and 3 to 5 the lower. Slot 5 gives 5 % 3 - 1 = 1, so dx = 360
  // and dy = -130. Cells 330 by 200 at steps of 360 and 220 leave gaps of 30 and 20. A slot above
  // 5 would fall on a cell of the lower row.
  const float dx = static_cast<float>(slot % 3 - 1) * 360.0f;
  const float dy = slot < 3 ? 90.0f : -130.0f;
  return ui::at(0.5f, 0.47f, dx, dy, 330, 200);
}

}  // namespace

// The pages are made first, then filled with items, then the dialogs are created and handed to
// each item. Weapons come last among the items, so the pages must already be complete in number.
void buildShopScene(mir::Engine& engine) {
  addCamera(engine);
  addTitle(engine, "Shop");
  uiHandler& screen = engine.createObject("uiHandler").add<uiHandler>();
  const mir::Ref<uiHandler> handler = &screen;
  addCurrencies(engine, screen);
  addAudio(engine, "music/shop");

  // Page 0 holds keys and heroines, and pages 1 to 3 hold the weapon tiers, which is why tier t is
  // looked up at t + 1. `items` gathers the controllers from every page for the dialog wiring
  // below.
  std::vector<mir::Object*> pages;
  std::vector<shopController*> items;
  mir::Object& first =
      ui::panel(engine, "KeysAndHeroinesPage", nullptr, ui::at(0.5f, 0.47f, 0, 0, 1120, 470));
  pages.push_back(&first);
  for (int tier = 0; tier < 3; ++tier) {
    const std::string name = std::string("WeaponsTier") + static_cast<char>('X' + tier) + "Page";
    mir::Object& p = ui::panel(engine, name, nullptr, ui::at(0.5f, 0.47f, 0, 0, 1120, 470));
    ui::label(engine, "TierName", &p, std::string("Weapons of ") + kTierNames[tier], 30,
              ui::at(0.5f, 0.47f, 0, 210, 800, 44));
    pages.push_back(&p);
  }

  // Runs on from the key packs to the heroines, since both share the first page. Three heroines
  // leave three of its six cells for packs.
  int slot = 0;
  for (const KeyPack& pack : kKeyPacks) {
    const std::string n = std::to_string(pack.amount);
    shopController& item =
        shopItem(engine, first, "Keys" + n, "BuyKeys" + n,
                 n + (pack.amount == 1 ? " life key" : " life keys"), gridCell(slot++));
    items.push_back(&item);
    // A pack has no asset behind it, so its amount, cost and price line are written here directly.
    item.amount = pack.amount;
    item.cost = pack.cost;
    mir::setText(item.InfoText, "Price: " + std::to_string(pack.cost));
  }
  for (const char* tier : kTierLetters) {
    const std::string id = std::string("isis") + tier;
    const std::shared_ptr<characterData> asset = heroineAsset(engine, id);
    // Falls back to the id as title when the asset is missing, so the item can still be
    // recognised.
    const std::string title = asset ? asset->getCharacteShowenName() : id;
    shopController& item = shopItem(engine, first, "Item_" + id, "Buy_" + id, title,
                                    gridCell(slot++), id, asset ? asset->getCharacterPhoto() : "");
    item.characterInfo = asset;
    items.push_back(&item);
  }
  const std::vector<std::string> ids = weaponIds();
  for (int tier = 0; tier < 3; ++tier) {
    // Each tier has its own page, so counting starts again at the first cell.
    slot = 0;
    for (const std::string& id : ids) {
      if (id.substr(2) != kTierLetters[tier]) continue;
      const std::shared_ptr<weaponData> asset = weaponAsset(engine, id);
      const std::string title = asset ? asset->getWeaponShowenName() : id;
      shopController& item =
          shopItem(engine, *pages[static_cast<std::size_t>(tier) + 1], "Item_" + id, "Buy_" + id,
                   title, gridCell(slot++), id, asset ? asset->getWeaponPhoto() : "");
      item.weaponInfo = asset;
      items.push_back(&item);
    }
  }
  // The dialogs come after the pages, so they lie over them.
  const Dialog have = dialog(engine, "YouHaveItDialog", "YouHaveItOk");
  const Dialog unlocked = dialog(engine, "YouUnlockedItDialog", "YouUnlockedItOk");
  const Dialog noMoney = dialog(engine, "NoMoneyDialog", "NoMoneyOk");
  // One set of three dialogs serves the whole shop. Each purchase attempt can therefore overwrite
  // the text left by the one before.
  for (shopController* item : items) {
    item->youHaveit = &have.root;
    item->youHaveitText = &have.text;
    item->youUnlockedit = &unlocked.root;
    item->youUnlockeditText = &unlocked.text;
    item->nomoney = &noMoney.root;
    item->nomoneyText = &noMoney.text;
  }
  // The first page stays visible. The list given to the handler keeps the page order, which the
  // two arrows step through.
  for (std::size_t i = 1; i < pages.size(); ++i) pages[i]->setActive(false);
  for (mir::Object* p : pages) screen.lists.emplace_back(p);

  ui::button(
      engine, "ShopLeftButton", nullptr, "<", ui::at(0.0f, 0.47f, 50, 0, 80, 140),
      [handler] {
        if (uiHandler* h = handler.get()) h->leftOnList();
      },
      44);
  ui::button(
      engine, "ShopRightButton", nullptr, ">", ui::at(1.0f, 0.47f, -50, 0, 80, 140),
      [handler] {
        if (uiHandler* h = handler.get()) h->rightOnList();
      },
      44);
  ui::button(engine, "BackButton", nullptr, "Back", ui::at(0.0f, 0.0f, 110, 62, 180, 70),
             [handler] {
               if (uiHandler* h = handler.get()) h->loadScene(kMenuScene);
             });
  ui::button(engine, "MapsButton", nullptr, "Maps", ui::at(1.0f, 0.0f, -110, 62, 180, 70),
             [handler] {
               if (uiHandler* h = handler.get()) h->loadScene(kMapScene);
             });
  addLoadingCanvas(engine);
}

}  // namespace content
