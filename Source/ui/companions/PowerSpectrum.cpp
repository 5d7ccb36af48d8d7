/*
 * Computes bin powers in three steps: pack sample pairs into complex values, transform them at
 * half length, then separate and recombine the result with twiddles tabulated in the constructor.
 * The work buffers are members, so one object must not run compute() on two threads at once.
 */
#include "PowerSpectrum.h"

#include <cmath>

namespace tarvelui
{

PowerSpectrum::PowerSpectrum (int order)
    : size (1 << order)
    , half (order - 1)
    , packed ((size_t) size / 2)
    , transformed ((size_t) size / 2)
    , twiddles ((size_t) size / 2)
{
    for (int k = 0; k < size / 2; ++k)
    {
        const double phase = -juce::MathConstants<double>::twoPi * k / size;
        twiddles[(size_t) k] = { (float) std::cos (phase), (float) std::sin (phase) };
    }
}

void PowerSpectrum::compute (const float* frame, float* power) noexcept
{
    const int m = size / 2;
    for (int n = 0; n < m; ++n)
        packed[(size_t) n] = { frame[2 * n], frame[2 * n + 1] };

    half.perform (packed.data(), transformed.data(), false);

    // split the spectra of the even and odd samples, E_k and O_k, then X_k = E_k + W^k O_k
    for (int k = 0; k < m; ++k)
    {
        const auto a = transformed[(size_t) k];
        // The mask acts as a modulo because m is a power of two: with m = 8, k = 3 reads bin 5 and
        // k = 0 wraps to bin 0.
        const auto b = transformed[(size_t) ((m - k) & (m - 1))]; // Z_{m−k}, with Z_m = Z_0
        const float evenRe = 0.5f * (a.real() + b.real()), evenIm = 0.5f * (a.imag() - b.imag());
        const float oddRe = 0.5f * (a.imag() + b.imag()), oddIm = -0.5f * (a.real() - b.real());
        const auto w = twiddles[(size_t) k];
        const float re = evenRe + w.real() * oddRe - w.imag() * oddIm;
        const float im = evenIm + w.real() * oddIm + w.imag() * oddRe;
        power[k] = re * re + im * im;
    }
}

} // namespace tarvelui
