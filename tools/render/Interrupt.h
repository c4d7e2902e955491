#pragma once

namespace bw::render
{
// Every signal that would end the process and can be caught: Ctrl-C, SIGTERM, SIGHUP (the
// terminal closed), SIGQUIT, SIGPIPE, the resource limits, the user and real-time signals. The
// first one only raises a flag; the run polls it and ends the ordinary way, so every temporary file
// is removed and no earlier result is touched. Another one while the run is still stopping ends
// the process at once, by that signal, after removing the temporary files itself. A crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, ...) removes them too before the process dies of it.
void installInterruptHandler();
bool interruptRequested() noexcept;

// The temporary files a signal must not leave behind, kept where a signal handler can reach them
// without taking a lock or allocating. A path is registered when its file is created and released
// once it was renamed or deleted; -1 when it cannot be held (the table is full or the path too
// long), and release ignores -1.
int registerTemporaryFile (const char* path) noexcept;
void releaseTemporaryFile (int slot) noexcept;

// While one exists, every signal only asks the run to stop, even a repeated one: what it guards
// (the final renames) is never cut in half.
class UninterruptedSection
{
public:
    UninterruptedSection() noexcept;
    ~UninterruptedSection();
    UninterruptedSection (const UninterruptedSection&) = delete;
    UninterruptedSection& operator= (const UninterruptedSection&) = delete;
};
} // namespace bw::render
