/*
 * Describes the user's system from environment variables, the framework, the kernel and the host's
 * executable name. Nothing is cached here, so each call asks again. A missing language or display
 * gives an empty value, while a failed kernel query falls back to the framework's plain system
 * name. The locale and helper checks each have a second form that works on its argument alone,
 * without reading the process.
 */
#include "AnalyticsPlatform.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
#include <sys/utsname.h>
#endif

namespace kalto
{
juce::String AnalyticsPlatform::userLanguage()
{
    for (auto* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        if (const char* value = std::getenv(variable); value != nullptr && *value != 0)
            return languageTagFromLocale(juce::String::fromUTF8(value));
    }
    return {};
}

juce::String AnalyticsPlatform::languageTagFromLocale(const juce::String& localeName)
{
    // language[_territory][.codeset][@modifier]
    const auto name =
        localeName.upToFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf("@", false, false);
    // Tested after the codeset is cut off, so "C.UTF-8" names no language either.
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return {};

    const auto language = name.upToFirstOccurrenceOf("_", false, false);
    // "de_DE.UTF-8@euro" has become "de_DE" by now and ends as "de-de". Without an underscore the
    // country is empty.
    const auto country = name.fromFirstOccurrenceOf("_", false, false);
    return (language + "-" + country).toLowerCase();
}

juce::String AnalyticsPlatform::hostDescription()
{
    return juce::PluginHostType().getHostDescription();
}

juce::Rectangle<int> AnalyticsPlatform::mainDisplayBounds()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->totalArea;
    return {};
}

juce::String AnalyticsPlatform::operatingSystemDescription()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework names the system but gives no version here; the kernel release does.
    struct utsname system;
    if (uname(&system) == 0)
    {
        // Stops at the first other character, so "6.1.0-13-amd64" gives "6.1.0". A dot left at the
        // end, as from "5.15.rc1", is trimmed below.
        const auto version = juce::String(system.release).initialSectionContainingOnly("0123456789.");
        return juce::SystemStats::getOperatingSystemName() + " " + version.trimCharactersAtEnd(".");
    }
#endif
    // On macOS and Windows the framework's name already carries the version.
    return juce::SystemStats::getOperatingSystemName();
}

bool AnalyticsPlatform::isManifestHelperProcess()
{
    // This is the program that loaded the plug-in, not the plug-in's own binary.
    return isManifestHelper(juce::File::getSpecialLocation(juce::File::hostApplicationPath));
}

bool AnalyticsPlatform::isManifestHelper(const juce::File& executable)
{
    const auto name = executable.getFileNameWithoutExtension();
    // Both tests are needed, because "lv2_manifest_helper" does not contain "lv2_helper".
    return name.containsIgnoreCase("lv2_helper") || name.containsIgnoreCase("lv2_manifest_helper");
}
} // namespace kalto
