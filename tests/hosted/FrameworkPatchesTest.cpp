// What our framework patches promise beyond "no lock on the audio thread" (patches/juce/): a
// parameter's listeners are still all called, never after removeListener has returned, may remove
// listeners from inside a notification, UI attachments still follow changes from any thread, a
// hosted VST3 gets its track name within its own buffer, whatever the name holds, and a String
// keeps UTF-8 that is not valid inside its own bytes.
#include "tests/hosted/HostedPlugin.h"
#include "tests/support/RealtimeWatch.h"
#include "tests/support/TestEnvironment.h"
#include "tools/host/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override
    {
        ++calls;
        // A slow listener: a removal that does not wait for the notification under way returns
        // while this one is still running.
        for (const auto until = juce::Time::getHighResolutionTicks() + busyTicks;
             juce::Time::getHighResolutionTicks() < until;)
            ;
        if (removed)
            ++callsAfterRemoval;
        if (onChange)
            onChange();
    }
    void parameterGestureChanged (int, bool) override {}

    std::atomic<int> calls{ 0 }, callsAfterRemoval{ 0 };
    std::atomic<bool> removed{ false };
    std::function<void()> onChange;
    juce::int64 busyTicks = 0;
};

juce::AudioParameterFloat makeParameter()
{
    return juce::AudioParameterFloat (juce::ParameterID{ "p", 1 }, "P", 0.0f, 1.0f, 0.5f);
}
} // namespace

TEST (FrameworkPatches, ParameterNotificationReachesEveryListenerWithoutLockOrAllocation)
{
    auto parameter = makeParameter();
    CountingListener a, b, c;
    for (auto* l : { &a, &b, &c })
        parameter.addListener (l);

    size_t allocations = 0, locks = 0;
    {
        const bw::test::RealtimeScope scope;
        for (int i = 0; i < 10; ++i)
            parameter.setValueNotifyingHost ((float) i / 10.0f);
        allocations = scope.allocations();
        locks = scope.locks();
    }
    if (bw::test::watchesHeap())
    {
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (locks, 0u);
    }
    for (auto* l : { &a, &b, &c })
        EXPECT_EQ (l->calls.load(), 10);
    for (auto* l : { &a, &b, &c })
        parameter.removeListener (l);
}

TEST (FrameworkPatches, ARemovedListenerIsNeverCalledAfterRemoveListenerReturns)
{
    auto parameter = makeParameter();
    CountingListener steady;
    parameter.addListener (&steady);
    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            // Automation as a host sends it: a change now and then, not back to back.
            for (int i = 0; ! stop; ++i)
            {
                parameter.setValueNotifyingHost ((float) (i % 100) / 100.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
        });

    std::vector<std::unique_ptr<CountingListener>> listeners;
    for (int round = 0; round < 200; ++round)
    {
        listeners.push_back (std::make_unique<CountingListener>());
        auto& l = *listeners.back();
        l.busyTicks = juce::Time::getHighResolutionTicksPerSecond() / 10000; // 100 us
        parameter.addListener (&l);
        // Removed while its first notification is under way on the other thread.
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        while (l.calls == 0 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        parameter.removeListener (&l);
        l.removed = true;
    }
    stop = true;
    audio.join();
    parameter.removeListener (&steady);

    int late = 0, called = 0;
    for (const auto& l : listeners)
    {
        late += l->callsAfterRemoval;
        called += l->calls > 0 ? 1 : 0;
    }
    EXPECT_EQ (late, 0);
    EXPECT_EQ (called, (int) listeners.size()) << "a listener was never notified while it was there";
    EXPECT_GT (steady.calls.load(), 0);
}

TEST (FrameworkPatches, AListenerMayRemoveListenersDuringANotification)
{
    auto parameter = makeParameter();
    CountingListener first, second;
    // Listeners are called last-added first: second runs first and removes both.
    parameter.addListener (&first);
    parameter.addListener (&second);
    second.onChange = [&]
    {
        parameter.removeListener (&second);
        parameter.removeListener (&first);
        first.removed = true;
    };
    parameter.setValueNotifyingHost (0.2f);
    EXPECT_EQ (second.calls.load(), 1);
    EXPECT_EQ (first.calls.load(), 0) << "removed during the notification, still called in it";
    parameter.setValueNotifyingHost (0.7f);
    EXPECT_EQ (second.calls.load(), 1);
    EXPECT_EQ (first.callsAfterRemoval.load(), 0);
}

TEST (FrameworkPatches, AttachmentFollowsChangesFromAnyThread)
{
    auto parameter = makeParameter();
    std::vector<float> seen;
    juce::ParameterAttachment attachment (parameter, [&] (float v) { seen.push_back (v); });

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.25f));
    ASSERT_EQ (seen.size(), 1u) << "a change on the message thread reaches the control at once";
    EXPECT_FLOAT_EQ (seen.back(), 0.25f);

    std::thread other ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.75f)); });
    other.join();
    EXPECT_EQ (seen.size(), 1u) << "a change on another thread reaches the control on the message thread";
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (seen.size() < 2 && juce::Time::getMillisecondCounter() < deadline)
        bw::host::runMessageLoopFor (10);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_FLOAT_EQ (seen.back(), 0.75f);
}

