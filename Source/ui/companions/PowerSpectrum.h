#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

namespace tarvelui
{

/** Power of each bin of the transform of a real frame, computed as one complex transform of half the size
    (even samples as real parts, odd ones as imaginary parts) and a split step: the same numbers as the
    full-size real transform at about half its cost. */
class PowerSpectrum
{
public:
    /** For frames of 2^order samples. */
    explicit PowerSpectrum (int order);

    int frameSize() const noexcept { return size; }

    /** |X_k|² for k = 0 … size/2 − 1 of a frame of `size` samples. */
    void compute (const float* frame, float* power) noexcept;

private:
    int size;
    juce::dsp::FFT half;
    std::vector<std::complex<float>> packed, transformed, twiddles;
};

} // namespace tarvelui
