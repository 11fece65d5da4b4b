/*
 * Builds the achievements panel once, then fills it from the game-services client's answer. Both
 * starting and reopening lead to `reload`, which shows the loading text, hides the old lines and
 * asks for the list; the answer is posted to the main-thread queue and ends in `showList`. There
 * the record's catalogue is merged with the account's unlocked entries into rows, which are
 * written into a fixed pool of text lines. The queued work and the Close button hold weak
 * references, so either does nothing once the screen is gone.
 */
#include "services/game_services/achievements_screen.h"

#include <cctype>
#include <cstddef>
#include <string_view>

#include "platform/engine/colour.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "progress/save_data.h"
#include "progress/vantry_ids.h"
#include "services/client_access.h"

namespace {

// The first pair is the same for every widget, so `dx` and `dy` alone place it: the title sits at
// y 300, the Close button at y -300.
mir::ScreenRect at(float dx, float dy, float w, float h) {
  return {{0.5f, 0.5f}, {dx, dy}, {w, h}};
}

mir::Text& addText(mir::Engine& engine, mir::Object& parent, const std::string& name,
                   const std::string& text, int fontSize, const mir::ScreenRect& rect) {
  mir::Text& t = engine.createObject(name, &parent).add<mir::Text>(text);
  t.setFontSize(fontSize);
  t.setRect(rect);
  return t;
}

}  // namespace

achievementsScreen& achievementsScreen::open(mir::Engine& engine) {
  // A screen already shown is refreshed instead of stacking a second one. A new one needs no
  // `reload` here, because `onStart` does it.
  if (achievementsScreen* shown = engine.findComponent<achievementsScreen>()) {
    shown->reload();
    return *shown;
  }
  return engine.createObject("AchievementsScreen").add<achievementsScreen>();
}

void achievementsScreen::onStart() {
  build();
  reload();
}

void achievementsScreen::build() {
  // `onStart` calls this and then `reload`, which calls it again; without the flag the widgets
  // would be made twice. `reload` builds too, so it also works on a screen that has not started
  // yet.
  if (built_) return;
  built_ = true;
  mir::Engine& e = engine();
  mir::Image& backdrop = object().add<mir::Image>();
  backdrop.setRect(at(0, 0, 1280, 720));
  backdrop.setColour({0.08f, 0.06f, 0.04f, 1.0f});
  backdrop.setModal(true);  // a dialog over the menu: opaque, and the menu out of reach
  addText(e, object(), "Title", "Achievements", 56, at(0, 300, 900, 80))
      .setColour({0.95f, 0.80f, 0.35f});
  status_ = &addText(e, object(), "Status", kLoadingText, 30, at(0, 235, 900, 50));
  for (int i = 0; i < kMaxLines; ++i) {
    const float x = i < kMaxLines / 2 ? -310.0f : 310.0f;
    const float y = 170.0f - static_cast<float>(i % (kMaxLines / 2)) * 52.0f;
    mir::Text& line =
        addText(e, object(), "Line" + std::to_string(i + 1), "", 24, at(x, y, 600, 46));
    line.object().setActive(false);
    lines_.emplace_back(&line);
  }
  mir::Object& closeObject = e.createObject("CloseButton", &object());
  mir::Button& closeButton = closeObject.add<mir::Button>();
  closeButton.setRect(at(0, -300, 240, 70));
  mir::Ref<achievementsScreen> self(this);
  closeButton.onClick().add([self] {
    if (achievementsScreen* live = self.get()) live->close();
  });
  e.createObject("Label", &closeObject).add<mir::Text>("Close").setFontSize(30);
}

