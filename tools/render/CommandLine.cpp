/*
 * Turns the render tool's arguments into Options, and derives from them each input's output
 * target, format, depth and key file. parseCommandLine walks the arguments once, and each option
 * that takes a value consumes it through needValue. Afterwards it resolves the positional names
 * into inputs and an output, picks the job count and locates the plug-in bundle. outputFor and
 * keyFor are then called per input with the parsed Options, reading them without change. usage
 * gives the same options as help text.
 */
#include "CommandLine.h"

namespace velmor::render
{

namespace
{
    // A dot plus the name traitsOf gives the format, used for the file names outputFor derives.
    juce::String extensionOf (FileFormat format) { return juce::String (".") + traitsOf (format).name; }
} // namespace

juce::String usage()
{
    return "usage: velmor-render [options] [IN...] [-o OUT]\n"
           "       velmor-render [options] IN OUT\n"
           "  IN                 audio files, mono or stereo: WAV, RF64, Wave64, AIFF, CAF, FLAC, Ogg Vorbis,\n"
           "                     Opus or MP3 (none: the built-in demo). A WAV whose header gives its audio\n"
           "                     a size of 0, or more than the file holds, is read as far as it holds audio\n"
           "  -o, --output PATH  the output file, or a folder (ending in /, or existing, or for several\n"
           "                     inputs) that gets <name>-velmor.<ext> per input (default: beside the input)\n"
           "  -j, --jobs N       render N files at once, each in its own plug-in instance (default: cores;\n"
           "                     an LV2 renders one file at a time)\n"
           "  --format FORMAT    wav, flac, aiff, w64, rf64, ogg (Vorbis), opus or mp3 (default: FLAC for\n"
           "                     FLAC input, else WAV; a WAV past 4 GB becomes RF64). WAV and RF64 keep\n"
           "                     a WAV input's bext, iXML and cue/marker chunks; the report names what\n"
           "                     another format cannot carry\n"
           "  --bits 16|24|32f   output depth (default: the input's; float input stays float, 24 in FLAC)\n"
           "  --quality 0..10    quality of ogg, opus and mp3 output (default 6)\n"
           "  --no-dither        no TPDF dither when reducing to 16 or 24 bits\n"
           "  --tail SECONDS     append that much silence so release tails are rendered (default 0)\n"
           "  --keep-latency     write the plug-in's raw output: late by its latency, and that much longer\n"
           "                     (default: aligned with the input and complete; --trim-latency is accepted\n"
           "                     and changes nothing)\n"
           "  --overwrite        replace existing output files (default: refuse)\n"
           "  --json             one JSON object per file on stdout, instead of the summary\n"
           "  --key FILE         the key the gate and the compressor hear when their Key is External: mono\n"
           "                     or stereo, at the input's rate, read beside the input sample for sample\n"
           "                     (padded with silence, or cut, to its length). For several inputs, {name}\n"
           "                     stands for each input's name without its extension, e.g.\n"
           "                     'keys/{name}-kick.wav'; without {name}, every input gets the same key\n"
           "  --plugin PATH      Velmor.vst3 or Velmor.lv2 bundle (default: the built VST3)\n"
           "  --set ID=VALUE     set a parameter in its own unit (repeatable), e.g. --set drive=24\n"
           "  --block N          host block size (default 512)\n"
           "  --list-params      list every parameter with its range or choices, and exit\n"
           "  --state-in FILE    restore a saved host state block before the --set values\n"
           "  --preset FILE|NAME load a preset file, or a preset by name from the user's presets folder\n"
           "                     or the factory presets, before the --set values\n"
           "  --list-presets     list the presets, one a line: factory<TAB>NAME, then user<TAB>NAME\n"
           "  --state-out FILE   save the host state block after the --set values\n"
           "  --show-editor SECONDS  open the editor in a window for that long, then exit\n"
           "  --editor-snapshot FILE  write a PNG of the editor as shown on screen (Linux, X11)\n"
           "      --view compact|expanded  --tab gate|comp|eq  --scale 0.75..2  --lang en|es\n"
           "      --spectrum off|post|prepost  the spectrum behind the EQ curve\n"
           "      --demo-at SECONDS  play the built-in demo to the editor (in real time) and take the\n"
           "                         picture that far into it; the same seconds give the same picture\n"
           "  --quiet            no progress display\n"
           "Without an input file a built-in demo (drums and bass) is rendered to velmor-demo.wav.\n";
}

// Stops at the first bad argument, leaving its message in error. A repeated option overwrites the
// earlier value, except --key and -o, which refuse a second one.
std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error)
{
    Options options;
    juce::StringArray positional;
    juce::String outputName;
    // 0 means -j was not given. It is replaced after the loop by the CPU count.
    int jobs = 0;

    // Every relative path is resolved against the working directory at parse time.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i past the value, so the loop does not read that value as an argument. At the
        // end of args it fills error instead, e.g. a trailing "--block" gives "--block needs a
        // value".
        const auto needValue = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };

        if (arg == "--plugin")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.plugin = cwd.getChildFile (*v);
        }
        else if (arg == "--set")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // Needs an '=' and a non-empty id, while the value may be empty. The split is at the
            // first '=', so "a=b=c" gives id "a" and value "b=c", and "drive=" gives an empty
            // value.
            if (! v->contains ("=") || v->upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--set expects ID=VALUE, got '" + *v + "'";
                return std::nullopt;
            }
            options.settings.emplace_back (v->upToFirstOccurrenceOf ("=", false, false).trim(),
                                           v->fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--block")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // Digits only, so "-5" and "512.0" are refused. An empty value passes containsOnly but
            // reads as 0 and fails the lower bound.
            if (! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 65536)
            {
                error = "--block expects a whole number from 1 to 65536, got '" + *v + "'";
                return std::nullopt;
            }
            options.blockSize = v->getIntValue();
        }
        else if (arg == "--state-in" || arg == "--state-out")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            (arg == "--state-in" ? options.stateIn : options.stateOut) = cwd.getChildFile (*v);
        }
        else if (arg == "--key")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // Refuses a second --key or an empty path. The stored full path keeps any {name} for
            // keyFor to replace.
            if (options.key.isNotEmpty() || v->isEmpty())
            {
                error = v->isEmpty() ? juce::String ("--key needs a file") : juce::String ("the key is given twice");
                return std::nullopt;
            }
            options.key = cwd.getChildFile (*v).getFullPathName();
        }
        else if (arg == "--preset")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // Kept as typed; whether it names a file or a preset is not decided here.
            options.preset = *v;
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            if (! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 64)
            {
                error = arg + " expects a whole number from 1 to 64, got '" + *v + "'";
                return std::nullopt;
            }
            jobs = v->getIntValue();
        }
        else if (arg == "--format")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // formatNamed gives nothing for a name it does not know, which the next check turns
            // into the error.
            options.format = formatNamed (v->toStdString());
            if (! options.format)
            {
                error = "--format expects " + juce::String (formatNames()) + ", got '" + *v + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--bits")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            if (*v != "16" && *v != "24" && *v != "32f")
            {
                error = "--bits expects 16, 24 or 32f, got '" + *v + "'";
                return std::nullopt;
            }
            // getIntValue reads the leading digits, so "32f" becomes 32.
            options.bits = v->getIntValue();
        }
        else if (arg == "--quality")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // The explicit isEmpty check is needed because an empty string passes containsOnly and
            // would read as 0, which is a valid quality.
            if (v->isEmpty() || ! v->containsOnly ("0123456789") || v->getIntValue() > 10)
            {
                error = "--quality expects a whole number from 0 to 10, got '" + *v + "'";
                return std::nullopt;
            }
            options.quality = v->getIntValue();
        }
        else if (arg == "--tail")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.tailSeconds = v->getDoubleValue();
            // Digits and dots only, so signs and exponents are refused. 0 passes and means no
            // tail.
            if (v->isEmpty() || ! v->containsOnly ("0123456789.") || options.tailSeconds > 600.0)
            {
                error = "--tail expects seconds from 0 to 600, got '" + *v + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--editor-snapshot")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.editorSnapshot = cwd.getChildFile (*v);
        }
        else if (arg == "--spectrum")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            if (! juce::StringArray { "off", "post", "prepost" }.contains (*v))
            {
                error = "--spectrum expects one of off|post|prepost, got '" + *v + "'";
                return std::nullopt;
            }
            options.spectrum = *v;
        }
        else if (arg == "--demo-at")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.demoSeconds = v->getDoubleValue();
            // Unlike --tail, 0 is refused here.
            if (v->isEmpty() || ! v->containsOnly ("0123456789.") || options.demoSeconds <= 0.0 || options.demoSeconds > 60.0)
            {
                error = "--demo-at expects seconds from 0 to 60, got '" + *v + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--view" || arg == "--tab" || arg == "--lang")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // The assignment after the check picks the field by the same option name, so each list
            // guards its own field.
            const juce::StringArray allowed = arg == "--view" ? juce::StringArray { "compact", "expanded" }
                                            : arg == "--tab"  ? juce::StringArray { "gate", "comp", "eq" }
                                                              : juce::StringArray { "en", "es" };
            if (! allowed.contains (*v))
            {
                error = arg + " expects one of " + allowed.joinIntoString ("|") + ", got '" + *v + "'";
                return std::nullopt;
            }
            (arg == "--view" ? options.view : arg == "--tab" ? options.tab : options.language) = *v;
        }
        else if (arg == "--scale")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.scale = v->getDoubleValue();
            // No character check is made. Text that is not a number reads as 0, which fails the
            // lower bound, e.g. "--scale big" is refused.
            if (options.scale < 0.75 || options.scale > 2.0)
            {
                error = "--scale expects 0.75 to 2, got '" + *v + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--show-editor")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.showEditorSeconds = v->getDoubleValue();
            // As with --scale, a non-numeric value reads as 0 and is refused.
            if (options.showEditorSeconds <= 0.0 || options.showEditorSeconds > 600.0)
            {
                error = "--show-editor expects seconds from 0 to 600, got '" + *v + "'";
                return std::nullopt;
            }
        }
        else if (arg == "-o" || arg == "--output")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            // A default-constructed File marks -o as not yet given.
            if (options.output != juce::File())
            {
                error = "the output is given twice";
                return std::nullopt;
            }
            // The text as typed is kept, because the folder test below looks for a trailing
            // separator in it.
            outputName = *v;
            options.output = cwd.getChildFile (*v);
        }
        else if (arg == "--keep-latency")
            options.keepLatency = true;
        else if (arg == "--trim-latency")
            ;  // the default now; scripts that ask for it keep working
        else if (arg == "--no-dither")
            options.dither = false;
        else if (arg == "--overwrite")
            options.overwrite = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            // Any other dash-prefixed argument is refused. A lone "-" falls through and is taken
            // as a positional name.
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    for (const auto& p : positional)
        options.inputs.push_back (cwd.getChildFile (p));

    if (options.output == juce::File())
    {
        // Without -o, a second name is the output, as in "velmor-render in.wav out.wav".
        if (positional.size() > 2)
        {
            // Three or more names without -o cannot be split into inputs and an output, e.g.
            // "a.wav b.wav c.wav" is refused.
            error = "several inputs need an output folder: -o OUTDIR/";
            return std::nullopt;
        }
        // With one name the output stays unset, and outputFor then writes beside the input. With
        // none, the demo goes to velmor-demo.wav in the working directory.
        if (positional.size() == 2)
        {
            options.output = options.inputs.back();
            options.inputs.pop_back();
        }
        else if (positional.isEmpty())
            options.output = cwd.getChildFile ("velmor-demo.wav");
    }
    else
    {
        // A folder when the text ends in a separator, names an existing directory, or serves
        // several inputs. So "-o out" with one input and no such directory names an output file
        // called out.
        options.outputIsFolder = outputName.endsWithChar ('/') || outputName.endsWithChar ('\\') || options.output.isDirectory()
                                 || options.inputs.size() > 1;
        // The built-in demo has no input file to name outputs after, so a folder output needs
        // inputs.
        if (options.outputIsFolder && options.inputs.empty())
        {
            error = "an output folder needs input files";
            return std::nullopt;
        }
        // An existing file cannot serve as the output folder.
        if (options.outputIsFolder && options.output.existsAsFile())
        {
            error = "the output for several inputs must be a folder, not the file " + options.output.getFullPathName();
            return std::nullopt;
        }
    }
    // Without -j, the CPU count clamped to 1..64 is used, e.g. 16 CPUs give 16 jobs and 128 give
    // 64.
    options.jobs = jobs > 0 ? jobs : juce::jlimit (1, 64, juce::SystemStats::getNumCpus());
    // {name} has nothing to stand for without inputs. A key without {name} passes here even for
    // the demo.
    if (options.inputs.empty() && options.key.contains ("{name}"))
    {
        error = "--key with {name} needs input files";
        return std::nullopt;
    }

    if (options.plugin == juce::File())
    {
        // The build's own copy, else this user's installed one, else the system's (a package).
        const auto user = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Velmor.vst3");
       #if JUCE_WINDOWS
        const auto system = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                                .getChildFile ("Common Files/VST3/Velmor.vst3");
       #else
        const juce::File system ("/usr/lib/vst3/Velmor.vst3");
       #endif
        // The user path stays the choice if no candidate exists, so a missing plug-in is reported
        // against that path later.
        options.plugin = user;
        // The first one that exists wins: the build's copy, then the user's, then the system's.
        for (const auto& candidate : { juce::File (VELMOR_BUILT_VST3), user, system })
            if (candidate.exists())
            {
                options.plugin = candidate;
                break;
            }
    }
    return options;
}

