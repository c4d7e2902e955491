#pragma once

#include <cstddef>
#include <string>

namespace bw::fftwisdom
{
// The file in which the transform planner keeps FFTW's wisdom (what it learnt by measuring which
// algorithm is fastest here) for the next process of this user. It is only ever a hint: whatever
// is read from it is checked again before a transform runs on it (FftPlanner), and a file that
// is not exactly what write left is ignored. The file is our own text around FFTW's:
//
//     Bandwarden FFT wisdom 1
//     for: <key>
//     bytes: <length of the wisdom text>
//     fnv1a64: <16 hexadecimal digits, the checksum of the wisdom text>
//     <empty line>
//     <the wisdom text>
//
// The key names what the wisdom is valid for (FFTW's version and build, the processor's vector
// units): wisdom of another FFTW, or from another machine through a shared home folder, is not
// used.

// Real wisdom of the three lengths is about 6 KB; anything larger than this is not ours.
constexpr std::size_t kMaxFileBytes = 256 * 1024;

enum class ReadResult
{
    read,
    missing,      // no file there (the normal first run)
    unsafeFolder, // not a folder of this user
    notOwnFile,   // a link, a FIFO, a device, another user's file, or writable by others
    tooLarge,     // more than kMaxFileBytes
    damaged,      // header, length or checksum do not match
    otherKey,     // wisdom for another FFTW or processor
    unreadable
};

const char* describe (ReadResult result) noexcept;

// Reads the wisdom kept at path for key into wisdom. The file is opened without following a link
// at its name and without waiting (a FIFO never blocks), and read only when it is a regular file
// of this user that nobody else may write, no larger than kMaxFileBytes, in a folder of this user.
ReadResult read (const std::string& path, const std::string& key, std::string& wisdom);

// Replaces the file at path with wisdom for key: written to a new file beside it (created
// exclusively, never through a link, mode 0600) and renamed over the old one, so a reader sees
// either the old file or the new one, whole. Creates missing folders (0700). False when the
// folder is not this user's or writing fails; nothing is left behind then.
bool write (const std::string& path, const std::string& key, const std::string& wisdom);

// The checksum of the file format (64-bit FNV-1a).
unsigned long long checksum (const std::string& text) noexcept;
} // namespace bw::fftwisdom
