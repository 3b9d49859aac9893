#!/usr/bin/python3
"""Drives the stand-alone application's editor in a real X window and checks what it changed.

Under a private Xvfb server the test clicks the output-format buttons, an orientation, the low-cut
and capsule-correction switches, drags the rotation dial and types an angle, all with xdotool, and
checks the artwork on screen after each step (screenshots with ImageMagick's import). It then closes
the window as a window manager would, which makes the application save the plug-in's state, and
reads the saved parameters back with the plug-in's own state reader.

The application shows a notice about muted input (and would show one about a missing audio device)
above the editor; the editor is found on screen by its own pixels wherever such bars push it.

Usage: standalone_ui_test.py --app APP --reader READER [--artifacts DIR]
Exit status 0 on success, 77 when it cannot run here (no Xvfb, xdotool, import or python3-xlib,
or the application not built), 1 on failure.
"""

import argparse
import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_NAME = "KALTO A-B Format Converter"

# Buttons in the editor: centre (x, y) and half the size of the box checked for the selected
# artwork's blue, from the main window's layout.
FUMA_BUTTON = (622 + 22, 123 + 18 + 8, 15, 6)
AMBIX_BUTTON = (622 + 59 + 39, 123 + 18 + 8, 30, 6)
LOWCUT_ON_BUTTON = (39 + 27 + 22, 171 + 18 + 8, 15, 6)
LOWCUT_OFF_BUTTON = (39 + 92 + 22, 171 + 18 + 8, 15, 6)
CORRECTION_ON_BUTTON = (39 + 27 + 22, 123 + 18 + 8, 15, 6)
CORRECTION_OFF_BUTTON = (39 + 92 + 22, 123 + 18 + 8, 15, 6)
UPRIGHT_BUTTON = (292 + 22, 391 + 18 + 20, 15, 12)
ENDFIRE_BUTTON = (292 + 170 + 22, 391 + 18 + 20, 15, 12)
# Places in the editor (x, y).
DIAL_CENTRE = (290 + 37 + 72, 123 + 76 + 72)
ANGLE_ENTRY = (290 + 81 + 29, 123 + 18 + 8)

SELECTED_BLUE = (0x42, 0x8F, 0xCD)
POINTER_GREY = (0x67, 0x68, 0x68)
EDITING_FIELD = (0xF3, 0xF3, 0xF3)


class Failure(Exception):
    pass


def run(args, timeout=20, **kwargs):
    return subprocess.run(args, check=True, timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kwargs)


