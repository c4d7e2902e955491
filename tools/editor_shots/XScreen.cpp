/*
 * Works on the X screen through Xlib and XTest functions resolved at run time, and through
 * external programs for captures. The function pointers sit in one table, filled on first use and
 * shared from then on. Clicking and the pop-up search first check that the group of pointers they
 * need is complete, then open a short-lived connection of their own, so no connection carries over
 * between calls. Capturing bypasses the table and runs child processes instead.
 */
#include "tools/editor_shots/XScreen.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace bw::shots
{
namespace
{
// The few Xlib and XTest entry points the tool needs, looked up once. The XTest header belongs
// to a development package the build does not otherwise need, so its two calls are declared here.
struct XApi
{
    using ErrorHandler = int (*) (Display*, XErrorEvent*);

    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*flush) (Display*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    int (*free) (void*) = nullptr;
    ErrorHandler (*setErrorHandler) (ErrorHandler) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (Display*, unsigned int, Bool, unsigned long) = nullptr;

    bool hasX11() const { return openDisplay && closeDisplay && flush && sync && free && setErrorHandler; }
    bool hasWindows() const { return hasX11() && queryTree && getWindowAttributes; }
    bool hasTest() const { return hasX11() && fakeMotion && fakeButton; }
};

template <typename Fn> void bind (void* library, const char* name, Fn& fn)
{
    // A null handle must not reach dlsym, which on Linux would take it as RTLD_DEFAULT and search
    // the whole process. A missing library or symbol thus leaves the pointer null, which the
    // has... checks detect.
    if (library != nullptr)
        fn = reinterpret_cast<Fn> (dlsym (library, name));
}

const XApi& api()
{
    static const XApi x = []
    {
        XApi a;
        // The handles are never closed, so the pointers stay valid until the process ends.
        void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        void* xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        bind (x11, "XOpenDisplay", a.openDisplay);
        bind (x11, "XCloseDisplay", a.closeDisplay);
        bind (x11, "XFlush", a.flush);
        bind (x11, "XSync", a.sync);
        bind (x11, "XFree", a.free);
        bind (x11, "XSetErrorHandler", a.setErrorHandler);
        bind (x11, "XQueryTree", a.queryTree);
        bind (x11, "XGetWindowAttributes", a.getWindowAttributes);
        bind (xtst, "XTestFakeMotionEvent", a.fakeMotion);
        bind (xtst, "XTestFakeButtonEvent", a.fakeButton);
        return a;
    }();
    return x;
}

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// One connection of the tool's own, apart from JUCE's, closed when it goes out of scope.
struct Connection
{
    Connection() : display (api().hasX11() ? api().openDisplay (nullptr) : nullptr) {}
    ~Connection()
    {
        if (display != nullptr)
            api().closeDisplay (display);
    }
    // A copy would close the same display twice.
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    Display* display;
};
} // namespace

void installXErrorHandler()
{
    // Xlib keeps one handler per process, not per connection, so this also covers JUCE's
    // connection.
    if (api().hasX11())
        api().setErrorHandler (&ignoreXError);
}

bool clickAt (juce::Point<int> screenPoint)
{
    if (! api().hasTest())
        return false;
    Connection x;
    if (x.display == nullptr)
        return false;
    // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds: the
    // press follows the motion by 20, the release follows the press by 40.
    api().fakeMotion (x.display, -1, screenPoint.x, screenPoint.y, 0);
    api().fakeButton (x.display, 1, True, 20);
    api().fakeButton (x.display, 1, False, 40);
    // Waits until the server has processed the requests; the clicked window may still have to
    // handle its events.
    api().sync (x.display, False);
    return true;
}

juce::Rectangle<int> largestPopupBounds()
{
    juce::Rectangle<int> best;
    if (! api().hasWindows())
        return best;
    Connection x;
    if (x.display == nullptr)
        return best;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (api().queryTree (x.display, DefaultRootWindow (x.display), &root, &parent, &children, &count) == 0)
        return best;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a = {};
        // A window can vanish after the query. With the ignoring handler installed this returns 0
        // and the window is skipped; Xlib's default handler would end the process.
        if (api().getWindowAttributes (x.display, children[i], &a) == 0)
            continue;
        const juce::Rectangle<int> bounds (a.x, a.y, a.width, a.height);
        // Positions are relative to the root, hence screen coordinates. On equal areas the earlier
        // window stays.
        if (a.map_state == IsViewable && a.override_redirect &&
            (int64_t) bounds.getWidth() * bounds.getHeight() > (int64_t) best.getWidth() * best.getHeight())
            best = bounds;
    }
    if (children != nullptr)
        api().free (children);
    return best;
}

bool captureScreen (juce::Rectangle<int> screenArea, const juce::File& file)
{
    // Removes an older picture, which would otherwise satisfy the size check below.
    file.deleteFile();
    // For example, 800 by 600 at (10, 20) gives "800x600+10+20".
    const auto geometry = juce::String (screenArea.getWidth()) + "x" + juce::String (screenArea.getHeight()) + "+" +
                          juce::String (screenArea.getX()) + "+" + juce::String (screenArea.getY());

    // ImageMagick reads the X framebuffer, which includes the plug-in's native child window and
    // its pop-ups; xwd is the fallback where import is missing.
    const juce::StringArray attempts[] = {
        { "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() },
        { "/bin/sh", "-c",
          "xwd -root -silent | convert xwd:- -crop " + geometry + " +repage '" + file.getFullPathName() + "'" },
    };
    for (const auto& command : attempts)
    {
        // A program that cannot start, fails, exceeds 20 seconds or leaves no data moves on to the
        // next attempt.
        juce::ChildProcess process;
        if (process.start (command) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0 &&
            file.getSize() > 0)
            return true;
    }
    return false;
}
} // namespace bw::shots