void achievementsScreen::reload() {
  build();
  mir::setText(status_, kLoadingText);
  // Rows of an earlier answer must not stay visible under the loading or failure text.
  for (const mir::Ref<mir::Text>& line : lines_)
    if (mir::Text* t = line.get()) t->object().setActive(false);
  // The queue is fetched now, so the callback can post without touching a screen that may have
  // been removed; `self` is looked at only once the posted step runs.
  mir::MainThreadQueue* queue = &engine().mainQueue();
  mir::Ref<achievementsScreen> self(this);
  services::gameServicesClient(engine()).loadAchievements(
      [queue, self](bool success, std::vector<mir::AchievementEntry> list) {
        queue->post([self, success, list = std::move(list)] {
          if (achievementsScreen* live = self.get()) live->showList(success, list);
        });
      });
}

// Finds the constant whose value equals `id` and turns its field name into words: a field named
// "achievement_first_win" would give "First Win".
std::string achievementsScreen::nameOf(const std::string& id) {
  for (const VantryIds::Field& field : VantryIds::fields()) {
    if (VantryIds::values().*field.member != id) continue;
    std::string_view words = field.name;
    constexpr std::string_view kPrefix = "achievement_";
    if (words.substr(0, kPrefix.size()) == kPrefix) words.remove_prefix(kPrefix.size());
    std::string name;
    bool wordStart = true;
    for (const char c : words) {
      if (c == '_') {
        name += ' ';
        wordStart = true;
        continue;
      }
      // The cast to unsigned char is required: `std::toupper` is undefined for a negative `char`.
      name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    }
    return name;
  }
  return id;
}

void achievementsScreen::showList(bool success,
                                  const std::vector<mir::AchievementEntry>& unlocked) {
  // The lines stay as `reload` left them, hidden.
  if (!success) {
    mir::setText(status_, kFailedText);
    return;
  }
  struct Row {
    std::string id;
    std::string name;
    bool unlocked = false;
  };
  std::vector<Row> rows;
  // The returned pointer is good only until the next `push_back`, which may move the rows.
  auto rowOf = [&rows](const std::string& id) -> Row* {
    for (Row& row : rows)
      if (row.id == id) return &row;
    return nullptr;
  };
  // The catalogue goes in first, which fixes the order. Entries without an identifier and repeated
  // identifiers are skipped, and every row starts locked.
  if (saveData::Instance && saveData::Instance->mData.achievements) {
    for (const achievement& a : *saveData::Instance->mData.achievements)
      if (a.achievementId && rowOf(*a.achievementId) == nullptr)
        rows.push_back({*a.achievementId, nameOf(*a.achievementId), false});
  }
  for (const mir::AchievementEntry& entry : unlocked) {
    Row* row = rowOf(entry.id);
    if (row == nullptr) {
      // The account's own name is used only for an identifier the catalogue lacks; otherwise the
      // row keeps its catalogue name.
      rows.push_back({entry.id, entry.name.empty() ? nameOf(entry.id) : entry.name, false});
      row = &rows.back();
    }
    row->unlocked = true;
  }
  // Counts all rows, including those beyond the last text line. With 10 catalogue entries, 3 of
  // them unlocked, and 1 unlocked entry outside it, the status reads "4 of 11 unlocked".
  std::size_t unlockedCount = 0;
  for (const Row& row : rows) unlockedCount += row.unlocked ? 1 : 0;
  mir::setText(status_, rows.empty() ? std::string(kEmptyText)
                                     : std::to_string(unlockedCount) + " of " +
                                           std::to_string(rows.size()) + " unlocked");
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    mir::Text* line = lines_[i].get();
    if (line == nullptr) continue;
    if (i < rows.size()) {
      line->setText(rows[i].name + (rows[i].unlocked ? " - Unlocked" : " - Locked"));
      line->object().setActive(true);
    } else {
      // Clears lines left over when a later answer is shorter than the one before.
      line->object().setActive(false);
    }
  }
}

std::vector<std::string> achievementsScreen::lines() const {
  std::vector<std::string> out;
  for (const mir::Ref<mir::Text>& line : lines_)
    if (const mir::Text* t = line.get(); t != nullptr && t->object().activeSelf())
      out.push_back(t->text());
  return out;
}

void achievementsScreen::close() {
  engine().remove(object());
}
