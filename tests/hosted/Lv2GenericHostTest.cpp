// The shipped LV2 as a generic host sees it (tests/hosted/GenericLv2Host.h, on lilv): what the
// bundle's description says about every parameter, the latency port and the presets, and what the
// instance answers on its control ports. A host learns values only from the plug-in's patch:Set
// messages, so each value it should know has to arrive as one.
#include "tests/hosted/GenericLv2Host.h"

#include "engine/QualityLevels.h"
#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{
using bw::test::GenericLv2Host;
using Messages = std::vector<GenericLv2Host::Message>;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

// What the description must say beyond the parameter table's ranges: the value type, the unit the
// value texts show, and the names of a choice's or toggle's values.
struct ExpectedParameter
{
    const char* id;
    bool integer;
    const char* unit; // of the LV2 units extension, or nullptr
    std::map<double, std::string> names;
    bool toggle = false;
};

const ExpectedParameter kExpected[] = {
    { "mode", true, nullptr, { { 0, "Auto" }, { 1, "Priority" } } },
    { "role", true, nullptr, { { 0, "Track" }, { 1, "Master" } } },
    { "priority", true, nullptr, {} },
    { "amount", false, LV2_UNITS__pc, {} },
    { "maxCut", false, LV2_UNITS__db, {} },
    { "attack", false, LV2_UNITS__ms, {} },
    { "release", false, LV2_UNITS__ms, {} },
    { "rangeLo", false, LV2_UNITS__hz, {} },
    { "rangeHi", false, LV2_UNITS__hz, {} },
    { "mix", false, LV2_UNITS__pc, {} },
    { "quality", true, nullptr, { { 0, "Eco" }, { 1, "Standard" }, { 2, "HQ" } } },
    { "mirror", false, LV2_UNITS__pc, {} },
    { "deltaListen", true, nullptr, { { 0, "Off" }, { 1, "On" } }, true },
};

const bw::ParameterDef& defOf (const std::string& id)
{
    for (const auto& def : bw::kParameterDefs)
        if (id == def.id)
            return def;
    throw std::runtime_error ("no parameter " + id);
}

bool isIntegerKind (const bw::ParameterDef& def)
{
    return def.kind != bw::ParamKind::real;
}

// The last value each parameter was told in, by ID; a second message for one parameter fails.
std::map<std::string, GenericLv2Host::Value> valuesOf (const Messages& messages)
{
    std::map<std::string, GenericLv2Host::Value> values;
    for (const auto& m : messages)
        EXPECT_TRUE (values.emplace (m.id, m.value).second) << m.id << " told twice in one block";
    return values;
}

// All thirteen, each in the type its range declares, with the given real values.
void expectAllValues (const Messages& messages, const std::map<std::string, double>& expected)
{
    const auto values = valuesOf (messages);
    EXPECT_EQ (values.size(), (size_t) bw::kNumParameters);
    for (const auto& def : bw::kParameterDefs)
    {
        const auto found = values.find (def.id);
        ASSERT_NE (found, values.end()) << def.id << " was not told";
        EXPECT_EQ (found->second.isInt, isIntegerKind (def)) << def.id << ": atom:Int for whole values only";
        const auto want = expected.count (def.id) != 0 ? expected.at (def.id) : (double) def.defaultValue;
        EXPECT_NEAR (found->second.value, want, 1.0e-4 * std::abs (want) + 1.0e-6) << def.id;
    }
}

class Lv2GenericHost : public testing::Test
{
protected:
    GenericLv2Host host{ BW_LV2_BUNDLE_DIR };

    void SetUp() override
    {
        ASSERT_TRUE (host.found()) << host.error();
        ASSERT_TRUE (host.instantiate (kSampleRate, 4096)) << host.error();
    }

    // The parameter's node in the description.
    struct Param
    {
        LilvNode* node;
        ~Param() { lilv_node_free (node); }
    };
    Param param (const char* id) const { return { host.parameterNode (id) }; }
};
} // namespace

