"""What the package and `cmake --install` put on a host besides the programs: the units (which
-install writes too) that systemd accepts and rates low in exposure, with a new-mail hook that
still works inside Sortwell's sandbox; manual pages that render cleanly and name every key the
programs read; the rotation of Logmere's file."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import qvtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "delivery", "tests"))
from sortwell_case import SortwellCase, envelope  # noqa: E402

SERVICES = (("Hollin", "Quorvane SMTP Server", "hollin"),
            ("Sortwell", "Quorvane Mail Delivery Agent", "sortwell"),
            ("Pellar", "Quorvane POP3 Server", "pellar"),
            ("Logmere", "Quorvane SYSLOG Server", "logmere"))
ANALYZE = shutil.which("systemd-analyze")
TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def unit_text(service, description, program, config_dir="/etc/quorvane"):
    return subprocess.run([qvtest.program("qv_unitfile"), service, description,
                           os.path.realpath(qvtest.program(program)), config_dir],
                          check=True, capture_output=True, text=True).stdout


@unittest.skipUnless(ANALYZE, "systemd-analyze is not installed")
class UnitFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qv-units-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write_units(self):
        paths = []
        for service, description, program in SERVICES:
            path = os.path.join(self.dir, service + ".service")
            with open(path, "w") as f:
                f.write(unit_text(service, description, program))
            paths.append(path)
        return paths

    def test_units_parse_and_are_rated_ok_or_better(self):
        paths = self.write_units()
        verify = subprocess.run([ANALYZE, "verify", "--man=no", *paths],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual("", verify.stderr)
        self.assertEqual(0, verify.returncode)
        for path in paths:
            result = subprocess.run([ANALYZE, "security", "--offline=true", "--no-pager", path],
                                    capture_output=True, text=True, timeout=120)
            found = re.search(r"Overall exposure level for \S+: (\d+\.\d+) (\S+)", result.stdout)
            self.assertIsNotNone(found, result.stdout + result.stderr)
            print("%s: %s %s" % (os.path.basename(path), found.group(1), found.group(2)))
            self.assertLess(float(found.group(1)), 5.0, result.stdout)


# A settings table and its rows, {"Key", &Settings::member} or {kName, &Settings::member}; a
# direct lookup; a named key constant.
TABLE = re.compile(r'SettingKey<\w+> \w+\[\] = \{(.*?)\n\};', re.S)
TABLE_ROW = re.compile(r'\{\s*(?:"([^"]+)"|(k\w+)),\s*&\w+::\w+\s*\}')
LOOKUP = re.compile(r'Get(?:String|Int|List)\(\s*"([^"]+)"')
KEY_CONSTANT = re.compile(r'constexpr const char\* k\w*Key\w* = "([^"]+)"')
CONSTANT = re.compile(r'constexpr const char\* (k\w+) = "([^"]+)"')


def configuration_keys():
    """Every key the services and Sendle read: the rows of their settings tables and any other
    lookup, found in their sources (tests, benchmarks and fuzz targets left out)."""
    texts = []
    for folder in ("common", "receiver", "delivery", "pop3", "logmere", "sender"):
        for path in glob.glob(os.path.join(TOP, folder, "**", "*.[ch]*"), recursive=True):
            if not {"tests", "bench", "fuzz"} & set(os.path.relpath(path, TOP).split(os.sep)):
                with open(path) as f:
                    texts.append(f.read())
    constants = {name: value for text in texts for name, value in CONSTANT.findall(text)}
    keys = set()
    for text in texts:
        for table in TABLE.findall(text):
            keys |= {key or constants[name] for key, name in TABLE_ROW.findall(table)}
        keys |= set(LOOKUP.findall(text)) | set(KEY_CONSTANT.findall(text))
    return keys


class ManualPages(unittest.TestCase):
    PAGES = sorted(glob.glob(os.path.join(TOP, "dist", "man", "*.[58]")))

    def test_pages_render_without_warnings(self):
        self.assertEqual(7, len(self.PAGES))
        for page in self.PAGES:
            result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                                    text=True, env=dict(os.environ, MANWIDTH="80"), timeout=60)
            self.assertEqual((0, ""), (result.returncode, result.stderr), page)

    def test_configuration_page_names_every_key(self):
        with open(os.path.join(TOP, "dist", "man", "quorvane.cfg.5")) as f:
            documented = set(re.findall(r"^\.It Cm (\S+)", f.read(), re.M))
        keys = configuration_keys()
        self.assertTrue({"Port", "QueueDir", "SaveEnvelope", "*.*"} <= keys, keys)
        self.assertEqual(set(), keys - documented)

    @unittest.skipUnless(shutil.which("logrotate"), "logrotate is not installed")
    def test_rotation_file_is_accepted_by_logrotate(self):
        state = tempfile.NamedTemporaryFile()
        self.addCleanup(state.close)
        result = subprocess.run(["logrotate", "--debug", "--state", state.name,
                                 os.path.join(TOP, "dist", "logrotate", "quorvane-mailserver")],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertNotIn("error", result.stderr)


# Approximates Sortwell's sandbox without systemd: a private mount namespace in which every
# mount is read-only but the configuration directory (which holds the mail directories), no
# new privileges and no capabilities. Not applied here: the system call filter, the address
# family restriction, the private /tmp and /dev, the kernel protections.
SANDBOX = ('cfg=$0; for m in $(awk \'{print $2}\' /proc/self/mounts | sort -u); do '
           'mount -o remount,bind,ro "$m" 2>/dev/null; done; '
           'mount --bind "$cfg" "$cfg" && mount -o remount,bind,rw "$cfg" && '
           'exec setpriv --no-new-privs --bounding-set -all --inh-caps -all "$@"')

HOOK = """#!/bin/sh
echo "dir $(pwd)" >> "$RECORD"
grep -E '^(CapEff|NoNewPrivs):' /proc/self/status >> "$RECORD"
touch "$OUTSIDE/probe" 2>/dev/null && echo "wrote outside" >> "$RECORD"
echo done >> "$RECORD"
"""


@unittest.skipUnless(shutil.which("unshare") and shutil.which("setpriv"), "needs unshare, setpriv")
class HookInSandbox(SortwellCase):
    def test_new_mail_hook_runs_confined(self):
        if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespaces here")
        outside = tempfile.mkdtemp(prefix="qv-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        record = self.cfg.path("hook.log")
        self.cfg.write(os.path.join(self.bob, "newmail.cmd"), HOOK, mode=0o755)
        self.queue("1.eml", envelope("alice@remote.net", "bob@example.org") + "Subject: s\r\n\r\nb")
        env = self.cfg.env(RECORD=record, OUTSIDE=outside)
        svc = qvtest.Service("sortwell", self.cfg, env=env, command=[
            "unshare", "--mount", "sh", "-c", SANDBOX, self.cfg.root,
            qvtest.program("sortwell"), "-debug"])
        self.addCleanup(svc.stop)

        def recorded():
            if not os.path.exists(record):
                return ""
            with open(record) as f:
                return f.read()
        self.wait_until(lambda: "done" in recorded(), "the hook", svc)
        self.assertEqual(1, len(self.cfg.files(self.bob)))
        self.assertEqual([], self.cfg.files(self.cfg.queue))
        lines = recorded().split("\n")
        self.assertEqual("dir " + self.bob, lines[0])
        self.assertRegex(recorded(), r"CapEff:\s+0+\n")
        self.assertRegex(recorded(), r"NoNewPrivs:\s+1\n")
        self.assertNotIn("wrote outside", recorded())
        self.assertFalse(os.path.exists(os.path.join(outside, "probe")))


if __name__ == "__main__":
    unittest.main()
