// bw_test_child: a second (third, ...) OS process for the bus and log tests. It uses the product
// library exactly as a plug-in process would: the process-wide bus named by KLVN_BW_BUS, and the
// log under $HOME. It reads one command per line on stdin and answers with one line on stdout:
//
//   shmname                  the bus object name of this process (does not open the bus)
//                            (every bus command refuses to open the default bus "/klvn-bw-b1")
//   fault <name>             arm a one-shot failure of a call made while opening (FaultInjection.h)
//   status                   opens the bus if needed:
//                            mapped=<0|1> fd=<open|none> shmfds=<open /dev/shm descriptors> err=<errorText>
//   now                      the millisecond counter
//   claim [nowMs]            the claimed slot, or -1
//   release <slot>           ok
//   publish <slot> <heartbeat|now> <priority> <flags> <amount> <bandDb> [name...]
//                            every band gets bandDb; ok
//   read <slot>              ok prio=<p> flags=<f> amount=<a> band0=<b> band31=<b> name=<name>, or fail
//   slot <slot>              inuse=<0|1> hb=<heartbeat>
//   fresh <slot> [nowMs]     1 or 0
//   writer <slot> <count>    publishes the self-checking publications 1..count back to back;
//                            "started" after the first, "done" after the last
//   log [message...]         DiagLog::write; ok
//   flood <writer> <count>   DiagLog::write of count self-checking lines; done
//   log-counted [message...] DiagLog::write on a clock that only counts its pauses:
//                            ok waitedUs=<sum of the pauses> pauses=<number>
//   lock-log, unlock-log     takes (and gives back) the log's and its folder's locks, exclusively,
//                            as any process that can read them can; held, or error; ok
//   preset <path>            loads a user preset file into a processor (PresetLoad.h)
//   stress-start <n>, stress-report, stress-stop
//                            a busy plug-in process with n processors (StressSession.h)
//   exit                     ends the process

#include "bus/DiagLog.h"
#include "bus/SharedBus.h"
#include "tests/child/FaultInjection.h"
#include "tests/child/PresetLoad.h"
#include "tests/child/SelfCheck.h"
#include "tests/child/StressSession.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace
{
using bw::SharedBus;

// The rest of the line after the words read so far, without the separating space.
std::string restOfLine (std::istringstream& in)
{
    std::string rest;
    std::getline (in, rest);
    if (! rest.empty() && rest.front() == ' ')
        rest.erase (0, 1);
    return rest;
}

uint32_t timeArgument (std::istringstream& in)
{
    std::string word;
    if (! (in >> word) || word == "now")
        return juce::Time::getMillisecondCounter();
    return (uint32_t) std::strtoul (word.c_str(), nullptr, 0);
}

int openSharedMemoryDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir ("/proc/self/fd"))
    {
        while (const dirent* entry = readdir (dir))
        {
            char link[512] = {};
            const auto path = std::string ("/proc/self/fd/") + entry->d_name;
            if (readlink (path.c_str(), link, sizeof (link) - 1) > 0 && std::string (link).rfind ("/dev/shm/", 0) == 0)
                ++count;
        }
        closedir (dir);
    }
    return count;
}

int heldLog = -1, heldFolder = -1;

void unlockLog()
{
    for (int* fd : { &heldLog, &heldFolder })
        if (*fd >= 0)
        {
            close (*fd); // also gives the lock back
            *fd = -1;
        }
}

