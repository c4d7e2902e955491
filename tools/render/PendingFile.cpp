#include "tools/render/PendingFile.h"

#include "tools/render/Interrupt.h"
#include "tools/render/Text.h"

#include "common/Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::render
{
namespace
{
// Collisions need another file of the same random name; a few tries are plenty.
constexpr int kCreateAttempts = 16;

// "." + name + ".part-" (or ".old-") + 16 hex digits must stay a valid file name (NAME_MAX bytes)
// for every result name that is one: a long name is cut, between characters, in the hidden name
// only.
constexpr size_t kHiddenPartBytes = 1 + 6 + 16;

bool randomSuffix (juce::String& suffix)
{
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof (bytes))
    {
        const auto n = getrandom (bytes + got, sizeof (bytes) - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    suffix = juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
    return true;
}

juce::File hiddenSibling (const juce::File& target, const char* kind, const juce::String& suffix)
{
    const auto shown = bw::utf8::prefixWithinBytes (target.getFileName(), NAME_MAX - kHiddenPartBytes);
    return target.getSiblingFile ("." + shown + kind + suffix);
}

const char* pathOf (const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}

juce::String reasonFor (int error)
{
    return juce::String (std::strerror (error));
}

// One result on its way to its final name.
struct Step
{
    PendingFile* file = nullptr;
    const juce::File* target = nullptr;
    const juce::File* temp = nullptr;
    bool existed = false;   // an earlier result was there
    juce::File kept;        // where it is kept meanwhile
    bool keptAside = false; // moved there (no hard links here) rather than linked
    bool replaced = false;
};

// A second name for the earlier result, so it survives being replaced. A hard link keeps the final
// name in place the whole time; where the file system has none, the result is moved aside just
// before it is replaced.
juce::String keepEarlier (Step& step)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
    {
        juce::String suffix;
        if (! randomSuffix (suffix))
            return "kein Zufallsname: " + reasonFor (errno);
        step.kept = hiddenSibling (*step.target, ".old-", suffix);
        if (link (pathOf (*step.target), pathOf (step.kept)) == 0)
            return {};
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS)
        {
            step.keptAside = true;
            return {};
        }
        if (errno != EEXIST)
            return reasonFor (errno);
    }
    return reasonFor (EEXIST);
}

juce::String replace (Step& step)
{
    if (step.keptAside && std::rename (pathOf (*step.target), pathOf (step.kept)) != 0)
        return reasonFor (errno);
    if (std::rename (pathOf (*step.temp), pathOf (*step.target)) != 0)
    {
        const auto reason = reasonFor (errno);
        if (step.keptAside && std::rename (pathOf (step.kept), pathOf (*step.target)) != 0)
            step.replaced = true; // the earlier result is only under its hidden name now
        return reason;
    }
    step.replaced = true;
    return {};
}

// Puts back what the renames so far replaced; names the earlier results that stay hidden because
// that failed too. An earlier result is deleted only once it is back under its name.
juce::String rollBack (std::vector<Step>& steps)
{
    juce::StringArray stranded;
    for (auto& step : steps)
    {
        if (step.replaced && step.existed)
        {
            if (std::rename (pathOf (step.kept), pathOf (*step.target)) != 0)
                stranded.add (step.target->getFileName() + " liegt unter " + step.kept.getFullPathName());
        }
        else if (step.replaced)
            unlink (pathOf (*step.target)); // a new result of a run that failed
        else if (step.existed && ! step.keptAside)
            unlink (pathOf (step.kept)); // a second link; the result itself is untouched
    }
    if (stranded.isEmpty())
        return "frühere Ergebnisse bleiben unverändert"_u8;
    return "frühere Ergebnisse ließen sich nicht alle zurücklegen: "_u8 + stranded.joinIntoString ("; ");
}

// The renames reach the disk only with their folder; without this a crash soon after a run could
// bring back the earlier names.
void syncFolders (const std::vector<Step>& steps)
{
    juce::StringArray synced;
    for (const auto& step : steps)
    {
        const auto folder = step.target->getParentDirectory().getFullPathName();
        if (synced.contains (folder))
            continue;
        synced.add (folder);
        const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            fsync (fd);
            ::close (fd);
        }
    }
}
} // namespace

PendingFile::PendingFile (const juce::File& target) : finalFile (target) {}

PendingFile::~PendingFile()
{
    // unlink(2) removes the name only, so this never reaches through a link either.
    if (! committed && tempFile != juce::File())
        unlink (pathOf (tempFile));
    // Only now: a signal in between still finds the file.
    releaseTemporaryFile (interruptSlot);
}

std::unique_ptr<DescriptorStream> PendingFile::open (juce::String& error)
{
    jassert (tempFile == juce::File());
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
    {
        juce::String suffix;
        if (! randomSuffix (suffix))
        {
            error = "kein Zufallsname: " + reasonFor (errno);
            return nullptr;
        }
        const auto candidate = hiddenSibling (finalFile, ".part-", suffix);
        // 0644 before the umask, as any file the user writes: the results are the user's to share.
        const int fd = ::open (pathOf (candidate), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            tempFile = candidate;
            interruptSlot = registerTemporaryFile (pathOf (tempFile));
            return std::make_unique<DescriptorStream> (fd);
        }
        if (errno != EEXIST)
        {
            error = reasonFor (errno);
            return nullptr;
        }
    }
    error = reasonFor (EEXIST);
    return nullptr;
}

Failure commitAll (const std::vector<PendingFile*>& files)
{
    std::vector<Step> steps;
    for (auto* file : files)
    {
        Step step;
        step.file = file;
        step.target = &file->finalFile;
        step.temp = &file->tempFile;
        if (file->tempFile == juce::File())
            return fail (Exit::outputNotWritable, file->finalFile.getFullPathName(), "nicht angelegt");
        // What is in the way is found before anything is renamed.
        struct stat info = {};
        if (lstat (pathOf (file->finalFile), &info) == 0)
        {
            if (S_ISDIR (info.st_mode))
                return fail (Exit::outputNotWritable, file->finalFile.getFullPathName(),
                             "ist ein Ordner; frühere Ergebnisse bleiben unverändert"_u8);
            step.existed = true;
        }
        else if (errno != ENOENT)
            return fail (Exit::outputNotWritable, file->finalFile.getFullPathName(), reasonFor (errno));
        steps.push_back (step);
    }

    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (! steps[i].existed)
            continue;
        if (const auto error = keepEarlier (steps[i]); error.isNotEmpty())
        {
            std::vector<Step> kept (steps.begin(), steps.begin() + (std::ptrdiff_t) i);
            return fail (Exit::outputNotWritable, steps[i].target->getFullPathName(), error + "; " + rollBack (kept));
        }
    }

    for (auto& step : steps)
        if (const auto error = replace (step); error.isNotEmpty())
            return fail (Exit::outputNotWritable, step.target->getFullPathName(), error + "; " + rollBack (steps));

    for (auto& step : steps)
    {
        step.file->committed = true;
        releaseTemporaryFile (step.file->interruptSlot);
        step.file->interruptSlot = -1;
        if (step.existed)
            unlink (pathOf (step.kept));
    }
    syncFolders (steps);
    return {};
}

juce::String writeBytes (PendingFile& file, const void* data, size_t numBytes)
{
    juce::String error;
    auto out = file.open (error);
    if (out == nullptr)
        return error;
    out->write (data, numBytes);
    return out->close();
}
} // namespace bw::render
