#!/usr/bin/python3
"""Loads the built LV2 and VST3 in Ardour, a host not built on our framework, and checks what it renders.

Ardour's headless Lua interpreter (ardour7-lua) runs ardour_session.lua twice, on Ardour's own
engine without audio hardware or, with --backend jack, on a private JACK server (the dummy driver
at 48 kHz, started and stopped here, restarted once when Ardour loses it):
  1. create a session with one 4-in/4-out track per format, the plug-in as an insert, Position set
     by its "Endfire" scale point and Rotation to 90 degrees; save;
  2. reload it, read the values the host shows for both parameters, and bounce each track through
     the plug-in.
Between the two, the tracks' region files get a known A-format signal (deterministic noise). The
renders must match kalto-convert's conversion of the same signal with the same settings, sample for
sample after the parameter ramps, and the VST3's values shown after the reload must be the settings
(Ardour 7 keeps no value for an LV2 parameter after a reload; the LV2's render shows them).

The scratch folder has its own HOME with copies of the bundles in ~/.lv2 and ~/.vst3, and LV2_PATH
points at that ~/.lv2 only, so nothing installed elsewhere is loaded.

Usage: ardour_session_test.py --lv2 BUNDLE --lv2-uri URI --vst3 BUNDLE --convert KALTO_CONVERT
                              [--backend dummy|jack] [--keep]
Exit status 0 on success, 77 when Ardour (or, for --backend jack, JACK) is not installed, 1 on failure.
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import time

import numpy as np

from plugin_bundles import HostHome, exit_on_terminate, lv2_scale_point, run_bounded, start_bounded, stop_group

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
FRAMES = 2 * RATE
# The longest parameter ramp is half a second; the comparison starts after it.
RAMPS = RATE // 2
# The plug-in's float output against the converter's: the same code on the same samples.
TOLERANCE = 1e-6
FORMATS = ("LV2", "VST3")
HOST_KEEPS_VALUES = ("VST3",)
POSITIONS = ("Upright", "UpsideDown", "Endfire")
ENDFIRE = "Endfire"
PHASE_TIMEOUT = 180
JACK_WAIT = 15


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# WAV files: Ardour's float sources and the converter's output


def wav_chunks(data):
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("not a RIFF WAVE file")
    chunks, pos = {}, 12
    while pos + 8 <= len(data):
        ident, size = data[pos : pos + 4], struct.unpack("<I", data[pos + 4 : pos + 8])[0]
        chunks.setdefault(ident, (pos + 8, size))
        pos += 8 + size + (size & 1)
    return chunks


def float_wav_layout(path):
    """(offset of the samples, channels, frames) of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    chunks = wav_chunks(data)
    fmt_at, _ = chunks[b"fmt "]
    tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", data[fmt_at : fmt_at + 16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", data[fmt_at + 24 : fmt_at + 26])[0]
    if (tag, bits) != (3, 32):
        raise Failure("%s: not 32-bit float (format %d, %d bits)" % (path, tag, bits))
    data_at, size = chunks[b"data"]
    return data_at, channels, size // (4 * channels)


def read_float_wav(path):
    """Samples as an array of (frames, channels)."""
    at, channels, frames = float_wav_layout(path)
    with open(path, "rb") as f:
        f.seek(at)
        samples = np.frombuffer(f.read(frames * channels * 4), dtype="<f4")
    return samples.reshape(frames, channels)


def write_float_wav(path, samples):
    frames, channels = samples.shape
    body = samples.astype("<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, RATE, RATE * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(header + b"data" + struct.pack("<I", len(body)) + body)


def overwrite_samples(path, channel_samples):
    """Replaces the samples of a mono float WAV that Ardour wrote, keeping its header."""
    at, channels, frames = float_wav_layout(path)
    if (channels, frames) != (1, len(channel_samples)):
        raise Failure("%s: %d channels of %d frames, expected 1 of %d" % (path, channels, frames, len(channel_samples)))
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(channel_samples.astype("<f4").tobytes())


def test_signal():
    """Four channels of independent noise at a quarter of full scale, the same on every run."""
    rng = np.random.default_rng(20240611)
    return (rng.uniform(-0.25, 0.25, size=(FRAMES, 4))).astype(np.float32)


# ---------------------------------------------------------------------------------------------
# JACK and Ardour


class JackServer:
    """A private JACK server on the dummy driver; stopped on exit whatever happened."""

    def __init__(self, name, env, log_path):
        self.name, self.env, self.log_path = name, env, log_path
        self.process = None

    def start(self):
        # A server that does not come up, or drops the first client, gets one more try.
        for attempt in (1, 2):
            self.stop()
            with open(self.log_path, "ab") as log:
                # A long client timeout: on a loaded machine a late cycle must not get Ardour thrown out.
                command = ["jackd", "-n", self.name, "--no-realtime", "-t", "10000", "-d", "dummy", "-r", str(RATE),
                           "-p", "1024"]
                self.process = start_bounded(command, self.env, stdout=log, stderr=subprocess.STDOUT)
            if self.wait_ready():
                return
            print("JACK server not ready (attempt %d)" % attempt)
        raise Failure("the JACK server did not start; its log: " + self.log_path)

    def wait_ready(self):
        status, _ = run_bounded(["jack_wait", "-s", self.name, "-w", "-t", str(JACK_WAIT)], self.env, JACK_WAIT + 10)
        return status == 0 and self.process.poll() is None

    def stop(self):
        if self.process is not None:
            stop_group(self.process)
        self.process = None


def scan_vst3(env, bundle, work):
    """Ardour lists a VST3 only once its scanner has indexed it (what its "Scan for plug-ins" runs)."""
    scanners = sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))
    if not scanners:
        raise Failure("Ardour's VST3 scanner (/usr/lib/ardour*/ardour-vst3-scanner) is missing")
    scanner = scanners[-1]
    library_path = os.path.dirname(scanner) + os.pathsep + env.get("LD_LIBRARY_PATH", "")
    status, output = run_bounded([scanner, "-f", bundle], dict(env, LD_LIBRARY_PATH=library_path.rstrip(os.pathsep)), 120)
    with open(os.path.join(work, "vst3-scan.log"), "wb") as log:
        log.write(output)
    if status != 0:
        raise Failure("Ardour's VST3 scanner failed on the bundle:\n" + output.decode("utf-8", "replace")[-2000:])


