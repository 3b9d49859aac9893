#pragma once

#include "dsp/VectorKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport
{
inline const char* levelName(kalto::VectorKernels::Level level)
{
    switch (level)
    {
    case kalto::VectorKernels::Level::baseline:
        return "baseline";
    case kalto::VectorKernels::Level::avx2:
        return "avx2";
    case kalto::VectorKernels::Level::avx512:
        return "avx512";
    }
    return "?";
}

// Runs fn once for every kernel level this machine supports, with the kernels capped to it, so
// the narrower paths are checked on a wide machine too; the cap is lifted afterwards.
template <typename Fn> void forEachSupportedLevel(Fn&& fn)
{
    using Level = kalto::VectorKernels::Level;
    for (auto level : {Level::baseline, Level::avx2, Level::avx512})
    {
        if ((int)level > (int)kalto::VectorKernels::getSupportedLevel())
            break;
        kalto::VectorKernels::limitLevel(level);
        SCOPED_TRACE(std::string("kernel level ") + levelName(level));
        fn();
    }
    kalto::VectorKernels::limitLevel(Level::avx512);
}
} // namespace testsupport
