#pragma once

#include "model/numeric/SimdLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tarvel
{

/** First-order high-pass whose loss at 20 Hz matches a measured loss relative to 1 kHz; the economy
    mode uses it to mimic the low-frequency roll-off of the amplifier and the output transformer. */
struct FirstOrderHighPass
{
    struct State
    {
        double x1 = 0.0;
        double y1 = 0.0;
    };

    double b0 = 1.0, b1 = 0.0, a1 = 0.0;

    /** gain1k and gain20 are magnitudes of the modelled response at 1 kHz and 20 Hz. */
    void design (double gain1k, double gain20, double sampleRate) noexcept
    {
        const double r = (gain1k / gain20) * (gain1k / gain20);
        const double fc = 20.0 * std::sqrt (std::max (r - 1.0, 0.0));
        const double k = std::tan (3.14159265358979323846 * fc / sampleRate);
        b0 = 1.0 / (1.0 + k);
        b1 = -b0;
        a1 = (k - 1.0) / (k + 1.0);
    }

    double process (State& s, double x) const noexcept
    {
        const double y = b0 * x + b1 * s.x1 - a1 * s.y1;
        s.x1 = x;
        s.y1 = y;
        return y;
    }

    /** `first` and then `second` over m samples of one channel (n = 1) or of two side by side, in place.
        Each sample gets the operations of process, with the four states held in registers rather than
        stored and reloaded inside each recursion. */
    static void processInSeries (const FirstOrderHighPass& first, const FirstOrderHighPass& second,
                                 State* firstStates, State* secondStates, double* const* y, int n,
                                 int m) noexcept
    {
        if (n == 2)
            inSeries<LanePair> (first, second, firstStates, secondStates, y, m);
        else
            inSeries<double> (first, second, firstStates, secondStates, y, m);
    }

private:
    template <typename T> struct Lanes
    {
        T b0, b1, a1, x1, y1;

        Lanes (const FirstOrderHighPass& f, const State* s) noexcept
            : b0 (splat<T> (f.b0))
            , b1 (splat<T> (f.b1))
            , a1 (splat<T> (f.a1))
            , x1 (of (s, &State::x1))
            , y1 (of (s, &State::y1))
        {
        }

        static T of (const State* s, double State::*member) noexcept
        {
            if constexpr (std::is_same_v<T, LanePair>)
                return LanePair::of (s[0].*member, s[1].*member);
            else
                return s[0].*member;
        }

        T step (T x) noexcept
        {
            const T y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }

        void storeTo (State* s) const noexcept
        {
            if constexpr (std::is_same_v<T, LanePair>)
            {
                x1.storeLanes (&s[0].x1, &s[1].x1);
                y1.storeLanes (&s[0].y1, &s[1].y1);
            }
            else
            {
                s[0].x1 = x1;
                s[0].y1 = y1;
            }
        }
    };

    template <typename T>
    static void inSeries (const FirstOrderHighPass& first, const FirstOrderHighPass& second,
                          State* firstStates, State* secondStates, double* const* y, int m) noexcept
    {
        Lanes<T> a (first, firstStates), b (second, secondStates);
        for (int k = 0; k < m; ++k)
        {
            if constexpr (std::is_same_v<T, LanePair>)
                b.step (a.step (LanePair::of (y[0][k], y[1][k]))).storeLanes (&y[0][k], &y[1][k]);
            else
                y[0][k] = b.step (a.step (y[0][k]));
        }
        a.storeTo (firstStates);
        b.storeTo (secondStates);
    }
};

} // namespace tarvel
