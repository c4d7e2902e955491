// lilv, serd, sord and sratom, the libraries of JUCE's LV2 host, as the framework ships them.
#include <juce_audio_processors/juce_audio_processors_lv2_libs.cpp>
