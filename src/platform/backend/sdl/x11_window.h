#pragma once
// What SDL does not tell of a window on an X server: its size and place as the server has them,
// and whether a window manager runs (without one, nothing honours a request for full screen).

struct SDL_Window;

namespace mir {

/// The window's size as the X server has it; false when the window is not on an X server.
bool x11WindowSize(SDL_Window* window, int& width, int& height);
/// Where the window's top left corner is on the X server's screen; false when the window is not
/// on an X server.
bool x11WindowPlace(SDL_Window* window, int& x, int& y);
/// False when the window is on an X server that no window manager manages; true otherwise
/// (another video system, or a window manager is there).
bool x11HasWindowManager(SDL_Window* window);

}  // namespace mir
