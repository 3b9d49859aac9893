// The built VST3 and LV2 bundles, loaded into this process through the framework's plug-in hosting
// as a host would load them, compared with the processor linked into the reference renderer.

#include "PluginHost.h"
#include "RenderCases.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include <cstring>

// Test names and ctest labels show the format by name.
void PrintTo(PluginHost::Format format, std::ostream* os)
{
    *os << PluginHost::formatName(format);
}

namespace
{
using Format = PluginHost::Format;
namespace render = kalto::render;

const char* const parameterNames[] = {"High Pass", "Coincidence Filter", "Rotation", "Position",
                                      "Output Format"};

// The five parameters in their host index order. VST3 keeps that order; LV2 lists its parameters
// by URI and puts the wrapper's "Bypass" first, so they are found by name.
std::vector<juce::AudioProcessorParameter*> ourParameters(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto* name : parameterNames)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName(100) == name)
                found.push_back(parameter);
    }
    return found;
}

// Lets the message loop run, so that the host's and the plug-in's asynchronous updates after a
// restore get their turn.
void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

std::vector<double> renderReference()
{
    const auto file = juce::File::createTempFile(".kaltoref");
    juce::ChildProcess child;
    const juce::StringArray command{KALTO_REFERENCE_RENDER, file.getFullPathName()};
    if (!child.start(command, juce::ChildProcess::wantStdErr) || !child.waitForProcessToFinish(120000) ||
        child.getExitCode() != 0)
    {
        ADD_FAILURE() << "the reference renderer failed: " << child.readAllProcessOutput();
        return {};
    }

    juce::FileInputStream in(file);
    const auto magic = (std::uint32_t)in.readInt();
    const auto numCases = in.readInt();
    const auto numSamples = in.readInt();
    if (magic != render::referenceMagic || numCases != (int)render::cases().size() ||
        numSamples != render::numSamples)
    {
        ADD_FAILURE() << "the reference file does not match this build's cases";
        return {};
    }

    std::vector<double> samples(render::samplesPerCase() * (size_t)numCases);
    for (auto& s : samples)
        s = in.readDouble();
    file.deleteFile();
    return samples;
}

template <typename Sample>
std::vector<double> renderHosted(juce::AudioPluginInstance& plugin, const render::Case& c,
                                 const juce::MemoryBlock* stateToRestore = nullptr)
{
    plugin.setProcessingPrecision(std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                 : juce::AudioProcessor::singlePrecision);
    plugin.prepareToPlay(render::sampleRate, c.maximumBlockSize);

    juce::AudioBuffer<Sample> audio(render::numChannels, render::numSamples);
    for (int ch = 0; ch < render::numChannels; ++ch)
    {
        const auto samples = render::input(ch);
        for (int i = 0; i < render::numSamples; ++i)
            audio.setSample(ch, i, (Sample)samples[(size_t)i]);
    }

    const auto parameters = ourParameters(plugin);
    juce::MidiBuffer midi;
    std::function<void(int, float)> setParameter = [&](int index, float value)
    { parameters[index]->setValueNotifyingHost(value); };
    if (stateToRestore != nullptr)
    {
        // The settings come from the saved state instead. An empty block first lets the host
        // deliver the values it holds: the LV2 host sends every parameter it has not sent yet
        // with the first block, which would undo an earlier restore.
        juce::AudioBuffer<Sample> empty(render::numChannels, 0);
        plugin.processBlock(empty, midi);
        plugin.setStateInformation(stateToRestore->getData(), (int)stateToRestore->getSize());
        setParameter = [](int, float) {};
    }

    render::run(c, setParameter,
                [&](int start, int length)
                {
                    juce::AudioBuffer<Sample> block(audio.getArrayOfWritePointers(), render::numChannels,
                                                    start, length);
                    plugin.processBlock(block, midi);
                });
    plugin.releaseResources();

    std::vector<double> out;
    out.reserve(render::samplesPerCase());
    for (int ch = 0; ch < render::numChannels; ++ch)
        for (int i = 0; i < render::numSamples; ++i)
            out.push_back((double)audio.getSample(ch, i));
    return out;
}

std::vector<double> renderHosted(juce::AudioPluginInstance& plugin, const render::Case& c,
                                 const juce::MemoryBlock* stateToRestore = nullptr)
{
    return c.doublePrecision ? renderHosted<double>(plugin, c, stateToRestore)
                             : renderHosted<float>(plugin, c, stateToRestore);
}

