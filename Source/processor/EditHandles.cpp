/*
 * Measures what one equaliser band does on its own, as a peak in dB. editExtremeDb builds a
 * neutral copy of the controls, sets one level in a second copy, runs both through the circuit
 * model on a shared frequency grid and searches the difference. selectorOf and levelOf map a
 * handle number to its fields, in the order of kEditHandles.
 */
#include "EditHandles.h"

#include "../model/NetworkModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvelpro
{

namespace
{
/** 73 points, 20 Hz to 20 kHz, evenly spaced in log frequency: enough to find a band's peak. */
const std::vector<double>& probeGrid()
{
    static const std::vector<double> grid = []
    {
        std::vector<double> hz (73);
        // 1000 is the ratio of 20 kHz to 20 Hz: j = 24 gives 200 Hz, j = 72 gives 20 kHz.
        for (size_t j = 0; j < hz.size(); ++j)
            hz[j] = 20.0 * std::pow (1000.0, (double) j / 72.0);
        return hz;
    }();
    return grid;
}

std::int32_t& selectorOf (tarvel::Controls& c, int handle)
{
    switch (handle)
    {
        case 0:
            return c.lowFreq;
        case 1:
            return c.lowAttenFreq;
        case 2:
            return c.midFreq;
        default:
            return c.highFreq;
    }
}

double& levelOf (tarvel::Controls& c, int handle)
{
    switch (handle)
    {
        case 0:
            return c.lowBoost;
        case 1:
            return c.lowAtten;
        case 2:
            return c.midLevel;
        default:
            return c.highLevel;
    }
}
} // namespace

double editExtremeDb (const tarvel::Controls& controls, int handle, double level, int freqIndex)
{
    if (handle < 0 || handle >= (int) kEditHandles.size())
        return 0.0;

    auto baseline = controls;
    baseline.lowBoost = 0.0;
    baseline.lowAtten = 0.0;
    baseline.midLevel = 0.5;
    baseline.highLevel = 0.5;
    // Set before probe is copied, so both curves use the same frequency step and differ only in
    // the level.
    selectorOf (baseline, handle) = std::clamp (freqIndex, 0, 5);

    auto probe = baseline;
    levelOf (probe, handle) = level;

    std::vector<double> probeDb, baselineDb;
    const auto& grid = probeGrid();
    tarvel::responseDb (probe, grid, probeDb, false, tarvel::defaultCircuit());
    tarvel::responseDb (baseline, grid, baselineDb, false, tarvel::defaultCircuit());

    double hi = -1.0e300, lo = 1.0e300;
    for (size_t j = 0; j < grid.size(); ++j)
    {
        const double diff = probeDb[j] - baselineDb[j];
        hi = std::max (hi, diff);
        lo = std::min (lo, diff);
    }

    const auto& band = kEditHandles[(size_t) handle];
    // A MID level of 0.3 takes the lowest difference, 0.5 or more the highest; the limit at 0
    // keeps the sign right.
    if (band.cut || (band.bipolar && level < 0.5))
        return std::min (lo, 0.0);
    return std::max (hi, 0.0);
}

} // namespace tarvelpro
