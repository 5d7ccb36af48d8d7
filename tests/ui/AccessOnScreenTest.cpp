#include "AccessTestSupport.h"

#include "MouseEvents.h"

#include <cstdlib>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's Linux message pump
}

using namespace tarveltest;

namespace
{
/** Lets the window system and the framework's messages run for a while (modal loops are off here). */
void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Pixels of the focus ring's amber in an area of a picture. */
int amberPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = juce::jmax (area.getY(), 0); y < juce::jmin (area.getBottom(), image.getHeight()); ++y)
        for (int x = juce::jmax (area.getX(), 0); x < juce::jmin (area.getRight(), image.getWidth()); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // the amber e2a04a, also where the 1.5 px stroke blends with the dark panel
            if (c.getRed() > 110 && c.getRed() - c.getBlue() > 50 && c.getGreen() > c.getBlue())
                ++count;
        }
    return count;
}
} // namespace

// In a real window (only where a display is available, as under tools/with-display.sh): the keys travel the
// way a host delivers them, through the window's peer, and the ring is drawn or not in the picture.
TEST_F (AccessFixture, OnScreenTabReachesAControlAndOnlyTheKeyboardDrawsTheRing)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    pump (300);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto& midLevel = reach ("Mid level");
    const auto ringArea = editor->getLocalArea (&midLevel, midLevel.getLocalBounds());
    const auto before = editor->createComponentSnapshot (editor->getLocalBounds());

    // a click gives the focus to the editor; Tab from there walks the controls in order
    static_cast<juce::MouseListener&> (editor->accessibility())
        .mouseDown (mouseEventAt (editor->frontView(), 600.0f, 20.0f));
    pump (100);
    if (!editor->hasKeyboardFocus (true))
        GTEST_SKIP() << "the window manager did not give the window the focus";

    int tabs = 0;
    while (juce::Component::getCurrentlyFocusedComponent() != &midLevel && tabs < 40)
    {
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        ++tabs;
    }
    EXPECT_EQ (tabs, 16) << "eight controls of the bar, then INPUT … LOW ATTEN FREQ, then MID LEVEL";
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (raw ("midLevel"), 5.1f, 1.0e-4f);

    const auto focused = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (midLevel.showsFocusRing());
    if (auto* out = std::getenv ("TARVEL_RING_PICTURE"))
    {
        const juce::File file (out);
        juce::FileOutputStream stream (file);
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (focused.getClippedImage (ringArea.expanded (20)), stream);
    }
    EXPECT_GT (amberPixels (focused, ringArea), amberPixels (before, ringArea) + 200) << "the ring is drawn";

    // the mouse takes the ring away again
    static_cast<juce::MouseListener&> (editor->accessibility())
        .mouseDown (mouseEventAt (editor->frontView(), 600.0f, 20.0f));
    const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_FALSE (midLevel.showsFocusRing());
    EXPECT_EQ (amberPixels (after, ringArea), amberPixels (before, ringArea));
}