// Bit-for-bit comparison with a readable account of the first difference.
testing::AssertionResult sameBits(const double* expected, const std::vector<double>& actual)
{
    size_t differing = 0, first = actual.size();
    double largest = 0.0;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        if (std::memcmp(&expected[i], &actual[i], sizeof(double)) != 0)
        {
            if (differing++ == 0)
                first = i;
            largest = std::max(largest, std::abs(expected[i] - actual[i]));
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << differing << " samples differ, largest by " << largest << "; first at channel "
           << first / (size_t)render::numSamples << " sample " << first % (size_t)render::numSamples
           << ": expected " << expected[first] << ", got " << actual[first];
}

std::vector<float> parameterValues(juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : ourParameters(plugin))
        values.push_back(parameter->getValue());
    return values;
}

void setParameters(juce::AudioPluginInstance& plugin, const std::vector<float>& values)
{
    const auto parameters = ourParameters(plugin);
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost(values[i]);
}

juce::MemoryBlock savedState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite() { host = new PluginHost(); }

    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    void SetUp() override
    {
        // The LV2 host may find an older installed copy first; then there is nothing to test here.
        if (GetParam() != Format::lv2)
            return;
        if (const auto reason = host->whyNotTheBundleUnderTest(GetParam()); reason.isNotEmpty())
        {
            GTEST_SKIP() << reason;
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> create() { return host->create(GetParam()); }

    static const std::vector<double>& reference()
    {
        static const std::vector<double> samples = renderReference();
        return samples;
    }

    static PluginHost* host;
};

PluginHost* HostedPlugin::host = nullptr;

TEST_P(HostedPlugin, LoadsTheBuiltBinaryAndShowsFourChannelsInAndOut)
{
    const auto description = host->describe(GetParam());
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, "KALTO A-B Format Converter");
    EXPECT_EQ(description->manufacturerName, "Taveln");
    EXPECT_EQ(description->numInputChannels, 4);
    EXPECT_EQ(description->numOutputChannels, 4);
    EXPECT_FALSE(description->isInstrument);
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ(description->category, "Fx|Spatial");
    }

    auto plugin = create();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "KALTO A-B Format Converter");
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 4);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 4);
    EXPECT_FALSE(plugin->acceptsMidi());
    // LV2 reports latency through an output port, so it is known once a block has run.
    plugin->prepareToPlay(render::sampleRate, 512);
    juce::AudioBuffer<float> block(4, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock(block, midi);
    EXPECT_EQ(plugin->getLatencySamples(), 32);
    plugin->releaseResources();

    EXPECT_EQ(host->whyNotTheBundleUnderTest(GetParam()), "");
}

