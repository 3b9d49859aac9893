#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The five parameters, each declared once: host index, id, display name, range, default and
// texts. The processor registers them from here, the saved-state code and the converter read their
// ids and ranges here, and the chain's default settings are their defaults. Ids, names and texts
// are what hosts store and show, so they never change.
namespace kalto::parameters
{
// Host index order.
enum Index
{
    highPassIndex,
    coincidenceIndex,
    rotationIndex,
    orientationIndex,
    outputFormatIndex,
    count
};

// A switch: the choices "off" and "on", real values 0 and 1.
struct OnOff
{
    Index index;
    const char* id;
    const char* name;
    bool defaultOn;

    // A real value as the switch's state: anything below 0.5 is off.
    static constexpr bool isOn(float value) noexcept { return !(value < 0.5f); }
};

// A list of named choices; the real value is the choice's index.
struct Choice
{
    Index index;
    const char* id;
    const char* name;
    std::array<const char*, 3> texts;
    int numTexts;
    int defaultIndex;

    juce::StringArray choices() const
    {
        juce::StringArray list;
        for (int i = 0; i < numTexts; ++i)
            list.add(texts[(size_t)i]);
        return list;
    }
};

// A continuous value in whole steps.
struct Stepped
{
    Index index;
    const char* id;
    const char* name;
    const char* label;
    float start, end, interval;
    float defaultValue;

    juce::NormalisableRange<float> range() const { return {start, end, interval}; }
};

inline constexpr OnOff highPass{highPassIndex, "param_highPass", "High Pass", false};
inline constexpr OnOff coincidence{coincidenceIndex, "param_coincidence", "Coincidence Filter", true};
inline constexpr Stepped rotation{rotationIndex, "param_rotation", "Rotation", "degree",
                                  -180.0f,       180.0f,           1.0f,       0.0f};
inline constexpr Choice orientation{
    orientationIndex, "param_orientation", "Position", {"Upright", "UpsideDown", "Endfire"}, 3, 0};
inline constexpr Choice outputFormat{
    outputFormatIndex, "param_outputFormat", "Output Format", {"FuMa", "ambiX"}, 2, 1};

// The ids in host index order.
inline constexpr std::array<const char*, count> ids{highPass.id, coincidence.id, rotation.id, orientation.id,
                                                    outputFormat.id};
static_assert(highPass.index == 0 && coincidence.index == 1 && rotation.index == 2 &&
                  orientation.index == 3 && outputFormat.index == 4,
              "ids lists the parameters in index order");
} // namespace kalto::parameters
