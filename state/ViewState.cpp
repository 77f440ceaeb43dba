#include "ViewState.h"

#include "SettingsFile.h"
#include "StateTree.h"

#include <algorithm>

namespace velmor
{

ViewState::ViewState (juce::ValueTree& stateRoot) : root (stateRoot)
{
    root.addListener (this);
}

ViewState::~ViewState()
{
    root.removeListener (this);
}

bool ViewState::isExpanded() const { return state::readExpanded (root); }
void ViewState::setExpanded (bool expanded) { state::writeExpanded (root, expanded); }

double ViewState::getScale() const { return state::readUiScale (root); }
void ViewState::setScale (double scale) { state::writeUiScale (root, scale); }

int ViewState::getScopeTab() const { return state::readScopeTab (root); }
void ViewState::setScopeTab (int tab) { state::writeScopeTab (root, tab); }

bool ViewState::isEnglish() const { return velmor::isEnglish(); }

void ViewState::setEnglish (bool english)
{
    velmor::setEnglish (english);
    notify();
}

void ViewState::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void ViewState::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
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
    if (tree == root && (property == ids::expanded || property == ids::uiScale || property == ids::scopeTab))
        notify();
}

void ViewState::valueTreeRedirected (juce::ValueTree&)
{
    notify();
}

} // namespace velmor