TEST_P(HostedPlugin, ExposesTheFiveParametersWithTheirNamesAndTexts)
{
    auto plugin = create();
    ASSERT_NE(plugin, nullptr);
    const auto parameters = ourParameters(*plugin);
    ASSERT_EQ(parameters.size(), 5u);

    const float defaults[] = {0.0f, 1.0f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(parameterNames[i]);
        EXPECT_EQ(parameters[(size_t)i]->getValue(), defaults[i]);
        EXPECT_EQ(parameters[(size_t)i]->getDefaultValue(), defaults[i]);
        EXPECT_TRUE(parameters[(size_t)i]->isAutomatable());
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ(parameters[(size_t)i]->getParameterIndex(), i);
        }
    }
    // Anything else is the wrapper's own bypass control.
    EXPECT_EQ(plugin->getParameters().size(), 6);
    ASSERT_NE(plugin->getBypassParameter(), nullptr);
    EXPECT_EQ(plugin->getBypassParameter()->getName(100), "Bypass");

    // LV2 parameters carry plain numbers: hosts show the real value, so only VST3 shows texts.
    if (GetParam() != Format::vst3)
        return;

    EXPECT_EQ(parameters[2]->getLabel(), "degree");
    struct Text
    {
        int index;
        float normalised;
        const char* text;
    };
    const Text texts[] = {
        {0, 0.0f, "off"},     {0, 1.0f, "on"},         {1, 0.0f, "off"},     {1, 1.0f, "on"},
        {2, 0.0f, "-180"},    {2, 0.5f, "0"},          {2, 0.625f, "45"},    {2, 1.0f, "180"},
        {3, 0.0f, "Upright"}, {3, 0.5f, "UpsideDown"}, {3, 1.0f, "Endfire"}, {4, 0.0f, "FuMa"},
        {4, 1.0f, "ambiX"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(parameters[(size_t)t.index]->getText(t.normalised, 100), t.text)
            << parameterNames[t.index] << " at " << t.normalised;

    // And reads them back.
    EXPECT_EQ(parameters[4]->getValueForText("FuMa"), 0.0f);
    EXPECT_EQ(parameters[4]->getValueForText("ambiX"), 1.0f);
    EXPECT_EQ(parameters[3]->getValueForText("Endfire"), 1.0f);
}

TEST_P(HostedPlugin, ProcessesBitForBitLikeTheProcessor)
{
    const auto& expected = reference();
    ASSERT_FALSE(expected.empty());

    for (size_t i = 0; i < render::cases().size(); ++i)
    {
        const auto& c = render::cases()[i];
        SCOPED_TRACE(c.name);
        auto plugin = create();
        ASSERT_NE(plugin, nullptr);
        if (c.doublePrecision && !plugin->supportsDoublePrecisionProcessing())
            continue;

        EXPECT_TRUE(sameBits(expected.data() + i * render::samplesPerCase(), renderHosted(*plugin, c)));
    }
}

TEST_P(HostedPlugin, StateSavedByOneInstanceRestoresAllSettingsInAnother)
{
    // Running instances, as in a host's session: parameter values travel with the blocks (LV2
    // sends them to the plug-in with the next block and reports the plug-in's own changes back
    // with the one after).
    auto running = [this]
    {
        auto plugin = create();
        if (plugin != nullptr)
            plugin->prepareToPlay(render::sampleRate, 512);
        return plugin;
    };
    auto runBlock = [](juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> block(4, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock(block, midi);
    };
    auto restore = [&](juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation(state.getData(), (int)state.getSize());
        runBlock(plugin);
        pumpMessages(100);
    };

    // Every parameter away from its default, then every parameter back at it.
    const std::vector<float> settings[] = {{1.0f, 0.0f, 0.625f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.5f, 0.0f, 1.0f}};
    const std::vector<float> other{1.0f, 0.0f, 0.25f, 0.5f, 0.0f};

    for (const auto& values : settings)
    {
        // Saved as soon as the plug-in has the new values, as a host may do.
        auto source = running();
        ASSERT_NE(source, nullptr);
        setParameters(*source, values);
        runBlock(*source);
        const auto state = savedState(*source);
        ASSERT_GT(state.getSize(), 0u);

        auto target = running();
        ASSERT_NE(target, nullptr);
        setParameters(*target, other);
        runBlock(*target);
        restore(*target, state);
        EXPECT_EQ(parameterValues(*target), values);

        // A third instance restored from the second's state ends up with the same settings.
        auto third = running();
        ASSERT_NE(third, nullptr);
        runBlock(*third);
        restore(*third, savedState(*target));
        EXPECT_EQ(parameterValues(*third), values);
    }
}

TEST_P(HostedPlugin, RestoredStateProcessesLikeTheProcessor)
{
    const auto& expected = reference();
    ASSERT_FALSE(expected.empty());
    const size_t caseIndex = 2; // every setting but the coincidence filter away from its default
    const auto& c = render::cases()[caseIndex];

    auto source = create();
    ASSERT_NE(source, nullptr);
    source->prepareToPlay(render::sampleRate, 512);
    setParameters(*source, {c.settings.begin(), c.settings.end()});
    juce::AudioBuffer<float> block(4, 512);
    block.clear();
    juce::MidiBuffer midi;
    source->processBlock(block, midi);
    const auto state = savedState(*source);

    auto restored = create();
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(
        sameBits(expected.data() + caseIndex * render::samplesPerCase(), renderHosted(*restored, c, &state)));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, testing::Values(Format::vst3, Format::lv2),
                         [](const testing::TestParamInfo<Format>& info)
                         { return std::string(PluginHost::formatName(info.param)); });

//==============================================================================
// Layouts and programs through the VST3 interface, where the processor answers differently.
class HostedVst3 : public testing::Test
{
protected:
    static void SetUpTestSuite() { host = new PluginHost(); }

    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    static PluginHost* host;
};

PluginHost* HostedVst3::host = nullptr;

TEST_F(HostedVst3, AcceptsQuadAmbisonicAndLcrsButNotDiscreteChannels)
{
    auto plugin = host->create(Format::vst3);
    ASSERT_NE(plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Layout
    {
        const char* name;
        Set input, output;
        bool accepted;
    };
    const Layout layouts[] = {
        {"ambisonic", Set::ambisonic(1), Set::ambisonic(1), true},
        {"quadraphonic", Set::quadraphonic(), Set::quadraphonic(), true},
        {"LCRS", Set::createLCRS(), Set::createLCRS(), true},
        {"four discrete channels", Set::discreteChannels(4), Set::discreteChannels(4), false},
        {"quadraphonic into ambisonic", Set::quadraphonic(), Set::ambisonic(1), false},
        {"stereo", Set::stereo(), Set::stereo(), false},
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE(l.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(l.input);
        layout.outputBuses.add(l.output);
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), l.accepted);

        const auto before = plugin->getBusesLayout();
        EXPECT_EQ(plugin->setBusesLayout(layout), l.accepted);
        if (!l.accepted)
        {
            EXPECT_TRUE(plugin->getBusesLayout() == before);
        }
    }
}

TEST_F(HostedVst3, ProcessesUnderTheQuadraphonicLayout)
{
    auto plugin = host->create(Format::vst3);
    ASSERT_NE(plugin, nullptr);
    juce::AudioProcessor::BusesLayout quad;
    quad.inputBuses.add(juce::AudioChannelSet::quadraphonic());
    quad.outputBuses.add(juce::AudioChannelSet::quadraphonic());
    ASSERT_TRUE(plugin->setBusesLayout(quad));

    // The layout only names the channels; the conversion is the same.
    auto ambisonic = host->create(Format::vst3);
    ASSERT_NE(ambisonic, nullptr);
    const auto& c = render::cases()[1];
    const auto expected = renderHosted(*ambisonic, c);
    EXPECT_TRUE(sameBits(expected.data(), renderHosted(*plugin, c)));
}

// The plug-in's own VST3 component, for calls the framework's host does not offer.
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    struct ComponentVisitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.component;
}

TEST_F(HostedVst3, NamesItsOneProgramDefault)
{
    auto plugin = host->create(Format::vst3);
    ASSERT_NE(plugin, nullptr);
    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ(component->queryInterface(Steinberg::Vst::IUnitInfo_iid, (void**)&units), Steinberg::kResultOk);
    ASSERT_NE(units, nullptr);

    ASSERT_EQ(units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), Steinberg::kResultOk);
    EXPECT_EQ(list.programCount, 1);
    Steinberg::Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ(juce::String(juce::CharPointer_UTF16((const juce::CharPointer_UTF16::CharType*)name)),
              "Default");
    units->release();
}

