#include "Globals.h"

const std::vector<int> Globals::supportedSampleRates{44100, 48000, 88200, 96000, 192000};