// Every parameter is described as a host needs it: writable and readable, its name, its real range
// and default (the parameter table's), whole values as atom:Int integers, and the unit its texts
// show.
TEST_F (Lv2GenericHost, DescribesEveryParameterWithItsRangeTypeAndUnit)
{
    const auto* pluginUri = lilv_plugin_get_uri (host.getPlugin());
    ASSERT_EQ (std::size (kExpected), (size_t) bw::kNumParameters);
    for (const auto& expected : kExpected)
    {
        SCOPED_TRACE (expected.id);
        const auto& def = defOf (expected.id);
        const auto p = param (expected.id);
        for (const char* access : { LV2_PATCH__writable, LV2_PATCH__readable })
            EXPECT_TRUE (host.holds (pluginUri, access, lilv_node_as_uri (p.node))) << access;
        EXPECT_EQ (host.firstObject (p.node, LILV_NS_RDFS "label"), def.name);
        EXPECT_EQ (host.firstObject (p.node, LILV_NS_RDFS "range"), expected.integer ? LV2_ATOM__Int : LV2_ATOM__Float);
        EXPECT_EQ (host.holds (p.node, LV2_CORE__portProperty, LV2_CORE__integer), expected.integer);
        EXPECT_EQ (host.firstNumber (p.node, LV2_CORE__minimum, NAN), def.minValue);
        EXPECT_EQ (host.firstNumber (p.node, LV2_CORE__maximum, NAN), def.maxValue);
        EXPECT_EQ (host.firstNumber (p.node, LV2_CORE__default, NAN), def.defaultValue);
        EXPECT_EQ (host.firstObject (p.node, LV2_UNITS__unit), expected.unit != nullptr ? expected.unit : "");
    }
}

// Hosts show a choice or the toggle by the names of its values: each is an enumeration with one
// scale point per value, on the parameter's own range; nothing else has scale points.
TEST_F (Lv2GenericHost, ChoicesAndTheToggleAreEnumerationsNamedByTheirValues)
{
    for (const auto& expected : kExpected)
    {
        SCOPED_TRACE (expected.id);
        const auto p = param (expected.id);
        EXPECT_EQ (host.scalePoints (p.node), expected.names);
        EXPECT_EQ (host.holds (p.node, LV2_CORE__portProperty, LV2_CORE__enumeration), ! expected.names.empty());
        EXPECT_EQ (host.holds (p.node, LV2_CORE__portProperty, LV2_CORE__toggled), expected.toggle);
    }
}

// The latency port's range covers every latency the plug-in reports (its transform lengths), and
// the port follows the quality level the host sets.
TEST_F (Lv2GenericHost, LatencyPortRangesOverEveryLevelAndFollowsQuality)
{
    const auto* plugin = host.getPlugin();
    LilvNode* symbol = lilv_new_string (host.getWorld(), "latency");
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
    lilv_node_free (symbol);
    ASSERT_NE (port, nullptr);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range (plugin, port, &def, &min, &max);
    ASSERT_TRUE (min != nullptr && max != nullptr);
    EXPECT_EQ (lilv_node_as_float (min), 0.0f);
    EXPECT_EQ (lilv_node_as_float (max), (float) bw::latencySamplesForLevel (bw::kNumQualityLevels - 1));
    for (auto* n : { def, min, max })
        lilv_node_free (n);

    host.run (kBlock);
    EXPECT_EQ (host.latencyPort(), (float) bw::latencySamplesForLevel (1));
    // The plug-in reports a new level's latency from its own message thread within a tick.
    host.sendSet ("quality", (int32_t) 2);
    host.run (kBlock);
    for (int tries = 0; tries < 100 && host.latencyPort() != 4096.0f; ++tries)
    {
        juce::Thread::sleep (10);
        host.run (kBlock);
    }
    EXPECT_EQ (host.latencyPort(), (float) bw::latencySamplesForLevel (2));
}

// A host that has asked nothing yet learns every value from the first block, once.
TEST_F (Lv2GenericHost, TellsEveryValueOnceAfterInstantiation)
{
    expectAllValues (host.run (kBlock), {});
    EXPECT_TRUE (host.run (kBlock).empty()) << "nothing changed, nothing is told again";
}

