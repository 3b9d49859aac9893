/*
 * Locates the VST3 and LV2 bundles under test, creates instances from them through JUCE's hosting
 * classes and checks which library file the process really runs. create() builds on describe(),
 * and whyNotTheBundleUnderTest() builds on create(), so a missing bundle is recorded as a test
 * failure in describe() and travels up as a null result. Between calls the object keeps only its
 * registered formats and the flag that the LV2 folder has been scanned.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>

namespace
{
// A variable that is set but empty counts as unset, so the fallback applies to it too.
juce::String environmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? juce::String(value) : juce::String(fallback);
}
} // namespace

PluginHost::PluginHost()
{
    auto vst3Format = std::make_unique<juce::VST3PluginFormat>();
    auto lv2Format = std::make_unique<juce::LV2PluginFormat>();
    // The manager takes ownership of both formats below. These raw pointers, taken before
    // release(), let describe() call the concrete types and stay valid as long as formats does.
    vst3 = vst3Format.get();
    lv2 = lv2Format.get();
    formats.addFormat(vst3Format.release());
    formats.addFormat(lv2Format.release());
}

PluginHost::~PluginHost() = default;

juce::File PluginHost::bundle(Format format)
{
    return format == Format::vst3 ? juce::File(environmentOr("KALTO_VST3_BUNDLE", KALTO_VST3_BUNDLE))
                                  : juce::File(environmentOr("KALTO_LV2_BUNDLE", KALTO_LV2_BUNDLE));
}

juce::File PluginHost::binaryInBundle(Format format)
{
    const auto folder = bundle(format);
    if (format == Format::vst3)
        return folder.getChildFile("Contents/x86_64-linux")
            .getChildFile(folder.getFileNameWithoutExtension() + ".so");
    // The LV2 bundle holds one shared library, whatever its manifest calls it.
    const auto libraries = folder.findChildFiles(juce::File::findFiles, false, "*.so");
    // With no library or several, the placeholder name makes whyNotTheBundleUnderTest() answer
    // "(no single library) is not loaded" instead of picking one at random.
    return libraries.size() == 1 ? libraries.getFirst() : folder.getChildFile("(no single library)");
}

const char* PluginHost::formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::PluginDescription> PluginHost::describe(Format format)
{
    const auto folder = bundle(format);
    if (!folder.isDirectory())
    {
        ADD_FAILURE() << "no bundle at " << folder.getFullPathName();
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    if (format == Format::vst3)
    {
        vst3->findAllTypesForFile(found, folder.getFullPathName());
    }
    else
    {
        // The LV2 host knows plug-ins by URI once it has read the bundles of a folder.
        if (!lv2FolderScanned)
        {
            // The search path is the folder that contains the bundle, not the bundle itself, and
            // subfolders are not searched.
            lv2->searchPathsForPlugins(juce::FileSearchPath(folder.getParentDirectory().getFullPathName()),
                                       false);
            lv2FolderScanned = true;
        }
        lv2->findAllTypesForFile(found, KALTO_LV2_URI);
    }

    if (found.size() != 1)
    {
        ADD_FAILURE() << formatName(format) << " bundle " << folder.getFullPathName() << " describes "
                      << found.size() << " plug-ins";
        return {};
    }
    // Copied because found owns its descriptions and deletes them on return.
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::create(Format format, double sampleRate, int blockSize)
{
    const auto description = describe(format);
    if (description == nullptr)
        return {};

    juce::String error;
    auto instance = formats.createPluginInstance(*description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << formatName(format) << " instance not created: " << error;
    return instance;
}

juce::String PluginHost::whyNotTheBundleUnderTest(Format format)
{
    const auto instance = create(format); // keeps the library loaded while it is looked for
    if (instance == nullptr)
        return "the bundle does not load";

    const auto expected = binaryInBundle(format);
    // Looked up by file name alone, so a copy loaded from another folder is found as well and can
    // be told apart by path and content.
    const auto loaded = loadedLibrary(expected.getFileName());
    if (!loaded.existsAsFile())
        return expected.getFileName() + " is not loaded";
    if (loaded != expected && !loaded.hasIdenticalContentTo(expected))
        return "the host runs " + loaded.getFullPathName() + " instead of " + expected.getFullPathName() +
               " (an installed copy comes first; reinstall or remove it)";
    return {};
}

juce::File PluginHost::loadedLibrary(const juce::String& fileName)
{
    struct Search
    {
        juce::String wanted;
        juce::File found;
    } search{fileName, {}};

    // The callback has to be a plain function pointer, so the lambda captures nothing and reaches
    // search through the context argument. Returning 1 ends the walk at the first match.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context)
        {
            auto& s = *static_cast<Search*>(context);
            // The main program is listed with an empty name, which is no file to compare.
            if (info->dlpi_name != nullptr && *info->dlpi_name != 0)
            {
                const juce::File file(juce::String::fromUTF8(info->dlpi_name));
                if (file.getFileName() == s.wanted)
                {
                    s.found = file;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}
