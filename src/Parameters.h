#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace kalto
{
// How the microphone is mounted, in the order of the "Position" parameter's choices.
enum class Orientation
{
    upright,
    upsideDown,
    endfire
};

// The B-format convention of the output, in the order of the "Output Format" parameter's choices.
enum class BFormatConvention
{
    fuma,
    ambix
};
} // namespace kalto

// The five parameters, each declared once: host index, id, display name, range, default and
// texts, and how a real value reads as the setting it stands for. The processor registers and
// dispatches them from here, the saved-state code and the converter read their ids and ranges
// here, and the chain's default settings are their defaults. Ids, names and texts are what hosts
// store and show, so they never change.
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
    static constexpr float valueOf(bool on) noexcept { return on ? 1.0f : 0.0f; }
};

// A list of named choices, one per value of Enum in its order; the real value is the choice's
// index.
template <typename Enum, std::size_t numChoices> struct Choice
{
    Index index;
    const char* id;
    const char* name;
    std::array<const char*, numChoices> texts;
    Enum defaultChoice;

    juce::StringArray choices() const
    {
        return juce::StringArray(texts.data(), static_cast<int>(numChoices));
    }
    constexpr int defaultIndex() const noexcept { return static_cast<int>(defaultChoice); }

    // The choice a real value selects: the value truncated toward zero, or none when that lies
    // outside the list (and for NaN).
    static std::optional<Enum> choiceOf(float value) noexcept
    {
        const float index = std::trunc(value);
        if (!(index >= 0.0f && index < static_cast<float>(numChoices)))
            return std::nullopt;
        return static_cast<Enum>(static_cast<int>(index));
    }
    static constexpr float valueOf(Enum choice) noexcept
    {
        return static_cast<float>(static_cast<int>(choice));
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
inline constexpr Choice<Orientation, 3> orientation{orientationIndex,
                                                    "param_orientation",
                                                    "Position",
                                                    {"Upright", "UpsideDown", "Endfire"},
                                                    Orientation::upright};
inline constexpr Choice<BFormatConvention, 2> outputFormat{
    outputFormatIndex, "param_outputFormat", "Output Format", {"FuMa", "ambiX"}, BFormatConvention::ambix};

// Calls fn with each parameter's declaration, in host index order.
template <typename Fn> void forEach(Fn&& fn)
{
    fn(highPass);
    fn(coincidence);
    fn(rotation);
    fn(orientation);
    fn(outputFormat);
}

// The ids in host index order.
inline constexpr std::array<const char*, count> ids{highPass.id, coincidence.id, rotation.id, orientation.id,
                                                    outputFormat.id};
static_assert(highPass.index == 0 && coincidence.index == 1 && rotation.index == 2 &&
                  orientation.index == 3 && outputFormat.index == 4,
              "forEach and ids list the parameters in index order");
} // namespace kalto::parameters
