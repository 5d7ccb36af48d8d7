/*
 * Finds two resistor settings by bisecting on a simulated stage, each probe reconfiguring a local
 * ActiveStage and comparing its result with a target. The settings arrive by value, so clearing
 * the bias trim leaves the caller's copy alone.
 */
#include "Calibration.h"

#include "model/circuit/ComponentValues.h"
#include "model/circuit/Controls.h"
#include "model/magnetics/OutputTransformer.h"
#include "model/network/NetworkModel.h"
#include "model/stage/ActiveStage.h"

#include <cmath>

namespace tarvel
{

double calibrateRf (Version version, bool inputTransformer, OutputStageSettings settings,
                    const CircuitDescription& d)
{
    // the stage must make up the neutral network's and the output path's loss at 1 kHz
    const auto controls = neutralControls (version, inputTransformer);
    const auto model = continuousModel (componentValues (controls, d), controls, false);
    const double networkGain = std::abs (chainResponse (model, controls, 1000.0, d));
    const double outputGain = std::abs (OutputTransformer::linearGain (1000.0, d));
    const double target = 1.0 / (networkGain * outputGain);

    settings.biasR = 0.0;
    double lo = std::log (d.rfMin);
    double hi = std::log (d.rfMax);
    ActiveStage stage;
    // Halving in log space makes the steps equal ratios: with limits of 200 and 50000 ohms the
    // first probe is sqrt(200 · 50000), about 3162 ohms.
    for (int step = 0; step < 32; ++step)
    {
        const double mid = 0.5 * (lo + hi);
        // the operating point does not depend on Rf: solve it once, then only the linear network
        if (step == 0)
        {
            settings.rf = std::exp (mid);
            stage.configure (settings, d);
        }
        else
        {
            stage.configureFeedback (std::exp (mid));
        }
        // Too little gain moves the search to larger Rf, which relies on gain rising with Rf. A
        // target out of reach is not reported: the result just closes in on rfMin or rfMax.
        if (std::abs (stage.smallSignalGain (1000.0)) < target)
            lo = mid;
        else
            hi = mid;
    }
    return std::exp (0.5 * (lo + hi));
}

double calibrateRv2 (OutputStageSettings settings, double targetVolts, const CircuitDescription& d)
{
    ActiveStage stage;
    auto q2DrainVolts = [&] (double rv2)
    {
        settings.rv2 = rv2;
        stage.configure (settings, d);
        return stage.operatingPoint()[ActiveStage::q2Drain];
    };

    settings.biasR = 0.0;
    const double vLow = q2DrainVolts (0.0);
    const double vHigh = q2DrainVolts (d.potRv2);
    // Both ends are probed first so that the bisection below starts with the target bracketed.
    if (targetVolts < vLow || targetVolts > vHigh)
        return -1.0;

    double lo = 0.0;
    double hi = d.potRv2;
    // Forty halvings of a 1000 ohm pot leave an interval of about 1e-9 ohms.
    for (int step = 0; step < 40; ++step)
    {
        const double mid = 0.5 * (lo + hi);
        if (q2DrainVolts (mid) < targetVolts)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace tarvel
