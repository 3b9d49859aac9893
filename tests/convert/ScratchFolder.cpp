#include "ScratchFolder.h"

ScratchFolder::ScratchFolder()
{
    folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getNonexistentChildFile("kalto-convert-test", "", false);
    folder.createDirectory();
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
