-- One half of the host check, run by ardour7-lua (see scripts/host-check.sh).
--
--   create: a new session with a stereo track, the test signal and the
--           plug-in; checks what the host reads right after instantiation,
--           loads a factory preset from the host's list, sets two parameters
--           through the host, renders a bounce, saves and quits.
--   reopen: opens that session in a fresh process, checks what the host reads
--           and renders the same bounce again.
--
-- Arguments, as key=value: phase, format (VST3 or LV2), dir, name, bounce
-- (a folder), start and saved (the files zelvo_host_values wrote for a fresh
-- plug-in and for the preset with the two settings).
--
-- Prints "HOSTCHECK PASS ..." and "HOSTCHECK FAIL ..." lines; the shell
-- script counts them.

local opt = {}
for _, a in ipairs (arg) do
	local k, v = a:match ("^([%w_]+)=(.*)$")
	if k then opt[k] = v end
end

local PRESET = "Through The Wall"
local SETTINGS = { { id = "bite", plain = 0.9 }, { id = "rate", plain = 6 } }
local LV2_URI = "https://halvenor.example/plugins/zelvomordavel"
local failures = 0

local function pass (what) print ("HOSTCHECK PASS " .. opt.format .. " " .. what) end
local function fail (what) failures = failures + 1; print ("HOSTCHECK FAIL " .. opt.format .. " " .. what) end
local function check (ok, what) if ok then pass (what) else fail (what) end end
local function wait (ms) ARDOUR.LuaAPI.usleep (ms * 1000) end

-- id -> { name, plain, normalised }, from zelvo_host_values.
local function read_truth (path)
	local t = {}
	for line in io.lines (path) do
		local id, name, plain, norm = line:match ("^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)$")
		if id then t[id] = { name = name, plain = tonumber (plain), normalised = tonumber (norm) } end
	end
	return t
end

-- The plug-in's controls as the host holds them: id -> control. A VST3
-- control is named after the parameter and holds its normalised value; an
-- LV2 one carries the parameter's id in its name and holds the plain value.
local function host_controls (proc, truth)
	local byName = {}
	for id, row in pairs (truth) do byName[row.name] = id end
	local controls = {}
	local auto = proc:to_automatable ()
	for param in auto:all_automatable_params ():iter () do
		local ac = auto:automation_control (param, false)
		if not ac:isnil () then
			local n = ac:name ()
			local id = opt.format == "LV2" and n:match (":([%w]+)$") or byName[n]
			if id and truth[id] then controls[id] = ac end
		end
	end
	return controls
end

local function expected (row)
	return opt.format == "LV2" and row.plain or row.normalised
end

-- Every parameter the host shows must hold the plug-in's value. Ardour 7.3
-- keeps what an LV2 plug-in reports out of Lua's reach (see host-check.sh):
-- there only the values the host set itself are read back, the rest is
-- checked through the sound.
local function check_values (proc, truth, when, only)
	if only then
		local part = {}
		for _, id in ipairs (only) do part[id] = truth[id] end
		truth = part
	end
	local controls = host_controls (proc, truth)
	local count, wrong, first = 0, 0, nil
	for id, row in pairs (truth) do
		local ac = controls[id]
		if ac then
			count = count + 1
			local v = ac:get_value ()
			local want = expected (row)
			if math.abs (v - want) > 1e-4 * math.max (1, math.abs (want)) then
				wrong = wrong + 1
				first = first or string.format ("%s reads %g, holds %g", row.name, v, want)
			end
		end
	end
	local total = 0
	for _ in pairs (truth) do total = total + 1 end
	check (count == total, string.format ("%s: the host shows %d of %d parameters", when, count, total))
	check (wrong == 0, string.format ("%s: the host reads the true value of every parameter%s", when,
	                                  wrong == 0 and "" or string.format (" (%d differ; %s)", wrong, first)))
end

local function start_engine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no Dummy backend")
	AudioEngine:set_sample_rate (48000)
	AudioEngine:set_buffer_size (512)
	assert (AudioEngine:start (false) == 0, "the audio engine did not start")
end

-- What the plug-in remembers of what it heard (the loudness match, the
-- glides) is part of its sound, and it moves while the transport stands
-- between renders. One bounce of eight seconds: its first four bring both
-- sessions to the same memory, and the null compares the last four.
local function bounce ()
	local e = Session:simple_export ()
	e:set_folder (opt.bounce)
	e:set_range (0, 48000 * 8)
	check (e:set_preset ("3c1d7e52-8a1f-4e0b-9b7c-2f5d0c6a1e11") and e:check_outputs () and e:run_export (),
	       "a bounce of eight seconds through the plug-in")
end

start_engine ()

if opt.phase == "create" then
	assert (create_session (opt.dir, opt.name, 48000), "no session")
	-- A MIDI track with a stereo output: the test signal turns its MIDI into
	-- stereo audio and passes the MIDI on, so the plug-in's MIDI input is fed
	-- and Ardour tells an LV2 where the transport is (see host-check.sh).
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                       false, ARDOUR.PluginInfo (), nil, nil, 1, "Zelvo",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Zelvo Test Signal")
	assert (not signal:isnil (), "no test signal")
	track:add_processor_by_index (signal, 0, nil, true)

	local proc
	if opt.format == "VST3" then
		proc = ARDOUR.LuaAPI.new_plugin (Session, "ZELVO MORDAVEL", ARDOUR.PluginType.VST3, "")
	else
		proc = ARDOUR.LuaAPI.new_plugin (Session, LV2_URI, ARDOUR.PluginType.LV2, "")
	end
	check (not proc:isnil (), "the plug-in loads")
	if proc:isnil () then return end
	track:add_processor_by_index (proc, 1, nil, true)
	wait (500)

	local lv2 = opt.format == "LV2"
	local setByHost = {}
	for _, s in ipairs (SETTINGS) do setByHost[#setByHost + 1] = s.id end

	if lv2 then
		print ("HOSTCHECK NOTE LV2 after instantiation: Ardour's LV2 controls do not show what the plug-in reports")
	else
		check_values (proc, read_truth (opt.start), "after instantiation")
	end

	local plugin = proc:to_insert ():plugin (0)
	local preset = plugin:preset_by_label (PRESET)
	check (preset and preset.valid, "the host lists the factory preset \"" .. PRESET .. "\"")
	if preset and preset.valid then
		check (plugin:load_preset (preset), "the host loads it")
	end
	wait (500)

	local saved = read_truth (opt.saved)
	local controls = host_controls (proc, saved)
	for _, s in ipairs (SETTINGS) do
		controls[s.id]:set_value (expected (saved[s.id]), PBD.GroupControlDisposition.NoGroup)
	end
	wait (500)
	check_values (proc, saved, "after the preset and two settings", lv2 and setByHost or nil)

	bounce ()
	Session:save_state ("", false, false, false, false, false)
	close_session ()
elseif opt.phase == "reopen" then
	assert (load_session (opt.dir, opt.name), "the session does not open")
	local track = Session:route_by_name ("Zelvo")
	local proc = track:nth_plugin (1)
	check (not proc:isnil () and proc:display_name () == "ZELVO MORDAVEL", "the reopened session holds the plug-in")
	wait (500)
	if opt.format == "LV2" then
		print ("HOSTCHECK NOTE LV2 after reopening: Ardour's LV2 controls do not show what the plug-in reports")
	else
		check_values (proc, read_truth (opt.saved), "after reopening")
	end
	bounce ()
	Session:save_state ("after", false, false, false, false, false)
	close_session ()
end

print (string.format ("HOSTCHECK %s %s ends with %d failures", opt.format, opt.phase, failures))
