#include "random_string.h"

#include <random>

juce::String random_string(int length)
{
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::uniform_int_distribution<int> pick(0, (int)sizeof(alphabet) - 2);

    std::string text;
    for (int i = 0; i < length; ++i)
        text += alphabet[pick(source)];
    return juce::String(text);
}
