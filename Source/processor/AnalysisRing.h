#pragma once

#include <array>
#include <atomic>

namespace tarvelpro
{

/** Mid and side of the processed pair for the curve view's analyser. The audio thread writes, the
    interface reads, neither locks: every element is a relaxed atomic, so a frame read during a write may
    mix old and new samples but never races. */
class AnalysisRing
{
public:
    static constexpr int size = 32768;

    void push (float mid, float side) noexcept
    {
        const int w = write.load (std::memory_order_relaxed);
        midRing[(size_t) w].store (mid, std::memory_order_relaxed);
        sideRing[(size_t) w].store (side, std::memory_order_relaxed);
        write.store ((w + 1) & (size - 1), std::memory_order_release);
    }

    int writePosition() const noexcept { return write.load (std::memory_order_acquire); }
    float mid (int index) const noexcept { return midRing[(size_t) (index & (size - 1))].load (std::memory_order_relaxed); }
    float side (int index) const noexcept { return sideRing[(size_t) (index & (size - 1))].load (std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, size> midRing {};
    std::array<std::atomic<float>, size> sideRing {};
    std::atomic<int> write { 0 };
};

} // namespace tarvelpro
