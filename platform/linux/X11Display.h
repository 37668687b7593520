#pragma once

// Display connections of the X11 layer. Each connection is used by one thread only.

typedef struct _XDisplay Display;
struct SDL_Window;

namespace qorv::platform {

// A new connection to $DISPLAY, or null when there is none. Errors that the server
// reports on the program's own connections (a requestor window that vanished, say)
// are ignored instead of ending the process.
Display* openDisplay();

// Puts the layer's X error handler in place (once) when no connection of its own did:
// errors on the layer's connections, and messages to windows that no longer exist, are
// ignored; every other error goes to the handler that was there before.
void installErrorHandler();

// The main thread's shared connection (opened on first use; null without a display).
Display* mainThreadDisplay();

// The pointer's position on the root window, asked of the server now (main thread);
// false without a display.
bool queryPointer(int& x, int& y);

// Where the desktop's keyboard is now, relative to two of SDL's windows, asked of the
// server on SDL's own connection: the answer follows every focus request SDL sent
// before, where SDL's own record waits for the events that report them. False when
// SDL does not run on X11.
struct KeyboardHolder {
    bool first = false;
    bool second = false;
    bool nobody = false;
};
bool queryKeyboardHolder(SDL_Window* first, SDL_Window* second, KeyboardHolder& holder);

// The X window that holds the desktop's keyboard now, asked on the connection SDL uses
// for `window`; 0 when SDL does not run on X11 or no window holds it.
unsigned long queryKeyboardWindow(SDL_Window* window);

// The X window of one of SDL's windows; 0 when SDL does not run on X11.
unsigned long x11WindowOf(SDL_Window* window);

// Gives the keyboard to `to` (shown) if `from` holds it now, on SDL's connection;
// false when nothing moved.
bool returnKeyboard(SDL_Window* from, SDL_Window* to);

// How long a show waits for the window to be mapped (a window manager maps it; under
// a heavily loaded desktop that can take seconds).
inline constexpr double kMapSeconds = 20.0;

// Shows one of SDL's windows, waiting at most `seconds` for its map: SDL's own show waits
// without a limit, and a window manager that is still starting can drop the request,
// so the window never maps. A request the manager has not taken up after a second is
// made again. False when the window was still not mapped: it is withdrawn and stays
// hidden (logged), and a later show tries again.
bool showWindow(SDL_Window* window, double seconds = kMapSeconds);

// Shows one of SDL's windows and leaves the keyboard where it was. Without a window
// manager SDL gives the keyboard to every window it maps; handing it back afterwards
// leaves a moment in which keys typed go to the new window (a tooltip) and are lost to
// the one being typed into. The server is held for the two focus changes, so no
// other client's request (synthetic input among them) is served in between. False when
// it showed the window plainly (a window manager runs, or SDL does not run on X11): the
// keyboard is where the manager or SDL put it; under a manager the wait for the map is
// showWindow's.
bool showKeepingKeyboard(SDL_Window* window, double seconds = kMapSeconds);

// Makes one of SDL's windows let the pointer through: presses, wheel turns and motion
// over it go to the window beneath, as if it were not there (an empty input shape; what
// it shows is unchanged). For a window that only shows something where the pointer
// rests, a tooltip: a click made while it is up is meant for the control under it.
// False when SDL does not run on X11 or the server has no input shapes.
bool letPointerThrough(SDL_Window* window);

}  // namespace qorv::platform
