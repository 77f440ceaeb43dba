/*
 * Runs the preset menu and what its choices lead to. showMenu builds a popup from a
 * PresetMenuModel of the presets folder, and the asynchronous result goes through applyChoice to
 * ParameterAccess, the save dialog or the folder. Load and save failures appear in an alert window
 * that this object owns. Every asynchronous callback holds a WeakReference, so one that arrives
 * after the object is gone does nothing.
 */
#include "PresetActions.h"

#include "BilingualText.h"
#include "state/PresetFile.h"
#include "state/PresetMenuModel.h"
#include "state/PresetsFolder.h"

PresetActions::PresetActions (ParameterAccess& parameterAccess, const velmor::ViewState& viewState, juce::LookAndFeel& lf)
    : access (parameterAccess), view (viewState), lookAndFeel (lf)
{
}

void PresetActions::showMenu (juce::Component& anchor)
{
    // The model is built from the folder each time the menu opens.
    const velmor::PresetMenuModel model (velmor::getPresetsFolder());

    juce::PopupMenu menu;
    // The menu is drawn with the look-and-feel handed to the constructor.
    menu.setLookAndFeel (&lookAndFeel);
    for (const auto& entry : model.entries (view.isEnglish()))
    {
        using Kind = velmor::PresetMenuModel::Entry::Kind;
        if (entry.kind == Kind::separator)
            menu.addSeparator();
        else if (entry.kind == Kind::sectionHeader)
            menu.addSectionHeader (entry.text);
        else
            menu.addItem (entry.id, entry.text, entry.enabled);
    }

    juce::WeakReference<PresetActions> weakThis (this);
    // The model is captured by value, so the callback can still map the result id back to a choice
    // after showMenu has returned.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [weakThis, model] (int result)
                        {
                            if (weakThis != nullptr)
                                weakThis->applyChoice (model.choiceFor (result));
                        });
}

bool PresetActions::applyChoice (const velmor::PresetMenuModel::Choice& choice)
{
    using Action = velmor::PresetMenuModel::Action;
    // Every action but load returns here; load falls through the switch to the code below it.
    switch (choice.action)
    {
        case Action::init:        access.resetToInit(); return true;
        case Action::loadFactory: return access.loadFactoryPreset (choice.factoryIndex);
        case Action::save:        showSaveDialog(); return true;
        case Action::openFolder:  return velmor::openPresetsFolder (velmor::getPresetsFolder());
        case Action::nothing:     return false;
        case Action::load:        break;
    }

    if (access.loadPreset (choice.file))
        return true;
    // The message names the preset taken from its path, in the interface's language.
    showMessage (loadFailedMessage (velmor::presetNameFromPath (choice.file.getFullPathName()), view.isEnglish()));
    return false;
}

// Returns whether the session wrote the file; on failure, the session's error text goes into the
// message.
bool PresetActions::save (const juce::File& file)
{
    const auto result = access.getSession().savePreset (file);
    if (result.failed())
        showMessage (saveFailedMessage (file, result.getErrorMessage(), view.isEnglish()));
    return result.wasOk();
}

void PresetActions::showMessage (const PresetMessage& message)
{
    lastMessage = message;
    // A new message replaces any window still open, which the unique_ptr then deletes.
    messageWindow = std::make_unique<juce::AlertWindow> (message.title, message.text, juce::MessageBoxIconType::WarningIcon);
    messageWindow->setLookAndFeel (&lookAndFeel);
    // Return and Escape both dismiss the window with result 0.
    messageWindow->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));

    juce::WeakReference<PresetActions> weakThis (this);
    // The false last argument leaves the deletion to the callback's reset, not to the modal
    // manager, so the window is deleted only once.
    messageWindow->enterModalState (true, juce::ModalCallbackFunction::create ([weakThis] (int)
                                    {
                                        if (weakThis != nullptr)
                                            weakThis->messageWindow.reset();
                                    }),
                                    false);
}

void PresetActions::showSaveDialog()
{
    const auto folder = velmor::getPresetsFolder();
    // The folder is created first, so the chooser can start inside it.
    folder.createDirectory();
    const auto name = access.getSession().presetName();
    // When the session has no preset name, the suggested file is named "Preset".
    const auto suggested = velmor::presetFileForName (folder, name.isEmpty() ? juce::String ("Preset") : name);

    saveChooser = std::make_unique<juce::FileChooser> (view.isEnglish() ? "Save preset" : "Guardar preset", suggested,
                                                       juce::String ("*") + velmor::presetExtension, true);
    juce::WeakReference<PresetActions> weakThis (this);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [weakThis] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  // A cancelled chooser gives an empty File, and nothing is saved.
                                  if (weakThis == nullptr || chosen == juce::File())
                                      return;
                                  // The chosen file passes through withPresetExtension before
                                  // saving, so it gets the preset extension.
                                  weakThis->save (velmor::withPresetExtension (chosen));
                              });
}