TEST_F(HostedVst3, ProcessesBlocksLongerThanPreparedLikeShortOnes)
{
    // Hosts should not send more than they prepared, but some do. Prepared for 256, given 1000
    // (and a last 768), the output must equal a render in blocks of 250 with the same change at
    // the same sample (block 1 of 1000 starts where block 4 of 250 does).
    for (const bool doublePrecision : {false, true})
    {
        SCOPED_TRACE(doublePrecision ? "double precision" : "single precision");
        const render::Settings settings{1.0f, 1.0f, 0.625f, 1.0f, 0.0f};
        const render::Case longBlocks{"long", 256, {1000}, settings, {{1, 2, 0.25f}}, doublePrecision};
        const render::Case shortBlocks{"short", 256, {250}, settings, {{4, 2, 0.25f}}, doublePrecision};

        auto reference = host->create(Format::vst3);
        auto plugin = host->create(Format::vst3);
        ASSERT_NE(reference, nullptr);
        ASSERT_NE(plugin, nullptr);
        const auto expected = renderHosted(*reference, shortBlocks);
        EXPECT_TRUE(sameBits(expected.data(), renderHosted(*plugin, longBlocks)));
    }
}

// The component's own state chunk, as a host stores it in its project.
juce::MemoryBlock componentState(Steinberg::Vst::IComponent& component)
{
    Steinberg::MemoryStream stream;
    if (component.getState(&stream) != Steinberg::kResultOk)
        return {};
    return {stream.getData(), (size_t)stream.getSize()};
}

