/*
 * Checks the five parameters from both sides: what the host sees (order, names, steps, texts,
 * snapping) and what reaches the signal chain. Host-side tests go through the parameter objects,
 * which work with normalised values from 0 to 1. Chain-side tests call parameterChanged with real
 * values, run a block and read the targets of the matrices. The two sides turn a list value into
 * an index differently, so a rule proven for the texts does not carry over to the audio.
 */
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::RangedAudioParameter& param(ZedUdurudavorAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameterTree->getParameter(id);
    EXPECT_NE(parameter, nullptr) << id;
    return *parameter;
}
} // namespace

TEST(Parameters, HostSeesFiveParametersInIndexOrder)
{
    ZedUdurudavorAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 5);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
        // Rotation covers -180 to 180 degrees, so its default of 0 degrees sits at (0 + 180) / 360
        // = 0.5. Whole degrees with both ends included make 361 steps.
        float normalisedDefault;
        int steps;
        bool discrete;
    };
    const Expected expected[] = {
        {"param_highPass", "High Pass", "", 0.0f, 2, true},
        {"param_coincidence", "Coincidence Filter", "", 1.0f, 2, true},
        {"param_rotation", "Rotation", "degree", 0.5f, 361, false},
        {"param_orientation", "Position", "", 0.0f, 3, true},
        {"param_outputFormat", "Output Format", "", 1.0f, 2, true},
    };

    // The position in this table is the host's parameter index, so reordering the parameters fails
    // here even if their ids stay the same.
    for (int i = 0; i < 5; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(ranged->getParameterID(), expected[i].id);
        EXPECT_EQ(ranged->getName(100), expected[i].name);
        EXPECT_EQ(ranged->getLabel(), expected[i].label);
        EXPECT_FLOAT_EQ(ranged->getValue(), expected[i].normalisedDefault);
        EXPECT_FLOAT_EQ(ranged->getDefaultValue(), expected[i].normalisedDefault);
        EXPECT_EQ(ranged->getNumSteps(), expected[i].steps);
        EXPECT_EQ(ranged->isDiscrete(), expected[i].discrete);
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
    }
}

TEST(Parameters, DefaultsReachTheDspStateDuringConstruction)
{
    // The constructor notifies every default once; without that the ramps would still hold zero.
    ZedUdurudavorAudioProcessor p;
    EXPECT_EQ(p.getChain().getLowCutGain().getTargetValue(), 0.0f);
    EXPECT_EQ(p.getChain().getCoincidenceGain().getTargetValue(), 1.0f);
    // Zero degrees means a cosine of 1 and a sine of 0, so a ramp left at zero would show up in
    // the cosine.
    EXPECT_EQ(p.getChain().getRotationCos().getTargetValue(), 1.0f);
    EXPECT_EQ(p.getChain().getRotationSin().getTargetValue(), 0.0f);
    EXPECT_EQ(p.getChain().getOrientationMatrix().cell(2, 2).getTargetValue(), 1.0f);
    EXPECT_EQ(p.getChain().getOutputFormatMatrix().cell(0, 0).getTargetValue(),
              juce::MathConstants<double>::sqrt2);
    // Row 1, column 2 feeds Y into the second output channel. Together with the W gain above, this
    // shows that the ambiX order and scaling are the default.
    EXPECT_EQ(p.getChain().getOutputFormatMatrix().cell(1, 2).getTargetValue(), 1.0);
}

// A list value selects the choice at its index truncated toward zero; an index outside the choices,
// and NaN, leave the stage where it was.
TEST(Parameters, ListValuesSelectTheirTruncatedIndexAndNothingOutsideTheList)
{
    using testsupport::Processor;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* id;
        float value;
        // Orientation: the targets of Y from Y and of X from Z; output format: W's gain.
        double expectedA, expectedB;
    };
    // Truncation turns 1.7 into 1 (UpsideDown: Y mirrored, nothing from Z) and -0.9 into 0
    // (Upright). The values 3, -1 and NaN select nothing, so the starting Endfire targets of -1
    // and 1 remain. For the format, 0.5 becomes 0 (FuMa, W gain 1), while 2 leaves ambiX and its
    // square root of 2 in place.
    const Case cases[] = {
        {"param_orientation", 1.7f, -1.0, 0.0},
        {"param_orientation", -0.9f, 1.0, 0.0},
        {"param_orientation", 3.0f, -1.0, 1.0},
        {"param_orientation", -1.0f, -1.0, 1.0},
        {"param_orientation", nan, -1.0, 1.0},
        {"param_outputFormat", 0.5f, 1.0, 0.0},
        {"param_outputFormat", 2.0f, juce::MathConstants<double>::sqrt2, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.value));
        // Starting from Endfire (Y mirrored, X from Z) and ambiX.
        auto p = testsupport::makePrepared({});
        p->parameterChanged(p->orientationId, 2.0f);
        auto block = testsupport::noise<double>(64, 38);
        juce::MidiBuffer midi;
        // A block runs after each change, so the targets are read only once the processing side
        // has had its turn. This first block also makes Endfire the state that an ignored value
        // must preserve.
        p->processBlock(block, midi);

        p->parameterChanged(c.id, c.value);
        p->processBlock(block, midi);
        const auto& orientation = p->getChain().getOrientationMatrix();
        const auto& format = p->getChain().getOutputFormatMatrix();
        // The id decides which matrix is read. Format rows are judged by W's gain alone, so their
        // expectedB is not compared.
        if (juce::String(c.id) == p->orientationId)
        {
            EXPECT_EQ(orientation.cell(2, 2).getTargetValue(), c.expectedA);
            EXPECT_EQ(orientation.cell(1, 3).getTargetValue(), c.expectedB);
        }
        else
        {
            EXPECT_EQ(format.cell(0, 0).getTargetValue(), c.expectedA);
        }
    }
}

