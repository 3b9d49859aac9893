#include "AnalyticsUserId.h"

#include "random_string.h"

namespace kalto
{
juce::String AnalyticsUserId::readOrCreate(const juce::File& makerFolder)
{
    if (!makerFolder.isDirectory())
        makerFolder.createDirectory();

    const auto file = makerFolder.getChildFile(fileName);

    // Written whole through a temporary file, without a line end or byte-order mark.
    if (!file.exists())
        file.replaceWithText(random_string(length), false, false, nullptr);

    if (!file.existsAsFile())
        return {};
    return file.loadFileAsString();
}
} // namespace kalto
