#pragma once

#include <complex>
#include <vector>

namespace kalto
{
// An in-place radix-2 FFT of one power-of-two size, in double precision. The twiddles and the
// bit-reversed order are worked out once, so transforms allocate nothing.
class ComplexFft
{
public:
    using Complex = std::complex<double>;

    explicit ComplexFft(int size);

    int getSize() const noexcept { return size; }

    // data[k] = sum_n data[n] e^(-2 pi i k n / size).
    void forward(Complex* data) const noexcept;
    // The inverse, divided by size, so inverse(forward(x)) is x.
    void inverse(Complex* data) const noexcept;

    static int nextPowerOfTwo(int atLeast) noexcept;

private:
    void transform(Complex* data) const noexcept;

    int size;
    // Per pass of span 2h from h = 4 on, its twiddles e^(-2 pi i k / 2h) for k < h, one pass after
    // another, so the innermost loop reads them in order.
    std::vector<double> twiddles;
    std::vector<int> swaps; // pairs of indices exchanged by the bit reversal
};
} // namespace kalto
