-- Opens a saved session and saves it again under another snapshot name.
--   ardour7-lua reopen_session.lua SESSION_DIR SNAPSHOT NEW_SNAPSHOT
local dir, snapshot, new_snapshot = arg[1], arg[2], arg[3]

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
load_session(dir, snapshot)
-- Long enough for a restored instance to show whether it wrongly applies its automatic preset.
ARDOUR.LuaAPI.usleep(1500000)
Session:save_state(new_snapshot, false, false, false, false, false)
close_session()
