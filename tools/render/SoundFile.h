#pragma once

// Audio file reading and writing through libsndfile. Free of JUCE, so the fuzz target over the
// reading builds without the framework.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::render
{

enum class FileFormat { wav, flac, aiff, w64, rf64, ogg, opus, mp3 };

struct FormatTraits
{
    FileFormat format;
    const char* name;        // as --format takes it, and the usual file extension
    const char* label;       // e.g. "Ogg Vorbis"
    bool lossy;              // no bit depth: written from float, with a quality
    bool holdsFloat;
    bool carriesWavChunks;   // bext, iXML and cue/marker chunks go in unchanged
};

const FormatTraits& traitsOf (FileFormat format);
std::optional<FileFormat> formatNamed (const std::string& name);
std::string formatNames();  // "wav|flac|..." for messages

// Random access to the bytes of a file, or of a block in memory. A file is opened by its UTF-8
// path on every platform.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    virtual size_t read (int64_t offset, void* into, size_t numBytes) = 0;

    static std::unique_ptr<ByteSource> openFile (const std::string& path);
    static std::unique_ptr<ByteSource> inMemory (const void* data, size_t numBytes);  // not copied
};

// What a RIFF WAV's chunk list says before libsndfile reads it: where its audio starts, what
// its header says of its size and what the file holds.
struct WavData
{
    int64_t offset = 0;  // 0: no fmt and data chunk found
    uint32_t declaredBytes = 0;
    int64_t availableBytes = 0;  // from offset to the end of the file
    uint32_t blockAlign = 0, sampleRate = 0;

    int64_t heldBytes() const { return availableBytes - availableBytes % blockAlign; }  // whole frames

    // A recorder that stopped early or a stream leaves 0 or 0xFFFFFFFF, or more than is there.
    bool needsRepair() const
    {
        return offset > 0 && (declaredBytes == 0 || declaredBytes == 0xFFFFFFFFu || (int64_t) declaredBytes > availableBytes);
    }
};

// Nothing for a file that is not a RIFF WAV.
std::optional<WavData> findWavData (ByteSource& source);

struct Chunk
{
    std::string id;  // four characters
    std::vector<uint8_t> data;
};

// The BWF time reference (samples since midnight) of a bext chunk, if it holds one.
std::optional<uint64_t> timeReferenceOf (const Chunk& bext);

struct SoundFileInfo
{
    std::string kind;  // "wav", "rf64", "w64", "aiff", "caf", "flac", "ogg", "opus", "mp3"
    double sampleRate = 0.0;
    int channels = 0;
    int64_t frames = 0;
    int bits = 32;  // of the stored samples; lossy formats count as float
    bool isFloat = true;
};

class SoundFileInput
{
public:
    ~SoundFileInput();

    // Opens and checks the header, repairing a WAV's data size. Fails, with a one-line reason,
    // for a file without audio frames. name stands for the file in messages.
    static std::unique_ptr<SoundFileInput> open (std::unique_ptr<ByteSource> source, const std::string& name,
                                                 std::string& error);

    const SoundFileInfo& info() const { return fileInfo; }
    const std::vector<std::string>& warnings() const { return notes; }

    // bext, iXML, cue and LIST/adtl (marker labels), as stored.
    const std::vector<Chunk>& metadata() const { return chunks; }

    bool seek (int64_t frame);
    // Interleaved float frames from the current position; fewer only at the end.
    int64_t read (float* interleaved, int64_t frames);

    struct Stream;

private:
    SoundFileInput() = default;
    std::unique_ptr<Stream> stream;
    SoundFileInfo fileInfo;
    std::vector<std::string> notes;
    std::vector<Chunk> chunks;
};

class SoundFileOutput
{
public:
    ~SoundFileOutput();

    // bits: 16, 24 or 32 (float); ignored by lossy formats, which take quality (0 to 10) instead.
    // A WAV grows into RF64 when it passes 4 GB. chunks go into formats that carry them.
    static std::unique_ptr<SoundFileOutput> create (const std::string& path, FileFormat format, double sampleRate,
                                                    int channels, int bits, int quality,
                                                    const std::vector<Chunk>& chunks, std::string& error);

    bool writeFloat (const float* interleaved, int64_t frames);
    // Left-aligned 32-bit integers, as the quantiser makes them: written exactly.
    bool writeInt (const int* interleaved, int64_t frames);
    bool close (std::string& error);

    struct Stream;

private:
    SoundFileOutput() = default;
    std::unique_ptr<Stream> stream;
};

} // namespace velmor::render
