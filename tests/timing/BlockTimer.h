#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace tarveltest
{

/** CPU time of the calling thread, in seconds: unlike wall time it does not count the time another process
    held the core, so block timings stay meaningful on a busy machine. */
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

inline double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace tarveltest
