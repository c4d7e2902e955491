-- Four tracks named Kick, Bass, Pad and Vocal with one Bandwarden each, in a session made by
-- ardour7-new_session with an eight-channel master bus; and two silent buses for Ardour's
-- preset menu and controls (below).
--   ardour7-lua build_session.lua SESSION_DIR SNAPSHOT vst3|lv2 PRESET_LABELS REPORT_DIR
-- PRESET_LABELS holds one preset name per line, as the host should list them; REPORT_DIR gets
-- presets.txt (per name: whether Ardour lists it, and whether as a user preset) and, for the
-- LV2, controls.txt (the values of Ardour's controls of the "Keys" bus).
local dir, snapshot, format, preset_labels, report_dir = arg[1], arg[2], arg[3], arg[4], arg[5]
local plugin_ids = {
  vst3 = { "Bandwarden", ARDOUR.PluginType.VST3 },
  lv2 = { "https://kolvane.com/plugins/bandwarden", ARDOUR.PluginType.LV2 },
}
local id, type = table.unpack(plugin_ids[format])
local tracks = { "Kick", "Bass", "Pad", "Vocal" }

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
load_session(dir, snapshot)

local function add_plugin(route)
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, id, type, "")
  assert(not plugin:isnil(), "Ardour does not know the plug-in " .. id)
  route:add_processor_by_index(plugin, 0, nil, true)
  return plugin
end

for _, name in ipairs(tracks) do
  add_plugin(Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, false, false):front())
end

-- The host's preset menu: every factory preset is listed, and the one chosen there, within the
-- time the bus's name settles, stays; the automatic preset of the name "Strings" never replaces
-- it. ArdourSessionTest.cpp knows the chosen preset as kHostPresetLabel.
local strings = Session:new_audio_route(2, 2, nil, 1, "Strings", ARDOUR.PresentationInfo.Flag.AudioBus,
                                        ARDOUR.PresentationInfo.max_order):front()
local strings_plugin = add_plugin(strings):to_insert():plugin(0)
local report = assert(io.open(report_dir .. "/presets.txt", "w"))
for label in io.lines(preset_labels) do
  local preset = strings_plugin:preset_by_label(label)
  report:write(label, "\t", tostring(preset ~= nil and preset.valid), "\t", tostring(preset ~= nil and preset.user), "\n")
end
report:close()
assert(strings_plugin:load_preset(strings_plugin:preset_by_label("Lead")), "Ardour could not apply the preset Lead")

-- The LV2's parameters are properties, whose controls Ardour sets and never reads back: the
-- values Ardour holds after setting them, for comparison with the plug-in's own.
local keys = Session:new_audio_route(2, 2, nil, 1, "Keys", ARDOUR.PresentationInfo.Flag.AudioBus,
                                     ARDOUR.PresentationInfo.max_order):front()
local keys_insert = add_plugin(keys)
if format == "lv2" then
  local values = { mode = 1, role = 0, priority = 7, amount = 150, maxCut = 12, attack = 20, release = 300,
                   rangeLo = 100, rangeHi = 9000, mix = 80, quality = 0, mirror = 25, deltaListen = 0 }
  local automatable = keys_insert:to_automatable()
  local controls = assert(io.open(report_dir .. "/controls.txt", "w"))
  for _, parameter in ipairs(automatable:all_automatable_params():table()) do
    local control = automatable:automation_control(parameter, false)
    local name = control:name():match("^property%-.*:(%w+)$")
    if name and values[name] then
      control:set_value(values[name], PBD.GroupControlDisposition.NoGroup)
    end
  end
  ARDOUR.LuaAPI.usleep(500000)
  for _, parameter in ipairs(automatable:all_automatable_params():table()) do
    local control = automatable:automation_control(parameter, false)
    local name = control:name():match("^property%-.*:(%w+)$")
    if name then
      controls:write(name, "\t", tostring(control:get_value()), "\n")
    end
  end
  controls:close()
end

-- Each track on its own pair of master inputs: the exporter writes the master bus, so its file
-- then holds every track's output separately (channels 2i-1 and 2i). The buses stay silent and
-- unconnected. Ardour recomputes the latencies on a thread of its own after each connection
-- change, without locking the port's connections against the next change: give it a moment after
-- each one.
local function settle() ARDOUR.LuaAPI.usleep(100000) end
settle()
for _, name in ipairs({ "Strings", "Keys" }) do
  for c = 0, 1 do
    Session:route_by_name(name):output():audio(c):disconnect_all()
    settle()
  end
end
for i, name in ipairs(tracks) do
  for c = 0, 1 do
    local port = Session:route_by_name(name):output():audio(c)
    port:disconnect_all()
    settle()
    port:connect("Master/audio_in " .. (2 * i - 1 + c))
    settle()
  end
end
-- Master passes its eight channels straight through.
Session:master_out():panner_shell():set_bypassed(true)

-- The plug-in picks its factory preset 600 ms after the host has told it the track name.
ARDOUR.LuaAPI.usleep(3000000)
Session:save_state("", false, false, false, false, false)
close_session()
