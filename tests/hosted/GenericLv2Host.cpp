/*
 * Loads one LV2 plug-in through lilv and drives it as a plain LV2 host would, exchanging
 * parameters as patch messages in atom sequences. The constructor finds the plug-in in a bundle
 * folder, and its metadata can be queried from then on. instantiate() must succeed before messages
 * are sent, because it allocates the port buffers and opens the first input sequence. After that,
 * the sendGet and sendSet calls add to the open sequence, and run() hands it to the plug-in,
 * returns the plug-in's patch:Set answers and opens the next one. URIDs on both sides come from
 * one table in the host, so ids in ports, options and saved state agree.
 */
#include "tests/hosted/GenericLv2Host.h"

#include "tests/support/RealtimeWatch.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bw::test
{
namespace
{
const std::string kPluginUri (BW_LV2_URI);

// Parameters are named by the plug-in URI, a colon and the id; idOf() undoes exactly this form, so
// the two must change together.
std::string parameterUri (const char* id)
{
    return kPluginUri + ":" + id;
}

// Frees a lilv node when it goes out of scope.
struct Node
{
    // Owned by this struct. Copying a Node would free the same lilv node twice, so it is only ever
    // built in place.
    LilvNode* node;
    ~Node() { lilv_node_free (node); }
    operator const LilvNode*() const { return node; }
};
} // namespace

GenericLv2Host::GenericLv2Host (const juce::String& bundleFolder)
{
    world = lilv_world_new();
    {
        const Node path{ lilv_new_string (world, bundleFolder.toRawUTF8()) };
        // Must come before lilv_world_load_all, which reads this option. It replaces the default
        // search path, so a copy of the plug-in installed elsewhere on the system is not picked up
        // instead.
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    }
    lilv_world_load_all (world);
    const Node uri{ lilv_new_uri (world, kPluginUri.c_str()) };
    // The plugin pointer belongs to the world and is not freed on its own. When it is null the
    // object stays usable: presets() returns nothing and instantiate() returns false.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
        failure = "lilv finds no " + juce::String (kPluginUri) + " in " + bundleFolder;

    patchGet = map (LV2_PATCH__Get);
    patchSet = map (LV2_PATCH__Set);
    patchProperty = map (LV2_PATCH__property);
    patchValue = map (LV2_PATCH__value);
    atomInt = map (LV2_ATOM__Int);
    atomFloat = map (LV2_ATOM__Float);
    atomObject = map (LV2_ATOM__Object);
    atomBlank = map (LV2_ATOM__Blank);
    atomUrid = map (LV2_ATOM__URID);
    atomChunk = map (LV2_ATOM__Chunk);
    atomSequence = map (LV2_ATOM__Sequence);
    // Initialising the forge maps its own atom types through mapFeature, so they land in the same
    // table as the ids above.
    lv2_atom_forge_init (&forge, &mapFeature);
}

GenericLv2Host::~GenericLv2Host()
{
    // An instance that exists was also activated, even if instantiate() returned false over a port
    // problem, so deactivating here is balanced. The world goes last because the plug-in
    // description belongs to it.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

//==============================================================================
LV2_URID GenericLv2Host::map (const char* uri)
{
    // A new URI gets the index it is about to take in uris, so the table works in both directions:
    // with 5 entries present, the next URI becomes 5 and is stored at uris[5]. A URI seen before
    // keeps its id. Index 0 must stay occupied by a filler, since LV2 reserves URID 0 and the
    // lookups below treat it as unknown.
    const auto [entry, inserted] = urids.emplace (uri, (LV2_URID) uris.size());
    if (inserted)
        uris.push_back (uri);
    return entry->second;
}

LV2_URID GenericLv2Host::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<GenericLv2Host*> (handle)->map (uri);
}

const char* GenericLv2Host::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& all = static_cast<GenericLv2Host*> (handle)->uris;
    return urid > 0 && urid < all.size() ? all[urid].c_str() : nullptr;
}

