#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvel
{

/** The unprocessed input delayed by the engine's latency, for the bypass mix. */
class DryDelay
{
public:
    /** Allocates room for delays up to maxDelay samples. */
    void prepare (int maxDelay)
    {
        line.assign ((size_t) maxDelay + 1, 0.0f);
        write = 0;
    }

    void reset() noexcept
    {
        std::fill (line.begin(), line.end(), 0.0f);
        write = 0;
    }

    /** Writes x and returns the sample written `delay` calls earlier (delay ≤ maxDelay). */
    float push (float x, int delay) noexcept
    {
        float delayed;
        push (&x, &delayed, 1, delay);
        return delayed;
    }

    /** The same for `count` samples: x[k] in, delayed[k] out. */
    void push (const float* x, float* delayed, int count, int delay) noexcept
    {
        const int size = (int) line.size();
        float* samples = line.data();
        int at = write;
        for (int k = 0; k < count; ++k)
        {
            samples[at] = x[k];
            int read = at - delay;
            if (read < 0)
                read += size;
            at = at + 1 == size ? 0 : at + 1;
            delayed[k] = samples[read];
        }
        write = at;
    }

private:
    std::vector<float> line { 0.0f };
    int write = 0;
};

} // namespace tarvel
