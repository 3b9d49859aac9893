// Prints the binaural filters the converter designs from a head-related set, for looking at them
// or plotting: the virtual loudspeakers with the measured directions they are heard through, then
// one row per tap of the eight filters (B-format channel to ear), tab-separated.
//
//   kalto-binaural-filters [FILE.sofa [RATE]]     (default: the installed default set, 48000 Hz)

#include "core/BinauralDecoder.h"
#include "io/SofaReader.h"

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    const juce::File file = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                     : kalto::SofaReader::defaultFile();
    const double rate = argc > 2 ? std::atof(argv[2]) : 48000.0;
    if (argc > 3 || !(rate >= 8000.0 && rate <= 384000.0))
    {
        std::fprintf(stderr, "usage: kalto-binaural-filters [FILE.sofa [RATE]]\n");
        return 2;
    }
    juce::String error;
    const auto set = kalto::SofaReader::read(file, rate, error);
    if (set == nullptr)
    {
        std::fprintf(stderr, "kalto-binaural-filters: %s: %s\n", file.getFullPathName().toRawUTF8(),
                     error.toRawUTF8());
        return 1;
    }
    const kalto::BinauralDecoder decoder(*set);

    std::printf("# set %s (SHA-256 %s), %zu measurements, %g Hz\n", set->fileName.toRawUTF8(),
                set->checksum.toRawUTF8(), set->measurements.size(), rate);
    std::printf("# %d taps, delay %d frames\n", decoder.getLength(), decoder.getDelayFrames());
    const auto degrees = [](double radians) { return radians * 180.0 / M_PI; };
    for (const auto& speaker : decoder.getLoudspeakers())
    {
        const auto& d = speaker.direction;
        std::printf("# loudspeaker: measurement %d at azimuth %.1f, elevation %.1f; decode W %.4f X %.4f Y "
                    "%.4f Z %.4f\n",
                    speaker.measurement, degrees(std::atan2(d[1], d[0])),
                    degrees(std::asin(std::max(-1.0, std::min(1.0, d[2])))), speaker.decode[0],
                    speaker.decode[1], speaker.decode[2], speaker.decode[3]);
    }
    std::printf("tap\tW_left\tW_right\tX_left\tX_right\tY_left\tY_right\tZ_left\tZ_right\n");
    for (int n = 0; n < decoder.getLength(); ++n)
    {
        std::printf("%d", n);
        for (int ch = 0; ch < 4; ++ch)
            for (int ear = 0; ear < 2; ++ear)
                std::printf("\t%.9g", decoder.filter(ch, ear)[(size_t)n]);
        std::printf("\n");
    }
    return 0;
}
