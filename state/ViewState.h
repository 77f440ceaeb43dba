#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// What the editor shows rather than how it sounds: the expanded flag, the scale, the scope
// tab and the spectrum behind the EQ curve (root properties of the state tree, so they travel with the host state and never make
// an undo step) and the interface language (a per-user setting shared by every instance).
// Listeners hear of every change to these properties, from this object or from a state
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

    // The spectrum behind the EQ curve (state::spectrumOff, spectrumPost, spectrumPrePost) and
    // its tilt: the instance's own when its state holds one, else the user's last choice.
    // Setting one stores it in both places.
    int getSpectrumMode() const;
    void setSpectrumMode (int mode);
    double getSpectrumTilt() const;
    void setSpectrumTilt (double dbPerOctave);

    bool isEnglish() const;
    void setEnglish (bool english);

    // Whether tooltips show: a per-user setting too.
    bool tipsEnabled() const;
    void setTipsEnabled (bool enabled);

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
