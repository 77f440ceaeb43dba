#pragma once

#include "ParameterAccess.h"
#include "PresetMessages.h"
#include "state/PresetMenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the preset button offers: the menu (factory and user presets, Init, save, the folder)
// and the save dialog. Callbacks that arrive after this object is gone do nothing. A preset
// that cannot be read or written changes nothing and shows a message saying why.
class PresetActions
{
public:
    PresetActions (ParameterAccess&, const velmor::ViewState&, juce::LookAndFeel&);

    void showMenu (juce::Component& anchor);
    void showSaveDialog();

    // What the menu and the save dialog do with their answer.
    bool applyChoice (const velmor::PresetMenuModel::Choice&);
    bool save (const juce::File&);

    juce::AlertWindow* getMessageWindow() const noexcept { return messageWindow.get(); }
    const PresetMessage& getLastMessage() const noexcept { return lastMessage; }

private:
    void showMessage (const PresetMessage&);

    ParameterAccess& access;
    const velmor::ViewState& view;
    juce::LookAndFeel& lookAndFeel;
    std::unique_ptr<juce::FileChooser> saveChooser;
    std::unique_ptr<juce::AlertWindow> messageWindow;
    PresetMessage lastMessage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetActions)
    JUCE_DECLARE_NON_COPYABLE (PresetActions)
};
