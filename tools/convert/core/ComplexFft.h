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
    void transform(Complex* data, bool inverse) const noexcept;

    int size;
    std::vector<Complex> twiddles; // e^(-2 pi i k / size), k < size / 2
    std::vector<int> swaps;        // pairs of indices exchanged by the bit reversal
};
} // namespace kalto