// The track name a host hands to a VST3 plug-in goes into the plug-in's String128: 127 UTF-16 units
// and the terminating zero. Each instance takes its automatic preset for the name it received and
// logs that name in full, so the log shows what arrived. A longer name used to be written past the
// plug-in's buffer, over its stack; bytes that are not UTF-8 threw out of the host.
TEST (FrameworkPatches, Vst3TrackNameReachesThePluginCutToItsBuffer)
{
    const auto clef = juce::String::charToString ((juce::juce_wchar) 0x1d11e); // two UTF-16 units
    const auto as = [] (int n) { return juce::String::repeatedString ("a", n); };
    const char invalid[] = "Bass\xff\xfe";
    const struct
    {
        const char* what;
        juce::String name, received; // received: the start of what the plug-in logs
        bool exact;
    } cases[] = {
        { "200 characters", "Kick " + juce::String::repeatedString ("x", 195),
          "Kick " + juce::String::repeatedString ("x", 122), true },
        { "a pair that would end past unit 127", as (126) + clef + "z", as (126), true },
        { "a pair that ends at unit 127", as (125) + clef, as (125) + clef, true },
        { "127 characters", as (127), as (127), true },
        { "bytes that are no UTF-8", juce::String::fromUTF8 (invalid, (int) sizeof (invalid) - 1), "Bass", false },
    };

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        plugins.push_back (bw::test::loadBuiltPlugin (bw::test::Format::vst3, 48000.0, 512, error));
        ASSERT_NE (plugins.back(), nullptr) << error;
        juce::AudioProcessor::TrackProperties properties;
        properties.name = c.name;
        plugins.back()->updateTrackProperties (properties);
    }

    auto arrived = [] (const juce::String& start, bool exact)
    {
        for (const auto& line : bw::test::logLines())
            if (line.contains ("] AUTOPRESET '" + start + (exact ? "' -> " : "")))
                return true;
        return false;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    for (bool all = false; ! all && juce::Time::getMillisecondCounter() < deadline;)
    {
        bw::host::runMessageLoopFor (50);
        all = true;
        for (const auto& c : cases)
            all = all && arrived (c.received, c.exact);
    }
    for (const auto& c : cases)
        EXPECT_TRUE (arrived (c.received, c.exact)) << c.what << ": expected '" << c.received << "'\n"
                                                    << bw::test::logLines().joinIntoString ("\n");
}

