#pragma once

#include "Anchor.h"
#include "AnchorListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// Base of every editor control and section. A component may be bound to one parameter of the
// parameter tree by its id: it then keeps a copy of the parameter's plain value that follows the
// parameter from any thread, calls on_paramChanged() on the message thread after each change, and
// changes the parameter only inside a host gesture that it opened itself. An unbound component
// (empty id) does nothing in any parameter operation.
class GuiComponent : public juce::Component,
                     public AnchorListener,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public juce::AsyncUpdater
{
public:
    GuiComponent(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& paramId,
                 const juce::String& name);
    ~GuiComponent() override;

    void handleAsyncUpdate() override;

    // any thread: stores the plain value; on the message thread calls on_paramChanged() at once,
    // from any other thread through one coalesced asynchronous update.
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // The bound parameter changed. Repaints by default.
    virtual void on_paramChanged();
    // `hovered` changed. Repaints by default.
    virtual void on_hoveredChanged(juce::Value& value);
    // `touched` changed. Repaints by default.
    virtual void on_touchedChanged(juce::Value& value);
    // Lay out the children. Does nothing by default.
    virtual void on_resized();

    // No component is placed through anchors: bounds come from the parent's
    // on_resized(), so a followed anchor changes nothing here.
    void anchorValueChanged(int value, Anchor* source) override;

    // On_resized(), then the anchors are published.
    void resized() override;
    // The anchors are published.
    void moved() override;

    // Opens this component's host gesture unless it is open already.
    void parameterChangeStarted();
    // Closes this component's host gesture if it is open.
    void parameterChangeEnded();
    // Parses a text with the parameter's text-to-value function. False (and nothing
    // sent) when unbound or when the text maps outside 0..1; otherwise true, and the value is sent to
    // the host if a gesture is open.
    bool setText(const juce::String& text);
    // The cached plain value as a normalised position (0..1); 0 when unbound.
    float getUnmappedValue() const;
    // Sends the parameter's default, if a gesture is open and the value differs.
    void resetToDefaultValue();

    class HoverListener : public juce::Value::Listener
    {
    public:
        explicit HoverListener(GuiComponent* owner) : component(owner) {}
        void valueChanged(juce::Value& v) override { component->on_hoveredChanged(v); }

    private:
        GuiComponent* component;
    };

    class TouchListener : public juce::Value::Listener
    {
    public:
        explicit TouchListener(GuiComponent* owner) : component(owner) {}
        void valueChanged(juce::Value& v) override { component->on_touchedChanged(v); }

    private:
        GuiComponent* component;
    };

protected:
    // The bound parameter; nullptr when unbound.
    juce::RangedAudioParameter* getBoundParameter() const;
    // A control's own value change. Sends the normalised value to the host only
    // inside this component's gesture and only when it differs from the parameter's current value.
    void setValueNotifyingHost(float normalisedValue);

    // Fits a drawable by the bounds of its shapes into an area, centred, keeping
    // its aspect ratio and never enlarging it. The artwork is drawn to fill its boxes this way.
    static void fitDrawable(juce::Drawable& drawable, juce::Rectangle<int> area);

    juce::String componentName;
    std::shared_ptr<juce::AudioProcessorValueTreeState> parameterTree;
    // Written by whichever thread changes the parameter, read on the message thread.
    std::atomic<float> paramValue{0.0f};
    juce::String paramId;
    bool isChanging = false;

    std::unique_ptr<HoverListener> hoverListener;
    std::unique_ptr<TouchListener> touchListener;
    juce::Value hovered;
    juce::Value touched;

    std::unique_ptr<Anchor> leftAnchor, rightAnchor, topAnchor, bottomAnchor, centreXAnchor, centreYAnchor;

private:
    void publishAnchors();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GuiComponent)
};
