#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built plug-in bundles the way a host does: through the framework's VST3 and LV2
// hosting, from the bundle files, into this process.
class PluginHost
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    // message thread
    PluginHost();
    // message thread
    ~PluginHost();

    // The bundle under test: $KALTO_VST3_BUNDLE or $KALTO_LV2_BUNDLE when set, else the build's.
    static juce::File bundle(Format format);
    // The shared library inside a bundle.
    static juce::File binaryInBundle(Format format);
    static const char* formatName(Format format);

    // message thread: the plug-in's description as the format reports it; fails the calling test
    // and returns nothing when the bundle does not load.
    std::unique_ptr<juce::PluginDescription> describe(Format format);

    // message thread: a new instance, or nullptr (with a test failure).
    std::unique_ptr<juce::AudioPluginInstance> create(Format format, double sampleRate = 48000.0,
                                                      int blockSize = 512);

    // message thread: empty when instances of the format run the bundle under test, else why not.
    // The framework's LV2 host reads the standard LV2 folders before any other, so an installed
    // copy of the plug-in there takes the place of the build's bundle; it may stand in when it
    // is the same file.
    juce::String whyNotTheBundleUnderTest(Format format);

    // The file this process has mapped for a loaded shared library with the given file name, or
    // an empty File when none is loaded.
    static juce::File loadedLibrary(const juce::String& fileName);

private:
    juce::AudioPluginFormatManager formats;
    juce::VST3PluginFormat* vst3 = nullptr;
    juce::LV2PluginFormat* lv2 = nullptr;
    bool lv2FolderScanned = false;
};
