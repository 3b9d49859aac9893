"""Shared by the tests that load the built plug-ins in hosts not built on our code.

Each host gets a private HOME with copies of the bundles in ~/.vst3 and ~/.lv2, so nothing it
writes lands in the user's home and it finds these bundles. Some hosts also read the system LV2
folders; a copy of the plug-in installed there is hidden from a host that reads them (see
hiding_installed_lv2_copies, and without_installed_lv2.py for our own hosting tests), so that the
build's copy is the one tested.
"""

import ctypes
import os
import re
import shutil
import shlex
import signal
import subprocess
import sys
import tempfile

SYSTEM_LV2_FOLDERS = ("/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2")


class HostHome:
    """A scratch folder with a home inside it; removed on exit unless keep is set."""

    def __init__(self, prefix, keep=False):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.keep = keep

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.keep:
            print("kept " + self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def add_bundle(self, bundle, folder):
        """Copies a bundle into ~/<folder> and returns the copy's path."""
        target = os.path.join(self.home, folder, os.path.basename(bundle.rstrip("/")))
        shutil.copytree(bundle, target, symlinks=True)
        return target

    def environment(self, **extra):
        env = dict(os.environ, HOME=self.home)
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "LV2_PATH", "VST3_PATH"):
            env.pop(key, None)
        env.update(extra)
        return env


def installed_lv2_copies(uri):
    """Bundles in the system LV2 folders that declare the URI."""
    found = []
    for folder in SYSTEM_LV2_FOLDERS:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            manifest = os.path.join(folder, name, "manifest.ttl")
            if not os.path.isfile(manifest):
                continue
            with open(manifest, encoding="utf-8", errors="replace") as f:
                if "<" + uri + ">" in f.read():
                    found.append(os.path.join(folder, name))
    return found


def hiding_installed_lv2_copies(command, uri):
    """The command, run where no installed copy of the LV2 is seen, or None when that is not
    possible here. An installed copy beside the private one (even an identical one) makes lilv read
    the plug-in's description twice, and the framework's LV2 host then crashes while setting
    parameters or loads the installed binary; so each installed copy is covered, for this command
    only, by an empty file system in a mount namespace of its own."""
    copies = installed_lv2_copies(uri)
    if not copies:
        return command
    unshare = shutil.which("unshare")
    if not unshare:
        return None
    namespace = [unshare, "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        namespace[1:1] = ["--user", "--map-root-user"]
    if subprocess.run(namespace + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return None
    mounts = " && ".join("mount -t tmpfs -o size=16k,mode=0555 kalto-hidden %s" % shlex.quote(c) for c in copies)
    print("note: installed copies hidden from the host for this run: " + ", ".join(copies), file=sys.stderr)
    return namespace + ["sh", "-c", mounts + ' && exec "$@"', "sh"] + command


RDFS_LABEL = "http://www.w3.org/2000/01/rdf-schema#label"
RDF_VALUE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"
LV2_SCALE_POINT = "http://lv2plug.in/ns/lv2core#scalePoint"
PATCH_WRITABLE = "http://lv2plug.in/ns/ext/patch#writable"


def _ntriple_term(text):
    """A term of an N-Triples line: the IRI, the blank node id or the literal's text."""
    if text.startswith("<"):
        return text[1:-1]
    if text.startswith('"'):
        body = text[1 : text.rindex('"')]
        return bytes(body, "utf-8").decode("unicode_escape") if "\\" in body else body
    return text


def lv2_triples(bundle):
    """Every statement in the bundle's Turtle files, read by sordi (the sord RDF tools)."""
    triples = []
    for name in sorted(os.listdir(bundle)):
        if not name.endswith(".ttl"):
            continue
        path = os.path.join(bundle, name)
        result = subprocess.run(["sordi", "-i", "turtle", "-o", "ntriples", path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError("sordi cannot read %s: %s" % (path, result.stderr.strip()))
        for line in result.stdout.splitlines():
            match = re.match(r'^(<[^>]*>|_:\S+)\s+<([^>]*)>\s+(.*?)\s*\.\s*$', line)
            if match:
                triples.append((_ntriple_term(match.group(1)), match.group(2), _ntriple_term(match.group(3))))
    return triples


def lv2_scale_point(bundle, plugin_uri, parameter_label, point_label):
    """The value of a parameter's scale point, looked up by labels as an LV2 host lists them; None
    when the plug-in declares no such writable parameter or point."""
    triples = lv2_triples(bundle)

    def objects(subject, predicate):
        return [o for s, p, o in triples if s == subject and p == predicate]

    for parameter in objects(plugin_uri, PATCH_WRITABLE):
        if parameter_label not in objects(parameter, RDFS_LABEL):
            continue
        for point in objects(parameter, LV2_SCALE_POINT):
            if point_label in objects(point, RDFS_LABEL):
                values = objects(point, RDF_VALUE)
                return float(values[0]) if values else None
    return None


def _own_process_group_dying_with_us():
    """For a child: a process group of its own (so a timeout can end everything it started) and
    SIGTERM when the test itself dies, so no host or server outlives the test."""
    os.setsid()
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_bounded(command, env, **kwargs):
    """Popen for a child that ends with the test; stop it with stop_group."""
    return subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                            preexec_fn=_own_process_group_dying_with_us, **kwargs)


def stop_group(process, grace=10):
    """Ends a child started by start_bounded and everything in its process group."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass


def run_bounded(command, env, timeout):
    """Runs a command with stdout and stderr together; returns (status, output bytes), status None
    after the timeout, when the command and all it started have been ended."""
    process = start_bounded(command, env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return None, output


def exit_on_terminate():
    """A timeout's SIGTERM ends the test through its clean-up (scratch folder, servers), not past it."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
