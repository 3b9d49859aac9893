#pragma once

#include <complex>
#include <memory>

namespace kalto
{
// FFTs of real signals of one size, in double precision, by the system's FFTW. Planning is done
// once, under a lock (FFTW's planner is not thread-safe); transforms can then run on any thread and
// allocate nothing. Buffers come from allocate() so they have the alignment the plans assume.
class RealFft
{
public:
    using Complex = std::complex<double>;

    explicit RealFft(int size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int getSize() const noexcept { return size; }
    int getBins() const noexcept { return size / 2 + 1; }

    // bins[k] = sum_n signal[n] e^(-2 pi i k n / size), for k up to size / 2; signal is kept.
    void forward(const double* signal, Complex* bins) const noexcept;
    // signal[n] = sum_k bins[k] e^(2 pi i k n / size) over all size bins (not divided by size);
    // bins is overwritten.
    void inverse(Complex* bins, double* signal) const noexcept;

    struct Free
    {
        void operator()(void* data) const noexcept;
    };
    template <typename T> using Buffer = std::unique_ptr<T[], Free>;
    // Zeroed.
    static Buffer<double> allocateReal(int count);
    static Buffer<Complex> allocateComplex(int count);

private:
    int size;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace kalto
