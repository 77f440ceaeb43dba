#include "PresetActions.h"

#include "BilingualText.h"
#include "plugin/VelmorAudioProcessor.h"
#include "state/PresetFile.h"
#include "state/PresetMenuModel.h"
#include "state/SettingsFile.h"

PresetActions::PresetActions (VelmorAudioProcessor& p, juce::LookAndFeel& lf) : processor (p), lookAndFeel (lf) {}

void PresetActions::showMenu (juce::Component& anchor)
{
    const velmor::PresetMenuModel model (processor.getPresetsFolder());

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (const auto& entry : model.entries (velmor::isEnglish()))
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
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [weakThis, model] (int result)
                        {
                            if (weakThis == nullptr)
                                return;
                            const auto choice = model.choiceFor (result);
                            using Action = velmor::PresetMenuModel::Action;
                            auto& proc = weakThis->processor;
                            switch (choice.action)
                            {
                                case Action::init:       proc.resetToInit(); break;
                                case Action::load:       proc.loadPresetFile (choice.file); break;
                                case Action::loadFactory: proc.loadFactoryPreset (choice.factoryIndex); break;
                                case Action::save:       weakThis->showSaveDialog(); break;
                                case Action::openFolder: velmor::openPresetsFolder (proc.getPresetsFolder()); break;
                                case Action::nothing:    break;
                            }
                        });
}

void PresetActions::showSaveDialog()
{
    const auto folder = processor.getPresetsFolder();
    folder.createDirectory();
    const auto name = processor.getPresetName();
    const auto suggested = velmor::presetFileForName (folder, name.isEmpty() ? juce::String ("Preset") : name);

    saveChooser = std::make_unique<juce::FileChooser> (velmor::isEnglish() ? "Save preset" : "Guardar preset", suggested,
                                                       juce::String ("*") + velmor::presetExtension, true);
    juce::WeakReference<PresetActions> weakThis (this);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [weakThis] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  if (weakThis == nullptr || chosen == juce::File())
                                      return;
                                  weakThis->processor.savePresetFile (velmor::withPresetExtension (chosen));
                              });
}