// Shortens a parameter's URI to its bare id, so the plug-in URI followed by ":gain" gives "gain".
// Other URIs come back whole, and an id that was never mapped gives "?".
std::string GenericLv2Host::idOf (LV2_URID urid) const
{
    if (urid == 0 || urid >= uris.size())
        return "?";
    const auto& uri = uris[urid];
    return uri.rfind (kPluginUri + ":", 0) == 0 ? uri.substr (kPluginUri.size() + 1) : uri;
}

//==============================================================================
LilvNode* GenericLv2Host::parameterNode (const char* id) const
{
    // The caller owns the returned node and must free it.
    return lilv_new_uri (world, parameterUri (id).c_str());
}

std::string GenericLv2Host::firstObject (const LilvNode* subject, const char* predicateUri) const
{
    const Node predicate{ lilv_new_uri (world, predicateUri) };
    const Node value{ lilv_world_get (world, subject, predicate, nullptr) };
    return value.node != nullptr ? lilv_node_as_string (value) : "";
}

// Integer and float literals both count; a missing or non-numeric value gives whenAbsent. The
// number passes through a float, so 0.1 comes back as about 0.10000000149 and needs a tolerance
// when compared.
double GenericLv2Host::firstNumber (const LilvNode* subject, const char* predicateUri, double whenAbsent) const
{
    const Node predicate{ lilv_new_uri (world, predicateUri) };
    const Node value{ lilv_world_get (world, subject, predicate, nullptr) };
    if (value.node == nullptr || ! (lilv_node_is_float (value) || lilv_node_is_int (value)))
        return whenAbsent;
    return lilv_node_as_float (value);
}

bool GenericLv2Host::holds (const LilvNode* subject, const char* predicateUri, const char* objectUri) const
{
    const Node predicate{ lilv_new_uri (world, predicateUri) };
    const Node object{ lilv_new_uri (world, objectUri) };
    return lilv_world_ask (world, subject, predicate, object);
}

std::map<double, std::string> GenericLv2Host::scalePoints (const LilvNode* subject) const
{
    std::map<double, std::string> points;
    const Node predicate{ lilv_new_uri (world, LV2_CORE__scalePoint) };
    LilvNodes* nodes = lilv_world_find_nodes (world, subject, predicate, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const auto* point = lilv_nodes_get (nodes, i);
        // The map sorts the points by value. Points with the same value overwrite one another, and
        // one without a number is filed under -1.
        points[firstNumber (point, LILV_NS_RDF "value", -1.0)] = firstObject (point, LILV_NS_RDFS "label");
    }
    lilv_nodes_free (nodes);
    return points;
}

std::vector<std::pair<std::string, std::string>> GenericLv2Host::presets() const
{
    std::vector<std::pair<std::string, std::string>> found;
    if (plugin == nullptr)
        return found;
    const Node presetClass{ lilv_new_uri (world, LV2_PRESETS__Preset) };
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // A preset's label and values may sit in a file of their own that loading the bundles does
        // not read, so the resource is loaded before its label is queried. This also puts the
        // values where applyPreset() looks for them.
        lilv_world_load_resource (world, preset);
        found.emplace_back (lilv_node_as_uri (preset), firstObject (preset, LILV_NS_RDFS "label"));
    }
    lilv_nodes_free (related);
    // lilv promises no useful order; sorting by URI makes the result repeatable.
    std::sort (found.begin(), found.end());
    return found;
}

