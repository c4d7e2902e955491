#pragma once

#include <juce_core/juce_core.h>

namespace bw
{
// The file of this name directly inside folder. juce::File::getChildFile interprets its argument
// as a path: a name starting with '~' (a user preset called "~Test", a stem file "~x.wav") would
// leave the folder. Here the name is only ever a name: separators become '_' and it is appended
// to the folder's absolute path, where no part is expanded.
inline juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    auto safe = name.replaceCharacter ('/', '_').replaceCharacter ('\\', '_');
    if (safe.isEmpty() || safe == "." || safe == "..")
        safe = "_" + safe;
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + safe);
}
} // namespace bw
