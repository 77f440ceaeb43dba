// Kept apart from the tests: Xlib's macros (KeyPress, None, Bool) clash with JUCE's names.
#include "UiTestSupport.h"

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

void velmor::test::ignoreWindowSystemErrors()
{
   #if JUCE_LINUX
    // Without a window manager the server rejects some window-manager hints JUCE sets; those
    // refusals are harmless to a test window and would otherwise end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif
}
