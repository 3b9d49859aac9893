// A command-line header that includes downwards, as it may.
#pragma once

#include "take/Upward.h"
