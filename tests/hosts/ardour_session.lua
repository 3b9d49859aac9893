-- The Ardour side of ardour_session_test.py, run by Ardour's headless Lua interpreter on a JACK
-- server the driver started. Two phases, each a separate run of the interpreter, with the same
-- arguments:
--
--   ardour7-lua ardour_session.lua PHASE DIR NAME FRAMES LV2_URI VST3_NAME LV2_ENDFIRE VST3_ENDFIRE BACKEND
--
-- BACKEND is "dummy" (Ardour's own engine without audio hardware) or "jack" (a running JACK server).
--
-- create: a new session at 48 kHz; per format a track of 4 inputs and 4 outputs with one region of
--   FRAMES samples (written by a bounce of the empty track: Ardour has no file import without its
--   editor, so the driver fills these files with the test signal afterwards) and the plug-in as its
--   first insert, Position set to the given value of "Endfire" and Rotation to 90 degrees; saved.
-- render: reloads the session, reports the values the host shows for both parameters and bounces
--   each track through the plug-in (Ardour's offline render of a track's processing).
--
-- The values for "Endfire" come from the driver: the LV2's from the scale point of that label in
-- the bundle's data (Ardour 7 does not read scale points of LV2 parameters), the VST3's as the
-- normalised position of the choice (Ardour's Lua API gives a VST3's parameters without texts).
-- Everything the driver reads is on lines starting with "KALTO ". A failed check raises an error,
-- which makes the interpreter exit with a non-zero status.

local phase, dir, name, frames = arg[1], arg[2], arg[3], tonumber(arg[4])
local PLUGINS = {
    LV2 = { id = arg[5], type = ARDOUR.PluginType.LV2, endfire = tonumber(arg[7]) },
    VST3 = { id = arg[6], type = ARDOUR.PluginType.VST3, endfire = tonumber(arg[8]) },
}
local BACKEND = arg[9]
local TRACKS = { "LV2", "VST3" }
local POSITION, ROTATION, DEGREES = "Position", "Rotation", 90

local function report(...)
    local words = { "KALTO" }
    for _, v in ipairs({ ... }) do
        words[#words + 1] = tostring(v)
    end
    print(table.concat(words, " "))
end

local function check(condition, message)
    if not condition then
        report("error", message)
        error(message)
    end
end

local function open_engine()
    local backend = BACKEND == "jack" and "JACK" or "None (Dummy)"
    check(AudioEngine:set_backend(backend, "", ""), "Ardour has no " .. backend .. " backend")
end

-- Values reach a plug-in only while the engine runs; a session whose engine stopped (JACK can drop
-- a client) is reported as such, and the driver tries again.
local function check_engine()
    if not AudioEngine:running() then
        report("engine-failed")
        error("the audio engine stopped")
    end
end

-- The host's controls of a plug-in insert, by the parameter names the host shows.
local function controls(proc)
    local automatable = proc:to_automatable()
    local found = {}
    for param in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(param, false)
        if not control:isnil() then
            found[control:desc().label] = control
        end
    end
    return found
end

-- The values the host should hold: the Endfire value given, and 90 degrees in the units the host
-- uses (real degrees when the range is -180 to 180, else the normalised position in the range).
local function expected_values(format, found)
    local position, rotation = found[POSITION], found[ROTATION]
    check(position and rotation, format .. ": the host shows no Position or Rotation parameter")
    local lower, upper = rotation:lower(), rotation:upper()
    local degrees = DEGREES
    if upper - lower < 360 then
        degrees = lower + (DEGREES + 180) / 360 * (upper - lower)
    end
    return PLUGINS[format].endfire, degrees
end

local function find_plugin(track)
    local proc = track:nth_plugin(0)
    check(not proc:isnil(), track:name() .. ": no plug-in insert")
    return proc
end

local function create()
    local session = create_session(dir, name, 48000)
    if not session then
        report("engine-failed")
        error("could not create the session")
    end
    Session:cfg().native_file_data_format = ARDOUR.SampleFormat.Float
    Session:cfg().native_file_header_format = ARDOUR.HeaderFormat.WAVE

    for _, format in ipairs(TRACKS) do
        local track = Session:new_audio_track(4, 4, nil, 1, format, ARDOUR.PresentationInfo.max_order,
            ARDOUR.TrackMode.Normal, true):front()
        check(track:n_inputs():n_audio() == 4 and track:n_outputs():n_audio() == 4, format .. ": not a 4-channel track")

        local region = track:to_track():bounce_range(0, frames, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(),
            false, "kalto-input-" .. format)
        check(not region:isnil() and region:length():samples() == frames, format .. ": no input region")
        local audio = region:to_audioregion()
        check(audio:n_channels() == 4, format .. ": the input region is not 4 channels")
        -- No fades: the whole region is the test signal.
        audio:set_fade_in_active(false)
        audio:set_fade_out_active(false)
        track:to_track():playlist():add_region(region, Temporal.timepos_t(0), 1, false, 0, 0, false)
        for channel = 0, 3 do
            report("input", format, channel, region:source(channel):to_filesource():path())
        end

        -- Where the host found the plug-in: the driver checks that it is the build's copy.
        local plugin = PLUGINS[format]
        for info in ARDOUR.LuaAPI.list_plugins():iter() do
            if info.type == plugin.type and (info.unique_id == plugin.id or info.name == plugin.id) then
                report("found", format, info.path)
            end
        end
        local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin.id, plugin.type, "")
        check(not proc:isnil(), format .. ": Ardour cannot load the plug-in " .. plugin.id)
        check(track:add_processor_by_index(proc, 0, nil, true) == 0, format .. ": the insert was refused")
        local insert = proc:to_insert()
        report("io", format, insert:natural_input_streams():n_audio(), insert:natural_output_streams():n_audio())
        report("latency", format, proc:signal_latency())

        local found = controls(proc)
        local endfire, degrees = expected_values(format, found)
        found[POSITION]:set_value(endfire, PBD.GroupControlDisposition.NoGroup)
        found[ROTATION]:set_value(degrees, PBD.GroupControlDisposition.NoGroup)
        report("set", format, POSITION, endfire, ROTATION, degrees)
    end

    -- Let the engine run a few cycles, so the plug-ins have the new values before they are asked
    -- for their state.
    sleep(1)
    check_engine()
    Session:save_state("", false, false, false, false, false)
    report("saved")
end

local function render()
    local session = load_session(dir, name)
    if not session then
        report("engine-failed")
        error("could not load the session")
    end
    -- The restored values reach the plug-ins as ramps; let them finish in real time.
    sleep(2)
    check_engine()
    for _, format in ipairs(TRACKS) do
        local track = Session:route_by_name(format)
        check(not track:isnil(), format .. ": track missing after reload")
        local proc = find_plugin(track)
        local found = controls(proc)
        local endfire, degrees = expected_values(format, found)
        report("value", format, POSITION, found[POSITION]:get_value(), endfire)
        report("value", format, ROTATION, found[ROTATION]:get_value(), degrees)

        local region = track:to_track():bounce_range(0, frames, ARDOUR.InterThreadInfo(), track:main_outs(), false,
            "kalto-output-" .. format)
        check(not region:isnil(), format .. ": the bounce failed")
        local audio = region:to_audioregion()
        report("output-length", format, region:length():samples(), audio:n_channels())
        for channel = 0, audio:n_channels() - 1 do
            report("output", format, channel, region:source(channel):to_filesource():path())
        end
    end
    report("rendered")
end

open_engine()
if phase == "create" then
    create()
elseif phase == "render" then
    render()
else
    error("unknown phase " .. tostring(phase))
end
