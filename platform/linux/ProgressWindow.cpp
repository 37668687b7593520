/*
 * Shows a small always-on-top window with labelled progress bars and an optional Cancel button,
 * painted by an SDL software renderer with a built-in bitmap font. create opens the window, draw
 * paints a scene, and pump takes the window's events from SDL's queue, repaints after an exposure
 * and reports a Cancel click. The event filter and the drawing code share the state in Impl,
 * including a borrowed pointer to the scene that locates the button. Scene rectangles count y from
 * the bottom and SDL from the top, so each is converted with the current height. On closing, the
 * keyboard goes back to the window that had it, unless this one has already lost it.
 */
#include "platform/linux/ProgressWindow.h"

#include "platform/linux/SDLDesktop.h"
#include "platform/linux/X11Display.h"

#include <SDL2/SDL.h>

namespace qorv::platform {

namespace {

// A 3 × 5 font for the characters ' ' to '_' (lower case is drawn as upper case),
// one string of five rows of three cells per glyph.
const char* const kGlyphs[64] = {
    "...............", ".#..#..#.....#.", "#.##.#.........", "#.#####.#####.#", ".####..#..####.",
    "#.#..#.#.#..#.#", ".#.#.#.#.#.#.##", ".#..#..........", "..#.#..#..#...#", "#...#..#..#.#..",
    "...#.#.#.#.#...", "....#.###.#....", "..........#.#..", "......###......", ".............#.",
    "..#..#.#.#..#..", "####.##.##.####", ".#.##..#..#.###", "###..#####..###", "###..#.##..####",
    "#.##.####..#..#", "####..###..####", "####..####.####", "###..#..#.#..#.", "####.#####.####",
    "####.####..####", "....#.....#....", "....#.....#.#..", "..#.#.#...#...#", "...###...###...",
    "#...#...#.#.#..", "###..#.#.....#.", "####.#####..###", ".#.#.#####.##.#", "##.#.###.#.###.",
    ".###..#..#...##", "##.#.##.##.###.", "####..##.#..###", "####..##.#..#..", ".###..#.##.#.##",
    "#.##.#####.##.#", "###.#..#..#.###", "..#..#..##.#.#.", "#.##.###.#.##.#", "#..#..#..#..###",
    "#.########.##.#", "##.#.##.##.##.#", ".#.#.##.##.#.#.", "##.#.###.#..#..", ".#.#.##.###..##",
    "##.#.###.#.##.#", ".###...#...###.", "###.#..#..#..#.", "#.##.##.##.####", "#.##.##.##.#.#.",
    "#.##.########.#", "#.##.#.#.#.##.#", "#.##.#.#..#..#.", "###..#.#.#..###", "##.#..#..#..##.",
    "#..#...#...#..#", ".##..#..#..#.##", ".#.#.#.........", "............###",
};

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kBackground = {236, 236, 236};
constexpr Colour kText = {20, 20, 20};
constexpr Colour kTrack = {200, 200, 200};
constexpr Colour kFill = {58, 120, 216};
constexpr Colour kButton = {250, 250, 250};
constexpr Colour kBorder = {120, 120, 120};

// Text scale: each font cell is this many points.
constexpr int32_t kCell = 2;
// Three cells of glyph and one empty cell: 8 points from one character to the next.
constexpr int32_t kAdvance = 4 * kCell;

}  // namespace

struct ProgressWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Must match the scene being drawn or hit-tested, as toSDL mirrors with it: in a window 100
    // high, a rectangle at y 10 and 20 high starts at SDL y 100 - 10 - 20 = 70.
    int32_t height = 0;
    // Set by a left press and cleared by the left release, so dragging off the button before
    // letting go does not cancel.
    bool pressedOnButton = false;
    // Stays set until pump reads it; several clicks between two pumps count as one.
    bool cancelClicked = false;
    bool exposed = false;
    // The keyboard left this window for another one while it was open.
    bool lostFocus = false;
    // The window that had the keyboard when this one opened (0: none).
    uint32_t previousFocus = 0;
    // Not owned. It is followed only while events are filtered, and pump sets it to its own
    // argument just before that, so a scene need not outlive the call it was passed to.
    const ProgressScene* scene = nullptr;

