#include "ViewState.h"

#include "SettingsFile.h"
#include "StateTree.h"

#include <algorithm>

namespace velmor
{

// The tree is listened to only while someone listens here, that is while an editor is open. A
// plug-in wrapper may destroy the processor on the host's thread while the framework's message
// thread flushes parameters into the tree and walks its listener list: a listener registered
// for the processor's whole life would be removed under that walk.
ViewState::ViewState (juce::ValueTree& stateRoot) : root (stateRoot) {}

ViewState::~ViewState()
{
    if (! listeners.empty())
        root.removeListener (this);
}

bool ViewState::isExpanded() const { return state::readExpanded (root); }
void ViewState::setExpanded (bool expanded) { state::writeExpanded (root, expanded); }

double ViewState::getScale() const { return state::readUiScale (root); }
void ViewState::setScale (double scale) { state::writeUiScale (root, scale); }

int ViewState::getScopeTab() const { return state::readScopeTab (root); }
void ViewState::setScopeTab (int tab) { state::writeScopeTab (root, tab); }

int ViewState::getSpectrumMode() const
{
    return state::readSpectrumMode (root).value_or (lastSpectrumMode());
}

void ViewState::setSpectrumMode (int mode)
{
    setLastSpectrumMode (mode);
    state::writeSpectrumMode (root, mode);
}

double ViewState::getSpectrumTilt() const
{
    return state::readSpectrumTilt (root).value_or (lastSpectrumTilt());
}

void ViewState::setSpectrumTilt (double dbPerOctave)
{
    setLastSpectrumTilt (dbPerOctave);
    state::writeSpectrumTilt (root, dbPerOctave);
}

bool ViewState::isEnglish() const { return velmor::isEnglish(); }

bool ViewState::tipsEnabled() const { return velmor::tipsEnabled(); }
void ViewState::setTipsEnabled (bool enabled) { setTipsSetting (enabled); }

void ViewState::setEnglish (bool english)
{
    velmor::setEnglish (english);
    notify();
}

void ViewState::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    if (listeners.empty())
        root.addListener (this);
    listeners.push_back (listener);
}

void ViewState::removeListener (Listener* listener)
{
    const bool wasListening = ! listeners.empty();
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    if (wasListening && listeners.empty())
        root.removeListener (this);
}

void ViewState::notify()
{
    // A listener may remove itself (or another) while being told: each is told from a copy,
    // and only while it is still listening.
    const auto current = listeners;
    for (auto* listener : current)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->viewStateChanged();
}

void ViewState::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    namespace ids = state::ids;
    if (tree == root && (property == ids::expanded || property == ids::uiScale || property == ids::scopeTab
                         || property == ids::spectrum || property == ids::spectrumTilt))
        notify();
}

void ViewState::valueTreeRedirected (juce::ValueTree&)
{
    notify();
}

} // namespace velmor
