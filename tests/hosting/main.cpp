#include "HostedPlugin.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <X11/Xlib.h>

#include <cstdio>

namespace
{
/** Reports an X error and carries on, as hosts built on a toolkit do. Xlib's own handler ends the process.
    The host and every loaded plug-in each carry a copy of the framework, and each copy saves the handler
    it finds when it opens its display and puts it back when it closes it: a plug-in copy that opened
    first and closes first would leave Xlib's fatal handler behind for the rest of the run. Installed
    before any copy opens a display, this one is what they save and put back. */
int reportXError (Display* display, XErrorEvent* event)
{
    char text[256] {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error (reported, not fatal): %s, request %d.%d, resource 0x%lx\n", text,
                  (int) event->request_code, (int) event->minor_code, (unsigned long) event->resourceid);
    return 0;
}
} // namespace
#endif

int main (int argc, char** argv)
{
#if JUCE_LINUX
    XSetErrorHandler (reportXError);
#endif
    const juce::ScopedJuceInitialiser_GUI framework;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    tarveltest::HostedPlugin::releaseFormats();
    return result;
}
