/*
 * Checks what analytics learns from the machine it runs on: the user's language, the operating
 * system and whether the running program is a manifest helper. The locale conversion and the
 * helper check take their input as arguments, while the language lookup reads environment
 * variables, which the tests change and then put back. The system description is compared with
 * what uname reports, so this code expects to run on Linux.
 */
#include "analytics/AnalyticsPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/utsname.h>

namespace
{
// Sets or clears environment variables for one scope.
class ScopedEnvironment
{
public:
    // Records the present value before changing it; a null value removes the variable. Only the
    // name's pointer is stored, so the name must outlive this object, as a string literal does.
    void set(const char* name, const char* value)
    {
        // The old value is copied because the pointer from getenv may no longer be valid after a
        // later setenv or unsetenv.
        if (const char* old = std::getenv(name))
            saved.emplace_back(name, std::string(old));
        else
            saved.emplace_back(name, std::nullopt);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Undoes the changes in reverse, so a variable set twice ends at its first value: starting
    // from "a", setting "b" and then "c" saves "a" and "b", and the undo writes "b" and then "a".
    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }

private:
    // An empty optional means the variable was not set at all, which differs from being set to an
    // empty string.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};
} // namespace

TEST(AnalyticsPlatform, LanguageTagFromLocaleName)
{
    // Everything from the first "." or "@" is dropped, the underscore becomes a hyphen and the
    // rest is lower-cased. A language without a region keeps the hyphen, so "en" gives "en-",
    // while the C and POSIX locales name no language and give an empty tag.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en-us"},
        {"de_DE@euro", "de-de"},
        {"pt_BR.ISO-8859-1", "pt-br"},
        {"sr_RS.UTF-8@latin", "sr-rs"},
        {"en", "en-"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
    };
    for (const auto& [locale, tag] : cases)
        EXPECT_EQ(kalto::AnalyticsPlatform::languageTagFromLocale(locale), tag) << locale;
}

TEST(AnalyticsPlatform, UserLanguageFollowsTheMessagesLocale)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // LC_ALL goes before LC_MESSAGES, which goes before LANG. The second row shows that an empty
    // LC_ALL counts as unset and the search goes on.
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fr-fr"},
        {"", "de_DE.UTF-8", "en_GB.UTF-8", "de-de"},
        {nullptr, nullptr, "en_GB.UTF-8", "en-gb"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment environment;
        environment.set("LC_ALL", c.lcAll);
        environment.set("LC_MESSAGES", c.lcMessages);
        environment.set("LANG", c.lang);
        EXPECT_EQ(kalto::AnalyticsPlatform::userLanguage(), c.expected) << c.expected;
    }
}

TEST(AnalyticsPlatform, OperatingSystemIsTheRunningOneWithItsVersion)
{
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    const auto description = kalto::AnalyticsPlatform::operatingSystemDescription();
    const juce::String release(system.release);

    EXPECT_TRUE(description.startsWith("Linux ")) << description;
    // The version is the leading numeric part of the kernel release: a release such as
    // "6.1.0-13-amd64" would be described as "Linux 6.1.0".
    const auto version = description.fromFirstOccurrenceOf(" ", false, false);
    EXPECT_TRUE(version.isNotEmpty() && version.containsOnly("0123456789.")) << description;
    EXPECT_TRUE(release.startsWith(version)) << release;
}

TEST(AnalyticsPlatform, RecognisesTheLv2ManifestStep)
{
    for (auto* name : {"juce_lv2_helper", "lv2_manifest_helper", "juce_lv2_helper.exe"})
        EXPECT_TRUE(
            kalto::AnalyticsPlatform::isManifestHelper(juce::File("/usr/lib/juce").getChildFile(name)))
            << name;
    // Plug-in hosts and the test program itself must not be mistaken for the helper.
    for (auto* name : {"kalto_tests", "ardour8", "jalv.gtk3", "reaper"})
        EXPECT_FALSE(kalto::AnalyticsPlatform::isManifestHelper(juce::File("/usr/bin").getChildFile(name)))
            << name;
}
