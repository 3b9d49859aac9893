/*
 * Passes the parameter id and five embedded resources to the on/off section, which takes them by
 * argument position.
 */
#include "Lowcut.h"

#include "BinaryData.h"

Lowcut::Lowcut(std::shared_ptr<juce::AudioProcessorValueTreeState> state, const juce::String& id)
    : kalto::OnOffSection(std::move(state), id, BinaryData::temp_binary_data_12,
                          BinaryData::temp_binary_data_15, BinaryData::temp_binary_data_16,
                          BinaryData::temp_binary_data_13, BinaryData::temp_binary_data_14)
{
}
