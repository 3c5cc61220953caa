-- SPDX-License-Identifier: AGPL-3.0-or-later
ardour {
	["type"]    = "dsp",
	name        = "Korvane Check Click",
	category    = "Utility",
	license     = "MIT",
	author      = "Korvane",
	description = [[Replaces its input with one full-scale sample at a fixed session position]]
}

-- Keep in step with clickSample in ardour-check.sh.
local clickSample = 4800

function dsp_ioconfig () return { { audio_in = 1, audio_out = 1 } } end

-- The transport reads as stopped while ardour-export renders, so only the
-- position decides; a stopped transport sits at 0 and never reaches the click.
function dsp_run (ins, outs, n_samples)
	local out = outs[1]:array ()
	for i = 1, n_samples do out[i] = 0 end
	local pos = Session:transport_sample ()
	if clickSample >= pos and clickSample < pos + n_samples then
		out[clickSample - pos + 1] = 1.0
	end
end