// A String made from UTF-8 without a length (and so every String the framework makes from a name
// the system hands it: a directory entry, HOME) holds the bytes as given, all of them inside its
// storage. Such text used to be measured by decoding it, which counts bytes that are no UTF-8
// short, and copied up to its terminating zero: past the storage. A String whose storage already
// holds a length keeps its address when asked for that length.
TEST (FrameworkPatches, StringFromUtf8HoldsEveryByteInsideItsStorage)
{
    const struct
    {
        const char* what;
        const char* bytes;
    } texts[] = {
        { "valid text", "Bl\xc3\xa4ser \xe2\x80\x93 \xf0\x9d\x84\x9e" },
        { "a stray continuation byte", "\x80xyz" },
        { "an overlong zero", "A\xc0\x80XYZ" },
        { "overlong spaces", "\xf0\x80\x80\xa0\xf0\x80\x80\xa0x" },
        { "bytes that start no sequence", "a\xfe\xffz" },
    };
    const struct
    {
        const char* how;
        juce::String (*make) (const char*);
    } makers[] = {
        { "fromUTF8", [] (const char* t) { return juce::String::fromUTF8 (t); } },
        { "CharPointer_UTF8", [] (const char* t) { return juce::String (juce::CharPointer_UTF8 (t)); } },
        { "StringRef", [] (const char* t) { return juce::String (juce::StringRef (t)); } },
    };
    for (const auto& text : texts)
        for (const auto& maker : makers)
        {
            SCOPED_TRACE (std::string (text.what) + " through " + maker.how);
            auto s = maker.make (text.bytes);
            const auto* stored = s.toRawUTF8();
            EXPECT_EQ (std::string (stored), std::string (text.bytes));
            s.preallocateBytes (std::strlen (stored));
            EXPECT_EQ (s.toRawUTF8(), stored) << "the text ran past its storage";
        }
}

// Moving on by one character steps over the continuation bytes that are there. A lead byte that
// announces three of them, followed by none, used to take the next three bytes along, and at the
// end of the text the terminating zero and what lies behind it.
TEST (FrameworkPatches, SteppingThroughASequenceCutShortStaysInsideTheText)
{
    const auto bytesOf = [] (const juce::String& s) { return std::string (s.toRawUTF8()); };
    const auto inMiddle = juce::String::fromUTF8 ("ab\xf1xy", 5);
    const auto atEnd = juce::String::fromUTF8 ("ab\xf1", 3);

    EXPECT_EQ (bytesOf (inMiddle.substring (3)), "xy");
    EXPECT_EQ (bytesOf (inMiddle.substring (2, 3)), "\xf1");
    EXPECT_EQ (inMiddle[3], (juce::juce_wchar) 'x');
    EXPECT_EQ (bytesOf (atEnd.substring (3)), "");
    EXPECT_EQ (bytesOf (atEnd.paddedLeft ('-', 5)), "--ab\xf1");
}

// Texts end at their terminating zeros, not where a stray continuation byte or an overlong zero
// reads as character 0: two paths that share everything up to such a byte used to compare equal,
// and a folder below it could not be made (its parent looked like the folder itself).
TEST (FrameworkPatches, TextsThatDifferAfterAByteThatIsNoUtf8AreDifferent)
{
    const auto text = [] (const std::string& bytes)
    { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); };
    const struct
    {
        const char* what;
        std::string bytes;
    } zeros[] = { { "a stray continuation byte", "\x80" }, { "an overlong zero", "\xc0\x80" } };
    for (const auto& zero : zeros)
    {
        SCOPED_TRACE (zero.what);
        const auto stem = text ("Kick" + zero.bytes), left = text ("Kick" + zero.bytes + " links"),
                   right = text ("Kick" + zero.bytes + " rechts");
        EXPECT_NE (left, right);
        EXPECT_FALSE (left.equalsIgnoreCase (right));
        EXPECT_LT (stem.compare (left), 0);
        EXPECT_GT (left.compare (stem), 0);
        EXPECT_FALSE (stem.startsWith (left));
        EXPECT_EQ (left, text ("Kick" + zero.bytes + " links"));

        const auto folder = bw::test::homeFolder().getChildFile (left).getChildFile ("Sub");
        EXPECT_NE (folder, folder.getParentDirectory());
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (folder.isDirectory());
        folder.getParentDirectory().deleteRecursively();
    }
}
