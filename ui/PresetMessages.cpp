/*
 * Builds the bilingual title and text shown when a preset cannot be saved or loaded. Each call
 * picks English or Spanish and puts names between that language's quotation marks. The save
 * message tests the target path in a fixed order to name one likely cause. It then appends the
 * system's reason when there is one, and a closing line saying nothing changed.
 */
#include "PresetMessages.h"

#include "BilingualText.h"

namespace
{
// Puts s between curly double quotes in English and between angle quotes otherwise.
juce::String quoted (const juce::String& s, bool english)
{
    return english ? utf8 (u8"“") + s + utf8 (u8"”") : utf8 (u8"«") + s + utf8 (u8"»");
}
} // namespace

PresetMessage saveFailedMessage (const juce::File& file, const juce::String& systemReason, bool english)
{
    // Chooses the English or Spanish literal and passes it through utf8, so both arguments must be
    // UTF-8 text.
    const auto text = [english] (const char* en, const char* es) { return utf8 (english ? en : es); };
    const auto folder = file.getParentDirectory();

    // The likeliest cause first, in the user's words; the system's own words after it.
    juce::String reason;
    // The checks run from broadest to narrowest cause and the first match wins: a
    // default-constructed File means there is no preset location, then a missing parent folder, a
    // folder occupying the file's name, a folder without write access, and otherwise a generic
    // write failure whose English prefix is empty because that sentence starts with the quoted
    // name.
    if (file == juce::File())
        reason = text ("There is no folder for presets on this computer.", u8"No hay carpeta para presets en este equipo.");
    else if (! folder.isDirectory())
        reason = text ("The folder ", "No se pudo crear la carpeta ") + quoted (folder.getFullPathName(), english)
               + text (" could not be created.", ".");
    else if (file.isDirectory())
        reason = text ("A folder named ", "Hay una carpeta llamada ") + quoted (file.getFileName(), english)
               + text (" is in the way.", " en su lugar.");
    else if (! folder.hasWriteAccess())
        reason = text ("You have no permission to write in ", "No tienes permiso para escribir en ")
               + quoted (folder.getFullPathName(), english) + ".";
    else
        reason = text ("", "No se pudo escribir ") + quoted (file.getFileName(), english)
               + text (" could not be written: the disk may be full, or the file system refuses the name.",
                       u8": puede que el disco esté lleno o que el sistema de archivos no acepte el nombre.");

    // The system's wording goes on its own line after the explanation; an empty reason adds
    // nothing.
    if (systemReason.isNotEmpty())
        reason << "\n" << text ("System: ", "Sistema: ") << systemReason;

    // The text ends with a blank line and a reassurance that nothing was applied.
    return { text ("The preset could not be saved", "No se pudo guardar el preset"),
             reason + "\n\n" + text ("The settings and the preset name are unchanged.",
                                     "Los ajustes y el nombre del preset no han cambiado.") };
}

// A load failure carries no cause, only the quoted menu entry and the same reassurance.
PresetMessage loadFailedMessage (const juce::String& name, bool english)
{
    if (english)
        return { "The preset could not be loaded",
                 quoted (name, true) + " could not be read.\n\nThe settings are unchanged." };
    return { "No se pudo cargar el preset",
             quoted (name, false) + " no se pudo leer.\n\nLos ajustes no han cambiado." };
}
