-- SPDX-License-Identifier: AGPL-3.0-or-later
-- Loads a saved session in a fresh process and saves it again, so Korvane's
-- state goes through a restore into a new instance and a second save.
local dir, name = os.getenv ("KORVANE_SESSION_DIR"), os.getenv ("KORVANE_SESSION_NAME")
assert (dir and name, "KORVANE_SESSION_DIR and KORVANE_SESSION_NAME must be set")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
local s = assert (load_session (dir, name), "session not loaded")

local found = false
for route in s:get_routes ():iter () do
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () == "Korvane" then found = true end
		i = i + 1
	end
end
assert (found, "Korvane missing from the reloaded session")

assert (s:save_state ("", false, false, false, false, false) == 0, "session not saved")
close_session ()
