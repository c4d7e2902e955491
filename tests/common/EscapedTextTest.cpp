// Outside text in a line of our own: whatever bytes a name carries, the result is one line of
// valid UTF-8 that shows what the name held.
#include "common/EscapedText.h"

#include <gtest/gtest.h>

#include <string>

TEST (EscapedText, ControlCharactersAndBytesThatAreNotUtf8BecomeVisibleEscapes)
{
    const struct
    {
        const char* what;
        // The zero-byte row needs std::string with an explicit count of 3, since a plain literal
        // would end at the zero. A b after a hex escape is spelled \x62, or it would be read as
        // another hex digit.
        std::string text, written;
    } cases[] = {
        { "plain and German text stays", "Bl\xc3\xa4ser \xe2\x80\x93 Gitarre \xf0\x9f\x8e\xb8",
          "Bl\xc3\xa4ser \xe2\x80\x93 Gitarre \xf0\x9f\x8e\xb8" },
        { "line feed, return, tab", "a\nb\rc\td", "a\\nb\\rc\\td" },
        { "other C0 controls and DEL", "bell\x07 esc\x1b[2J del\x7f", "bell\\x07 esc\\x1b[2J del\\x7f" },
        { "a backslash is doubled", "back\\slash \\n", "back\\\\slash \\\\n" },
        { "C1 controls", "next\xc2\x85line\xc2\x9f", "next\\u0085line\\u009f" },
        { "line and paragraph separators", "a\xe2\x80\xa8\x62\xe2\x80\xa9", "a\\u2028b\\u2029" },
        { "the first character after C1 stays", "\xc2\xa0", "\xc2\xa0" },
        { "bytes that are no UTF-8", "Bass\xff\xfe", "Bass\\xff\\xfe" },
        { "a stray continuation byte", "a\x80\x62", "a\\x80b" },
        { "a sequence cut short", "x\xc3", "x\\xc3" },
        { "a sequence cut short before a character", "x\xe2\x82\x79", "x\\xe2\\x82y" },
        { "an overlong form", "\xc0\xaf", "\\xc0\\xaf" },
        { "a UTF-16 surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80" },
        { "a zero byte inside", std::string ("a\0b", 3), "a\\x00b" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (bw::escapedText (c.text.data(), c.text.size()), c.written);
    }
}

TEST (EscapedText, AStringComesBackAsOneLineOfValidUtf8)
{
    // The line feed is followed by text shaped like a log entry, which must not start a line of
    // its own.
    const char raw[] = "Kick\n2026-03-01 14:05:09.042 [pid 1] STOP slot=0\x80";
    const auto text = juce::String::fromUTF8 (raw, (int) sizeof (raw) - 1);
    const auto escaped = bw::escapedText (text);
    EXPECT_EQ (escaped, "Kick\\n2026-03-01 14:05:09.042 [pid 1] STOP slot=0\\x80");
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (escaped.toRawUTF8(), (int) escaped.getNumBytesAsUTF8()));
    EXPECT_EQ (bw::escapedText (juce::String()), juce::String());
}
