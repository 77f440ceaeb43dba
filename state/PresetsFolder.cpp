/*
 * Uses the Documents folder as the base, or application data when Documents is invalid, and
 * appends Sandovirelle/Velmor/Presets; gives an invalid File when both are invalid.
 */
#include "PresetsFolder.h"

#include "UserPlatform.h"

namespace velmor
{

juce::File getPresetsFolder()
{
    return presetsFolderUnder (platform::userDocumentsFolder(), platform::userApplicationDataFolder());
}

juce::File presetsFolderUnder (const juce::File& documents, const juce::File& applicationData)
{
    const auto base = documents != juce::File() ? documents : applicationData;
    if (base == juce::File())
        return {};
    return base.getChildFile ("Sandovirelle").getChildFile ("Velmor").getChildFile ("Presets");
}

} // namespace velmor