    // Top-left based rectangle of a bottom-left based one.
    SDL_Rect toSDL(const ProgressRect& r) const { return {r.x, height - r.y - r.height, r.width, r.height}; }

    void fill(const SDL_Rect& rect, Colour c)
    {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
        SDL_RenderFillRect(renderer, &rect);
    }
    void frame(const SDL_Rect& rect, Colour c)
    {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
        SDL_RenderDrawRect(renderer, &rect);
    }

    // maxWidth is the x position of the right edge, not a width. A glyph that would cross it ends
    // the text: from x 10 with the edge at 30, glyphs at 10 and 18 fit, and the one at 26 would
    // reach 32.
    void text(const std::string& s, int32_t x, int32_t y, int32_t maxWidth)
    {
        SDL_SetRenderDrawColor(renderer, kText.r, kText.g, kText.b, 255);
        for (size_t i = 0; i < s.size() && x + 3 * kCell <= maxWidth; ++i) {
            // Plain char may be signed; unsigned keeps bytes from 0x80 up positive for the range
            // tests below.
            unsigned char c = (unsigned char)s[i];
            if (c >= 0x80 && c < 0xC0)
                continue;  // inside a multi-byte character: its lead byte drew the '?'
            if (c >= 'a' && c <= 'z')
                c = (unsigned char)(c - 'a' + 'A');
            // Keeps the table index within 0 to 63. The characters after 'z' and the lead bytes of
            // multi-byte characters end up here, so the two bytes C3 A9 draw a single '?'.
            if (c < 32 || c > 95)
                c = '?';
            const char* glyph = kGlyphs[c - 32];
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (glyph[row * 3 + col] == '#') {
                        SDL_Rect cell = {x + col * kCell, y + row * kCell, kCell, kCell};
                        SDL_RenderFillRect(renderer, &cell);
                    }
            x += kAdvance;
        }
    }

    bool insideButton(int32_t x, int32_t y) const
    {
        if (!scene || !scene->cancelButton)
            return false;
        // Mouse events count from the top left, so the button is converted first. The right and
        // bottom edges lie outside, as in SDL's own rectangles.
        const SDL_Rect r = toSDL(scene->button);
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    }

    // Takes this window's events out of the queue; leaves every other event there.
    static int filter(void* self, SDL_Event* event)
    {
        auto* impl = static_cast<Impl*>(self);
        const uint32_t id = SDL_GetWindowID(impl->window);
        // Returning 0 removes an event from the queue and 1 keeps it, so input for the program's
        // other windows stays there for its own handler.
        switch (event->type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event->button.windowID != id)
                return 1;
            if (event->button.button == SDL_BUTTON_LEFT)
                impl->pressedOnButton = impl->insideButton(event->button.x, event->button.y);
            return 0;
        case SDL_MOUSEBUTTONUP:
            if (event->button.windowID != id)
                return 1;
            if (event->button.button == SDL_BUTTON_LEFT) {
                if (impl->pressedOnButton && impl->insideButton(event->button.x, event->button.y))
                    impl->cancelClicked = true;
                impl->pressedOnButton = false;
            }
            return 0;
        case SDL_MOUSEMOTION:
            return event->motion.windowID == id ? 0 : 1;
        // Keys sent to this window are dropped without effect: no key cancels.
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event->key.windowID == id ? 0 : 1;
        case SDL_WINDOWEVENT:
            if (event->window.windowID != id)
                return 1;
            if (event->window.event == SDL_WINDOWEVENT_EXPOSED)
                impl->exposed = true;
            else if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                impl->lostFocus = true;
            // Other window events, a close request among them, are dropped too.
            return 0;
        default:
            return 1;
        }
    }
};

