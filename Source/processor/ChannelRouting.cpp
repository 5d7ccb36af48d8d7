/*
 * Keeps the channel choice and stereo mode as properties of the parameter state and turns them
 * into the router's routing word. setChannels stores a choice, then applyRouting reads it back and
 * publishes the word. The name and meter helpers work from the input bus and that choice.
 */
#include "TarvelProcessor.h"

int TarvelProcessor::channelL() const
{
    return (int) apvts.state.getProperty ("channelL", 0);
}

int TarvelProcessor::channelR() const
{
    return (int) apvts.state.getProperty ("channelR", 1);
}

int TarvelProcessor::stereoMode() const
{
    return (int) apvts.state.getProperty ("stereoMode", 0);
}

void TarvelProcessor::setChannels (int left, int right)
{
    const int oldL = channelL();
    const int oldR = channelR();
    // From 0 and 1, asking for 1 and 1 gives 1 and 0. A negative left is exempt, so both sides can
    // be none.
    if (left >= 0 && left == right)
    {
        // one channel for both sides: swap instead
        apvts.state.setProperty ("channelL", oldR, nullptr);
        apvts.state.setProperty ("channelR", left == oldR ? oldL : right, nullptr);
    }
    else
    {
        apvts.state.setProperty ("channelL", left, nullptr);
        apvts.state.setProperty ("channelR", right, nullptr);
    }
    applyRouting();
}

void TarvelProcessor::applyRouting()
{
    const int n = getTotalNumInputChannels();
    const int left = channelL();
    const int right = channelR();
    const int highest = juce::jmax (n, 1) - 1;
    const bool pairInRange = left >= 0 && left <= highest && right >= 0 && right <= highest;
    const int mode = n >= 2 && pairInRange ? stereoMode() : 0;
    // Adding 1 turns -1 into field value 0, meaning none; channels 0 and 1 in mode 0 give 0x21.
    router.request ((mode << 8) | ((left + 1) & 0xF) | (((right + 1) * 16) & 0xFF));
}

juce::String TarvelProcessor::channelName (int index) const
{
    auto name = "ch. " + juce::String (index + 1);
    const auto layout = getChannelLayoutOfBus (true, 0);
    if (index >= 0 && index < layout.size())
    {
        const auto type = juce::AudioChannelSet::getAbbreviatedChannelTypeName (layout.getTypeOfChannel (index));
        if (type.isNotEmpty() && ! type.startsWith ("#"))
            name << " (" << type << ")";
    }
    return name;
}

// Dims a lane only when exactly one side is on the stereo pair: lane 1 for left alone, another
// lane for right alone.
bool TarvelProcessor::meterLaneDim (int lane) const
{
    if (getTotalNumInputChannels() != 2)
        return false;
    const auto onPair = [] (int channel) { return channel >= 0 && channel <= 1; };
    const bool leftOn = onPair (channelL());
    const bool rightOn = onPair (channelR());
    if (leftOn && rightOn)
        return false;
    if (lane == 1)
        return leftOn && ! rightOn;
    return rightOn && ! leftOn;
}
