#pragma once

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses" // in the atom iteration macros
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bw::test
{
// A host of the kind LV2 hosts are, on lilv: it loads the shipped bundle from its folder, reads
// the plug-in's description as the world of Turtle files it is, and talks to an instance only
// through its ports and messages (patch:Get and patch:Set on the control ports, presets and
// state through lilv). No code of the product or of its framework is involved on the host's side.
class GenericLv2Host
{
public:
    // The folder that holds the bundle; error() says why a step failed.
    explicit GenericLv2Host (const juce::String& bundleFolder);
    ~GenericLv2Host();

    bool found() const { return plugin != nullptr; }
    const juce::String& error() const { return failure; }

    //==============================================================================
    // The description.
    LilvWorld* getWorld() const { return world; }
    const LilvPlugin* getPlugin() const { return plugin; }
    // The node of a parameter by its ID (the plug-in's URI, ":", the ID); free with lilv_node_free.
    LilvNode* parameterNode (const char* id) const;
    // The first object of subject's predicate as text ("" when there is none); URIs whole.
    std::string firstObject (const LilvNode* subject, const char* predicateUri) const;
    double firstNumber (const LilvNode* subject, const char* predicateUri, double whenAbsent) const;
    bool holds (const LilvNode* subject, const char* predicateUri, const char* objectUri) const;
    // The parameter's scale points, label by value.
    std::map<double, std::string> scalePoints (const LilvNode* subject) const;

    // The presets that apply to the plug-in: URI and label, ordered by URI.
    std::vector<std::pair<std::string, std::string>> presets() const;

    //==============================================================================
    // The instance.
    bool instantiate (double sampleRate, int maxBlockFrames);

    // What goes into the next block's control input.
    void sendGet();                // every property
    void sendGet (const char* id); // one
    void sendSet (const char* id, float value);
    void sendSet (const char* id, int32_t value);

    // A patch:Set the plug-in sent: its value and whether it came as atom:Int (else atom:Float).
    struct Value
    {
        double value = 0.0;
        bool isInt = false;
    };
    struct Message
    {
        std::string id;
        Value value;
    };

    // Runs one block of frames (up to the largest block) of the given audio, or of silence, with
    // the messages sent since the last one; returns the patch:Set messages of the control output,
    // in order. With armWatch the real-time watch is armed exactly around the plug-in's run call;
    // the host's own work before and after it does not count.
    std::vector<Message> run (int frames, bool armWatch = false);

    float latencyPort() const { return latency; }
    float* audioInput (int channel) { return audioIn[(size_t) channel].data(); }
    const float* audioOutput (int channel) const { return audioOut[(size_t) channel].data(); }

    // Applies a preset through lilv as hosts do (the preset's state handed to the instance).
    bool applyPreset (const std::string& uri);
    // The instance's state through lilv, and back.
    LilvState* saveState();
    bool restoreState (const LilvState* state);

    std::string idOf (LV2_URID urid) const;
    LV2_URID map (const char* uri);

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle, const char* uri);
    static const char* unmapCallback (LV2_URID_Unmap_Handle, LV2_URID urid);
    static const void* portValue (const char* symbol, void* user, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);

    void beginInput();
    void connectPorts();
    // A patch message of the given type, about the parameter id (nullptr: about the plug-in).
    void openMessage (LV2_URID type, const char* id, LV2_Atom_Forge_Frame& frame);

    juce::String failure;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<std::string> uris{ "" }; // URID n is uris[n]; 0 is no URID
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapFeature{ this, &GenericLv2Host::mapCallback };
    LV2_URID_Unmap unmapFeature{ this, &GenericLv2Host::unmapCallback };
    int32_t maxBlock = 0, minBlock = 1;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeatureEntry{}, unmapFeatureEntry{}, optionsFeatureEntry{}, boundedBlockFeatureEntry{};
    std::vector<const LV2_Feature*> features;

    std::vector<float> audioIn[2], audioOut[2];
    static constexpr size_t kAtomCapacity = 65536;
    std::vector<uint64_t> controlIn, controlOut; // 8-byte aligned atom buffers
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;

    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};
    bool inputOpen = false;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0, atomInt = 0, atomFloat = 0, atomObject = 0,
             atomBlank = 0, atomUrid = 0, atomChunk = 0, atomSequence = 0;
};
} // namespace bw::test
