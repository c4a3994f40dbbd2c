"""Shared fixture of the delivery agent's black-box tests: a configuration with queue,
spool, outgoing and error directories, two accounts, queue files placed by hand, and
sortwell started in console mode."""

import os
import re
import time

import qvtest

LAUNCHED = "Quorvane Mail Delivery Agent launched and fully operational"
LINE = re.compile(r"^\d\d\.\d\d\.\d{4} \d\d\.\d\d\.\d\d (\x07error|warning|info): (.*)$")


def envelope(sender, recipient):
    return "X-Envelope-From: <%s>\r\nX-Envelope-To: <%s>\r\n" % (sender, recipient)


class SortwellCase(qvtest.ConfigTestCase):
    """Accounts bob and ann; domains example.org and wild.example."""

    def setUp(self):
        super().setUp()
        self.make_config()

    def make_config(self, fresh=False):
        """Fills self.cfg, or a new configuration directory in its place when fresh."""
        if fresh:
            self.cfg = qvtest.MailConfig()
            self.addCleanup(self.cfg.cleanup)
        self.cfg.write_config("sortwell.cfg", {
            "QueueDir": self.cfg.queue, "SpoolDir": self.cfg.spool,
            "OutgoingDir": self.cfg.outgoing, "ErrorDir": self.cfg.error})
        self.cfg.write("domains", "# local domains\nexample.org\nwild.example\n")
        self.cfg.write("aliases", "")
        self.bob = self.cfg.add_account("bob", "secret")
        self.ann = self.cfg.add_account("ann", "other", qcrypt=True)

    def queue(self, name, content):
        """Places a queue file the way a writer does: complete under another name, then renamed."""
        temp = os.path.join(self.cfg.queue, ".incoming-" + name + ".part")  # not "*.eml"
        with open(temp, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("latin-1"))
        os.rename(temp, os.path.join(self.cfg.queue, name))

    def run_sortwell(self):
        svc = self.start("sortwell")
        self.assertTrue(svc.wait_for_output(LAUNCHED), svc.output())
        return svc

    def wait_until(self, condition, what, svc=None, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail("timed out waiting for %s\n%s" % (what, svc.output() if svc else ""))

    def wait_queue_empty(self, svc):
        self.wait_until(lambda: not self.cfg.files(self.cfg.queue), "an empty queue", svc)

    def read(self, directory, name=None):
        """The content of the only (or the named) message file of a directory."""
        names = self.cfg.files(directory)
        if name is None:
            self.assertEqual(1, len(names), "%s holds %r" % (directory, names))
            name = names[0]
        with open(os.path.join(directory, name), "rb") as f:
            return f.read()

    @staticmethod
    def log_entries(svc):
        """(level, text) of every log line of the console output; other lines are left out."""
        entries = []
        for line in svc.output().splitlines():
            m = LINE.match(line)
            if m:
                entries.append((m.group(1).lstrip("\x07"), m.group(2)))
        return entries

    def problems(self, svc):
        return [e for e in self.log_entries(svc) if e[0] != "info"]
