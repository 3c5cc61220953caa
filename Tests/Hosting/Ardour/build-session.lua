-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Builds a session: a mono track playing a click into Korvane in the format
-- named by KORVANE_FORMAT, with the note division set through the host to 1/4.
local dir, name, format = os.getenv ("KORVANE_SESSION_DIR"), os.getenv ("KORVANE_SESSION_NAME"), os.getenv ("KORVANE_FORMAT")
assert (dir and name and format, "KORVANE_SESSION_DIR, KORVANE_SESSION_NAME and KORVANE_FORMAT must be set")

local plugins = {
	vst3 = { "ABCDEF019182FAEB4B766E654B647562", ARDOUR.PluginType.VST3, "Note Division" },
	lv2  = { "https://korvane.audio/plugins/korvane", ARDOUR.PluginType.LV2, "property-https://korvane.audio/plugins/korvane:noteDivision" },
}
local plugin = assert (plugins[format], "unknown format " .. format)

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
local s = assert (create_session (dir, name, 48000), "session not created")

local track = s:new_audio_track (1, 2, nil, 1, "Click", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
assert (not track:isnil (), "track not created")


local click = ARDOUR.LuaAPI.new_luaproc (s, "Korvane Check Click")
assert (not click:isnil (), "click generator not found")
assert (track:add_processor_by_index (click, 0, nil, true) == 0, "click generator not inserted")

local korvane = ARDOUR.LuaAPI.new_plugin (s, plugin[1], plugin[2], "")
assert (not korvane:isnil (), "Korvane " .. format .. " not found by Ardour")
assert (track:add_processor_by_index (korvane, 1, nil, true) == 0, "Korvane " .. format .. " not inserted")

-- VST3 shows the choice normalised (0..1), LV2 as its index (0..8): 3/4 of
-- the range is 1/4 in both.
local automatable = korvane:to_automatable ()
local division = nil
for param in automatable:all_automatable_params ():iter () do
	local control = automatable:automation_control (param, false)
	if not control:isnil () and control:name () == plugin[3] then division = control end
end
assert (division, "no '" .. plugin[3] .. "' control")
division:set_value (division:lower () + 0.75 * (division:upper () - division:lower ()), PBD.GroupControlDisposition.NoGroup)
-- An LV2 property reaches the plug-in as a message in a later cycle: let a
-- few pass so the saved state holds it.
assert (ARDOUR.LuaAPI.wait_for_process_callback (4, 2000), "the engine is not processing")
print ("korvane-check: " .. format .. " note division set to " .. division:get_value ())

assert (s:save_state ("", false, false, false, false, false) == 0, "session not saved")
close_session ()
