#include "tools/render/StemReader.h"

#include "tools/render/Text.h"

#include <sndfile.h>

#include <array>
#include <cstring>
#include <unistd.h>

namespace bw::render
{
namespace
{
// How each container begins. Only these bytes decide what the library is given: it would also
// take a file for any of its other formats, and some of those it recognises by far less.
struct ContainerRow
{
    Container kind;
    const char* name;
    int libraryFormat; // SF_FORMAT_* major format the library must then report
    const char* magic;
    int magicLength;
    const char* tag; // at byte 8 (RIFF, RF64, FORM); empty: none
};

// W64 begins with the GUID of its 'riff' chunk.
constexpr char kW64Magic[] = "riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00";

const ContainerRow kContainers[] = {
    { Container::wav, "WAV", SF_FORMAT_WAV, "RIFF", 4, "WAVE" },
    { Container::wav, "WAV", SF_FORMAT_WAV, "RIFX", 4, "WAVE" },
    { Container::rf64, "RF64", SF_FORMAT_RF64, "RF64", 4, "WAVE" },
    { Container::w64, "W64", SF_FORMAT_W64, kW64Magic, 16, "" },
    { Container::aiff, "AIFF", SF_FORMAT_AIFF, "FORM", 4, "AIFF" },
    { Container::aiff, "AIFF-C", SF_FORMAT_AIFF, "FORM", 4, "AIFC" },
    { Container::flac, "FLAC", SF_FORMAT_FLAC, "fLaC", 4, "" },
    { Container::ogg, "Ogg", SF_FORMAT_OGG, "OggS", 4, "" },
    { Container::caf, "CAF", SF_FORMAT_CAF, "caff", 4, "" },
};

const ContainerRow* containerOf (int fd)
{
    std::array<char, 16> head{};
    if (::pread (fd, head.data(), head.size(), 0) < 12)
        return nullptr;
    for (const auto& row : kContainers)
        if (std::memcmp (head.data(), row.magic, (size_t) row.magicLength) == 0 &&
            (row.tag[0] == '\0' || std::memcmp (head.data() + 8, row.tag, 4) == 0))
            return &row;
    return nullptr;
}

// The encodings a stem comes in. The library decodes a dozen more (ADPCM kinds, G.72x, GSM,
// DWVW, ...), some of which do not even decode the same frames after a seek: nobody keeps stems
// in them, so they are not handed to their decoders.
struct EncodingRow
{
    int libraryFormat; // SF_FORMAT_* sub format
    int bytes;         // per sample, uncompressed; 0: compressed
};

const EncodingRow kEncodings[] = {
    { SF_FORMAT_PCM_S8, 1 },  { SF_FORMAT_PCM_U8, 1 },  { SF_FORMAT_PCM_16, 2 },  { SF_FORMAT_PCM_24, 3 },
    { SF_FORMAT_PCM_32, 4 },  { SF_FORMAT_FLOAT, 4 },   { SF_FORMAT_DOUBLE, 8 },  { SF_FORMAT_ULAW, 1 },
    { SF_FORMAT_ALAW, 1 },    { SF_FORMAT_ALAC_16, 0 }, { SF_FORMAT_ALAC_20, 0 }, { SF_FORMAT_ALAC_24, 0 },
    { SF_FORMAT_ALAC_32, 0 }, { SF_FORMAT_VORBIS, 0 },  { SF_FORMAT_OPUS, 0 },
};

const EncodingRow* encodingOf (int format)
{
    for (const auto& row : kEncodings)
        if (row.libraryFormat == (format & SF_FORMAT_SUBMASK))
            return &row;
    return nullptr;
}

bool isCompressedContainer (int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG;
}
} // namespace

juce::String readableFormatsText()
{
    return "WAV (auch RF64 und W64), AIFF, AIFF-C, FLAC, Ogg Vorbis, Ogg Opus und CAF";
}

std::unique_ptr<StemReader> StemReader::open (int fd, juce::String& reason)
{
    const auto* row = containerOf (fd);
    if (row == nullptr)
    {
        reason = "kein Audioformat, das sich lesen lässt; gelesen werden "_u8 + readableFormatsText();
        ::close (fd);
        return nullptr;
    }

    SF_INFO info{};
    SNDFILE* file = sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
    {
        reason = juce::String (row->name) +
                 "-Datei mit unbrauchbarem Kopf oder nicht unterstützter Kodierung (libsndfile: "_u8 +
                 juce::String::fromUTF8 (sf_strerror (nullptr)).trimCharactersAtEnd (".") + ")";
        ::close (fd);
        return nullptr;
    }
    // A WAV header of the extensible kind is a format of its own to the library.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != row->libraryFormat && ! (row->kind == Container::wav && major == SF_FORMAT_WAVEX))
    {
        sf_close (file);
        ::close (fd);
        reason = "beginnt wie eine "_u8 + row->name + "-Datei, ist aber keine";
        return nullptr;
    }

    const auto* encoding = encodingOf (info.format);
    if (encoding == nullptr)
    {
        sf_close (file);
        ::close (fd);
        reason = juce::String (row->name) +
                 "-Datei in einer Kodierung, die der Renderer nicht liest; gelesen werden PCM, Float, µ-law, "
                 "A-law, ALAC, FLAC, Vorbis und Opus"_u8;
        return nullptr;
    }

    std::unique_ptr<StemReader> reader (new StemReader (fd, file, row->kind));
    reader->channels = info.channels;
    reader->rate = (double) info.samplerate;
    reader->frames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? (juce::int64) info.frames : -1;
    reader->frameBytes = isCompressedContainer (info.format) ? 0 : encoding->bytes * info.channels;
    return reader;
}

bool StemReader::reopen()
{
    if (file != nullptr)
        sf_close (file);
    file = nullptr;
    position = 0;
    if (::lseek (fd, 0, SEEK_SET) != 0)
        return false;
    SF_INFO info{};
    file = sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
    if (file != nullptr && info.channels != channels)
    {
        sf_close (file);
        file = nullptr;
    }
    return file != nullptr;
}

StemReader::StemReader (int descriptor, SNDFILE* f, Container k) : fd (descriptor), file (f), kind (k) {}

StemReader::~StemReader()
{
    if (file != nullptr)
        sf_close (file);
    ::close (fd);
}

int StemReader::read (juce::AudioBuffer<float>& dest, juce::int64 start, int count)
{
    jassert (dest.getNumChannels() >= channels && dest.getNumSamples() >= count);
    if (count <= 0 || channels <= 0)
        return 0;
    if (start != position)
    {
        // Back to the start by opening the stream anew, so a second pass decodes exactly what the
        // first did; a decoder's own seek need not (a compressed one restarts from a guess).
        if (start == 0 ? ! reopen() : sf_seek (file, (sf_count_t) start, SEEK_SET) < 0)
            return 0;
        position = start;
    }
    if (file == nullptr)
        return 0;
    const auto needed = (size_t) count * (size_t) channels;
    if (interleaved.size() < needed)
        interleaved.resize (needed);
    const auto got = (int) sf_readf_float (file, interleaved.data(), (sf_count_t) count);
    if (got <= 0)
        return 0;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = dest.getWritePointer (ch);
        for (int i = 0; i < got; ++i)
            out[i] = interleaved[(size_t) i * (size_t) channels + (size_t) ch];
    }
    position += got;
    return got;
}
} // namespace bw::render
