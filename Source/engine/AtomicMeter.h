#pragma once

#include <atomic>

namespace tarvel
{

/** A float shared with a reader thread: the audio thread raises (or lowers) it with a compare-and-swap
    loop, the reader takes it with one exchange. */
class AtomicMeter
{
public:
    AtomicMeter() noexcept : AtomicMeter (0.0f) {}
    explicit AtomicMeter (float resetValue) noexcept : resetTo (resetValue), value (resetValue) {}

    void raiseTo (float v) noexcept
    {
        float seen = value.load (std::memory_order_relaxed);
        while (v > seen && ! value.compare_exchange_weak (seen, v, std::memory_order_relaxed))
        {
        }
    }

    void lowerTo (float v) noexcept
    {
        float seen = value.load (std::memory_order_relaxed);
        while (v < seen && ! value.compare_exchange_weak (seen, v, std::memory_order_relaxed))
        {
        }
    }

    float take() noexcept { return value.exchange (resetTo, std::memory_order_relaxed); }
    float peek() const noexcept { return value.load (std::memory_order_relaxed); }
    void reset() noexcept { value.store (resetTo, std::memory_order_relaxed); }

private:
    float resetTo;
    std::atomic<float> value;
};

} // namespace tarvel
