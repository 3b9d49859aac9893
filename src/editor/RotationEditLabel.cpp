/*
 * Couples an editable label to a parameter in both directions. Parameter changes are written to
 * the label silently, while a committed edit goes through labelTextChanged, which either passes it
 * on or puts back the text that editorShown saved when editing began.
 */
#include "RotationEditLabel.h"

#include "Globals.h"

namespace
{
const juce::String degreeSign = juce::String::charToString((juce::juce_wchar)0x00b0);
} // namespace

RotationEditLabel::RotationEditLabel(std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                                     const juce::String& id)
    : GuiComponent(std::move(state), id, {}), font(Globals::tavelnbk.withHeight(11.7f)),
      label(std::make_unique<juce::Label>(juce::String(), juce::String()))
{
    label->setFont(font);

    const juce::Colour blue(0xff2294ef), black(0xff000000);
    label->setColour(juce::Label::textColourId, blue);
    label->setColour(juce::Label::backgroundColourId, black);
    label->setColour(juce::Label::outlineColourId, black);
    label->setColour(juce::Label::backgroundWhenEditingColourId, juce::Colour(0xfff3f3f3));
    label->setColour(juce::Label::textWhenEditingColourId, blue);
    label->setColour(juce::Label::outlineWhenEditingColourId, black);

    // A single click edits; leaving the field commits what was typed.
    label->setEditable(true, false, false);
    label->setJustificationType(juce::Justification::centredRight);

    label->addListener(this);
    addAndMakeVisible(*label);

    // Fills the field at once, without waiting for a first change.
    on_paramChanged();
}

RotationEditLabel::~RotationEditLabel()
{
    // Done while the label still exists; members are destroyed after this body.
    label->removeListener(this);
}

void RotationEditLabel::on_paramChanged()
{
    juce::String text;
    // Four characters are enough for a sign and three digits, as in "-180".
    if (auto* parameter = getBoundParameter())
        text = parameter->getText(getUnmappedValue(), 4);

    // Sending no notification keeps this from calling labelTextChanged, which would write the
    // value back to the parameter.
    label->setText(text + degreeSign, juce::dontSendNotification);
}

void RotationEditLabel::on_resized()
{
    label->setBounds(0, 0, getWidth(), getHeight());
}

void RotationEditLabel::editorShown(juce::Label*, juce::TextEditor& editor)
{
    // The editor takes ownership of the filter because of the final true.
    editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(4, "1234567890-"), true);
    previousText = editor.getText();
}

void RotationEditLabel::labelTextChanged(juce::Label*)
{
    auto text = label->getText();

    // One gesture encloses both the attempt and a possible restore, and it is closed on either
    // branch.
    parameterChangeStarted();
    if (setText(text))
    {
        // An accepted empty entry would otherwise show a bare degree sign.
        if (text.isEmpty())
            text = "0";
        label->setText(text + degreeSign, juce::dontSendNotification);
    }
    else
    {
        // Out of range: the field shows what it showed before and the host hears that value again.
        label->setText(previousText, juce::dontSendNotification);
        setText(previousText);
    }
    parameterChangeEnded();
}
