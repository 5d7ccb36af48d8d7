/*
 * Turns the figures of a finished render into the text shown to the user, with peaks converted
 * from linear gain to decibels.
 */
#include "Summary.h"

#include <cmath>

namespace tarvelrender
{

juce::String peakText (float peak)
{
    // A peak of 1.0 reads "0.00 dBFS" and 0.5 reads "-6.02 dBFS"; zero is kept away from the
    // logarithm.
    return peak > 0.0f ? juce::String (20.0 * std::log10 ((double) peak), 2) + " dBFS"
                       : juce::String ("-inf dBFS");
}

juce::String summaryText (const RenderStats& stats, bool compensated, bool floatOutput)
{
    // 480 samples at 48000 Hz make 10 ms.
    const double latencyMs = 1000.0 * stats.latencySamples / stats.sampleRate;
    juce::String text;
    text << "input peak:  " << peakText (stats.inputPeak) << "\n"
         << "output peak: " << peakText (stats.outputPeak) << "\n"
         << "latency:     " << stats.latencySamples << " samples (" << juce::String (latencyMs, 2) << " ms), "
         << (compensated ? "removed" : "kept") << "\n"
         << "clipped:     " << stats.samplesOverFullScale << " samples"
         << (floatOutput ? " beyond full scale (kept in the float file)" : "") << "\n"
         << "speed:       " << juce::String (stats.realTimeFactor(), 1) << "x real time\n";
    return text;
}

} // namespace tarvelrender
