// libFuzzer entry point for the file checks, built once a check: KALTO_FUZZ_CHECK names the class
// (one of the checks in tests/fuzz/CMakeLists.txt) and KALTO_FUZZ_CHECK_HEADER its header. Built
// only by a Clang build with -DKALTO_BUILD_FUZZERS=ON (see tests/fuzz/README.md); a violated
// invariant aborts with its description, which libFuzzer reports together with the input.

#include KALTO_FUZZ_CHECK_HEADER

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const auto problem = KALTO_FUZZ_CHECK::run(data, size);
    if (problem.isNotEmpty())
    {
        std::fprintf(stderr, "invariant violated: %s\n", problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
