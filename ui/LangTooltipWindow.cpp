/*
 * Chooses what tooltip to show. getTipFor hides tips while the process is in the background or a
 * mouse button is held, and tipText takes the half of the component's stored tooltip that matches
 * the interface's language.
 */
#include "LangTooltipWindow.h"

#include "BilingualControl.h"
#include "BilingualText.h"

juce::String LangTooltipWindow::getTipFor (juce::Component& component)
{
    if (! juce::Process::isForegroundProcess()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    return tipText (component, LanguageHolder::englishFor (component));
}

juce::String LangTooltipWindow::tipText (juce::Component& component, bool english)
{
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    // A component behind a modal dialog, or one that is not a tooltip client, gets no tip.
    if (client == nullptr || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    // The stored text, both languages, whatever half the control itself reads out.
    if (auto* settable = dynamic_cast<juce::SettableTooltipClient*> (&component))
        return bilingual::pick (settable->juce::SettableTooltipClient::getTooltip(), english);
    return bilingual::pick (client->getTooltip(), english);
}