def run_phase(jack, env, args, log_path, reset=None):
    """Runs one phase of the Lua script; returns its KALTO lines as lists of words. When Ardour
    loses the JACK server, the server is restarted, reset() undoes the partial work and the phase
    runs once more."""
    command = ["ardour7-lua", os.path.join(HERE, "ardour_session.lua")] + args
    for attempt in (1, 2):
        if attempt == 2 and reset:
            reset()
        print("$ " + " ".join(command), flush=True)
        started = time.monotonic()
        status, output = run_bounded(command, env, PHASE_TIMEOUT)
        with open(log_path, "ab") as log:
            log.write(output)
        if status is None:
            raise Failure("Ardour did not finish within %d s; its log: %s" % (PHASE_TIMEOUT, log_path))
        text = output.decode("utf-8", "replace")
        lines = [line.split()[1:] for line in text.splitlines() if line.startswith("KALTO ")]
        print("  (%.1f s, exit status %d)" % (time.monotonic() - started, status))
        lost_engine = ["engine-failed"] in lines or "JACK HALTED" in text or "[ERROR]: JACK:" in text
        if lost_engine and attempt == 1:
            # JACK can refuse the first client of a fresh server or drop a client on a loaded
            # machine; restart it and try once more.
            print("Ardour lost its audio engine; trying once more")
            if jack:
                jack.start()
            continue
        if lost_engine:
            raise Failure("Ardour lost its audio engine twice; logs: %s" % log_path)
        errors = [" ".join(line[1:]) for line in lines if line[:1] == ["error"]]
        if status != 0 or errors:
            tail = "\n".join(text.splitlines()[-25:])
            raise Failure("Ardour failed: %s\n%s" % ("; ".join(errors) or "exit status %d" % status, tail))
        return lines


# ---------------------------------------------------------------------------------------------


def reference_render(convert, signal_path, work, orientation="endfire"):
    out = os.path.join(work, "reference-%s.wav" % orientation)
    command = [convert, signal_path, "-o", out, "--orientation", orientation, "--rotation", "90",
               "--sample-format", "float32", "--quiet", "--force"]
    status, output = run_bounded(command, None, 120)
    if status != 0:
        raise Failure("kalto-convert failed: " + output.decode("utf-8", "replace"))
    return read_float_wav(out)


def compare(format_name, rendered, reference):
    """A list of problems with one format's render (empty when it matches)."""
    if rendered.shape != reference.shape:
        return ["%s: rendered %s samples, expected %s" % (format_name, rendered.shape, reference.shape)]
    after = np.abs(rendered[RAMPS:].astype(np.float64) - reference[RAMPS:].astype(np.float64))
    worst = float(after.max())
    level = float(np.abs(reference[RAMPS:]).max())
    print("%s: largest difference after the ramps %.3g (reference peak %.3g)" % (format_name, worst, level))
    if worst <= TOLERANCE:
        return []
    problem = "%s: the render differs from the reference by up to %.3g after the ramps" % (format_name, worst)
    # Say whether it is only late or early, which points at latency rather than settings.
    for lag in range(-64, 65):
        if lag and np.abs(rendered[RAMPS + 64 : -64 - 1] - reference[RAMPS + 64 + lag : -64 - 1 + lag]).max() <= TOLERANCE:
            problem += " (it matches shifted by %d samples)" % lag
            break
    return [problem]