bool lockLog()
{
    const auto log = bw::DiagLog::logFile();
    heldFolder = open (log.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    heldLog = open (log.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (heldFolder >= 0 && heldLog >= 0 && flock (heldFolder, LOCK_EX | LOCK_NB) == 0 &&
        flock (heldLog, LOCK_EX | LOCK_NB) == 0)
        return true;
    unlockLog();
    return false;
}

std::string run (const std::string& line)
{
    std::istringstream in (line);
    std::string command;
    in >> command;

    if (command == "shmname")
        return bw::shmName();

    if (command == "fault")
    {
        std::string name;
        bw::test::Fault fault{};
        if (! (in >> name) || ! bw::test::faultFromName (name.c_str(), fault))
            return "error unknown fault";
        bw::test::armFault (fault);
        return "ok";
    }

    if (command == "now")
        return std::to_string (juce::Time::getMillisecondCounter());

    if (command == "log")
    {
        bw::DiagLog::write (juce::String::fromUTF8 (restOfLine (in).c_str()));
        return "ok";
    }

    if (command == "log-counted")
    {
        // Time passes only by the pauses, so the wait is counted, not timed.
        struct CountingClock final : bw::DiagLog::WaitClock
        {
            std::chrono::steady_clock::time_point now() override { return start + waited; }
            void pause (std::chrono::steady_clock::duration d) override
            {
                waited += d;
                ++pauses;
            }
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
            std::chrono::steady_clock::duration waited{};
            int pauses = 0;
        } clock;
        bw::DiagLog::write (juce::String::fromUTF8 (restOfLine (in).c_str()), clock);
        return "ok waitedUs=" +
               std::to_string (std::chrono::duration_cast<std::chrono::microseconds> (clock.waited).count()) +
               " pauses=" + std::to_string (clock.pauses);
    }

    if (command == "lock-log")
        return lockLog() ? "held" : "error cannot lock the log";

    if (command == "unlock-log")
    {
        unlockLog();
        return "ok";
    }

    if (command == "flood")
    {
        std::string writer;
        int count = 0;
        in >> writer >> count;
        for (int seq = 0; seq < count; ++seq)
            bw::DiagLog::write (juce::String (bw::test::floodMessage (writer, seq)));
        return "done";
    }

    // Tests must never touch the bus of the instances running on this computer.
    if (std::string (bw::shmName()) == "/klvn-bw-b1")
        return "error refusing to open the default bus";

    if (command == "preset")
        return bw::test::runPresetLoad (restOfLine (in));

    auto& bus = SharedBus::get();

    if (command.rfind ("stress-", 0) == 0)
    {
        int count = 0;
        in >> count;
        return bw::test::runStressCommand (command, count);
    }

    if (command == "status")
    {
        return "mapped=" + std::to_string (bus.mapped ? 1 : 0) + " fd=" + (bus.fd >= 0 ? "open" : "none") +
               " shmfds=" + std::to_string (openSharedMemoryDescriptors()) + " err=" + bus.errorText;
    }

    if (command == "claim")
        return std::to_string (bus.claimSlot (timeArgument (in)));

    int slot = 0;
    if (! (in >> slot))
        return "error missing slot";

    if (command == "release")
    {
        bus.releaseSlot (slot);
        return "ok";
    }

    if (command == "publish")
    {
        const auto heartbeat = timeArgument (in);
        std::string priority, flags, amount, band;
        in >> priority >> flags >> amount >> band;
        const auto name = restOfLine (in);
        float bands[bw::kNumBands];
        for (auto& b : bands)
            b = std::strtof (band.c_str(), nullptr);
        bus.publish (slot, name.c_str(), std::strtof (priority.c_str(), nullptr), bands,
                     (uint32_t) std::strtoul (flags.c_str(), nullptr, 0), std::strtof (amount.c_str(), nullptr),
                     heartbeat);
        return "ok";
    }

    if (command == "read")
    {
        bw::SlotSnapshot snapshot;
        if (! bus.readSlot (slot, snapshot))
            return "fail";
        char text[256];
        std::snprintf (text, sizeof (text), "ok prio=%g flags=%u amount=%g band0=%g band31=%g name=%s",
                       (double) snapshot.priority, snapshot.flags, (double) snapshot.amount, (double) snapshot.bands[0],
                       (double) snapshot.bands[bw::kNumBands - 1], snapshot.name);
        return text;
    }

    if (command == "slot")
        return "inuse=" + std::to_string (bus.isInUse (slot) ? 1 : 0) + " hb=" + std::to_string (bus.heartbeat (slot));

    if (command == "fresh")
        return bus.isFresh (slot, timeArgument (in)) ? "1" : "0";

    if (command == "writer")
    {
        uint32_t count = 0;
        in >> count;
        for (uint32_t g = 1; g <= count && g < bw::test::kMaxPublication; ++g)
        {
            const auto p = bw::test::makePublication (g);
            bus.publish (slot, p.name, p.priority, p.bands, p.flags, p.amount, juce::Time::getMillisecondCounter());
            if (g == 1)
                std::cout << "started" << std::endl;
        }
        return "done";
    }

    // Publishes back to back for the given time, so that a reader overlaps the writing however
    // the machine schedules the two processes; answers with the last publication.
    if (command == "writer-for")
    {
        int milliseconds = 0;
        in >> milliseconds;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        uint32_t g = 1;
        for (;; ++g)
        {
            const auto p = bw::test::makePublication (g);
            bus.publish (slot, p.name, p.priority, p.bands, p.flags, p.amount, juce::Time::getMillisecondCounter());
            if (g == 1)
                std::cout << "started" << std::endl;
            if (g + 1 >= bw::test::kMaxPublication || ((g & 0xff) == 0 && std::chrono::steady_clock::now() > end))
                break;
        }
        return "done " + std::to_string (g);
    }

    return "error " + line;
}
} // namespace

int main()
{
    std::string line;
    while (std::getline (std::cin, line))
    {
        if (line == "exit")
            break;
        std::cout << run (line) << std::endl;
    }
    bw::test::runStressCommand ("stress-stop", 0); // threads must not outlive main
    return 0;
}
