#pragma once

#include "common/EscapedText.h"
#include "ui/Palette.h"

#include <cmath>

// Small text helpers the parts of the picture share.
namespace bw::render::picture
{
// A stem's name or a path as the picture shows it: escaped as in the log and the report, so a
// control character in a name shows as what it is.
inline juce::String shownName (const juce::String& outside)
{
    return bw::escapedText (outside);
}

inline juce::String minusSign()
{
    return juce::String::fromUTF8 ("\xe2\x88\x92"); // U+2212, as the product's axis labels write it
}

inline juce::String enDash()
{
    return juce::String::fromUTF8 ("\xe2\x80\x93");
}

inline juce::String middleDot()
{
    return juce::String::fromUTF8 (" \xc2\xb7 ");
}

// The product's card title: small bold capitals with a little extra spacing.
inline juce::Font titleFont()
{
    return bw::ui::font (10.0f, true).withExtraKerningFactor (0.08f);
}

inline juce::String dbLabel (int db)
{
    return db < 0 ? minusSign() + juce::String (-db) : juce::String (db);
}

inline juce::String oneDecimal (float v)
{
    const auto text = juce::String (std::abs (v), 1);
    return (v < 0.0f && text.getDoubleValue() != 0.0 ? minusSign() : juce::String()) + text;
}

// With an explicit sign: "+1.2", "−8.0", "0.0".
inline juce::String signedDb (float v)
{
    const auto text = juce::String (std::abs (v), 1);
    if (text.getDoubleValue() == 0.0)
        return text;
    return (v < 0.0f ? minusSign() : juce::String ("+")) + text;
}
} // namespace bw::render::picture
