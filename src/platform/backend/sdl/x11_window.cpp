/*
 * Asks the X server directly about an SDL window, through the display and window handles that SDL
 * hands out. Each query first checks that the window really runs on X11; without X11 support in
 * SDL the queries shrink to fixed answers.
 */
#include "platform/backend/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace mir {

namespace {

[[maybe_unused]] bool x11Of(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // call.
  SDL_VERSION(&info.version);
  return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
         info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool x11WindowSize(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!x11Of(window, info)) return false;
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                   &depth) == 0)
    return false;
  // Written only after the query worked, so the caller's values survive a failure.
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
#else
  (void)window;
  (void)width;
  (void)height;
  return false;
#endif
}

bool x11WindowPlace(SDL_Window* window, int& x, int& y) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!x11Of(window, info)) return false;
  Display* display = info.info.x11.display;
  ::Window child = 0;
  // Maps the window's own corner (0, 0) to the root window. The position from XGetGeometry would
  // not do: it is relative to the parent, which may be a window manager's frame.
  return XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x,
                               &y, &child) != 0;
#else
  (void)window;
  (void)x;
  (void)y;
  return false;
#endif
}

bool x11HasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!x11Of(window, info)) return true;
  Display* display = info.info.x11.display;
  // A window manager owns the selection WM_Sn of the screen it manages.
  const std::string name = "WM_S" + std::to_string(DefaultScreen(display));
  // With False the atom is created if it does not exist yet, so the owner query gets a valid name,
  // such as WM_S0 for screen 0.
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != 0;
#else
  (void)window;
  return true;
#endif
}

}  // namespace mir
