#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// What the editor shows rather than how it sounds: the expanded flag, the scale and the scope
// tab (root properties of the state tree, so they travel with the host state and never make
// an undo step) and the interface language (a per-user setting shared by every instance).
// Listeners hear of every change to the three properties, from this object or from a state
// restore or A/B switch, and of language changes made through this object.
namespace velmor
{

class ViewState : private juce::ValueTree::Listener
{
public:
    // stateRoot is the parameter tree's own root, which a state restore redirects in place.
    explicit ViewState (juce::ValueTree& stateRoot);
    ~ViewState() override;

    bool isExpanded() const;
    void setExpanded (bool expanded);

    // Clamped to the editor's range; 1 when absent.
    double getScale() const;
    void setScale (double scale);

    // 0 gate, 1 compressor, 2 EQ (when absent).
    int getScopeTab() const;
    void setScopeTab (int tab);

    bool isEnglish() const;
    void setEnglish (bool english);

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void viewStateChanged() = 0;
    };
    void addListener (Listener*);
    void removeListener (Listener*);

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void notify();

    juce::ValueTree& root;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ViewState)
};

} // namespace velmor
