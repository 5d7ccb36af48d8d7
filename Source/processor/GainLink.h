#pragma once

#include <atomic>
#include <cstdint>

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
        std::uint32_t restore;   // the restore whose link state this result follows (see restoresRequested)
    };

    /** The output gain parameter's range (dB): the linked gain never leaves it, so that the release can
        hand it to the parameter without changing the sound. */
    void setOutputRange (double lowestDb, double highestDb) noexcept;

    /** Once per block, before the block's parameter values are read: takes a restore requested since
        the last block. The restore writes the parameters before it requests, so values read after this
        belong to the restored project (a restore taken after reading them would pair the restored link
        state with the parameters of the project it replaced). */
    void beginBlock() noexcept;

    /** Once per block, after beginBlock, with the parameters' current values (dB). */
    Result update (double gIn, double gOut, bool linked) noexcept;

    /** Any thread: hands the state of a restored project to the audio thread, which takes it at the
        start of its next block (beginBlock) and drops any write-back pending from before. */
    void requestRestore (double newLinkSum, bool linked) noexcept;

    /** How many restores have been requested. A write-back whose result names an earlier restore was
        computed from a link state the project no longer has and must not be written. */
    std::uint32_t restoresRequested() const noexcept { return requested.load (std::memory_order_acquire); }

    double linkSum() const noexcept { return sum; }

private:
    double clampToOutput (double db) const noexcept;

    double sum = 0.0;            // gIn + gOut captured when the link engaged
    double unlinkTarget = 0.0;   // output gain to write back after release
    double unlinkGainOut = 0.0;  // "gainOut" at the moment of release
    double lastGainIn = 0.0;
    bool wasLinked = true;       // matches the default "gainLink" with a sum of 0
    bool pushPending = false;
    double lowest = -1.0e9, highest = 1.0e9;

    std::uint32_t taken = 0; // restores taken by the audio thread
    std::atomic<std::uint32_t> requested { 0 };
    std::atomic<double> restoredSum { 0.0 };
    std::atomic<bool> restoredLinked { true };
};

} // namespace tarvelpro
