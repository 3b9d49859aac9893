#include "ScratchFolder.h"

#include <stdlib.h>

#include <stdexcept>

ScratchFolder::ScratchFolder()
{
    // mkdtemp picks and creates the name in one step, so test processes running side by side never
    // share a folder (a free name checked first and created after can be taken in between).
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("kalto-convert-test-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder in the temporary directory");
    folder = juce::File(pattern);
}

ScratchFolder::~ScratchFolder()
{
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