// The same at the level of the audio: out-of-range indices neither move nor ramp the matrices.
TEST(Parameters, ListIndicesOutsideTheTablesChangeNothing)
{
    using namespace testsupport;
    const auto input = noise<double>(512, 37);
    // Both processors get identical settings and input, and only the second receives the
    // out-of-range indices, so any difference comes from them.
    auto untouched = makePrepared(plainFuMa(false));
    const auto reference = processStream(*untouched, input, {512});

    auto p = makePrepared(plainFuMa(false));
    p->parameterChanged(p->orientationId, 3.0f);
    p->parameterChanged(p->outputFormatId, 2.0f);
    EXPECT_EQ(countDifferences(processStream(*p, input, {512}), reference), 0);
    EXPECT_FALSE(p->getChain().getOrientationMatrix().isRamping());
    EXPECT_FALSE(p->getChain().getOutputFormatMatrix().isRamping());
}

TEST(Parameters, RotationTextRoundsHalvesToEven)
{
    ZedUdurudavorAudioProcessor p;
    auto& rotation = param(p, "param_rotation");
    // Ties go to the even neighbour: 2.5 reads 2, 3.5 reads 4 and -2.5 reads -2. A small negative
    // value such as -0.4 must read "0", without a minus sign.
    const std::pair<float, const char*> cases[] = {
        {45.4f, "45"}, {-0.4f, "0"},    {2.5f, "2"},       {3.5f, "4"},
        {-2.5f, "-2"}, {180.0f, "180"}, {-180.0f, "-180"},
    };
    for (auto [real, text] : cases)
    {
        EXPECT_EQ(ZedUdurudavorAudioProcessor::rotationValueToText(real), text) << real;
        // The host's route has to agree with the static function. It asks by normalised position,
        // for example (45.4 + 180) / 360, or about 0.626.
        EXPECT_EQ(rotation.getText((real + 180.0f) / 360.0f, 16), text) << real;
    }
}

TEST(Parameters, ListTextsUseTheUnsnappedValue)
{
    ZedUdurudavorAudioProcessor p;
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    };
    // Texts pick the nearest choice, unlike parameterChanged, which truncates: 0.8 reads "on". On
    // the three-entry list 0.25 lies at index 0.5 and reads Upright, while 0.75 lies at 1.5 and
    // reads Endfire, so halves go to the even index.
    const Case cases[] = {
        {"param_orientation", 0.5f, "UpsideDown"},
        {"param_orientation", 1.0f, "Endfire"},
        {"param_orientation", 0.25f, "Upright"},
        {"param_orientation", 0.75f, "Endfire"},
        {"param_highPass", 0.8f, "on"},
        {"param_highPass", 0.0f, "off"},
        {"param_outputFormat", 1.0f, "ambiX"},
        {"param_outputFormat", 0.0f, "FuMa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(param(p, c.id).getText(c.normalised, 16), c.text) << c.id << " " << c.normalised;
}

TEST(Parameters, TextToValueIsExactAndCaseSensitive)
{
    ZedUdurudavorAudioProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        float normalised;
    };
    // A text that matches no choice, including an empty one or one in the wrong case, gives the
    // first choice. Text that is no number gives 0 degrees, hence 0.5, and "90" gives 270 / 360 =
    // 0.75. The "200" row ends above 1, at about 1.056.
    const Case cases[] = {
        {"param_highPass", "on", 1.0f},
        {"param_highPass", "On", 0.0f},
        {"param_highPass", "", 0.0f},
        {"param_outputFormat", "ambiX", 1.0f},
        {"param_outputFormat", "AMBIX", 0.0f},
        {"param_outputFormat", "ambix", 0.0f},
        {"param_orientation", "Endfire", 1.0f},
        {"param_orientation", "UpsideDown", 0.5f},
        {"param_rotation", "90", 0.75f},
        {"param_rotation", "abc", 0.5f},
        // Out-of-range numbers are not clamped here, so an editor can refuse them.
        {"param_rotation", "200", (200.0f + 180.0f) / 360.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(param(p, c.id).getValueForText(c.text), c.normalised)
            << c.id << " '" << c.text << "'";
}

TEST(Parameters, RotationSnapsToWholeDegrees)
{
    ZedUdurudavorAudioProcessor p;
    auto& rotation = param(p, "param_rotation");
    const std::pair<float, float> cases[] = {
        {10.6f, 11.0f}, {10.4f, 10.0f}, {-179.7f, -180.0f}, {0.2f, 0.0f}};
    for (auto [requested, stored] : cases)
    {
        rotation.setValueNotifyingHost((requested + 180.0f) / 360.0f);
        EXPECT_FLOAT_EQ(rotation.convertFrom0to1(rotation.getValue()), stored) << requested;
        // The parameter and the tree's raw value are read separately, because both must hold the
        // snapped degree and not the requested one.
        EXPECT_FLOAT_EQ(*p.parameterTree->getRawParameterValue("param_rotation"), stored) << requested;
    }
}
