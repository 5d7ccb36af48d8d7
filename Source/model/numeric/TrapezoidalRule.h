#pragma once

#include "LinearSolve.h"

#include <array>
#include <cstddef>

namespace tarvel
{

/** Trapezoidal rule without prewarping for dx/dt = a·x + b·w with M inputs: fills ad and bd of
    x[n] = ad·x[n−1] + bd·(w[n−1] + w[n]). Throws "matrice singulière" for an exactly zero pivot. */
template <std::size_t N, std::size_t M>
void trapezoidalRule (const Matrix<double, N, N>& a, const Matrix<double, N, M>& b, double sampleRate,
                      Matrix<double, N, N>& ad, Matrix<double, N, M>& bd)
{
    // (I − h·a)·[ad | bd] = [I + h·a | h·b]
    const double h = 0.5 / sampleRate;
    Matrix<double, N, N> lhs{};
    Matrix<double, N, N + M> rhs{};
    for (std::size_t i = 0; i < N; ++i)
    {
        for (std::size_t j = 0; j < N; ++j)
        {
            const double identity = i == j ? 1.0 : 0.0;
            lhs[i][j] = identity - h * a[i][j];
            rhs[i][j] = identity + h * a[i][j];
        }
        for (std::size_t k = 0; k < M; ++k)
            rhs[i][N + k] = h * b[i][k];
    }
    solveInPlace (lhs, rhs);
    for (std::size_t i = 0; i < N; ++i)
    {
        for (std::size_t j = 0; j < N; ++j)
            ad[i][j] = rhs[i][j];
        for (std::size_t k = 0; k < M; ++k)
            bd[i][k] = rhs[i][N + k];
    }
}

/** The same for one input. */
template <std::size_t N>
void trapezoidalRule (const Matrix<double, N, N>& a, const std::array<double, N>& b, double sampleRate,
                      Matrix<double, N, N>& ad, std::array<double, N>& bd)
{
    Matrix<double, N, 1> b1{}, bd1{};
    for (std::size_t i = 0; i < N; ++i)
        b1[i][0] = b[i];
    trapezoidalRule (a, b1, sampleRate, ad, bd1);
    for (std::size_t i = 0; i < N; ++i)
        bd[i] = bd1[i][0];
}

} // namespace tarvel
