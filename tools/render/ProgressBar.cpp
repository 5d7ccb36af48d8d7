/*
 * Draws render progress on stderr, estimating the time left from the average speed since
 * construction. Updates may come after every block; most of the throttling rests on the time and
 * sample count of the last drawn line. finish() ends drawing for good, and the destructor calls
 * it, so an exception also clears the bar.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace tarvelrender
{

ProgressBar::ProgressBar (double rate, bool isEnabled)
    : sampleRate (rate)
    , enabled (isEnabled)
    , terminal (isatty (STDERR_FILENO) != 0)
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::finish()
{
    // Only a line drawn in place needs erasing; log lines stay. Resetting both flags makes a
    // second call harmless.
    if (drawn && terminal)
    {
        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
    }
    drawn = false;
    enabled = false;
}

bool ProgressBar::wanted (double inputSeconds, bool quiet, bool forced)
{
    // Quiet wins over forced.
    if (quiet)
        return false;
    return forced || (inputSeconds >= kMinimumSeconds && isatty (STDERR_FILENO) != 0);
}

juce::String ProgressBar::lineFor (double fraction, double realTimeFactor, double secondsLeft)
{
    constexpr int width = 30;
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = (int) std::floor (fraction * width);
    // Rounded up, so 61.2 seconds left reads "1:02".
    const int left = juce::jmax (0, (int) std::ceil (secondsLeft));

    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled)
         << juce::String::repeatedString ("-", width - filled) << "] "
         << juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) << " %  "
         << juce::String (realTimeFactor, 1) << "x real time  " << left / 60 << ":"
         << juce::String (left % 60).paddedLeft ('0', 2) << " left";
    return line;
}

void ProgressBar::update (juce::int64 done, juce::int64 total)
{
    if (!enabled || total <= 0 || done == lastDone)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // a log file gets a line a second, a terminal a redrawn line ten times a second
    if (done < total && now - lastDrawMs < (terminal ? 100.0 : 1000.0))
        return;
    lastDrawMs = now;
    lastDone = done;

    // The 1 ms floor keeps the speed finite on an immediate first call.
    const double elapsed = juce::jmax (1e-3, (now - startMs) / 1000.0);
    const double audioDone = (double) done / sampleRate;
    const double factor = audioDone / elapsed;
    // With 30 s of audio done in 2 s the factor is 15, so 60 s of remaining audio gives 4 s left.
    const double secondsLeft = factor > 0.0 ? (double) (total - done) / sampleRate / factor : 0.0;
    const auto line = lineFor ((double) done / (double) total, factor, secondsLeft);
    std::fprintf (stderr, terminal ? "\r%s\033[K" : "%s\n", line.toRawUTF8());
    std::fflush (stderr);
    drawn = true;
}

} // namespace tarvelrender
