/*
 * Loads the muxer module with dlopen on the first request and makes each muxer through the factory
 * function found in it. The outcome, factory or error text, is kept in function statics under one
 * mutex, so later calls skip the search.
 */
#include "io/QuickTimeModule.h"

#include <dlfcn.h>

#include <mutex>

namespace kalto
{
std::unique_ptr<QuickTimeMuxer> QuickTimeModule::createMuxer(juce::String& error)
{
    static std::mutex lock;
    static QuickTimeMuxer::Factory factory = nullptr;
    static juce::String loadError;
    static bool tried = false;

    std::lock_guard<std::mutex> held(lock);
    if (!tried)
    {
        // Set before the attempt, so a failure is remembered as well: a module installed later is
        // not noticed until the command restarts.
        tried = true;
        const auto folder =
            juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
        // For a command in /usr/bin the second place is /usr/lib/kalto-convert.
        const juce::File candidates[] = {folder.getChildFile(fileName),
                                         folder.getChildFile("../lib/kalto-convert").getChildFile(fileName)};
        for (const auto& candidate : candidates)
        {
            if (!candidate.existsAsFile())
                continue;
            // Never unloaded: the muxers it makes may outlive any one caller.
            void* module = ::dlopen(candidate.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            // The first file found decides: if it does not load, the second place is not tried,
            // and the loader's own reason is kept.
            if (module == nullptr)
            {
                loadError = "cannot load " + candidate.getFullPathName() + ": " + juce::String(::dlerror());
                break;
            }
            factory = reinterpret_cast<QuickTimeMuxer::Factory>(::dlsym(module, QuickTimeMuxer::factoryName));
            if (factory == nullptr)
                loadError = candidate.getFullPathName() + " is not the QuickTime module";
            break;
        }
        if (factory == nullptr && loadError.isEmpty())
            loadError = juce::String("QuickTime output needs ") + fileName +
                        " (beside the command, or in ../lib/kalto-convert/ from it), which is missing";
    }
    if (factory == nullptr)
    {
        error = loadError;
        return nullptr;
    }
    return std::unique_ptr<QuickTimeMuxer>(factory());
}
} // namespace kalto
