#!/usr/bin/python3
"""Runs an independent plug-in validator on a built bundle and fails on any failure it reports.

  validate_plugin.py steinberg --bundle X.vst3
      Steinberg's VST3 validator with its extended tests (-e). It must exit with 0 and print
      "Result: N tests passed, 0 tests failed" with N > 0.
  validate_plugin.py pluginval --bundle X.vst3
  validate_plugin.py pluginval --bundle X.lv2 --lv2-uri URI
      pluginval at strictness 10, on a virtual display. An LV2 is validated by its URI, from a
      copy of the bundle in a private ~/.lv2 (the framework's LV2 host reads ~/.lv2 and the system
      folders and ignores LV2_PATH; installed copies are hidden from it). pluginval can exit with 0 after a crash in a child process, so
      its output must also end the run with SUCCESS and report no failure.

The validators are built once per machine by ../shared/validators/build (beside the project's
checkout), which prints KALTO_PLUGINVAL=... and KALTO_VST3_VALIDATOR=...; .ci/run exports them.
Without the variable the test is skipped (exit 77) with a message.
"""

import argparse
import os
import re
import shutil
import sys
import time

from plugin_bundles import HostHome, exit_on_terminate, hiding_installed_lv2_copies, run_bounded

SKIP = 77
STRICTNESS = 10


def find_tool(variable):
    path = os.environ.get(variable, "")
    if not path:
        print("SKIP: %s is not set. To run this validator: eval \"$(../shared/validators/build)\" in the project's "
              "folder, export %s, then run the tests (.ci/run does all of it)." % (variable, variable))
        sys.exit(SKIP)
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        print("FAIL: %s=%s is not an executable program" % (variable, path))
        sys.exit(1)
    return path


def run(command, env, timeout):
    print("$ " + " ".join(command), flush=True)
    started = time.monotonic()
    status, output = run_bounded(command, env, timeout)
    output = output.decode("utf-8", "replace")
    print(output)
    if status is None:
        print("FAIL: no result after %d s" % timeout)
        sys.exit(1)
    print("(exit status %d after %.0f s)" % (status, time.monotonic() - started))
    return status, output


def steinberg_verdict(status, output):
    """None when the run passed, else why not."""
    results = re.findall(r"Result: (\d+) tests passed, (\d+) tests failed", output)
    if not results:
        return "no \"Result:\" line in the validator's output (exit status %d)" % status
    passed, failed = (int(n) for n in results[-1])
    if failed or status != 0:
        return "%d tests failed (exit status %d)" % (failed, status)
    if passed == 0:
        return "no test ran"
    return None


def pluginval_verdict(status, output):
    lines = [line.strip() for line in output.splitlines()]
    failures = [line for line in lines if line == "FAILURE" or line.startswith("*** FAILED") or line.startswith("!!! Test")]
    if failures:
        return "pluginval reported: " + "; ".join(failures[:10])
    if status != 0:
        return "pluginval exited with status %d" % status
    if "SUCCESS" not in lines:
        return "pluginval did not report SUCCESS (a crash or an unfinished run)"
    return None


def virtual_display(command):
    """The command on the current display, or on a private Xvfb server when there is none."""
    if os.environ.get("DISPLAY"):
        return command
    xvfb_run = shutil.which("xvfb-run")
    if not xvfb_run:
        print("FAIL: pluginval's editor tests need a display; install xvfb (xvfb-run) or set DISPLAY")
        sys.exit(1)
    # Start the search for a free display number away from other parallel runs.
    first = 100 + os.getpid() % 400
    return [xvfb_run, "-a", "-n", str(first), "-s", "-screen 0 1280x1024x24"] + command


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("validator", choices=("steinberg", "pluginval"))
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--lv2-uri")
    parser.add_argument("--timeout", type=int, default=1200, help="seconds for the whole run")
    parser.add_argument("--keep", action="store_true", help="keep the scratch home")
    args = parser.parse_args()

    exit_on_terminate()
    if not os.path.isdir(args.bundle):
        print("FAIL: no bundle at " + args.bundle)
        return 1

    if args.validator == "steinberg":
        tool = find_tool("KALTO_VST3_VALIDATOR")
        with HostHome("kalto-vst3-validator-", args.keep) as home:
            status, output = run([tool, "-e", args.bundle], home.environment(), args.timeout)
        verdict = steinberg_verdict(status, output)
    else:
        tool = find_tool("KALTO_PLUGINVAL")
        with HostHome("kalto-pluginval-", args.keep) as home:
            if args.lv2_uri:
                home.add_bundle(args.bundle, ".lv2")
                target = args.lv2_uri
            else:
                target = home.add_bundle(args.bundle, ".vst3")
            command = [tool, "--strictness-level", str(STRICTNESS), "--timeout-ms", "120000", "--validate", target]
            if args.lv2_uri:
                command = hiding_installed_lv2_copies(command, args.lv2_uri)
                if command is None:
                    print("FAIL: the LV2 is also installed in a system folder, and this machine cannot hide that copy "
                          "from pluginval (unshare --mount failed); remove the installed copy to run this test")
                    return 1
            status, output = run(virtual_display(command), home.environment(), args.timeout)
        verdict = pluginval_verdict(status, output)

    if verdict:
        print("FAIL: " + verdict)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
