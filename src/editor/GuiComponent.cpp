/*
 * Links a component to one parameter in both directions. Incoming changes are stored in the atomic
 * copy and then reach on_paramChanged(), directly or through handleAsyncUpdate(). Outgoing changes
 * reach the host only between parameterChangeStarted() and parameterChangeEnded(). Separately,
 * each move or resize publishes six anchors.
 */
#include "GuiComponent.h"

GuiComponent::GuiComponent(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id,
                           const juce::String& name)
    : componentName(name), parameterTree(std::move(state)), paramId(id),
      hoverListener(std::make_unique<HoverListener>(this)),
      touchListener(std::make_unique<TouchListener>(this)), hovered(juce::var(false)),
      touched(juce::var(false)), leftAnchor(std::make_unique<Anchor>(this)),
      rightAnchor(std::make_unique<Anchor>(this)), topAnchor(std::make_unique<Anchor>(this)),
      bottomAnchor(std::make_unique<Anchor>(this)), centreXAnchor(std::make_unique<Anchor>(this)),
      centreYAnchor(std::make_unique<Anchor>(this))
{
    hovered.addListener(hoverListener.get());
    touched.addListener(touchListener.get());

    // The tree is used only when there is an id, here and in the other methods. The listener hears
    // only of later changes, so the current value is fetched once here.
    if (paramId.isNotEmpty())
    {
        parameterTree->addParameterListener(paramId, this);
        if (auto* raw = parameterTree->getRawParameterValue(paramId))
            paramValue.store(raw->load());
    }
}

GuiComponent::~GuiComponent()
{
    // Removing the listener waits for a change being reported on another thread, so no callback can
    // start on this component once the removal returns.
    if (paramId.isNotEmpty())
        parameterTree->removeParameterListener(paramId, this);

    hovered.removeListener(hoverListener.get());
    touched.removeListener(touchListener.get());
    // Comes after the parameter listener is removed, because a late change could otherwise queue
    // another update for a component that is going away.
    cancelPendingUpdate();
}

void GuiComponent::handleAsyncUpdate()
{
    if (paramId.isNotEmpty())
        on_paramChanged();
}

void GuiComponent::parameterChanged(const juce::String&, float newValue)
{
    if (paramId.isEmpty())
        return;

    // Stored before any notification, so on_paramChanged() finds the new value whichever way it is
    // reached.
    paramValue.store(newValue);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // The direct call below already shows the newest value, so an update still queued from
        // another thread would only repeat the work.
        cancelPendingUpdate();
        on_paramChanged();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void GuiComponent::on_paramChanged()
{
    repaint();
}

void GuiComponent::on_hoveredChanged(juce::Value&)
{
    repaint();
}

void GuiComponent::on_touchedChanged(juce::Value&)
{
    repaint();
}

void GuiComponent::on_resized() {}

void GuiComponent::anchorValueChanged(int, Anchor*) {}

void GuiComponent::resized()
{
    // Children are laid out before the anchors tell any follower about the new size.
    on_resized();
    publishAnchors();
}

void GuiComponent::moved()
{
    publishAnchors();
}

void GuiComponent::publishAnchors()
{
    // Right and bottom are the first coordinates past the component, and centres round down for
    // odd sizes: x = 10 and w = 25 publish 10, 35 and 22.
    const auto x = getX(), y = getY(), w = getWidth(), h = getHeight();
    leftAnchor->publish(x);
    rightAnchor->publish(x + w);
    topAnchor->publish(y);
    bottomAnchor->publish(y + h);
    centreXAnchor->publish(x + w / 2);
    centreYAnchor->publish(y + h / 2);
}

juce::RangedAudioParameter* GuiComponent::getBoundParameter() const
{
    return paramId.isNotEmpty() ? parameterTree->getParameter(paramId) : nullptr;
}

void GuiComponent::parameterChangeStarted()
{
    // The flag keeps begin and end calls paired: a second start without an end between them sends
    // nothing to the host.
    if (paramId.isEmpty() || isChanging)
        return;

    isChanging = true;
    if (auto* parameter = getBoundParameter())
        parameter->beginChangeGesture();
}

void GuiComponent::parameterChangeEnded()
{
    if (paramId.isEmpty() || !isChanging)
        return;

    isChanging = false;
    if (auto* parameter = getBoundParameter())
        parameter->endChangeGesture();
}

bool GuiComponent::setText(const juce::String& text)
{
    auto* parameter = getBoundParameter();
    if (parameter == nullptr)
        return false;

    const float normalised = parameter->getValueForText(text);
    // Written so that a text that maps to NaN is refused as well.
    if (!(normalised >= 0.0f && normalised <= 1.0f))
        return false;

    if (isChanging)
        parameter->setValueNotifyingHost(normalised);
    return true;
}

float GuiComponent::getUnmappedValue() const
{
    if (paramId.isEmpty())
        return 0.0f;

    // Converts with the parameter's own range, so a linear range of 0 to 200 with a cached value
    // of 50 gives 0.25.
    return parameterTree->getParameterRange(paramId).convertTo0to1(paramValue.load());
}

// getDefaultValue() is already normalised, so it can be passed on without conversion.
void GuiComponent::resetToDefaultValue()
{
    if (auto* parameter = getBoundParameter())
        setValueNotifyingHost(parameter->getDefaultValue());
}

void GuiComponent::setValueNotifyingHost(float normalisedValue)
{
    auto* parameter = getBoundParameter();
    // Both sides of the comparison are normalised values; paramValue holds the plain one and would
    // not fit here.
    if (parameter != nullptr && isChanging && parameter->getValue() != normalisedValue)
        parameter->setValueNotifyingHost(normalisedValue);
}

void GuiComponent::fitDrawable(juce::Drawable& drawable, juce::Rectangle<int> area)
{
    // The fit is a transform computed for this area, so it has to be set again whenever the area
    // changes.
    drawable.setTransformToFit(area.toFloat(), juce::RectanglePlacement::centred |
                                                   juce::RectanglePlacement::onlyReduceInSize);
}
