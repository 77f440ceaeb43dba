#include "CommandLine.h"

namespace velmor::render
{

juce::String usage()
{
    return "usage: velmor-render [options] [input.wav|input.aiff] [output.wav]\n"
           "  -o, --output FILE  where to write (default: the input's name + -velmor.wav, or velmor-demo.wav)\n"
           "  --plugin PATH      Velmor.vst3 or Velmor.lv2 bundle (default: the built VST3)\n"
           "  --set ID=VALUE     set a parameter in its own unit (repeatable), e.g. --set drive=24\n"
           "  --block N          host block size (default 512)\n"
           "  --trim-latency     remove the reported latency from the output\n"
           "  --list-params      list every parameter and exit\n"
           "  --state-in FILE    restore a saved host state block before the --set values\n"
           "  --preset FILE      load a preset file (.vpreset) before the --set values\n"
           "  --state-out FILE   save the host state block after the --set values\n"
           "  --show-editor SECONDS  open the editor in a window for that long, then exit\n"
           "  --editor-snapshot FILE  write a PNG of the editor as shown on screen (Linux, X11)\n"
           "      --view compact|expanded  --tab gate|comp|eq  --scale 0.75..2  --lang en|es\n"
           "  --quiet            no progress bar\n"
           "Without an input file a built-in demo (drums and bass) is rendered to velmor-demo.wav.\n";
}

std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error)
{
    Options options;
    juce::StringArray positional;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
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
            if (! v->containsOnly ("0123456789") || v->getIntValue() < 1 || v->getIntValue() > 65536)
            {
                error = "--block expects a whole number from 1 to 65536, got '" + *v + "'";
                return std::nullopt;
            }
            options.blockSize = v->getIntValue();
        }
        else if (arg == "--state-in" || arg == "--state-out" || arg == "--preset")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            (arg == "--state-in" ? options.stateIn : arg == "--state-out" ? options.stateOut : options.preset)
                = cwd.getChildFile (*v);
        }
        else if (arg == "--editor-snapshot")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
            options.editorSnapshot = cwd.getChildFile (*v);
        }
        else if (arg == "--view" || arg == "--tab" || arg == "--lang")
        {
            auto v = needValue();
            if (! v) return std::nullopt;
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
            options.output = cwd.getChildFile (*v);
        }
        else if (arg == "--trim-latency")
            options.trimLatency = true;
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        else
            positional.add (arg);
    }

    if (positional.size() > 2)
    {
        error = "too many arguments: '" + positional[2] + "'";
        return std::nullopt;
    }

    if (positional.size() >= 1)
        options.input = cwd.getChildFile (positional[0]);

    if (positional.size() == 2)
    {
        if (options.output != juce::File())
        {
            error = "the output is given twice";
            return std::nullopt;
        }
        options.output = cwd.getChildFile (positional[1]);
    }
    else if (options.output == juce::File())
        options.output = positional.size() == 1
            ? options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "-velmor.wav")
            : cwd.getChildFile ("velmor-demo.wav");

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
        options.plugin = user;
        for (const auto& candidate : { juce::File (VELMOR_BUILT_VST3), user, system })
            if (candidate.exists())
            {
                options.plugin = candidate;
                break;
            }
    }
    return options;
}

} // namespace velmor::render
