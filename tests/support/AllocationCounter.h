#pragma once

#include <atomic>
#include <cstddef>

namespace tarveltest
{

/** Counts heap allocations made by the current thread while an instance is alive. The counting
    operator new lives in AllocationCounter.cpp, linked into the test executable. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
};

} // namespace tarveltest
