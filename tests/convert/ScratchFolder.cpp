#include "ScratchFolder.h"

#include <cstdlib>
#include <string>

ScratchFolder::ScratchFolder()
{
    // mkdtemp picks and creates the folder in one step, so test runs in other processes sharing the
    // temporary folder never get the same one.
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("kalto-convert-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp(pattern.data()) != nullptr)
        folder = juce::File(juce::String(pattern));
    jassert(folder.isDirectory());
}

ScratchFolder::~ScratchFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::StringArray ScratchFolder::names() const
{
    juce::StringArray result;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        result.add(entry.getFileName());
    result.sort(false);
    return result;
}