def wait_for(what, predicate, timeout):
    """Polls until predicate() is truthy; returns its value or raises Failure."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class Screen:
    """A private X server and the tools that act on it."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        # Well above :0, which the framework connects to when DISPLAY is unset: tests running
        # alongside this one must not find this short-lived server.
        for number in range(99, 200):
            if not os.path.exists("/tmp/.X%d-lock" % number) and self.start_server(number):
                break
        else:
            raise Failure("Xvfb did not start on any display from :99 to :199")
        self.display = ":%d" % number
        self.env = dict(os.environ, DISPLAY=self.display)

        def accepts_clients():
            return subprocess.run(["xdotool", "getmouselocation"], env=self.env, timeout=10,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

        try:
            wait_for("Xvfb to accept clients", accepts_clients, 30)
        except Failure:
            self.close()
            raise
        self.intern_window_manager_atoms()

    def intern_window_manager_atoms(self):
        """Creates the atoms of the window-manager protocols, as a desktop has them. The framework
        looks them up without creating them, and on a bare server without them its windows would
        not take part in the close protocol. They outlive this connection since the server never
        resets."""
        from Xlib import display as xdisplay

        d = xdisplay.Display(self.display)
        for name in ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"):
            d.intern_atom(name)
        d.sync()
        d.close()

    def start_server(self, number):
        """Starts Xvfb on a display; False when it exits instead (the display was taken)."""
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            # No reset when the last client leaves: a reset would refuse connections for a moment.
            ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.number_pipe = read_end
        os.close(write_end)
        # Xvfb writes the display number and a line feed once it is ready; reading goes on to the
        # line feed, since a write into a closed pipe is fatal to it.
        written = b""
        end = time.monotonic() + 30
        while not written.endswith(b"\n") and time.monotonic() < end and self.server.poll() is None:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                written += chunk
        if written.strip() == str(number).encode():
            return True
        self.close()
        return False

    def close(self):
        if self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait(timeout=10)
        os.close(self.number_pipe)

    def xdotool(self, *args, timeout=20):
        return run(["xdotool"] + [str(a) for a in args], timeout=timeout, env=self.env).stdout.decode()

    def grab(self):
        """The whole screen as (width, height, rgb bytes)."""
        data = run(["import", "-window", "root", "-depth", "8", "ppm:-"], timeout=30, env=self.env).stdout
        # Binary PPM: "P6", width, height, maximum, then the pixels.
        fields, position = [], 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            start = position
            while not data[position:position + 1].isspace():
                position += 1
            fields.append(data[start:position])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected screenshot format")
        return int(fields[1]), int(fields[2]), data[position + 1:]

    def save(self, name):
        if self.artifacts:
            os.makedirs(self.artifacts, exist_ok=True)
            path = os.path.join(self.artifacts, name)
            run(["import", "-window", "root", path], timeout=30, env=self.env)
            print("saved", path)


class Picture:
    def __init__(self, grabbed, origin):
        self.width, self.height, self.pixels = grabbed
        self.origin = origin

    def screen_pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def pixel(self, x, y):
        """A pixel in editor coordinates."""
        return self.screen_pixel(self.origin[0] + x, self.origin[1] + y)

    def share_near(self, box, colour, tolerance=24):
        """The share of the pixels in an editor box (x, y, w, h) close to a colour."""
        x0, y0, w, h = box
        hits = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                   if close(self.pixel(x, y), colour, tolerance))
        return hits / float(w * h)


