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

// Bytes per sample of an uncompressed encoding; 0 for every other.
int sampleBytes (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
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

    std::unique_ptr<StemReader> reader (new StemReader (fd, file, row->kind));
    reader->channels = info.channels;
    reader->rate = (double) info.samplerate;
    reader->frames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? (juce::int64) info.frames : -1;
    reader->frameBytes = isCompressedContainer (info.format) ? 0 : sampleBytes (info.format) * info.channels;
    return reader;
}

StemReader::StemReader (int descriptor, SNDFILE* f, Container k) : fd (descriptor), file (f), kind (k) {}

StemReader::~StemReader()
{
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
        if (sf_seek (file, (sf_count_t) start, SEEK_SET) < 0)
            return 0;
        position = start;
    }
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
