#include "core/OutputFormats.h"

#include "core/BinauralStage.h"
#include "core/N3dStage.h"
#include "core/UhjStage.h"

namespace kalto
{
namespace
{
template <typename Stage> std::unique_ptr<OutputStage> make(const OutputStage::Inputs&)
{
    return std::make_unique<Stage>();
}

std::unique_ptr<OutputStage> makeBinaural(const OutputStage::Inputs& inputs)
{
    return std::make_unique<BinauralStage>(inputs.binaural);
}

using ChainFormat = kalto::ABConversionChain::OutputFormat;
} // namespace

const std::vector<OutputFormats::Description>& OutputFormats::all()
{
    // clang-format off
    static const std::vector<Description> table{
        // format, name, word, note for --help,
        //     channels, file channels of W X Y Z, chain makes, iXML format, order, normalisation,
        //     coding history, last stage
        {OutputFormat::ambix, "ambiX", "ambix", nullptr,
             {"W", "Y", "Z", "X"}, std::array{0, 3, 1, 2}, ChainFormat::ambix, "ambiX", "ACN", "SN3D",
             "B-format ambiX", nullptr},
        {OutputFormat::fuma, "FuMa", "fuma", nullptr,
             {"W", "X", "Y", "Z"}, std::array{0, 1, 2, 3}, ChainFormat::fuma, "FuMa", "FuMa", "FuMa",
             "B-format FuMa", nullptr},
        // N3D's gains on X, Y, Z are equal, so its directions are ambiX's.
        {OutputFormat::n3d, "N3D", "n3d", nullptr,
             {"W", "Y", "Z", "X"}, std::array{0, 3, 1, 2}, ChainFormat::ambix, "N3D", "ACN", "N3D",
             "B-format N3D", &make<N3dStage>},
        {OutputFormat::uhj, "UHJ", "uhj", "2-channel stereo",
             {"L", "R"}, std::nullopt, ChainFormat::fuma, "UHJ", nullptr, nullptr,
             "UHJ stereo", &make<UhjStage>},
        {OutputFormat::binaural, "binaural", "binaural", "2 ears for headphones, see --hrtf",
             {"L", "R"}, std::nullopt, ChainFormat::ambix, nullptr, nullptr, nullptr,
             "binaural stereo", &makeBinaural, true},
    };
    // clang-format on
    return table;
}

const OutputFormats::Description& OutputFormats::of(OutputFormat format)
{
    for (const auto& description : all())
        if (description.format == format)
            return description;
    jassertfalse; // every convention has a row
    return all().front();
}

std::array<int, 4> OutputFormats::chainAxes(ChainFormat chainFormat)
{
    // A convention the chain makes alone is written as the chain makes it.
    for (const auto& description : all())
        if (description.chainFormat == chainFormat && description.makeStage == nullptr && description.axes)
            return *description.axes;
    jassertfalse;
    return {0, 1, 2, 3};
}
} // namespace kalto
