// Fuzz entry point: a file's bytes as velmor-render opens and reads them, header repair included.
// Free of JUCE, so it builds with libFuzzer and AddressSanitizer in moments.
#include "tools/render/SoundFile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
[[noreturn]] void broken (const char* rule)
{
    std::fprintf (stderr, "fuzz: %s\n", rule);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::render;

    if (auto bytes = ByteSource::inMemory (data, size))
        if (const auto wav = findWavData (*bytes); wav && wav->needsRepair())
            if (wav->offset + wav->heldBytes() > (int64_t) size || wav->heldBytes() % wav->blockAlign != 0)
                broken ("a repaired WAV reaches past its file or ends inside a frame");

    std::string error;
    auto input = SoundFileInput::open (ByteSource::inMemory (data, size), "fuzz input", error);
    if (input == nullptr)
    {
        if (error.empty())
            broken ("a refusal without a reason");
        return 0;
    }

    const auto& info = input->info();
    if (info.channels < 1 || info.frames < 1 || ! (info.sampleRate > 0.0))
        broken ("an opened file without audio");
    for (const auto& chunk : input->metadata())
        if (chunk.data.size() > size)
            broken ("a metadata chunk larger than its file");

    // Read as the renderer does, front to back, then once more after a seek to the start. A
    // compressed stream may decode to more than its bytes, but not past what its header claims.
    constexpr int64_t block = 512;
    constexpr int64_t limit = 1 << 20;  // frames: keeps each input quick
    std::vector<float> frames ((size_t) (block * info.channels));
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1 && ! input->seek (0))
            break;
        int64_t total = 0;
        for (int64_t got; total < limit && (got = input->read (frames.data(), block)) > 0;)
            total += got;
        if (total > info.frames)
            broken ("more frames read than the file holds");
    }
    return 0;
}
