/*
 * Assembles the editor window and connects its parts. The constructor creates the sections on one
 * shared parameter tree, and on_resized() places them at fixed pixels. A timer then asks both
 * meter sections to refresh. A click on the logo or wordmark shows the about box, whose button
 * leads through buttonClicked() to writeLicenceDocument() and on to the document opener.
 */
#include "MainWindow.h"

#include "BinaryData.h"
#include "Globals.h"
#include "processor/ZedUdurudavorAudioProcessor.h"

MainWindow::MainWindow(ZedUdurudavorAudioProcessor& processor,
                       std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id,
                       const juce::String& name)
    : GuiComponent(std::move(state), id, name)
{
    // In window pixels. The same rectangles place the artwork and decide which clicks open the
    // about box, so the two stay aligned.
    logoArea = {33, 33, 40, 30};
    wordmarkArea = {304, 23, 193, 50};

    // The cache is keyed by the resource's address, so an editor opened again soon after reuses the
    // decoded bitmap.
    backgroundImage =
        juce::ImageCache::getFromMemory(BinaryData::temp_binary_data_4, BinaryData::temp_binary_data_4Size);

    logoMark.reset(Globals::getSVG(BinaryData::temp_binary_data_1));
    wordmark.reset(Globals::getSVG(BinaryData::temp_binary_data_0));

    // Taken from the base class member, because the state argument was moved into it and is now
    // empty.
    const auto& tree = parameterTree;
    inputSection = std::make_unique<InputSection>(processor, tree);
    // Bound to the same parameter as the output format section below, so both follow a change of
    // format.
    outputSection = std::make_unique<OutputSection>(processor, tree, processor.outputFormatId);
    micOrientation = std::make_unique<MicOrientation>(tree, processor.orientationId);
    correctionFilter = std::make_unique<CorrectionFilter>(tree, processor.coincidenceId);
    lowcut = std::make_unique<Lowcut>(tree, processor.highPassId);
    outputFormatSection = std::make_unique<OutputFormatSection>(tree, processor.outputFormatId);
    rotation = std::make_unique<Rotation>(tree, processor.rotationId);

    // Later children lie on top; the about box covers everything.
    for (auto* drawable : {logoMark.get(), wordmark.get()})
        if (drawable != nullptr)
            addAndMakeVisible(drawable);
    for (auto* section : std::initializer_list<juce::Component*>{
             inputSection.get(), outputSection.get(), micOrientation.get(), correctionFilter.get(),
             lowcut.get(), outputFormatSection.get(), rotation.get()})
        addAndMakeVisible(section);

    // Added without being made visible; it stays hidden until mouseDown() shows it.
    addChildComponent(aboutBox);
    aboutBox.getEulaButton().addListener(this);

    // About 30 refreshes a second. Started last, since the callback uses both meter sections
    // without checking them.
    startTimer(33);
}

MainWindow::~MainWindow()
{
    // Stopped before the members are destroyed, so that no tick can reach a meter section that is
    // gone.
    stopTimer();
    aboutBox.getEulaButton().removeListener(this);
}

void MainWindow::timerCallback()
{
    inputSection->repaintMeter();
    outputSection->repaintMeter();
}

void MainWindow::buttonClicked(juce::Button* button)
{
    if (button != &aboutBox.getEulaButton())
        return;

    // Failures stay silent: nothing to tell the user that the about box could show.
    const auto document = writeLicenceDocument();
    // An empty File means that writing failed. With no opener set, the document is still written
    // but not opened.
    if (document != juce::File() && documentOpener != nullptr)
        documentOpener->open(document);
}

juce::File MainWindow::writeLicenceDocument()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // Also succeeds when the folder exists already, so only a real failure ends here.
    if (folder.createDirectory().failed())
        return {};

    const auto document = folder.getChildFile("Taveln End User Licence Agreement.rtf");
    // Each byte of the resource is one character; written as UTF-8 without a byte-order mark, with
    // every line feed as CR LF.
    const juce::String text(BinaryData::temp_binary_data_31);
    // The text goes to a temporary file that then replaces the target, so a failed write does not
    // leave a half-written document.
    if (!document.replaceWithText(text, false, false, "\r\n"))
        return {};

    return document;
}

// The window takes ownership and the previous opener is destroyed. Passing null turns opening off.
void MainWindow::setDocumentOpener(std::unique_ptr<kalto::DocumentOpener> opener)
{
    documentOpener = std::move(opener);
}

void MainWindow::mouseDown(const juce::MouseEvent& e)
{
    const auto position = e.position.toInt();
    // Drawables do not intercept mouse clicks by default, so clicks on the artwork arrive here at
    // the window.
    if (wordmarkArea.contains(position) || logoArea.contains(position))
        aboutBox.setVisible(true);
}

void MainWindow::paint(juce::Graphics& g)
{
    // Stretches the whole bitmap over the window, whatever its own pixel size.
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(),
                    backgroundImage.getHeight(), false);
}

void MainWindow::on_resized()
{
    // The logo mark may only shrink to fit its area, while the wordmark may also be enlarged.
    // Either can be null and is then skipped.
    if (logoMark != nullptr)
        logoMark->setTransformToFit(logoArea.toFloat(), juce::RectanglePlacement::centred |
                                                            juce::RectanglePlacement::onlyReduceInSize);
    if (wordmark != nullptr)
        wordmark->setTransformToFit(wordmarkArea.toFloat(), juce::RectanglePlacement::centred);

    // These positions belong to the 800 x 480 layout and do not scale with the window; only the
    // background and the about box follow its size.
    inputSection->setBounds(38, 224, 169, 240);
    outputSection->setBounds(594, 224, 169, 220);
    micOrientation->setBounds(292, 391, 215, 74);
    correctionFilter->setBounds(39, 123, 162, 35);
    lowcut->setBounds(39, 171, 162, 35);
    outputFormatSection->setBounds(622, 123, 140, 35);
    rotation->setBounds(290, 123, 215, 247);

    aboutBox.setBounds(0, 0, getWidth(), getHeight());
}
