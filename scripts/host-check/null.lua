-- Compares the second halves of two float WAVs sample by sample (run by
-- ardour7-lua, whose Lua reads binary files): prints the first one's peak and
-- how far below it the largest difference lies, as HOSTCHECK lines.
--
-- Arguments: label before.wav after.wav

local label, before, after = arg[1], arg[2], arg[3]

local function read_wav (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local data = f:read ("a")
	f:close ()
	if data:sub (1, 4) ~= "RIFF" or data:sub (9, 12) ~= "WAVE" then return nil end
	local pos, format, samples = 13, nil, nil
	while pos + 8 <= #data do
		local id = data:sub (pos, pos + 3)
		local size = string.unpack ("<I4", data, pos + 4)
		if id == "fmt " then
			format = string.unpack ("<I2", data, pos + 8)
		elseif id == "data" and format == 3 then
			samples = {}
			for i = 1, size // 4 do
				samples[i] = string.unpack ("<f", data, pos + 8 + (i - 1) * 4)
			end
		end
		pos = pos + 8 + size + (size % 2)
	end
	return samples
end

local a, b = read_wav (before), read_wav (after)
if not a or not b then
	print ("HOSTCHECK FAIL " .. label .. " bounces readable as float WAVs")
	return
end

-- The first half brings the plug-in's memory to the same state in both.
local from = #a // 2 + 1
local peak, diff, finite = 0, 0, true
for i = from, math.min (#a, #b) do
	if a[i] ~= a[i] or b[i] ~= b[i] or math.abs (a[i]) == math.huge or math.abs (b[i]) == math.huge then finite = false end
	peak = math.max (peak, math.abs (a[i]))
	diff = math.max (diff, math.abs (a[i] - b[i]))
end
local below = diff > 0 and 20 * math.log (diff / peak, 10) or -math.huge

local failures = 0
local function line (ok, what)
	if not ok then failures = failures + 1 end
	print ("HOSTCHECK " .. (ok and "PASS " or "FAIL ") .. label .. " " .. what)
end
line (#a == #b and #a > 0, string.format ("the two bounces are as long (%d and %d samples)", #a, #b))
line (finite and peak > 1e-4, string.format ("the bounce is finite and not silent (peak %.4f)", peak))
line (below <= -80, string.format ("the bounce before saving and after reopening null to %.1f dB (at most -80)", below))
print (string.format ("HOSTCHECK %s null ends with %d failures", label, failures))
