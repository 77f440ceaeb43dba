#include "LangTooltipWindow.h"

#include "BilingualText.h"
#include "state/SettingsFile.h"

juce::String LangTooltipWindow::getTipFor (juce::Component& component)
{
    if (! juce::Process::isForegroundProcess()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    return tipText (component, velmor::isEnglish());
}

juce::String LangTooltipWindow::tipText (juce::Component& component, bool english)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    if (client == nullptr || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    return bilingual::pick (client->getTooltip(), english);
}
