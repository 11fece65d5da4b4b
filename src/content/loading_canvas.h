#pragma once
// The loading screen every scene carries, for the scene loader (LevelSelector).

namespace mir {
class Engine;
class Object;
}  // namespace mir

namespace content {

/// Creates, at the scene root, the object "LoadingCanvas" whose first child ("LoadingScreen")
/// is inactive until a load starts and holds the objects tagged "LoadLevelScreen" (a backdrop),
/// "ProgressBar" (a slider) and "LoadingText" (the percentage). Create it last in a scene so
/// that it draws over everything else.
mir::Object& addLoadingCanvas(mir::Engine& engine);

}  // namespace content
