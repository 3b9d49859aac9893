// A take-layer header that reaches up into the command line: the layer check must refuse it.
#pragma once

#include "cli/Options.h"
