"""The Debian package on a fresh Debian 12: installed with dpkg and apt-get into a root this
test makes with debootstrap (and removes), configured by setup, removed and purged.
QV_PACKAGE names the .deb; QV_DEBIAN_MIRROR the mirror (default deb.debian.org)."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

PACKAGE = os.environ.get("QV_PACKAGE", "")
MIRROR = os.environ.get("QV_DEBIAN_MIRROR", "http://deb.debian.org/debian")
PROGRAMS = ("hollin", "sortwell", "pellar", "sendle", "logmere", "setup")
UNITS = ("Hollin", "Sortwell", "Pellar", "Logmere")
ANSWERS = """Directory: /etc/quorvane/
Interface: 127.0.0.1
Domains: example.test
Accounts: admin, ann
Password.ann: ann-pw
SmtpPort: 2525
Pop3Port: 1110
"""


@unittest.skipUnless(PACKAGE and shutil.which("debootstrap"), "needs QV_PACKAGE and debootstrap")
class PackageOnFreshDebian(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-root-", dir="/var/tmp")
        subprocess.run(["debootstrap", "--variant=minbase", "bookworm", cls.root, MIRROR],
                       check=True, stdout=subprocess.DEVNULL, timeout=1800)
        shutil.copy("/etc/resolv.conf", os.path.join(cls.root, "etc", "resolv.conf"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def chroot(self, *command, check=True, env=None):
        """A command in the root, in a private mount namespace (so nothing stays mounted when
        it ends) where the root is a mount of its own (the setup looks its file system up) with
        its own /proc; no systemd runs there, so no service starts."""
        script = ('mount --bind "$0" "$0" && mount -t proc proc "$0/proc" && '
                  'exec chroot "$0" "$@"')
        result = subprocess.run(["unshare", "--mount", "--fork", "sh", "-c", script, self.root,
                                 "env", "DEBIAN_FRONTEND=noninteractive",
                                 "PATH=/usr/sbin:/usr/bin:/sbin:/bin", *(env or []), *command],
                                capture_output=True, text=True, timeout=1800)
        if check:
            self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        return result

    def path(self, *parts):
        return os.path.join(self.root, *[p.lstrip("/") for p in parts])

    def test_install_configure_remove_and_purge(self):
        shutil.copy(PACKAGE, self.path("tmp", "quorvane.deb"))
        self.chroot("dpkg", "-i", "/tmp/quorvane.deb", check=False)  # dependencies come next
        self.chroot("apt-get", "update", "-q")
        self.chroot("apt-get", "install", "-f", "-y", "-q", "--no-install-recommends")
        status = self.chroot("dpkg-query", "-W", "-f=${Status}", "quorvane-mailserver").stdout
        self.assertEqual("install ok installed", status)

        files = set(self.chroot("dpkg", "-L", "quorvane-mailserver").stdout.split("\n"))
        expected = {"/usr/sbin/" + p for p in PROGRAMS}
        expected |= {"/lib/systemd/system/%s.service" % u for u in UNITS}
        expected |= {"/usr/share/man/man8/%s.8.gz" % p for p in PROGRAMS}
        expected |= {"/usr/share/man/man5/quorvane.cfg.5.gz",
                     "/etc/logrotate.d/quorvane-mailserver",
                     "/usr/share/doc/quorvane-mailserver/copyright",
                     "/usr/share/doc/quorvane-mailserver/examples/hollin.cfg"}
        self.assertEqual(set(), expected - files)
        # The package creates no configuration: that is the setup's.
        self.assertFalse(os.path.exists(self.path("etc", "quorvane")))

        usage = self.chroot("/usr/sbin/hollin", "-?")
        self.assertIn("Quorvane SMTP Server Version", usage.stdout)
        self.assertIn("hollin -install", usage.stdout)

        # The setup from /usr/sbin installs, its system steps kept inside the root.
        os.makedirs(self.path("srv", "units"))
        with open(self.path("srv", "answers.cfg"), "w") as f:
            f.write(ANSWERS)
        self.chroot("/usr/sbin/setup", "--batch", "/srv/answers.cfg", env=[
            "QV_UNIT_DIR=/srv/units", "QV_SYSTEMCTL=/bin/true", "QV_CRON_FILE=/srv/cron",
            "QV_ENVIRONMENT_FILE=/srv/environment"])
        self.assertTrue(os.path.exists(self.path("etc", "quorvane", "hollin.cfg")))
        self.assertTrue(os.path.exists(self.path("srv", "units", "Hollin.service")))
        mail_dirs = [d for d in glob.glob(self.path("etc", "quorvane", "*", "ann"))]
        self.assertEqual(1, len(mail_dirs), os.listdir(self.path("etc", "quorvane")))
        mail = os.path.join(mail_dirs[0], "20261212000000.eml")
        with open(mail, "w") as f:
            f.write("Subject: kept\r\n\r\nmail\r\n")

        self.chroot("dpkg", "-r", "quorvane-mailserver")
        self.assertFalse(os.path.exists(self.path("usr", "sbin", "hollin")))
        self.assertFalse(os.path.exists(self.path("lib", "systemd", "system", "Hollin.service")))
        self.assertTrue(os.path.exists(self.path("etc", "quorvane", "hollin.cfg")))
        self.assertTrue(os.path.exists(self.path("etc", "logrotate.d", "quorvane-mailserver")))
        self.assertTrue(os.path.exists(mail))

        self.chroot("dpkg", "--purge", "quorvane-mailserver")
        self.assertFalse(os.path.exists(self.path("etc", "quorvane", "hollin.cfg")))
        self.assertFalse(os.path.exists(self.path("etc", "logrotate.d", "quorvane-mailserver")))
        self.assertTrue(os.path.exists(mail))  # the mail survives even the purge
        self.assertEqual("", self.chroot("dpkg-query", "-W", "-f=${Status}",
                                         "quorvane-mailserver", check=False).stdout.replace(
                                             "unknown ok not-installed", ""))


if __name__ == "__main__":
    unittest.main()
