#include "RotationKnob.h"

#include <cmath>

RotationKnob::RotationKnob(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id)
    : GuiComponent(std::move(state), id, {})
{
}

bool RotationKnob::isInsideDial(const juce::MouseEvent& e) const
{
    return hitCircle.contains(e.getPosition().toFloat());
}

void RotationKnob::mouseDown(const juce::MouseEvent& e)
{
    if (!isInsideDial(e))
        return;

    touched = true;
    parameterChangeStarted();

    // A command-press is a complete reset gesture of its own; the release then closes nothing.
    if (e.mods.isCommandDown())
    {
        parameterChangeStarted();
        resetToDefaultValue();
        parameterChangeEnded();
    }
}

void RotationKnob::mouseDrag(const juce::MouseEvent& e)
{
    // Absolute: the pointer goes where the mouse is, seen from the dial's centre, wherever the
    // mouse is. Without a gesture (a press outside the dial) nothing is sent.
    const auto centre = hitCircle.getBounds().getCentre();
    const auto position = e.getPosition().toFloat();
    const float angle = std::atan2(centre.x - position.x, centre.y - position.y);

    if (paramId.isNotEmpty())
        setValueNotifyingHost(angle / -6.2831855f + 0.5f);
}

void RotationKnob::mouseUp(const juce::MouseEvent&)
{
    if ((bool)touched.getValue())
        touched = false;
    parameterChangeEnded();
}

void RotationKnob::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isInsideDial(e))
        return;

    parameterChangeStarted();
    resetToDefaultValue();
    parameterChangeEnded();
}

void RotationKnob::paint(juce::Graphics& g)
{
    const float degrees = paramId.isNotEmpty() ? paramValue.load() : 0.0f;

    g.setColour(juce::Colour(0xfff3f3f3));
    g.fillPath(hitCircle);

    const int half = getWidth() / 2;
    g.setOrigin(half, half);

    const float radians = degrees / 180.0f * juce::MathConstants<float>::pi;
    const float sine = std::sin(radians), cosine = std::cos(radians);
    const float inner = (float)half - 14.5f, outer = (float)half;

    g.setColour(juce::Colour(0xff676868));
    g.drawLine(inner * sine, -inner * cosine, outer * sine, -outer * cosine, 2.0f);
}

void RotationKnob::on_resized()
{
    hitCircle.clear();
    hitCircle.addEllipse(0.0f, 0.0f, (float)getWidth(), (float)getWidth());
}
