#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace testsupport
{
// What the host sees of the processor: gesture begins and ends and the values sent.
struct HostRecorder : juce::AudioProcessorListener
{
    enum class Kind
    {
        begin,
        value,
        end
    };
    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back({Kind::value, index, newValue});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back({Kind::begin, index, 0.0f});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back({Kind::end, index, 0.0f});
    }

    int count(Kind kind) const
    {
        return (int)std::count_if(events.begin(), events.end(),
                                  [kind](const Event& e) { return e.kind == kind; });
    }

    // The event kinds in order, as a string: "b" begin, "v" value, "e" end.
    std::string sequence() const
    {
        std::string s;
        for (const auto& e : events)
            s += e.kind == Kind::begin ? 'b' : e.kind == Kind::value ? 'v' : 'e';
        return s;
    }

    // The values sent, in order.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (const auto& e : events)
            if (e.kind == Kind::value)
                v.push_back(e.value);
        return v;
    }

    std::vector<Event> events;
};
} // namespace testsupport
