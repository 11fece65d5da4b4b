#pragma once
// The options screen, reached from the menu and from the pause screen: music and effects
// volume, the sound and music switches, the frame counter, full screen and the window's size,
// the on-screen controls' size and opacity, and the controls screen where every action gets the
// keys and the controller button of the player's choice. What it changes is kept in the data
// folder (see platform/backend/settings.h), never in the player record.
//
// The controls screen: a page of play actions and a page of menu actions; a click on a slot
// waits for the next key (or controller button) in the "PressKeyDialog": Escape or the
// controller's Back cancels, Backspace clears a key slot (not an action's last key). A key that
// another action of the same group already has opens the "ConflictDialog", which swaps the two
// or leaves both as they were.
// "Reset to defaults" puts every binding back.

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/ref.h"

class audioManager;

namespace content {

/// Builds the hidden options panel (with the controls screen and its dialogs) under `parent`
/// (null: the scene's root); `audio` is the scene's sound, whose switches it shows. Returns the
/// panel, for a control to show.
mir::Object& buildOptionsScreen(mir::Engine& engine, mir::Object* parent,
                                const mir::Ref<audioManager>& audio);

/// The window sizes the options screen offers.
struct WindowSizePreset {
  int width;
  int height;
};
inline constexpr WindowSizePreset kWindowSizePresets[] = {
    {960, 540}, {1280, 720}, {1600, 900}, {1920, 1080}};

}  // namespace content
