/*
 * Sets XDG_CACHE_HOME before the first test, so processes started later inherit it; googletest
 * owns the registered object and calls TearDown after the last test.
 */
#include "convert/ScratchCacheEnvironment.h"

#include <cstdlib>

void ScratchCacheEnvironment::SetUp()
{
    folder = juce::File::createTempFile("kalto-test-cache");
    setenv("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

void ScratchCacheEnvironment::TearDown()
{
    folder.deleteRecursively();
}

namespace
{
// Before the tests run, whichever main() starts them.
[[maybe_unused]] const auto* const registered =
    testing::AddGlobalTestEnvironment(new ScratchCacheEnvironment);
} // namespace
