#include "core/ComplexFft.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalto
{
ComplexFft::ComplexFft(int n) : size(n)
{
    jassert(n >= 4 && (n & (n - 1)) == 0);
    for (int half = 4; half < n; half <<= 1)
        for (int k = 0; k < half; ++k)
        {
            const double angle = -M_PI * k / half;
            twiddles.push_back(std::cos(angle));
            twiddles.push_back(std::sin(angle));
        }
    for (int i = 0, j = 0; i < n; ++i)
    {
        if (i < j)
        {
            swaps.push_back(i);
            swaps.push_back(j);
        }
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
    }
}

int ComplexFft::nextPowerOfTwo(int atLeast) noexcept
{
    int n = 1;
    while (n < atLeast)
        n <<= 1;
    return n;
}

void ComplexFft::forward(Complex* data) const noexcept
{
    transform(data);
}

void ComplexFft::inverse(Complex* data) const noexcept
{
    // The inverse is the forward transform of the conjugate, conjugated.
    for (int i = 0; i < size; ++i)
        data[i] = std::conj(data[i]);
    transform(data);
    const double scale = 1.0 / size;
    for (int i = 0; i < size; ++i)
        data[i] = {data[i].real() * scale, -data[i].imag() * scale};
}

void ComplexFft::transform(Complex* data) const noexcept
{
    for (size_t i = 0; i < swaps.size(); i += 2)
        std::swap(data[swaps[i]], data[swaps[i + 1]]);

    // Interleaved real and imaginary parts (as std::complex lays them out), in real arithmetic:
    // std::complex's multiplication checks for infinities on every call.
    double* d = reinterpret_cast<double*>(data);

    // The first two passes need no multiplications: their twiddles are 1 and -i. Done together,
    // as a radix-4 butterfly on each group of four.
    for (int start = 0; start < 2 * size; start += 8)
    {
        double* x = d + start;
        const double ar = x[0] + x[2], ai = x[1] + x[3];
        const double br = x[0] - x[2], bi = x[1] - x[3];
        const double cr = x[4] + x[6], ci = x[5] + x[7];
        const double dr = x[4] - x[6], di = x[5] - x[7];
        x[0] = ar + cr, x[1] = ai + ci;
        x[4] = ar - cr, x[5] = ai - ci;
        // (dr + i di) times -i is di - i dr.
        x[2] = br + di, x[3] = bi - dr;
        x[6] = br - di, x[7] = bi + dr;
    }

    const double* w = twiddles.data();
    for (int half = 4; half < size; half <<= 1)
    {
        for (int start = 0; start < size; start += 2 * half)
        {
            double* a = d + 2 * start;
            double* b = a + 2 * half;
            for (int k = 0; k < half; ++k)
            {
                const double tr = w[2 * k], ti = w[2 * k + 1];
                const double br = b[2 * k] * tr - b[2 * k + 1] * ti;
                const double bi = b[2 * k] * ti + b[2 * k + 1] * tr;
                b[2 * k] = a[2 * k] - br;
                b[2 * k + 1] = a[2 * k + 1] - bi;
                a[2 * k] += br;
                a[2 * k + 1] += bi;
            }
        }
        w += 2 * half;
    }
}
} // namespace kalto
