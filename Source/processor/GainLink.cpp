#include "GainLink.h"

#include <algorithm>
#include <cmath>

namespace tarvelpro
{

namespace
{
// "gainOut" moves in 0.1 dB steps: a value this close is the one the parameter holds
constexpr double kSameGainDb = 1e-4;
} // namespace

void GainLink::setOutputRange (double lowestDb, double highestDb) noexcept
{
    lowest = lowestDb;
    highest = highestDb;
}

double GainLink::clampToOutput (double db) const noexcept
{
    return std::clamp (db, lowest, highest);
}

GainLink::Result GainLink::update (double gIn, double gOut, bool linked) noexcept
{
    double effective = gOut;
    if (linked)
    {
        if (! wasLinked)
        {
            sum = gIn + gOut;
            pushPending = false;
        }
        wasLinked = true;
        effective = clampToOutput (sum - gIn);
    }
    else
    {
        if (wasLinked)
        {
            // released: the output keeps the gain the link gave it with the input gain of the last linked block
            pushPending = true;
            unlinkTarget = clampToOutput (sum - lastGainIn);
            unlinkGainOut = gOut;
            wasLinked = false;
        }
        else if (pushPending && std::abs (gOut - unlinkGainOut) > 1e-6)
        {
            pushPending = false; // written back, or moved by the user or the host
        }
        if (pushPending && std::abs (gOut - unlinkTarget) < kSameGainDb)
            pushPending = false; // the parameter already shows the linked gain: nothing to write
        effective = pushPending ? unlinkTarget : gOut;
    }
    lastGainIn = gIn;
    return { effective, pushPending, unlinkTarget, taken };
}

void GainLink::requestRestore (double newLinkSum, bool linked) noexcept
{
    restoredSum.store (newLinkSum, std::memory_order_relaxed);
    restoredLinked.store (linked, std::memory_order_relaxed);
    requested.fetch_add (1, std::memory_order_release);
}

void GainLink::beginBlock() noexcept
{
    const std::uint32_t latest = requested.load (std::memory_order_acquire);
    if (latest == taken)
        return;
    // a restore landing while these are read is taken again by the next block (the count moved on)
    sum = restoredSum.load (std::memory_order_relaxed);
    wasLinked = restoredLinked.load (std::memory_order_relaxed);
    pushPending = false;
    taken = latest;
}

} // namespace tarvelpro
