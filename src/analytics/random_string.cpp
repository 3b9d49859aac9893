/*
 * Builds a random alphanumeric string from the system's entropy source, falling back to JUCE's own
 * generator if that source throws.
 */
#include "random_string.h"

#include <random>

juce::String random_string(int length)
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr int alphabetSize = (int)sizeof(alphabet) - 1;

    std::string text;
    try
    {
        std::random_device source;
        std::uniform_int_distribution<int> pick(0, alphabetSize - 1);
        for (int i = 0; i < length; ++i)
            text += alphabet[pick(source)];
    }
    catch (const std::exception&)
    {
        // No entropy source: the framework's generator, seeded from several changing values.
        juce::Random random;
        random.setSeedRandomly();
        // Drops what was appended before the exception; otherwise a failure after 3 of 8
        // characters would give a string of 11.
        text.clear();
        for (int i = 0; i < length; ++i)
            text += alphabet[random.nextInt(alphabetSize)];
    }
    return juce::String(text);
}
