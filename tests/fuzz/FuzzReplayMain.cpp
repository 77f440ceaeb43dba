// Runs a fuzz entry point over files and folders of inputs, without libFuzzer, so the regular
// (g++) build replays the committed corpus.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        juce::Array<juce::File> files;
        if (path.isDirectory())
            files = path.findChildFiles (juce::File::findFiles, true);
        else
            files.add (path);
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
            {
                std::cerr << "cannot read " << file.getFullPathName() << std::endl;
                return 1;
            }
            LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (data.getData()), data.getSize());
            ++inputs;
        }
    }
    std::cout << inputs << " inputs replayed without a fault" << std::endl;
    return inputs > 0 ? 0 : 1;
}