//==============================================================================
bool GenericLv2Host::instantiate (double sampleRate, int maxBlockFrames)
{
    if (plugin == nullptr)
        return false;
    maxBlock = maxBlockFrames;
    // The options hold pointers to maxBlock and minBlock, not their values, so both must outlive
    // the plug-in's use of them. The zeroed last entry ends the array.
    options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    mapFeatureEntry = { LV2_URID__map, &mapFeature };
    unmapFeatureEntry = { LV2_URID__unmap, &unmapFeature };
    optionsFeatureEntry = { LV2_OPTIONS__options, options.data() };
    boundedBlockFeatureEntry = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2 expects a null-terminated array of pointers. The entries are members because saveState()
    // and restoreState() pass the same array again later.
    features = { &mapFeatureEntry, &unmapFeatureEntry, &optionsFeatureEntry, &boundedBlockFeatureEntry, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        failure = "lilv could not instantiate the plug-in";
        return false;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        audioIn[ch].assign ((size_t) maxBlockFrames, 0.0f);
        audioOut[ch].assign ((size_t) maxBlockFrames, 0.0f);
    }
    // Backing the atom buffers with uint64_t gives them the 8-byte alignment that atoms require.
    // All buffers get their size before connectPorts(), because the plug-in keeps the raw
    // addresses and a later reallocation would leave it with stale ones.
    controlIn.assign (kAtomCapacity / sizeof (uint64_t), 0);
    controlOut.assign (kAtomCapacity / sizeof (uint64_t), 0);
    connectPorts();
    lilv_instance_activate (instance);
    beginInput();
    // Port mismatches are only collected in failure, so the instance can exist and be active
    // although this returns false.
    return failure.isEmpty();
}

void GenericLv2Host::connectPorts()
{
    const std::pair<const char*, void*> ports[] = {
        { "audio_in_1", audioIn[0].data() },
        { "audio_in_2", audioIn[1].data() },
        { "audio_out_1", audioOut[0].data() },
        { "audio_out_2", audioOut[1].data() },
        { "in", controlIn.data() },
        { "out", controlOut.data() },
        { "latency", &latency },
        { "freeWheeling", &freeWheeling },
        { "enabled", &enabled },
    };
    for (const auto& [symbol, buffer] : ports)
    {
        // Ports are looked up by symbol, so their order in the plug-in does not matter.
        const Node name{ lilv_new_string (world, symbol) };
        if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, name))
            lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), buffer);
        else
            failure << "no port " << symbol << "; ";
    }
    // The lookup above catches a missing port; the count catches an extra one, which would
    // otherwise run unconnected.
    if ((int) lilv_plugin_get_num_ports (plugin) != (int) std::size (ports))
        failure << "the plug-in has " << (int) lilv_plugin_get_num_ports (plugin) << " ports; ";
}

void GenericLv2Host::beginInput()
{
    // Setting the buffer rewinds the forge to its start and drops open frames. The sequence frame
    // is a member because the sequence stays open across the send calls until run() closes it.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()), kAtomCapacity);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    inputOpen = true;
}

// Starts an event at frame 0 of the next block and leaves its object open for more keys. The forge
// keeps the address of frame, so the caller's variable must live until the matching pop. With a
// null id no property is written, which makes a Get that names no single parameter.
void GenericLv2Host::openMessage (LV2_URID type, const char* id, LV2_Atom_Forge_Frame& frame)
{
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, type);
    if (id == nullptr)
        return;
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, map (parameterUri (id).c_str()));
}

void GenericLv2Host::sendGet()
{
    LV2_Atom_Forge_Frame frame;
    openMessage (patchGet, nullptr, frame);
    lv2_atom_forge_pop (&forge, &frame);
}

void GenericLv2Host::sendGet (const char* id)
{
    LV2_Atom_Forge_Frame frame;
    openMessage (patchGet, id, frame);
    lv2_atom_forge_pop (&forge, &frame);
}

void GenericLv2Host::sendSet (const char* id, float value)
{
    LV2_Atom_Forge_Frame frame;
    openMessage (patchSet, id, frame);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
}

