ardour {
	["type"]    = "dsp",
	name        = "Zelvo Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "ZELVO MORDAVEL host check",
	description = [[A stereo signal that depends only on the transport position, so every render
of the same range holds the same samples: two detuned saws and a thump every half second while the
transport rolls, silence while it stands. MIDI passes through untouched: Ardour tells an LV2
plug-in where the transport is only through a MIDI input it feeds.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 2 } }
end

function dsp_init (rate)
	sr = rate
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	local rolling = Session:transport_rolling ()
	local pos = Session:transport_sample ()
	for c = 1, 2 do
		local ob = out_map:get (ARDOUR.DataType ("audio"), c - 1)
		if ob ~= ARDOUR.ChanMapping.Invalid then
			local o = bufs:get_audio (ob):data (offset):array ()
			for i = 1, n_samples do
				local v = 0
				if rolling then
					local t = pos + i - 1
					local a = (t * 110 / sr) % 1
					local b = (t * 110.7 / sr) % 1
					local k = t % (sr / 2)
					v = 0.2 * (a - 0.5) + 0.2 * (b - 0.5)
					if k < 400 then v = v + 0.5 * math.sin (k * 0.05) * (1 - k / 400) end
				end
				o[i] = v
			end
		end
	end
end
