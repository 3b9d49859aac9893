// Prints the parameters that the stand-alone application saved for its plug-in, one "id value"
// line each, read from the application's settings file with the plug-in's own state reader.
//
// Usage: kalto_read_standalone_state SETTINGS_FILE
// Exit status 1 when the file holds no readable plug-in state.

#include "processor/StateBlob.h"

#include <juce_core/juce_core.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kalto_read_standalone_state SETTINGS_FILE\n";
        return 2;
    }

    const auto settings = juce::parseXML(juce::File(juce::String(argv[1])));
    if (settings == nullptr)
    {
        std::cerr << "not an XML settings file: " << argv[1] << "\n";
        return 1;
    }

    // The application stores the plug-in's state blob in the framework's own base-64 form.
    juce::MemoryBlock blob;
    for (auto* value : settings->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == "filterState")
            blob.fromBase64Encoding(value->getStringAttribute("val"));

    const auto state = kalto::StateBlob::read(blob.getData(), (int)blob.getSize());
    if (!state.isValid())
    {
        std::cerr << "no plug-in state in " << argv[1] << "\n";
        return 1;
    }

    for (const auto& parameter : state)
        std::cout << parameter.getProperty("id").toString() << " "
                  << parameter.getProperty("value").toString() << "\n";
    return 0;
}
