#pragma once
// The first scene until the game's own scenes exist: a camera, the title, a strip of sand for
// ground, a stand-in for the heroine that the left and right keys move, and a "Play" button.
// Everything the stand-in shows is set up in `registerPlaceholderScenes`, so the real first
// scene replaces that one function.

namespace mir {
class Engine;
}

namespace content {

/// Registers the placeholder scene as scene 0 (named "Placeholder").
void registerPlaceholderScenes(mir::Engine& engine);

}  // namespace content