// The overload decides the atom type on the wire: sendSet (id, 1) sends an Int, sendSet (id, 1.0f)
// a Float.
void GenericLv2Host::sendSet (const char* id, int32_t value)
{
    LV2_Atom_Forge_Frame frame;
    openMessage (patchSet, id, frame);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_int (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
}

std::vector<GenericLv2Host::Message> GenericLv2Host::run (int frames, bool armWatch)
{
    std::vector<Message> messages;
    // Leaves before the input is closed, so messages already queued wait for the next accepted
    // call.
    if (instance == nullptr || frames > maxBlock)
        return messages;
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    inputOpen = false;
    // An output sequence is handed over as an empty chunk of its capacity.
    auto* out = reinterpret_cast<LV2_Atom*> (controlOut.data());
    // The plug-in overwrites this header with its own sequence, so it has to be set again before
    // each block. If the type is still a chunk afterwards, nothing was written and no messages are
    // read. The size excludes the 8-byte atom header.
    out->type = atomChunk;
    out->size = (uint32_t) (kAtomCapacity - sizeof (LV2_Atom));

    if (armWatch)
    {
        // The scope covers the plug-in's run call alone, so the allocations this host makes while
        // collecting messages are not counted.
        const RealtimeScope armed;
        lilv_instance_run (instance, (uint32_t) frames);
    }
    else
    {
        lilv_instance_run (instance, (uint32_t) frames);
    }

    if (out->type == atomSequence)
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (out);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            // Blank is the older type id for an object with the same layout, so both are accepted.
            if (event->body.type != atomObject && event->body.type != atomBlank)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // Keys that are not found leave their pointers null; the 0 ends the argument list.
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || property->type != atomUrid || value == nullptr)
                continue;
            // The second member of value records whether the plug-in sent an Int. Any other type
            // than Int or Float is still reported, as NaN, so the message does not vanish.
            Message message{ idOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body), {} };
            if (value->type == atomInt)
                message.value = { (double) reinterpret_cast<const LV2_Atom_Int*> (value)->body, true };
            else if (value->type == atomFloat)
                message.value = { (double) reinterpret_cast<const LV2_Atom_Float*> (value)->body, false };
            else
                message.value = { std::nan (""), false };
            messages.push_back (message);
        }
#pragma GCC diagnostic pop
    }
    beginInput();
    return messages;
}

//==============================================================================
const void* GenericLv2Host::portValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<GenericLv2Host*> (user);
    const float* value = std::strcmp (symbol, "freeWheeling") == 0 ? &host.freeWheeling
                         : std::strcmp (symbol, "enabled") == 0    ? &host.enabled
                                                                   : nullptr;
    *size = value != nullptr ? sizeof (float) : 0;
    *type = value != nullptr ? host.atomFloat : 0;
    return value;
}

void GenericLv2Host::setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<GenericLv2Host*> (user);
    // Values of another type or size are ignored and the port keeps what it had. The copy goes
    // through memcpy because the value comes as an untyped pointer.
    if (size != sizeof (float) || type != host.atomFloat)
        return;
    if (std::strcmp (symbol, "freeWheeling") == 0)
        std::memcpy (&host.freeWheeling, value, sizeof (float));
    else if (std::strcmp (symbol, "enabled") == 0)
        std::memcpy (&host.enabled, value, sizeof (float));
}

bool GenericLv2Host::applyPreset (const std::string& uri)
{
    const Node node{ lilv_new_uri (world, uri.c_str()) };
    LilvState* state = lilv_state_new_from_world (world, &mapFeature, node);
    if (state == nullptr)
        return false;
    // Without an instance this returns false, and the state is freed either way.
    const bool ok = restoreState (state);
    lilv_state_free (state);
    return ok;
}

// The caller owns the result and frees it with lilv_state_free. Needs a live instance, which is
// not checked here.
LilvState* GenericLv2Host::saveState()
{
    return lilv_state_new_from_instance (plugin, instance, &mapFeature, nullptr, nullptr, nullptr, nullptr,
                                         &GenericLv2Host::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                         features.data());
}

bool GenericLv2Host::restoreState (const LilvState* state)
{
    if (state == nullptr || instance == nullptr)
        return false;
    // lilv reports no result here, so true means that the restore was carried out, not that the
    // plug-in accepted each value.
    lilv_state_restore (state, instance, &GenericLv2Host::setPortValue, this, 0, features.data());
    return true;
}
} // namespace bw::test
