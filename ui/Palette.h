#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bw::ui
{
// The one dark palette of the editor and its displays. C++17 inline constants: a single object
// per colour for the whole program, initialised before anything in a translation unit that
// includes this header can use it.
namespace col
{
inline const juce::Colour bg (0xFF0C0D10u);
inline const juce::Colour panel (0xFF121419u);
inline const juce::Colour panelHi (0xFF171A20u);
inline const juce::Colour raised (0xFF1E222Au);
inline const juce::Colour outline (0xFF252932u);
inline const juce::Colour outlineHi (0xFF3A404Cu);
inline const juce::Colour grid (0x14FFFFFFu);
inline const juce::Colour text (0xFFE9EAEEu);
inline const juce::Colour textDim (0xFF9AA0ABu);
inline const juce::Colour textFaint (0xFF5F6570u);
inline const juce::Colour accent (0xFFFF7D33u);
inline const juce::Colour hot (0xFFFF4A2Eu);
inline const juce::Colour spectrum (0xFFBFCAD9u);
inline const juce::Colour threat (0xFFD9607Au);
} // namespace col

// The product's font: JUCE's default sans-serif, picked by style name. Callers pass a size
// already multiplied by their UI scale.
juce::Font font (float size, bool bold);

// Lightening and darkening with exact truncation: each channel becomes trunc(255 - (255 - c) / (1 + k))
// or trunc(c / (1 + k)). juce::Colour::brighter/darker multiply by a rounded float reciprocal and
// land one step low whenever the quotient is a whole number (33.darker(0.1) gives 29, not 30).
juce::Colour brighter (juce::Colour c, float amount) noexcept;
juce::Colour darker (juce::Colour c, float amount) noexcept;

// Width of a single line of text as JUCE's glyph arrangement measures it (whitespace included),
// the measure the displays size their legends and badges by.
float textWidth (const juce::Font& f, const juce::String& text);
} // namespace bw::ui
