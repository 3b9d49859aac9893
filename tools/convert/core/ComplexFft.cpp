#include "core/ComplexFft.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace kalto
{
ComplexFft::ComplexFft(int n) : size(n)
{
    jassert(n >= 2 && (n & (n - 1)) == 0);
    twiddles.resize((size_t)(n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * M_PI * k / n;
        twiddles[(size_t)k] = {std::cos(angle), std::sin(angle)};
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
    transform(data, false);
}

void ComplexFft::inverse(Complex* data) const noexcept
{
    transform(data, true);
    const double scale = 1.0 / size;
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
}

void ComplexFft::transform(Complex* data, bool inverse) const noexcept
{
    for (size_t i = 0; i < swaps.size(); i += 2)
        std::swap(data[swaps[i]], data[swaps[i + 1]]);

    // The inverse runs on conjugated twiddles. The products are written out in real arithmetic:
    // std::complex's multiplication checks for infinities on every call.
    for (int half = 1; half < size; half <<= 1)
    {
        const int stride = size / (2 * half);
        for (int start = 0; start < size; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const Complex& t = twiddles[(size_t)(k * stride)];
                const double tr = t.real(), ti = inverse ? -t.imag() : t.imag();
                Complex& a = data[start + k];
                Complex& b = data[start + k + half];
                const double br = b.real() * tr - b.imag() * ti;
                const double bi = b.real() * ti + b.imag() * tr;
                b = {a.real() - br, a.imag() - bi};
                a = {a.real() + br, a.imag() + bi};
            }
        }
    }
}
} // namespace kalto
