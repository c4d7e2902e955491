-- Four tracks named Kick, Bass, Pad and Vocal with one Bandwarden each, in a session made by
-- ardour7-new_session with an eight-channel master bus.
--   ardour7-lua build_session.lua SESSION_DIR SNAPSHOT vst3|lv2
local dir, snapshot, format = arg[1], arg[2], arg[3]
local plugin_ids = {
  vst3 = { "Bandwarden", ARDOUR.PluginType.VST3 },
  lv2 = { "https://kolvane.com/plugins/bandwarden", ARDOUR.PluginType.LV2 },
}
local id, type = table.unpack(plugin_ids[format])
local tracks = { "Kick", "Bass", "Pad", "Vocal" }

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
load_session(dir, snapshot)

for _, name in ipairs(tracks) do
  local track = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, false, false):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, id, type, "")
  assert(not plugin:isnil(), "Ardour does not know the plug-in " .. id)
  track:add_processor_by_index(plugin, 0, nil, true)
end

-- Each track on its own pair of master inputs: the exporter writes the master bus, so its file
-- then holds every track's output separately (channels 2i-1 and 2i). Ardour recomputes the
-- latencies on a thread of its own after each connection change, without locking the port's
-- connections against the next change: give it a moment after each one.
local function settle() ARDOUR.LuaAPI.usleep(100000) end
settle()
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