// Returns null when video, the window or the renderer cannot be had. Each early return after the
// object exists runs the destructor, which copes with a missing window or renderer and hands the
// keyboard back if the window was already shown.
std::unique_ptr<ProgressWindow> ProgressWindow::create(const char* title, int32_t width, int32_t height)
{
    if (!startVideo())
        return nullptr;
    std::unique_ptr<ProgressWindow> result(new ProgressWindow());
    result->mImpl = std::make_unique<Impl>();
    Impl& impl = *result->mImpl;
    // Must be read before the new window is shown, since showing it can move the focus. SDL knows
    // just this program's windows, so the id stays 0 when another program has the keyboard.
    if (SDL_Window* focused = SDL_GetKeyboardFocus())
        impl.previousFocus = SDL_GetWindowID(focused);
    // Created hidden and shown by the layer's show: SDL's own waits for the map without
    // a limit.
    impl.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_HIDDEN);
    if (!impl.window)
        return nullptr;
    showWindow(impl.window);
    impl.renderer = SDL_CreateRenderer(impl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl.renderer)
        return nullptr;
    impl.height = height;
    SDL_SetWindowOpacity(impl.window, 0.9f);
    SDL_RaiseWindow(impl.window);
    return result;
}

ProgressWindow::~ProgressWindow()
{
    if (!mImpl)
        return;
    Impl& impl = *mImpl;
    if (impl.window) {
        // Focus changes that arrived since the last pump decide below. The scene the
        // owner drew may be gone already: clicks now count for nothing.
        impl.scene = nullptr;
        // Filtering sees just what is already queued, so pending events are pumped in first. It
        // also clears out this window's queued events before its id goes away.
        SDL_PumpEvents();
        SDL_FilterEvents(&Impl::filter, &impl);
    }
    // Showing this window took the keyboard: the window that had it gets it back, also
    // when this one closes before its own focus event arrived.
    if (impl.window && !impl.lostFocus)
        handKeyboardBack(impl.window, impl.previousFocus, true);
    if (impl.renderer)
        SDL_DestroyRenderer(impl.renderer);
    if (impl.window)
        SDL_DestroyWindow(impl.window);
}

uint32_t ProgressWindow::windowId() const { return SDL_GetWindowID(mImpl->window); }

void ProgressWindow::draw(const ProgressScene& scene)
{
    Impl& impl = *mImpl;
    impl.scene = &scene;
    // A change of height resizes the window; a change of width alone does not. The new height must
    // be stored before the first toSDL below, or everything would be placed by the old one.
    if (scene.height != impl.height) {
        SDL_SetWindowSize(impl.window, scene.width, scene.height);
        impl.height = scene.height;
    }
    impl.fill({0, 0, scene.width, scene.height}, kBackground);
    for (const ProgressScene::Row& row : scene.rows) {
        const SDL_Rect label = impl.toSDL(row.label);
        // Centres the 10-point-high glyphs in the label: a label 24 high starts its text 7 points
        // down.
        impl.text(row.text, label.x, label.y + (label.h - 5 * kCell) / 2, label.x + label.w);
        const SDL_Rect track = impl.toSDL(row.bar);
        SDL_Rect bar = {track.x, track.y + 3, track.w, track.h - 6};
        impl.fill(bar, kTrack);
        // Clamps to 0 to 1. A NaN fails the first comparison and draws an empty bar.
        const float value = row.value > 0.0f ? (row.value < 1.0f ? row.value : 1.0f) : 0.0f;
        // The track is already painted at full width, so the same rectangle is cut down for the
        // fill; fractions are dropped, and half of 101 gives 50.
        bar.w = (int)((float)bar.w * value);
        impl.fill(bar, kFill);
    }
    if (scene.cancelButton) {
        const SDL_Rect button = impl.toSDL(scene.button);
        impl.fill(button, kButton);
        impl.frame(button, kBorder);
        // Six letters of 8 points less the gap after the last one: 46 points, so a button 80 wide
        // starts its text 17 points in.
        const int32_t textWidth = 6 * kAdvance - kCell;
        impl.text("Cancel", button.x + (button.w - textWidth) / 2, button.y + (button.h - 5 * kCell) / 2,
                  button.x + button.w);
    }
    SDL_RenderPresent(impl.renderer);
    impl.exposed = false;
}

bool ProgressWindow::pump(const ProgressScene& scene)
{
    Impl& impl = *mImpl;
    impl.scene = &scene;
    SDL_PumpEvents();
    SDL_FilterEvents(&Impl::filter, &impl);
    // Repaints just for an exposure; changed values in the scene appear once the owner calls draw.
    if (impl.exposed)
        draw(scene);
    const bool clicked = impl.cancelClicked;
    impl.cancelClicked = false;
    return clicked;
}

}  // namespace qorv::platform
