/*
 * Passes the parameter id and five embedded resources to the on/off section; the resources go by
 * argument position, not in numerical order.
 */
#include "CorrectionFilter.h"

#include "BinaryData.h"

CorrectionFilter::CorrectionFilter(std::shared_ptr<juce::AudioProcessorValueTreeState> state,
                                   const juce::String& id)
    : kalto::OnOffSection(std::move(state), id, BinaryData::temp_binary_data_5,
                          BinaryData::temp_binary_data_8, BinaryData::temp_binary_data_9,
                          BinaryData::temp_binary_data_6, BinaryData::temp_binary_data_7)
{
}
