#pragma once

#include <juce_core/juce_core.h>

namespace tarvelrender
{

/** A one-line progress bar on stderr: percent, speed as a real-time factor and time left.
    Redrawn in place at most ten times a second and cleared when finished; without a terminal
    (a forced bar in a log) one line a second. */
class ProgressBar
{
public:
    /** Inputs shorter than this many seconds render too fast to need a bar. */
    static constexpr double kMinimumSeconds = 5.0;

    ProgressBar (double sampleRate, bool enabled);
    ~ProgressBar();

    void update (juce::int64 done, juce::int64 total);

    /** Clears a bar drawn in place (before anything else is printed) and draws no more. */
    void finish();

    /** The bar's text for a fraction done, a real-time factor and seconds left. */
    static juce::String lineFor (double fraction, double realTimeFactor, double secondsLeft);

    /** True when a bar is wanted: stderr is a terminal, or forced, and the input is long enough. */
    static bool wanted (double inputSeconds, bool quiet, bool forced);

private:
    double sampleRate;
    bool enabled;
    bool terminal;
    bool drawn = false;
    double startMs, lastDrawMs = 0.0;
    juce::int64 lastDone = -1; // the tail after the input reports the total again: drawn once
};

} // namespace tarvelrender