def check_session(args, home, work):
    signal_samples = test_signal()
    signal_path = os.path.join(work, "a-format.wav")
    write_float_wav(signal_path, signal_samples)
    reference = reference_render(args.convert, signal_path, work)

    lv2 = home.add_bundle(args.lv2, ".lv2")
    vst3 = home.add_bundle(args.vst3, ".vst3")
    vst3_name = os.path.splitext(os.path.basename(args.vst3.rstrip("/")))[0]
    server = "kalto-ardour-%d" % os.getpid()
    env = home.environment(JACK_DEFAULT_SERVER=server, LV2_PATH=os.path.dirname(lv2))
    session_dir = os.path.join(work, "session")
    log_path = os.path.join(work, "ardour.log")

    scan_vst3(env, vst3, work)

    # Endfire as each format's host sets it: the LV2 by its scale point, as an LV2 host lists it;
    # the VST3 (whose value texts Ardour's Lua API does not give) as the choice's normalised place.
    lv2_endfire = lv2_scale_point(lv2, args.lv2_uri, "Position", ENDFIRE)
    if lv2_endfire is None:
        raise Failure("the LV2 has no scale point labelled %s for Position" % ENDFIRE)
    vst3_endfire = POSITIONS.index(ENDFIRE) / (len(POSITIONS) - 1)
    phase_args = [session_dir, "kalto", str(FRAMES), args.lv2_uri, vst3_name, repr(lv2_endfire), repr(vst3_endfire),
                  args.backend]

    jack = JackServer(server, env, os.path.join(work, "jackd.log")) if args.backend == "jack" else None
    try:
        if jack:
            jack.start()
        created = run_phase(jack, env, ["create"] + phase_args, log_path,
                            reset=lambda: shutil.rmtree(session_dir, ignore_errors=True))
        problems = []
        for line in created:
            if line[0] == "io" and line[2:] != ["4", "4"]:
                problems.append("%s: the insert runs %s in, %s out, not 4 and 4" % (line[1], line[2], line[3]))
            if line[0] == "latency" and line[2] != "32":
                problems.append("%s: Ardour sees a latency of %s samples, not 32" % (line[1], line[2]))
            # (Ardour keeps no path for an LV2; LV2_PATH makes the test's copy the only one.)
            if line[0] == "found" and line[1] == "VST3" and not " ".join(line[2:]).startswith(home.home + os.sep):
                problems.append("%s: Ardour also found a copy outside the test's home: %s" % (line[1], " ".join(line[2:])))
            if line[0] == "set":
                print(" ".join(line))
        # The known signal goes into the files of the regions the session plays.
        inputs = [line for line in created if line[0] == "input"]
        if len(inputs) != 4 * len(FORMATS):
            raise Failure("the session did not report its input files")
        for line in inputs:
            overwrite_samples(" ".join(line[3:]), signal_samples[:, int(line[2])])
        shutil.rmtree(os.path.join(session_dir, "peaks"), ignore_errors=True)

        rendered = run_phase(jack, env, ["render"] + phase_args, log_path)
    finally:
        if jack:
            jack.stop()

    for line in rendered:
        if line[0] == "value":
            fmt, name, shown, expected = line[1], line[2], float(line[3]), float(line[4])
            print("%s %s after reload: host shows %g, set %g" % (fmt, name, shown, expected))
            # Ardour 7 keeps no value of its own for an LV2 parameter (patch:writable) after a
            # reload and takes none that the plug-in reports (it reads back only paths and floats,
            # and only into its editor), so there the render shows whether the setting survived.
            if fmt in HOST_KEEPS_VALUES and abs(shown - expected) > 1e-6:
                problems.append("%s: after the reload the host shows %s = %g, not the %g set" % (fmt, name, shown, expected))
    for fmt in FORMATS:
        paths = [" ".join(line[3:]) for line in rendered if line[0] == "output" and line[1] == fmt]
        if len(paths) != 4:
            problems.append("%s: the bounce has %d channels, not 4" % (fmt, len(paths)))
            continue
        render = np.stack([read_float_wav(p)[:, 0] for p in paths], axis=1)
        mismatch = compare(fmt, render, reference)
        if mismatch and render.shape == reference.shape:
            # Name the mount the host's setting selected instead, when it is another one.
            for orientation in ("upright", "upsidedown"):
                # (the upright mount at 0 degrees being the defaults: the settings did not arrive)
                other = reference_render(args.convert, signal_path, work, orientation)
                if np.abs(render[RAMPS:] - other[RAMPS:]).max() <= TOLERANCE:
                    mismatch.append("%s: it renders what the %s mount gives instead" % (fmt, orientation))
        problems += mismatch
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--lv2-uri", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--backend", choices=("dummy", "jack"), default="dummy",
                        help="Ardour's own engine without audio hardware (default), or a private JACK server")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (session, logs)")
    args = parser.parse_args()

    tools = ("ardour7-lua", "jackd", "jack_wait") if args.backend == "jack" else ("ardour7-lua",)
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print("SKIP: %s not installed (Debian: ardour, jackd2; scripts/setup installs them)" % ", ".join(missing))
        return SKIP

    exit_on_terminate()
    started = time.monotonic()
    with HostHome("kalto-ardour-", args.keep) as home:
        try:
            problems = check_session(args, home, home.root)
        except Failure as e:
            problems = [str(e)]
        if problems and not args.keep:
            print("(run with --keep to keep the session and the logs)")
    print("%.0f s" % (time.monotonic() - started))
    for p in problems:
        print("FAIL: " + p)
    if problems:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