def close(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def looks_like_editor(picture):
    """Whether the editor's top-left corner lies at the picture's origin: its header band starts
    exactly there, with the window's frame or bars left of and above it."""
    header = (0xEE, 0xEE, 0xEE)
    return (close(picture.pixel(0, 0), header, 3) and close(picture.pixel(150, 0), header, 3)
            and not close(picture.pixel(-1, 10), header, 3) and not close(picture.pixel(150, -1), header, 3)
            and close(picture.pixel(150, 10), header, 3)
            and close(picture.pixel(300, 10), (0xEE, 0xEE, 0xEE), 3)
            and sum(picture.pixel(45, 48)) < 3 * 0x20  # the logo mark's disc
            and close(picture.pixel(250, 300), (0xE8, 0xE8, 0xE8), 3)
            and close(picture.pixel(550, 460), (0xE8, 0xE8, 0xE8), 3))


def find_editor(screen, window):
    """The editor's top-left corner on screen. The application's title bar and its notice about
    muted input lie above the editor, so the corner is searched for below the window's corner."""
    shell = screen.xdotool("getwindowgeometry", "--shell", window)
    geometry = dict(line.split("=") for line in shell.split())
    wx, wy = int(geometry["X"]), int(geometry["Y"])

    def search():
        grabbed = screen.grab()
        for dy in range(0, 160):
            for dx in range(0, 12):
                picture = Picture(grabbed, (wx + dx, wy + dy))
                if looks_like_editor(picture):
                    return (wx + dx, wy + dy)
        return None

    return wait_for("the editor to be drawn", search, 60)


class Editor:
    def __init__(self, screen, origin):
        self.screen = screen
        self.origin = origin

    def at(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def picture(self):
        return Picture(self.screen.grab(), self.origin)

    def click(self, point):
        x, y = self.at(point)
        self.screen.xdotool("mousemove", "--sync", x, y, "click", "1")

    def drag(self, start, *points):
        x, y = self.at(start)
        self.screen.xdotool("mousemove", "--sync", x, y, "mousedown", "1")
        for p in points:
            x, y = self.at(p)
            self.screen.xdotool("mousemove", "--sync", x, y)
            time.sleep(0.05)
        self.screen.xdotool("mouseup", "1")

    def expect(self, what, predicate, timeout=10):
        """Waits until the editor on screen satisfies predicate(picture)."""
        try:
            wait_for(what, lambda: predicate(self.picture()), timeout)
        except Failure:
            self.screen.save("standalone_ui_failure.png")
            raise
        print("ok:", what)


def selected(button):
    """Whether a button shows its selected artwork: mostly blue."""
    x, y, w, h = button
    return lambda p: p.share_near((x - w, y - h, 2 * w, 2 * h), SELECTED_BLUE) > 0.3


def pointer_at(angle_degrees):
    """Whether the dial's pointer shows at an angle: its grey 7 pixels inside the rim."""
    r = 72 - 7
    x = DIAL_CENTRE[0] + 0.5 + r * math.sin(math.radians(angle_degrees))
    y = DIAL_CENTRE[1] + 0.5 - r * math.cos(math.radians(angle_degrees))
    return lambda p: any(close(p.pixel(int(x) + dx, int(y) + dy), POINTER_GREY, 16)
                         for dx in (-1, 0, 1) for dy in (-1, 0, 1))


def intern_window_manager_atoms(display):
    """Creates the close-protocol atoms as any window manager does at its start. The framework only
    looks them up (it never creates them) when the application starts, so on a bare X server
    without a window manager the application would otherwise never recognise a close request."""
    from Xlib import display as xdisplay

    d = xdisplay.Display(display)
    d.intern_atom("WM_PROTOCOLS")
    d.intern_atom("WM_DELETE_WINDOW")
    d.sync()
    d.close()


def close_window_politely(display, window):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    from Xlib import X, display as xdisplay, protocol

    d = xdisplay.Display(display)
    target = d.create_resource_object("window", int(window))
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    target.send_event(event, event_mask=X.NoEventMask)
    d.flush()
    d.close()


def read_saved_parameters(reader, settings):
    output = run([reader, settings], timeout=20).stdout.decode()
    return {line.split()[0]: float(line.split()[1]) for line in output.splitlines() if line.strip()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--artifacts", default="")
    args = parser.parse_args()
    args.app, args.reader = os.path.abspath(args.app), os.path.abspath(args.reader)

    missing = [tool for tool in ("Xvfb", "xdotool", "import") if shutil.which(tool) is None]
    try:
        import Xlib  # noqa: F401
    except ImportError:
        missing.append("python3-xlib")
    if missing:
        print("SKIP: needs %s (scripts/setup installs them)" % ", ".join(missing))
        return SKIP
    for path, target in ((args.app, "KaltoABConverter_Standalone"),
                         (args.reader, "kalto_read_standalone_state")):
        if not os.access(path, os.X_OK):
            print("SKIP: %s is not built (target %s)" % (path, target))
            return SKIP

    home = tempfile.mkdtemp(prefix="kalto-ui-")
    screen = None
    app = None
    try:
        screen = Screen(args.artifacts)
        env = dict(screen.env, HOME=home)
        log = open(os.path.join(home, "app.log"), "wb")
        intern_window_manager_atoms(screen.display)
        app = subprocess.Popen([args.app], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=home)

        found = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", APP_NAME], timeout=60,
                    env=screen.env)
        windows = found.stdout.decode().split()
        if not windows:
            raise Failure("no window named " + APP_NAME)
        window = windows[-1]
        editor = Editor(screen, find_editor(screen, window))
        print("editor at", editor.origin)

        # Each click selects its button and deselects the one selected before. The defaults are
        # ambiX, Upright, low-cut off and correction on.
        editor.expect("ambiX selected at start", selected(AMBIX_BUTTON))
        steps = [("FuMa", FUMA_BUTTON, AMBIX_BUTTON), ("ambiX", AMBIX_BUTTON, FUMA_BUTTON),
                 ("FuMa", FUMA_BUTTON, AMBIX_BUTTON), ("Endfire", ENDFIRE_BUTTON, UPRIGHT_BUTTON),
                 ("low-cut on", LOWCUT_ON_BUTTON, LOWCUT_OFF_BUTTON),
                 ("correction off", CORRECTION_OFF_BUTTON, CORRECTION_ON_BUTTON)]
        for what, button, previous in steps:
            editor.click(button[:2])
            editor.expect(what + " selected",
                          lambda p, b=button, o=previous: selected(b)(p) and not selected(o)(p))

        cx, cy = DIAL_CENTRE
        editor.drag((cx, cy - 30), (cx + 30, cy - 10), (cx + 60, cy))
        editor.expect("the dial points right after the drag", pointer_at(90))

        editor.click(ANGLE_ENTRY)
        # The field turns light while it takes typing (its right half stays empty: typing starts
        # at the left), and it opens with its text selected, so typing replaces it.
        editor.expect("the angle entry open",
                      lambda p: close(p.pixel(ANGLE_ENTRY[0] + 20, ANGLE_ENTRY[1]), EDITING_FIELD))
        screen.xdotool("key", "--delay", "80", "minus", "4", "5", "Return")
        editor.expect("the dial points at -45 degrees after typing", pointer_at(-45))

        close_window_politely(screen.display, window)
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            # The framework reads the display's events only when its connection turns readable, so
            # an event that arrived while it was waiting for a reply can sit in its queue until the
            # next one arrives. A desktop always sends more (pointer motion, focus); this bare server
            # sends none, so the pointer moves over the window as a user's would.
            print("note: no quit 10 s after the close request; moving the pointer over the window",
                  flush=True)
            # On a loaded machine one motion event may be read before the close request is queued,
            # so the pointer keeps moving, as a user's would, until the application has gone.
            for attempt in range(10):
                try:
                    screen.xdotool("mousemove", "--window", window, str(5 + attempt % 2), "5")
                    if attempt >= 2:
                        close_window_politely(screen.display, window)  # as a user clicks again
                except Exception:
                    pass  # the window is gone already; the process is on its way out
                try:
                    app.wait(timeout=5)
                    break
                except subprocess.TimeoutExpired:
                    pass
            else:
                # Where it hangs, for whoever reads the log.
                if shutil.which("gdb"):
                    stacks = subprocess.run(["gdb", "-p", str(app.pid), "-batch", "-ex", "thread apply all bt 25"],
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                    print(stacks.stdout.decode(errors="replace"), flush=True)
                raise Failure("the application did not quit after its window was closed")

        settings = os.path.join(home, ".config", APP_NAME + ".settings")
        if not os.path.exists(settings):
            raise Failure("no settings file was saved at " + settings)
        saved = read_saved_parameters(args.reader, settings)
        print("saved parameters:", saved)
        expected = {"param_outputFormat": 0, "param_orientation": 2, "param_highPass": 1,
                    "param_coincidence": 0, "param_rotation": -45}
        wrong = {k: (saved.get(k), v) for k, v in expected.items() if saved.get(k) != v}
        if wrong:
            raise Failure("saved parameters differ (saved, expected): %s" % wrong)
        print("PASS")
        return 0
    except (Failure, OSError, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print("FAIL:", e)
        if isinstance(e, subprocess.CalledProcessError):
            print(e.stderr.decode(errors="replace"))
        log_path = os.path.join(home, "app.log")
        if os.path.exists(log_path):
            print("application output:\n" + open(log_path, errors="replace").read()[-4000:])
        return 1
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait(timeout=10)
        if screen is not None:
            screen.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