// patch:Get with a property is answered with that value, without one with all of them: the
// defaults, and after the host set a value, the value it set (sent in either type).
TEST_F (Lv2GenericHost, AnswersPatchGetWithTheCurrentValues)
{
    host.run (kBlock); // the values told after instantiation
    host.sendGet();
    expectAllValues (host.run (kBlock), {});

    struct HostSets
    {
        const char* id;
        double value;
        bool asInt;
    };
    const HostSets cases[] = {
        { "mode", 1, true },        { "role", 1, true },       { "priority", 9, true },   { "amount", 150, false },
        { "maxCut", 12.5, false },  { "attack", 37.5, false }, { "release", 640, false }, { "rangeLo", 250, false },
        { "rangeHi", 1500, false }, { "mix", 42.5, false },    { "quality", 2, true },    { "mirror", 35, false },
        { "deltaListen", 1, true }, { "quality", 0, false }, // a float for a whole value
    };
    std::map<std::string, double> set;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        if (c.asInt)
            host.sendSet (c.id, (int32_t) c.value);
        else
            host.sendSet (c.id, (float) c.value);
        EXPECT_TRUE (host.run (kBlock).empty()) << "a value the host set is not echoed";
        set[c.id] = c.value;

        host.sendGet (c.id);
        const auto answer = valuesOf (host.run (kBlock));
        ASSERT_EQ (answer.size(), 1u);
        ASSERT_EQ (answer.count (c.id), 1u);
        EXPECT_NEAR (answer.at (c.id).value, c.value, 1.0e-4 * c.value);

        host.sendGet();
        expectAllValues (host.run (kBlock), set);
    }

    // Nothing answers a property the plug-in does not have.
    host.sendGet ("noSuchParameter");
    EXPECT_TRUE (host.run (kBlock).empty());
}

// The bundle's presets are the 17 factory presets, by name, in table order, and nothing else (no
// entry for the single program). Applied the way hosts apply presets, each sets the values of the
// editor's preset box, keeps quality, mirror and delta listening, and the host is told all values.
TEST_F (Lv2GenericHost, FactoryPresetsAreListedAndApplyThePresetBoxValues)
{
    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), (size_t) bw::kNumFactoryPresets);
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        EXPECT_EQ (presets[(size_t) i].second, bw::kFactoryPresets[i].name) << presets[(size_t) i].first;

    host.run (kBlock);
    host.sendSet ("quality", (int32_t) 2);
    host.sendSet ("mirror", 35.0f);
    host.sendSet ("deltaListen", (int32_t) 1);
    host.run (kBlock);
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        SCOPED_TRACE (bw::kFactoryPresets[i].name);
        ASSERT_TRUE (host.applyPreset (presets[(size_t) i].first));
        std::map<std::string, double> expected = { { "quality", 2 }, { "mirror", 35 }, { "deltaListen", 1 } };
        const auto values = bw::presetValues (bw::kFactoryPresets[i]);
        for (size_t p = 0; p < values.size(); ++p)
            expected[bw::kPresetParamIds[p]] = values[p];
        expectAllValues (host.run (kBlock), expected);
        host.sendGet();
        expectAllValues (host.run (kBlock), expected);
    }
}

// A state the host restores is told to it in full, also the values that did not change.
TEST_F (Lv2GenericHost, TellsEveryValueAfterAStateRestore)
{
    host.run (kBlock);
    host.sendSet ("amount", 150.0f);
    host.sendSet ("quality", (int32_t) 0);
    host.run (kBlock);
    LilvState* saved = host.saveState();
    ASSERT_NE (saved, nullptr);

    host.sendSet ("amount", 20.0f);
    host.run (kBlock);
    ASSERT_TRUE (host.restoreState (saved));
    lilv_state_free (saved);
    expectAllValues (host.run (kBlock), { { "amount", 150 }, { "quality", 0 } });
}
