#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kalto
{
// What the running system tells the analytics about the user's setting. Stateless; every query may
// run on any thread except mainDisplayBounds, which asks the windowing system on the message thread.
class AnalyticsPlatform
{
public:
    // The user's language as "<language>-<country>" in lower case ("en-us"), from the
    // locale that governs messages: LC_ALL, else LC_MESSAGES, else LANG, the first that is set and
    // not empty, as setlocale chooses it. A locale without a country gives "en-". The "C" and
    // "POSIX" locales, and no locale at all, name no language and give an empty text.
    static juce::String userLanguage();

    // The same for one locale name such as "de_DE.UTF-8@euro".
    static juce::String languageTagFromLocale(const juce::String& localeName);

    // The host application as the framework recognises it, or "Unknown".
    static juce::String hostDescription();

    // The total area of the main display; empty without a display.
    static juce::Rectangle<int> mainDisplayBounds();

    // "<system name> <version>", for example "Linux 6.1.0" (the kernel release's leading
    // numbers) or, on macOS, "Mac OSX 13.4.1".
    static juce::String operatingSystemDescription();

    // Whether this process is the framework's LV2 build step, which loads the plug-in
    // only to write its manifest.
    static bool isManifestHelperProcess();
    // Whether an executable is that helper ("juce_lv2_helper" and the like).
    static bool isManifestHelper(const juce::File& executable);
};
} // namespace kalto
