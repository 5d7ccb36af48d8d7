/*
 * Opens the generic parameter list in a window of 480 by 640.
 */
#include "TarvelEditor.h"

#include "../processor/TarvelProcessor.h"

TarvelEditor::TarvelEditor (TarvelProcessor& p) : juce::GenericAudioProcessorEditor (p)
{
    setSize (480, 640);
}
