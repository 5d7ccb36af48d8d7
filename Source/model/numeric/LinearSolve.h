#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <stdexcept>

namespace tarvel
{

template <typename T, std::size_t Rows, std::size_t Cols>
using Matrix = std::array<std::array<T, Cols>, Rows>;

/** Thrown for an exactly zero pivot; the built-in description never produces one. */
inline std::runtime_error singularMatrixError()
{
    return std::runtime_error ("matrice singulière");
}

namespace detail
{
template <typename T>
inline double pivotMagnitude (const T& x)
{
    return std::abs (x); // hypotenuse for complex values
}
} // namespace detail

/** Solves A·X = B in place by Gaussian elimination with partial pivoting: the pivot is the row with the
    largest magnitude at or below the diagonal, the upper row winning ties. On return B holds X; A is
    destroyed. Returns false, leaving B partly eliminated, when a pivot is exactly zero. */
template <typename T, std::size_t N, std::size_t M>
[[nodiscard]] bool trySolveInPlace (Matrix<T, N, N>& a, Matrix<T, N, M>& b) noexcept
{
    for (std::size_t k = 0; k < N; ++k)
    {
        std::size_t pivot = k;
        double best = detail::pivotMagnitude (a[k][k]);
        for (std::size_t r = k + 1; r < N; ++r)
        {
            const double m = detail::pivotMagnitude (a[r][k]);
            if (m > best)
            {
                best = m;
                pivot = r;
            }
        }
        if (best == 0.0)
            return false;
        if (pivot != k)
        {
            std::swap (a[pivot], a[k]);
            std::swap (b[pivot], b[k]);
        }
        for (std::size_t r = k + 1; r < N; ++r)
        {
            const T factor = a[r][k] / a[k][k];
            if (factor == T (0))
                continue;
            for (std::size_t c = k; c < N; ++c)
                a[r][c] -= factor * a[k][c];
            for (std::size_t c = 0; c < M; ++c)
                b[r][c] -= factor * b[k][c];
        }
    }
    for (std::size_t k = N; k-- > 0;)
    {
        for (std::size_t c = 0; c < M; ++c)
        {
            T sum = b[k][c];
            for (std::size_t j = k + 1; j < N; ++j)
                sum -= a[k][j] * b[j][c];
            b[k][c] = sum / a[k][k];
        }
    }
    return true;
}

/** As trySolveInPlace, but an exactly zero pivot throws "matrice singulière". */
template <typename T, std::size_t N, std::size_t M>
void solveInPlace (Matrix<T, N, N>& a, Matrix<T, N, M>& b)
{
    if (! trySolveInPlace (a, b))
        throw singularMatrixError();
}

/** Single right-hand side: solves A·x = b in place. */
template <typename T, std::size_t N>
[[nodiscard]] bool trySolveInPlace (Matrix<T, N, N>& a, std::array<T, N>& b) noexcept
{
    Matrix<T, N, 1> rhs;
    for (std::size_t i = 0; i < N; ++i)
        rhs[i][0] = b[i];
    if (! trySolveInPlace (a, rhs))
        return false;
    for (std::size_t i = 0; i < N; ++i)
        b[i] = rhs[i][0];
    return true;
}

template <typename T, std::size_t N>
void solveInPlace (Matrix<T, N, N>& a, std::array<T, N>& b)
{
    if (! trySolveInPlace (a, b))
        throw singularMatrixError();
}

} // namespace tarvel
