#pragma once

#include <atomic>

namespace tarvelpro
{

/** The gain-link state machine of the audio thread. While linked, raising the input gain lowers the
    applied output gain by the same amount; on release the applied output gain is kept until the host's
    "gainOut" has been written back to it (by the message thread) or moved by the user. */
class GainLink
{
public:
    struct Result
    {
        double effectiveGainOut; // dB actually applied
        bool pushPending;        // the linked output gain must still be written into "gainOut"
        double pushValue;        // the value to write
    };

    /** Once per block with the parameters' current values (dB). */
    Result update (double gIn, double gOut, bool linked) noexcept;

    /** Any thread: hands the state of a restored project to the audio thread, which takes it at the
        start of its next update. */
    void requestRestore (double newLinkSum, bool linked) noexcept;

    double linkSum() const noexcept { return sum; }

private:
    void takeRestoreRequest() noexcept;

    double sum = 0.0;            // gIn + gOut captured when the link engaged
    double unlinkTarget = 0.0;   // output gain to write back after release
    double unlinkGainOut = 0.0;  // "gainOut" at the moment of release
    double lastGainIn = 0.0;
    bool wasLinked = true;       // matches the default "gainLink" with a sum of 0
    bool pushPending = false;

    std::atomic<bool> restorePending { false };
    std::atomic<double> restoredSum { 0.0 };
    std::atomic<bool> restoredLinked { true };
};

} // namespace tarvelpro
