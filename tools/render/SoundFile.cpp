/*
 * Reads and writes audio files through libsndfile's virtual I/O, and checks an input's raw bytes
 * before the library sees them. SoundFileInput::open first runs headerDamage over a ByteSource and
 * refuses a WAV whose LIST walk would overflow. findWavData then finds the data chunk; when its
 * declared size needs repair, the input Stream lays a corrected size over the header and cuts the
 * readable length to what the file holds. The bext, iXML, cue and marker-label chunks are copied
 * out so SoundFileOutput::create can write them into formats that carry WAV chunks. Output goes
 * through stdio, and any short write is recorded so close() can report it.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
 #include <windows.h>
#endif

namespace velmor::render
{

namespace
{
    // The order of rows sets the order formatNames lists them in, and the first row is what
    // traitsOf returns for a value it does not find.
    const FormatTraits formats[] = {
        { FileFormat::wav, "wav", "WAV", false, true, true },
        { FileFormat::flac, "flac", "FLAC", false, false, false },
        { FileFormat::aiff, "aiff", "AIFF", false, true, false },
        { FileFormat::w64, "w64", "Wave64", false, true, false },
        { FileFormat::rf64, "rf64", "RF64", false, true, true },
        { FileFormat::ogg, "ogg", "Ogg Vorbis", true, true, false },
        { FileFormat::opus, "opus", "Opus", true, true, false },
        { FileFormat::mp3, "mp3", "MP3", true, true, false },
    };

    // On Windows the UTF-8 path and mode are converted to UTF-16 for _wfopen, so paths outside the
    // local code page open. Elsewhere fopen takes the UTF-8 bytes as they are.
    std::FILE* openStdio (const std::string& path, const char* mode)
    {
       #ifdef _WIN32
        const auto widen = [] (const std::string& text)
        {
            // With a length of -1 the count includes the terminator, and the buffer has at least
            // one character even when conversion fails.
            const int n = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
            std::wstring wide ((size_t) std::max (n, 1), L'\0');
            MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
            return wide;
        };
        return _wfopen (widen (path).c_str(), widen (mode).c_str());
       #else
        return std::fopen (path.c_str(), mode);
       #endif
    }

    // 64-bit offsets, so positions past 2 GB can be reached.
    bool seekStdio (std::FILE* file, int64_t offset)
    {
       #ifdef _WIN32
        return _fseeki64 (file, offset, SEEK_SET) == 0;
       #else
        return fseeko (file, (off_t) offset, SEEK_SET) == 0;
       #endif
    }

    // Owns the FILE and closes it in its destructor. The length is measured once, by seeking to
    // the end, and every read() seeks first because callers read at any offset.
    class FileBytes final : public ByteSource
    {
    public:
        explicit FileBytes (std::FILE* f) : file (f)
        {
           #ifdef _WIN32
            _fseeki64 (file, 0, SEEK_END);
            length = _ftelli64 (file);
           #else
            fseeko (file, 0, SEEK_END);
            length = (int64_t) ftello (file);
           #endif
        }
        ~FileBytes() override { std::fclose (file); }

        int64_t size() const override { return length; }

        size_t read (int64_t offset, void* into, size_t numBytes) override
        {
            // A negative offset, one at or past the end, or a failed seek returns 0 bytes;
            // otherwise the read is cut to what remains.
            if (offset < 0 || offset >= length || ! seekStdio (file, offset))
                return 0;
            return std::fread (into, 1, (size_t) std::min<int64_t> ((int64_t) numBytes, length - offset), file);
        }

    private:
        std::FILE* file;
        int64_t length = 0;
    };

    // Reads from a buffer it does not own, so the caller keeps the bytes alive as long as this
    // object.
    class MemoryBytes final : public ByteSource
    {
    public:
        MemoryBytes (const void* d, size_t n) : data (static_cast<const uint8_t*> (d)), length ((int64_t) n) {}
        int64_t size() const override { return length; }

        size_t read (int64_t offset, void* into, size_t numBytes) override
        {
            if (offset < 0 || offset >= length)
                return 0;
            const auto n = (size_t) std::min<int64_t> ((int64_t) numBytes, length - offset);
            std::memcpy (into, data + offset, n);
            return n;
        }

    private:
        const uint8_t* data;
        int64_t length;
    };

    // The top byte is cast before the shift so a value of 0x80 or more does not shift into the
    // sign bit of an int. Bytes 10 00 00 00 give 16.
    uint32_t littleEndian32 (const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }

    std::string seconds (double value)
    {
        char text[32];
        // Zero prints as "0 s"; anything else gets two decimals, so 3.5 prints "3.50 s".
        std::snprintf (text, sizeof text, value == 0.0 ? "%.0f s" : "%.2f s", value);
        return text;
    }
} // namespace

const FormatTraits& traitsOf (FileFormat format)
{
    for (const auto& traits : formats)
        if (traits.format == format)
            return traits;
    return formats[0];
}

// Matches only the exact short name: "flac" is found, "FLAC" is not.
std::optional<FileFormat> formatNamed (const std::string& name)
{
    for (const auto& traits : formats)
        if (name == traits.name)
            return traits.format;
    return std::nullopt;
}

// Joins the short names with "|" in table order, for use in option help.
std::string formatNames()
{
    std::string names;
    for (const auto& traits : formats)
        names += (names.empty() ? "" : "|") + std::string (traits.name);
    return names;
}

std::unique_ptr<ByteSource> ByteSource::openFile (const std::string& path)
{
    auto* file = openStdio (path, "rb");
    // Null when the file cannot be opened for reading.
    return file != nullptr ? std::make_unique<FileBytes> (file) : nullptr;
}

std::unique_ptr<ByteSource> ByteSource::inMemory (const void* data, size_t numBytes)
{
    return std::make_unique<MemoryBytes> (data, numBytes);
}

namespace
{
    // Debian's libsndfile 1.2.0 walks a LIST chunk adding each sub-chunk's size to a 32-bit count
    // without checking for overflow: a size near 4 GB wraps it, its jump goes backwards and the
    // parser loops for ever, inside its header cache. This walks a LIST (or INFO) chunk as it does.
    std::string listDamage (ByteSource& source, int64_t position, bool bigEndian)
    {
        // Reads a 32-bit word in the file's byte order: big-endian for RIFX, little-endian
        // otherwise.
        const auto word = [&] (int64_t at, uint32_t& value)
        {
            uint8_t b[4];
            if (source.read (at, b, 4) != 4)
                return false;
            value = bigEndian ? (uint32_t) (b[3] | (b[2] << 8) | (b[1] << 16) | ((uint32_t) b[0] << 24)) : littleEndian32 (b);
            return true;
        };
        uint32_t size = 0;
        // The LIST's size follows its 4-byte id; a size of 8 or less leaves nothing to walk.
        if (! word (position + 4, size) || size <= 8)
            return {};
        // Walks no further than the bytes actually in the file after the 8-byte chunk header.
        const auto length = std::min<int64_t> (size, source.size() - (position + 8));
        uint64_t done = 0;  // what libsndfile counts in 32 bits
        for (int64_t at = position + 8; (int64_t) done < length;)
        {
            uint8_t marker[4];
            if (source.read (at, marker, 4) != 4)
                break;
            at += 4;
            done += 4;
            if (std::memcmp (marker, "adtl", 4) == 0 || std::memcmp (marker, "INFO", 4) == 0)
                continue;  // a list's type: no size follows
            uint32_t value = 0;
            // A zero id, a data or exif id, or a size that cannot be read ends the walk as it ends
            // libsndfile's.
            if (std::memcmp (marker, "\0\0\0\0", 4) == 0 || std::memcmp (marker, "data", 4) == 0
                || std::memcmp (marker, "exif", 4) == 0 || ! word (at, value))
                break;
            at += 4;
            done += 4;
            // Sub-chunks are padded to an even length, so a size of 5 advances by 6.
            const auto padded = (uint32_t) (value + (value & 1));
            // If done is 12 and the size is 0xFFFFFFF8, the sum is 0x100000004, past 32 bits. This
            // is tested before the length check, so such a size is caught even when it runs past
            // the file.
            if (done + padded > 0xFFFFFFFFu)
                return "a LIST chunk holds a sub-chunk of " + std::to_string (value) + " bytes that runs past its end";
            if ((int64_t) (done + padded) > length)
                break;  // libsndfile stops here too
            at += padded;
            done += padded;
        }
        return {};
    }

    // libsndfile's WAV parser walks a top-level INFO chunk as a LIST too, and may land on either
    // where a chunk walk would not (it resyncs on damaged headers), so every "LIST" and "INFO" in
    // the first and last megabyte is checked: where the header and the chunks after the audio lie.
    std::string headerDamage (ByteSource& source)
    {
        // libsndfile skips ID3v2 tags ahead of the header (as many as there are) and parses what
        // follows as if the file began there.
        int64_t base = 0;
        for (uint8_t tag[10]; source.read (base, tag, 10) == 10 && std::memcmp (tag, "ID3", 3) == 0;)
        {
            // ID3v2 sizes are syncsafe, 7 bits per byte: size bytes 00 00 02 01 give 2 · 128 + 1 =
            // 257, so the tag takes 10 + 257 bytes.
            const int64_t size = ((tag[6] & 0x7f) << 21) | ((tag[7] & 0x7f) << 14) | ((tag[8] & 0x7f) << 7) | (tag[9] & 0x7f);
            // A tag that reaches the end of the file stops the skipping.
            if (base + 10 + size >= source.size())
                break;
            base += 10 + size;
        }

        // After a tag it finds the header even a few bytes further on, so it is looked for in the
        // first kilobytes rather than only where it belongs.
        std::vector<uint8_t> start (4096);
        // Cut down to what was read, so a short file yields a short buffer.
        start.resize (source.read (base, start.data(), start.size()));
        const uint8_t* head = nullptr;
        // Finds "RIFF", "RF64" or "RIFX" followed 8 bytes later by "WAVE", at any offset in the
        // first 4096 bytes. A file without it is not a WAV and is passed as undamaged.
        for (size_t i = 0; head == nullptr && i + 12 <= start.size(); ++i)
            if (std::memcmp (start.data() + i + 8, "WAVE", 4) == 0
                && (std::memcmp (start.data() + i, "RIFF", 4) == 0 || std::memcmp (start.data() + i, "RF64", 4) == 0
                    || std::memcmp (start.data() + i, "RIFX", 4) == 0))
                head = start.data() + i;
        if (head == nullptr)
            return {};
        // RIFX is the big-endian form of RIFF.
        const bool bigEndian = std::memcmp (head, "RIFX", 4) == 0;

        constexpr int64_t span = 1 << 20;
        std::vector<uint8_t> bytes;
        // The second window starts no earlier than 1 MiB, so the windows never overlap. A 1.5 MiB
        // file is scanned as [0, 1 MiB) and [1 MiB, 1.5 MiB); a file under 1 MiB gets an empty
        // second window.
        for (const auto start : { (int64_t) 0, std::max<int64_t> (span, source.size() - span) })
        {
            bytes.resize ((size_t) std::clamp<int64_t> (source.size() - start, 0, span));
            bytes.resize (source.read (start, bytes.data(), bytes.size()));
            // Every byte offset is tried, not only chunk boundaries, and the first damage found is
            // returned.
            for (size_t i = 0; i + 4 <= bytes.size(); ++i)
                if (std::memcmp (bytes.data() + i, "LIST", 4) == 0 || std::memcmp (bytes.data() + i, "INFO", 4) == 0)
                    if (auto damage = listDamage (source, start + (int64_t) i, bigEndian); ! damage.empty())
                        return damage;
        }
        return {};
    }
} // namespace

std::optional<WavData> findWavData (ByteSource& source)
{
    uint8_t header[12];
    // Only a little-endian RIFF WAVE is walked; RF64, RIFX and other files give nullopt.
    if (source.read (0, header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return std::nullopt;

    WavData found;
    const auto length = source.size();
    // Every step moves on by at least 8 bytes, so a damaged file cannot hold the walk for long;
    // the cap bounds it for huge files of tiny chunks.
    int64_t position = 12;
    // At most 100000 chunks are visited.
    for (int chunk = 0; chunk < 100000 && position + 8 <= length; ++chunk)
    {
        uint8_t head[8];
        if (source.read (position, head, 8) != 8)
            break;
        const auto size = littleEndian32 (head + 4);
        // In a fmt chunk the sample rate is at byte 4 and the block alignment at byte 12.
        if (std::memcmp (head, "fmt ", 4) == 0 && size >= 16)
        {
            uint8_t fmt[16];
            if (source.read (position + 8, fmt, 16) != 16)
                break;
            found.sampleRate = littleEndian32 (fmt + 4);
            found.blockAlign = (uint32_t) (fmt[12] | (fmt[13] << 8));
        }
        else if (std::memcmp (head, "data", 4) == 0 && found.offset == 0 && found.blockAlign > 0 && found.sampleRate > 0)
        {
            found.offset = position + 8;
            found.declaredBytes = size;
            found.availableBytes = length - found.offset;
        }
        // Past the data chunk only when its size is to be trusted: chunks after it hold markers.
        if (found.offset > 0 && found.needsRepair())
            break;
        // Odd sizes are padded: a 5-byte chunk advances the walk by 8 + 5 + 1 = 14 bytes.
        position += 8 + (int64_t) size + (size & 1);
    }
    return found;
}

std::optional<uint64_t> timeReferenceOf (const Chunk& bext)
{
    // Description, originator, its reference, date and time come first: 256 + 32 + 32 + 10 + 8.
    constexpr size_t at = 338;
    // At least 346 bytes are needed: the 64-bit time reference at offset 338.
    if (bext.id != "bext" || bext.data.size() < at + 8)
        return std::nullopt;
    // The low 32 bits come first: a low word of 158760000 with a high word of 0 gives 158760000.
    return littleEndian32 (bext.data.data() + at) | ((uint64_t) littleEndian32 (bext.data.data() + at + 4) << 32);
}

//==============================================================================
// libsndfile reads through these callbacks: bounded by a length that may be shorter than the
// file, and with a WAV's repaired data size laid over the bytes of its header.
struct SoundFileInput::Stream
{
    // The source is owned here. length can be shorter than the source, and patchOffset is -1 when
    // no size is laid over the header.
    std::unique_ptr<ByteSource> source;
    int64_t length = 0, position = 0;
    int64_t patchOffset = -1;
    uint8_t patch[4] {};
    SNDFILE* file = nullptr;

    // The SNDFILE reads through this Stream, so closing it here keeps every callback inside the
    // Stream's lifetime.
    ~Stream()
    {
        if (file != nullptr)
            sf_close (file);
    }

    static sf_count_t getLength (void* user) { return static_cast<Stream*> (user)->length; }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& s = *static_cast<Stream*> (user);
        // SEEK_SET counts from 0, SEEK_CUR from position and SEEK_END from the bounded length. A
        // position past the end is allowed, and reads there return nothing.
        const auto base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.length : 0;
        const auto target = base + offset;
        if (target < 0)
            return -1;
        s.position = target;
        return s.position;
    }

    static sf_count_t read (void* into, sf_count_t count, void* user)
    {
        auto& s = *static_cast<Stream*> (user);
        if (count <= 0 || s.position >= s.length)
            return 0;
        // Never reads past length, so bytes beyond a repaired WAV's last whole frame stay unseen.
        const auto wanted = (size_t) std::min<int64_t> (count, s.length - s.position);
        const auto got = s.source->read (s.position, into, wanted);
        // Replaces any of the four patch bytes that fall in the range just read. With patchOffset
        // 40, position 36 and 16 bytes read, indexes 4 to 7 get the patch.
        for (int i = 0; i < 4; ++i)
        {
            const auto at = s.patchOffset + i - s.position;
            if (s.patchOffset >= 0 && at >= 0 && at < (int64_t) got)
                static_cast<uint8_t*> (into)[at] = s.patch[i];
        }
        s.position += (int64_t) got;
        return (sf_count_t) got;
    }

    // Input is read-only: writes take no bytes.
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell (void* user) { return static_cast<Stream*> (user)->position; }
};

SoundFileInput::~SoundFileInput() = default;

namespace
{
    // libsndfile's own words on why a header gave no audio: the first line it marks as a problem.
    std::string reasonFromLog (SNDFILE* file)
    {
        // The buffer is zeroed so the log text is terminated even if it is shorter.
        char log[8192] {};
        sf_command (file, SFC_GET_LOG_INFO, log, sizeof log);
        const std::string text (log);
        // The whole log is searched for a line starting with "***" first, and only then for one
        // starting with "Error". Leading asterisks, colons and spaces are stripped from the line
        // that is found.
        for (const char* mark : { "***", "Error" })
            for (size_t start = 0; start < text.size();)
            {
                auto end = text.find ('\n', start);
                end = end == std::string::npos ? text.size() : end;
                auto line = text.substr (start, end - start);
                if (line.rfind (mark, 0) == 0)
                    return line.erase (0, line.find_first_not_of ("*: "));
                start = end + 1;
            }
        return "the header gives no audio frames";
    }

    // Maps libsndfile's container to a short kind and its sample encoding to a bit depth. Mu-law
    // and A-law count as 16 bits, and every encoding not listed counts as 32-bit float.
    void describeFormat (int format, SoundFileInfo& info)
    {
        switch (format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: info.kind = "wav"; break;
            case SF_FORMAT_RF64: info.kind = "rf64"; break;
            case SF_FORMAT_W64: info.kind = "w64"; break;
            case SF_FORMAT_AIFF: info.kind = "aiff"; break;
            case SF_FORMAT_CAF: info.kind = "caf"; break;
            case SF_FORMAT_FLAC: info.kind = "flac"; break;
            case SF_FORMAT_OGG: info.kind = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "ogg"; break;
            case SF_FORMAT_MPEG: info.kind = "mp3"; break;
            default: info.kind = "other"; break;
        }
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: info.bits = 8; info.isFloat = false; break;
            case SF_FORMAT_PCM_16: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: info.bits = 16; info.isFloat = false; break;
            case SF_FORMAT_PCM_24: info.bits = 24; info.isFloat = false; break;
            case SF_FORMAT_PCM_32: info.bits = 32; info.isFloat = false; break;
            default: info.bits = 32; info.isFloat = true; break;  // float, double and the lossy codecs
        }
    }
} // namespace

std::unique_ptr<SoundFileInput> SoundFileInput::open (std::unique_ptr<ByteSource> source, const std::string& name,
                                                      std::string& error)
{
    std::unique_ptr<SoundFileInput> input (new SoundFileInput());
    auto stream = std::make_unique<Stream>();
    // The full size, unless a WAV repair below shortens it.
    stream->length = source->size();

    // Runs before libsndfile sees any byte, so a header that would trap its parser is refused
    // first.
    if (const auto damage = headerDamage (*source); ! damage.empty())
    {
        error = "cannot read " + name + ": " + damage;
        return nullptr;
    }
    const auto wav = findWavData (*source);
    if (wav && wav->needsRepair())
    {
        const auto held = wav->heldBytes();
        // Bytes per second: 4-byte frames at 48000 Hz give 192000, so a declared 1920000 bytes
        // reads "10.00 s" and 960000 held bytes read "5.00 s".
        const auto frameRate = (double) wav->blockAlign * wav->sampleRate;
        input->notes.push_back ((wav->declaredBytes == 0xFFFFFFFFu ? std::string ("header gives no size (0xFFFFFFFF)")
                                                                   : "header says " + seconds (wav->declaredBytes / frameRate))
                                + ", file holds " + seconds ((double) held / frameRate) + "; reading what it holds");
        // A size past 4 GB cannot be written in a RIFF header: 0xFFFFFFFF then reads to the end.
        const auto size = (uint32_t) std::min<int64_t> (held, 0xFFFFFFFFLL);
        for (int i = 0; i < 4; ++i)
            stream->patch[i] = (uint8_t) (size >> (8 * i));
        // The four bytes just before the audio are the data chunk's size field, which the patch
        // replaces.
        stream->patchOffset = wav->offset - 4;
        stream->length = wav->offset + held;  // never past the last whole frame
    }
    stream->source = std::move (source);

    // The Stream is passed as user data for every callback, so it has to outlive the SNDFILE; it
    // moves into input at the end.
    SF_VIRTUAL_IO io { Stream::getLength, Stream::seek, Stream::read, Stream::write, Stream::tell };
    SF_INFO info {};
    stream->file = sf_open_virtual (&io, SFM_READ, &info, stream.get());
    if (stream->file == nullptr)
    {
        // With a null handle sf_error gives the error of the failed open.
        const int code = sf_error (nullptr);
        error = code == SF_ERR_UNRECOGNISED_FORMAT
                    ? "unsupported format: " + name + " is not an audio file this build reads (" + sf_error_number (code) + ")"
                    : "cannot read " + name + ": " + sf_error_number (code);
        return nullptr;
    }
    // A header that opens but gives no frames is still refused, with libsndfile's logged reason.
    if (info.frames <= 0)
    {
        error = "no audio in " + name + ": " + reasonFromLog (stream->file);
        return nullptr;
    }

    describeFormat (info.format, input->fileInfo);
    input->fileInfo.sampleRate = info.samplerate;
    input->fileInfo.channels = info.channels;
    input->fileInfo.frames = info.frames;

    // Each id may occur more than once, and every copy found is kept in file order.
    for (const char* id : { "bext", "iXML", "cue ", "LIST" })
    {
        SF_CHUNK_INFO wanted {};
        std::snprintf (wanted.id, sizeof wanted.id, "%s", id);
        wanted.id_size = 4;
        for (auto* it = sf_get_chunk_iterator (stream->file, &wanted); it != nullptr; it = sf_next_chunk_iterator (it))
        {
            SF_CHUNK_INFO chunk {};
            // A chunk of zero bytes, or one claiming more bytes than the readable length, is
            // skipped without allocating its size.
            if (sf_get_chunk_size (it, &chunk) != SF_ERR_NO_ERROR || chunk.datalen == 0
                || (int64_t) chunk.datalen > stream->length)
                continue;
            // The vector is sized first, then handed to libsndfile to fill.
            Chunk copy { id, std::vector<uint8_t> (chunk.datalen) };
            chunk.data = copy.data.data();
            if (sf_get_chunk_data (it, &chunk) != SF_ERR_NO_ERROR)
                continue;
            // Of the LIST chunks only the marker labels: INFO describes the file, not its places.
            if (copy.id == "LIST" && (copy.data.size() < 4 || std::memcmp (copy.data.data(), "adtl", 4) != 0))
                continue;
            input->chunks.push_back (std::move (copy));
        }
    }

    input->stream = std::move (stream);
    return input;
}

bool SoundFileInput::seek (int64_t frame)
{
    // True only when the position reached is exactly the frame asked for.
    return sf_seek (stream->file, frame, SEEK_SET) == frame;
}

int64_t SoundFileInput::read (float* interleaved, int64_t frames)
{
    // Returns the frames read; the buffer must hold frames times channels floats.
    return sf_readf_float (stream->file, interleaved, frames);
}

//==============================================================================
struct SoundFileOutput::Stream
{
    // Owns both handles. failed stays set once any write comes up short.
    std::FILE* stdio = nullptr;
    SNDFILE* file = nullptr;
    bool failed = false;

    // The SNDFILE is closed before the stdio file it writes through.
    ~Stream()
    {
        if (file != nullptr)
            sf_close (file);
        if (stdio != nullptr)
            std::fclose (stdio);
    }

    // Finds the size by seeking to the end, then returns to where it was so writing goes on in
    // place.
    static sf_count_t getLength (void* user)
    {
        auto* f = static_cast<Stream*> (user)->stdio;
       #ifdef _WIN32
        const auto here = _ftelli64 (f);
        _fseeki64 (f, 0, SEEK_END);
        const auto end = _ftelli64 (f);
        _fseeki64 (f, here, SEEK_SET);
       #else
        const auto here = ftello (f);
        fseeko (f, 0, SEEK_END);
        const auto end = ftello (f);
        fseeko (f, here, SEEK_SET);
       #endif
        return (sf_count_t) end;
    }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto* f = static_cast<Stream*> (user)->stdio;
       #ifdef _WIN32
        return _fseeki64 (f, offset, whence) == 0 ? _ftelli64 (f) : -1;
       #else
        return fseeko (f, (off_t) offset, whence) == 0 ? (sf_count_t) ftello (f) : -1;
       #endif
    }

    static sf_count_t read (void* into, sf_count_t count, void* user)
    {
        return (sf_count_t) std::fread (into, 1, (size_t) count, static_cast<Stream*> (user)->stdio);
    }

    static sf_count_t write (const void* from, sf_count_t count, void* user)
    {
        auto& s = *static_cast<Stream*> (user);
        // A short write is remembered so writeFloat, writeInt and close() fail even where
        // libsndfile does not.
        const auto written = std::fwrite (from, 1, (size_t) count, s.stdio);
        s.failed = s.failed || written != (size_t) count;
        return (sf_count_t) written;
    }

    static sf_count_t tell (void* user)
    {
       #ifdef _WIN32
        return _ftelli64 (static_cast<Stream*> (user)->stdio);
       #else
        return (sf_count_t) ftello (static_cast<Stream*> (user)->stdio);
       #endif
    }
};

SoundFileOutput::~SoundFileOutput() = default;

std::unique_ptr<SoundFileOutput> SoundFileOutput::create (const std::string& path, FileFormat format, double sampleRate,
                                                          int channels, int bits, int quality,
                                                          const std::vector<Chunk>& chunks, std::string& error)
{
    const auto& traits = traitsOf (format);
    int major = 0;
    switch (format)
    {
        case FileFormat::wav: major = SF_FORMAT_RF64; break;  // downgraded to WAV below 4 GB
        case FileFormat::rf64: major = SF_FORMAT_RF64; break;
        case FileFormat::flac: major = SF_FORMAT_FLAC; break;
        case FileFormat::aiff: major = SF_FORMAT_AIFF; break;
        case FileFormat::w64: major = SF_FORMAT_W64; break;
        case FileFormat::ogg: major = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
        case FileFormat::opus: major = SF_FORMAT_OGG | SF_FORMAT_OPUS; break;
        case FileFormat::mp3: major = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    // Lossy codecs take no PCM subformat, since the codec is part of major. Lossless output takes
    // 16- or 24-bit PCM, and any other bit count is written as float.
    const int sub = traits.lossy ? 0 : bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = channels;
    info.format = major | sub;
    // Checked before the file is opened, so an unwritable combination creates no file.
    if (! sf_format_check (&info))
    {
        error = std::string ("this build's libsndfile cannot write ") + traits.label
                + (traits.lossy ? "" : (bits == 32 ? " as 32-bit float" : " at " + std::to_string (bits) + " bits"))
                + " at " + std::to_string ((int) sampleRate) + " Hz";
        return nullptr;
    }

    std::unique_ptr<SoundFileOutput> output (new SoundFileOutput());
    output->stream = std::make_unique<Stream>();
    auto& s = *output->stream;
    // Opened for reading too, since libsndfile is given a read callback.
    s.stdio = openStdio (path, "w+b");
    if (s.stdio == nullptr)
    {
        error = "cannot write " + path;
        return nullptr;
    }
    SF_VIRTUAL_IO io { Stream::getLength, Stream::seek, Stream::read, Stream::write, Stream::tell };
    s.file = sf_open_virtual (&io, SFM_WRITE, &info, &s);
    // On failure output is destroyed, and its Stream closes the stdio file.
    if (s.file == nullptr)
    {
        error = std::string ("cannot write ") + traits.label + ": " + sf_error_number (sf_error (nullptr));
        return nullptr;
    }

    if (format == FileFormat::wav)
        sf_command (s.file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // A float file as JUCE wrote it: no PEAK chunk.
    sf_command (s.file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (traits.lossy)
    {
        // The quality is clamped to 0 to 10 and scaled to libsndfile's 0.0 to 1.0: 7 becomes 0.7.
        double level = std::clamp (quality, 0, 10) / 10.0;
        sf_command (s.file, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof level);
    }
    // Chunks go only into formats that carry WAV chunks, and the first chunk that cannot be set
    // abandons the output.
    if (traits.carriesWavChunks)
        for (const auto& chunk : chunks)
        {
            SF_CHUNK_INFO info2 {};
            std::snprintf (info2.id, sizeof info2.id, "%s", chunk.id.c_str());
            info2.id_size = 4;
            info2.datalen = (unsigned int) chunk.data.size();
            info2.data = const_cast<uint8_t*> (chunk.data.data());
            if (sf_set_chunk (s.file, &info2) != SF_ERR_NO_ERROR)
            {
                error = "cannot write the " + chunk.id + " chunk";
                return nullptr;
            }
        }
    return output;
}

bool SoundFileOutput::writeFloat (const float* interleaved, int64_t frames)
{
    // True only when every frame was accepted and no stdio write has come up short.
    return sf_writef_float (stream->file, interleaved, frames) == frames && ! stream->failed;
}

bool SoundFileOutput::writeInt (const int* interleaved, int64_t frames)
{
    return sf_writef_int (stream->file, interleaved, frames) == frames && ! stream->failed;
}

bool SoundFileOutput::close (std::string& error)
{
    // sf_close comes first so the final header bytes go through stdio before the flush and fclose.
    // Both handles are then cleared so the destructor does not close them again.
    const int code = sf_close (stream->file);
    stream->file = nullptr;
    const bool flushed = std::fflush (stream->stdio) == 0;
    const bool closed = std::fclose (stream->stdio) == 0;
    stream->stdio = nullptr;
    if (code != 0 || ! flushed || ! closed || stream->failed)
    {
        // libsndfile's own message is used when it gave one; otherwise the failure was in stdio.
        error = "cannot finish the file: " + std::string (code != 0 ? sf_error_number (code) : "write failed");
        return false;
    }
    return true;
}

} // namespace velmor::render
