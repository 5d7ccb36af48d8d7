#include "GainLink.h"

#include <cmath>

namespace tarvelpro
{

GainLink::Result GainLink::update (double gIn, double gOut, bool linked) noexcept
{
    takeRestoreRequest();
    double effective = gOut;
    if (linked)
    {
        if (! wasLinked)
        {
            sum = gIn + gOut;
            pushPending = false;
        }
        wasLinked = true;
        effective = sum - gIn;
    }
    else if (wasLinked)
    {
        // released: the output takes the value the link gave it with the input gain of the last linked block
        pushPending = true;
        unlinkTarget = sum - lastGainIn;
        unlinkGainOut = gOut;
        wasLinked = false;
        effective = unlinkTarget;
    }
    else
    {
        if (pushPending && std::abs (gOut - unlinkGainOut) > 1e-6)
            pushPending = false;
        effective = pushPending ? unlinkTarget : gOut;
    }
    lastGainIn = gIn;
    return { effective, pushPending, unlinkTarget };
}

void GainLink::requestRestore (double newLinkSum, bool linked) noexcept
{
    restoredSum.store (newLinkSum, std::memory_order_relaxed);
    restoredLinked.store (linked, std::memory_order_relaxed);
    restorePending.store (true, std::memory_order_release);
}

void GainLink::takeRestoreRequest() noexcept
{
    if (! restorePending.exchange (false, std::memory_order_acquire))
        return;
    sum = restoredSum.load (std::memory_order_relaxed);
    wasLinked = restoredLinked.load (std::memory_order_relaxed);
    pushPending = false;
}

} // namespace tarvelpro
