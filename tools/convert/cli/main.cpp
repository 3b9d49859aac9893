// kalto-convert: converts A-format recordings to B-format with the plug-in's own signal path.

#include "cli/CommandLine.h"
#include "cli/ConverterCommand.h"
#include "cli/InterruptSignals.h"

#include <cstdio>

using namespace kalto;

int main(int argc, char* argv[])
{
    const auto line = CommandLine::parse(argc, argv);
    if (ConverterCommand::converts(line))
        InterruptSignals::install();
    return ConverterCommand(stdout, stderr, InterruptSignals::flag()).run(line);
}