Steinberg::tresult setComponentState(Steinberg::Vst::IComponent& component, const juce::MemoryBlock& chunk)
{
    Steinberg::MemoryStream stream;
    Steinberg::int32 written = 0;
    if (chunk.getSize() > 0)
        stream.write(const_cast<void*>(chunk.getData()), (Steinberg::int32)chunk.getSize(), &written);
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return component.setState(&stream);
}

TEST_F(HostedVst3, RefusesDamagedStateChunksAndKeepsItsSettings)
{
    auto plugin = host->create(Format::vst3);
    ASSERT_NE(plugin, nullptr);
    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);
    plugin->prepareToPlay(render::sampleRate, 512);
    setParameters(*plugin, {1.0f, 0.0f, 0.625f, 1.0f, 0.0f});
    juce::AudioBuffer<float> block(4, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock(block, midi);

    const auto good = componentState(*component);
    // The chunk ends with the framework's private data, its size as an int64 and a magic word.
    const juce::String magic("JUCEPrivateData");
    ASSERT_GT(good.getSize(), (size_t)magic.length() + 16);
    ASSERT_EQ(juce::String::fromUTF8((const char*)good.getData() + good.getSize() - (size_t)magic.length(),
                                     magic.length()),
              magic);

    const auto withTrailerSize = [&](std::uint64_t size)
    {
        auto chunk = good;
        const auto at = chunk.getSize() - (size_t)magic.length() - sizeof(size);
        chunk.copyFrom(&size, (int)at, sizeof(size));
        return chunk;
    };
    const auto part = [&](size_t start, size_t length)
    { return juce::MemoryBlock((const char*)good.getData() + start, length); };
    const auto withPrivateDataGarbled = [&]
    {
        auto chunk = good;
        std::uint64_t size = 0;
        const auto trailer = chunk.getSize() - (size_t)magic.length() - sizeof(size);
        chunk.copyTo(&size, (int)trailer, sizeof(size));
        if (size == 0 || size > trailer)
            return juce::MemoryBlock();
        for (auto i = trailer - (size_t)size; i < trailer; ++i)
            chunk[i] = (char)(0xa5 ^ i);
        return chunk;
    };
    juce::MemoryBlock garbage(4096);
    juce::Random random(20261217);
    random.fillBitsRandomly(garbage.getData(), garbage.getSize());
    auto garbageWithMagic = garbage;
    garbageWithMagic.append(magic.toRawUTF8(), (size_t)magic.length());

    // Chunks whose framework trailer is damaged are refused by the wrapper; the rest reach the
    // processor, whose own reader ignores them.
    struct Damaged
    {
        const char* name;
        juce::MemoryBlock chunk;
        bool refusedByWrapper;
    };
    const Damaged damaged[] = {
        {"trailer size far past the data", withTrailerSize(0x0000ffffffffffffull), true},
        {"trailer size one past the data", withTrailerSize(good.getSize() - (size_t)magic.length() - 15),
         true},
        {"trailer size as large as the chunk", withTrailerSize(good.getSize()), true},
        {"trailer only", part(good.getSize() - (size_t)magic.length() - 8, (size_t)magic.length() + 8), true},
        {"private data that is not the framework's", withPrivateDataGarbled(), true},
        {"empty", {}, true},
        {"first half", part(0, good.getSize() / 2), false},
        {"garbage", garbage, false},
        {"garbage ending in the magic word", garbageWithMagic, false},
    };

    const auto settingsBefore = parameterValues(*plugin);
    for (const auto& d : damaged)
    {
        SCOPED_TRACE(d.name);
        const auto result = setComponentState(*component, d.chunk);
        if (d.refusedByWrapper)
        {
            EXPECT_EQ(result, Steinberg::kResultFalse);
        }
        EXPECT_TRUE(componentState(*component) == good);
        plugin->processBlock(block, midi);
        EXPECT_EQ(parameterValues(*plugin), settingsBefore);
    }

    // While a sound chunk from another instance still restores.
    auto other = host->create(Format::vst3);
    ASSERT_NE(other, nullptr);
    const auto otherState = componentState(*componentOf(*other));
    ASSERT_FALSE(otherState == good);
    EXPECT_EQ(setComponentState(*component, otherState), Steinberg::kResultTrue);
    EXPECT_TRUE(componentState(*component) == otherState);
    plugin->releaseResources();
}
} // namespace
