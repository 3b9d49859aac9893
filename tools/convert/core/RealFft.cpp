#include "core/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace kalto
{
namespace
{
std::mutex& planner()
{
    static std::mutex lock;
    return lock;
}

fftw_complex* asFftw(RealFft::Complex* data) noexcept
{
    // std::complex<double> is laid out as double[2], as fftw_complex is.
    return reinterpret_cast<fftw_complex*>(data);
}
} // namespace

RealFft::RealFft(int n) : size(n)
{
    auto signal = allocateReal(size);
    auto bins = allocateComplex(getBins());
    std::lock_guard<std::mutex> held(planner());
    // Estimated plans: measuring would make them differ from run to run, and so the output's last bits.
    forwardPlan = fftw_plan_dft_r2c_1d(size, signal.get(), asFftw(bins.get()), FFTW_ESTIMATE);
    inversePlan =
        fftw_plan_dft_c2r_1d(size, asFftw(bins.get()), signal.get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> held(planner());
    fftw_destroy_plan(static_cast<fftw_plan>(forwardPlan));
    fftw_destroy_plan(static_cast<fftw_plan>(inversePlan));
}

void RealFft::forward(const double* signal, Complex* bins) const noexcept
{
    // Out of place, r2c leaves its input as it was.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forwardPlan), const_cast<double*>(signal), asFftw(bins));
}

void RealFft::inverse(Complex* bins, double* signal) const noexcept
{
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inversePlan), asFftw(bins), signal);
}

void RealFft::Free::operator()(void* data) const noexcept
{
    fftw_free(data);
}

RealFft::Buffer<double> RealFft::allocateReal(int count)
{
    Buffer<double> buffer(fftw_alloc_real((size_t)count));
    std::fill_n(buffer.get(), count, 0.0);
    return buffer;
}

RealFft::Buffer<RealFft::Complex> RealFft::allocateComplex(int count)
{
    Buffer<Complex> buffer(reinterpret_cast<Complex*>(fftw_alloc_complex((size_t)count)));
    std::fill_n(buffer.get(), count, Complex{});
    return buffer;
}
} // namespace kalto
