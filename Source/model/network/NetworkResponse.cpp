/*
 * Evaluates the network's behaviour at single frequencies. The continuous responses solve for the
 * six states per volt of input, weight them by an output row and add the direct term; the discrete
 * one does the same with a system in z⁻¹. chainResponse puts the transformer's primary loop in
 * front when the controls ask for it, and responseDb runs it over a list of frequencies with one
 * model and one gain.
 */
#include "NetworkModel.h"

#include "model/magnetics/MagneticCore.h"

#include <cmath>
#include <numbers>

namespace tarvel
{

namespace
{
using Complex = std::complex<double>;

Complex dot (const std::array<double, 6>& row, const std::array<Complex, 6>& x)
{
    Complex sum = 0.0;
    for (std::size_t i = 0; i < 6; ++i)
        sum += row[i] * x[i];
    return sum;
}

double angularFrequency (double hz)
{
    return 2.0 * std::numbers::pi * hz;
}
} // namespace

std::complex<double> analogResponse (const ContinuousModel& model, double hz)
{
    return model.d + dot (model.c, statePhasors (model.a, model.b, angularFrequency (hz)));
}

std::complex<double> inputAdmittance (const ContinuousModel& model, double hz)
{
    return model.f + dot (model.e, statePhasors (model.a, model.b, angularFrequency (hz)));
}

std::complex<double> chainResponse (const ContinuousModel& model, const Controls& controls, double hz,
                                    const CircuitDescription& description)
{
    const auto h = analogResponse (model, hz);
    if (!controls.inputTransformer)
        return h;

    // the network hangs on the secondary; the primary loop sees the magnetising branch and the
    // reflected network admittance in parallel, behind the source and primary resistances
    const auto t = transformerValues (controls.version, description);
    const double omega = angularFrequency (hz);
    const double rLoop = description.rSource + t.rPrimary;
    const double n = t.turns;
    // The network's admittance shrinks by n² on the primary side, once for the voltage ratio and
    // once for the current ratio.
    const Complex y = 1.0 / t.coreRloss + 1.0 / Complex (0.0, omega * t.lMagnetising) +
                      linearEddyConductance (t.coreEddy) + inputAdmittance (model, hz) / (n * n);
    // The loop divides the source voltage by 1 + rLoop·y and the turns divide it by n: with
    // rLoop·y = 0.25 and n = 2, h is divided by 2.5.
    return h / ((1.0 + rLoop * y) * n);
}

std::complex<double> discreteResponse (const DiscreteModel& model, double hz, double sampleRate)
{
    const double phi = -2.0 * std::numbers::pi * hz / sampleRate;
    const Complex zInv (std::cos (phi), std::sin (phi));

    // (I − ad·z⁻¹)·X = bd·(1 + z⁻¹)
    Matrix<Complex, 6, 6> m{};
    std::array<Complex, 6> x{};
    for (std::size_t i = 0; i < 6; ++i)
    {
        for (std::size_t j = 0; j < 6; ++j)
            m[i][j] = -model.ad[i][j] * zInv;
        m[i][i] += 1.0;
        // At half the sample rate z⁻¹ is −1, so the drive vanishes and dd remains, to rounding.
        x[i] = model.bd[i] * (1.0 + zInv);
    }
    solveInPlace (m, x);
    return model.dd + dot (model.cd, x);
}

void responseDb (const Controls& controls, const std::vector<double>& hz, std::vector<double>& db,
                 bool networkBypass, const CircuitDescription& description)
{
    const auto model = continuousModel (componentValues (controls, description), controls, networkBypass);
    // The gain belongs to the neutral network even when networkBypass is set, so bypassed and
    // active curves share one reference.
    const double gain = makeupGain (controls.version, controls.inputTransformer, description);
    db.resize (hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i)
        db[i] = 20.0 * std::log10 (std::abs (chainResponse (model, controls, hz[i], description)) * gain);
}

} // namespace tarvel