// Every {name} is replaced by the input's name without its extension. E.g. key
// "/k/{name}-kick.wav" and input "/in/take1.wav" give "/k/take1-kick.wav"; without {name}, every
// input gets the same file.
std::optional<juce::File> keyFor (const Options& options, const juce::File& input)
{
    if (options.key.isEmpty())
        return std::nullopt;
    return juce::File (options.key.replace ("{name}", input.getFileNameWithoutExtension()));
}

std::optional<OutputSpec> outputFor (const Options& options, const juce::File& input, const InputFormat& format,
                                     juce::String& error)
{
    OutputSpec spec;
    spec.dither = options.dither;

    // An output file's extension names its format; --format must not contradict it.
    std::optional<FileFormat> named;
    // Only a single named output file is consulted. Its extension is lowercased without the dot,
    // so "mix.FLAC" gives "flac"; an unknown extension names nothing and neither conflicts nor
    // chooses.
    if (! options.outputIsFolder && options.output != juce::File())
        named = formatNamed (options.output.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase().toStdString());
    if (named && options.format && *named != *options.format)
    {
        error = "the output " + options.output.getFileName() + " does not match --format " + traitsOf (*options.format).name;
        return std::nullopt;
    }
    // --format first, then the output's extension, then FLAC for FLAC input and WAV for anything
    // else, e.g. an AIFF input with no -o becomes WAV.
    spec.format = options.format ? *options.format
                : named          ? *named
                : format.kind == "flac" ? FileFormat::flac : FileFormat::wav;
    const auto& traits = traitsOf (spec.format);

    // Lossy formats always take 32-bit float. Otherwise --bits wins; float or deeper-than-24 input
    // gets 32 where the format holds float and 24 where not; integer input gets 24 above 16 bits
    // and 16 otherwise. E.g. 8-bit WAV to WAV gives 16.
    if (traits.lossy)
    {
        if (options.bits != 0)
        {
            error = juce::String ("--bits does not apply to ") + traits.label + " (--quality sets it)";
            return std::nullopt;
        }
        spec.bits = 32;
        spec.quality = options.quality.value_or (6);
    }
    else if (options.quality)
    {
        error = juce::String ("--quality applies to ogg, opus and mp3, not ") + traits.label;
        return std::nullopt;
    }
    else if (options.bits != 0)
        spec.bits = options.bits;
    else if (format.isFloat || format.bits > 24)
        spec.bits = traits.holdsFloat ? 32 : 24;
    else
        spec.bits = format.bits > 16 ? 24 : 16;

    // The derived branch already picks 24 where the format holds no float, so this catches an
    // explicit --bits 32f for such a format.
    if (spec.bits == 32 && ! traits.holdsFloat)
    {
        error = juce::String (traits.label) + " holds 16 or 24 bits, not 32-bit float";
        return std::nullopt;
    }

    // A folder gets <stem>-velmor.<ext>, a named file is used as given, and otherwise the output
    // goes beside the input. E.g. "/in/take1.wav" rendered to FLAC gives "/in/take1-velmor.flac".
    if (options.outputIsFolder)
        spec.target = options.output.getChildFile (input.getFileNameWithoutExtension() + "-velmor" + extensionOf (spec.format));
    else if (options.output != juce::File())
        spec.target = options.output;
    else
        spec.target = input.getSiblingFile (input.getFileNameWithoutExtension() + "-velmor" + extensionOf (spec.format));
    return spec;
}

} // namespace velmor::render
