"""Shared fixture of the receiver's black-box tests: a configuration directory with accounts,
domains and lists, hollin started in console mode on a free loopback port, dialogues as data
and queue files read back."""

import contextlib
import os
import re
import resource
import signal
import socket
import time

import qvtest

LAUNCHED = "Quorvane SMTP Server launched and fully operational"
VERSION = "2.10.3332.1"
LINE = re.compile(r"^\d\d\.\d\d\.\d{4} \d\d\.\d\d\.\d\d (\x07error|warning|info): (.*)$")
# A fixed zone two hours east of UTC, so that the Received date's offset is known.
ZONE = "QVT-2"
ZONE_TEXT = "+0200"


def local_host():
    """The canonical name the receiver puts into its greeting and Received lines."""
    try:
        return socket.getaddrinfo(socket.gethostname(), None,
                                  flags=socket.AI_CANONNAME)[0][3] or "(unknown)"
    except OSError:
        return "(unknown)"


def peer_host():
    """The name the reverse lookup gives for 127.0.0.1."""
    try:
        return socket.gethostbyaddr("127.0.0.1")[0]
    except OSError:
        return "(unknown)"


LOCAL = local_host()
PEER = peer_host()
GREETING = "220 %s Quorvane SMTP Server Version %s\r\n" % (LOCAL, VERSION)
HELO_REPLY = "250 %s welcome %s [127.0.0.1]\r\n" % (LOCAL, PEER)
EHLO_REPLY = ["250-%s welcome %s [127.0.0.1]\r\n" % (LOCAL, PEER), "250-AUTH=LOGIN\r\n",
              "250-AUTH LOGIN PLAIN\r\n", "250-CHUNKING\r\n", "250 HELP\r\n"]
QUEUED = "250 mail accepted and queued for delievery\r\n"
START_DATA = "354 ready to receive data, end with <CR><LF>.<CR><LF>\r\n"
NO_STORAGE = "452 requested action aborted: insufficient system storage\r\n"
TOO_BIG = "552 Requested mail action aborted: exceeded storage allocation\r\n"


def received_dates(start, end):
    """Every Received date text ("Sat, 12 Dec 2026 16:24:15 +0200") of the seconds from start
    to end, in the fixed zone."""
    dates = set()
    for second in range(int(start) - 1, int(end) + 2):
        t = time.gmtime(second + 2 * 3600)
        dates.add("%s, %d %s %d %02d:%02d:%02d %s" % (
            ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")[t.tm_wday], t.tm_mday,
            ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
             "Dec")[t.tm_mon - 1], t.tm_year, t.tm_hour, t.tm_min, t.tm_sec, ZONE_TEXT))
    return dates


@contextlib.contextmanager
def inherited_file_size_limit(limit):
    """Lowers RLIMIT_FSIZE (and ignores SIGXFSZ, so that writes fail with EFBIG instead of
    killing) for the programs started inside the block; the test process gets both back."""
    if limit is None:
        yield
        return
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        signal.signal(signal.SIGXFSZ, handler)


class HollinCase(qvtest.ConfigTestCase):
    """Accounts bob (plain) and ann (qcrypt); local domain example.org; alias postmaster."""

    DOMAINS = "# local domains\nexample.org\n"
    ALIASES = "postmaster: bob\n"
    BLOCKLIST = "# nobody\n"

    def setUp(self):
        super().setUp()
        self.cfg.add_account("bob", "secret")
        self.cfg.add_account("ann", "Other-Pass", qcrypt=True)
        self.cfg.write("domains", self.DOMAINS)
        self.cfg.write("aliases", self.ALIASES)
        self.cfg.write("blocklist", self.BLOCKLIST)

    def write_hollin_cfg(self, settings=None):
        """hollin.cfg with a free Port, the queue and spool folders and the given keys (a value
        of None leaves the key out)."""
        self.port = qvtest.free_port()
        entries = {"Port": self.port, "QueueDir": self.cfg.queue, "SpoolDir": self.cfg.spool}
        entries.update(settings or {})
        self.cfg.write_config("hollin.cfg",
                              {k: v for k, v in entries.items() if v is not None})

    def start_hollin(self, settings=None, file_size_limit=None):
        """Starts hollin -debug with the settings and waits until it serves. With a file size
        limit, every file the receiver writes stops growing at that many bytes (a full disk)."""
        self.write_hollin_cfg(settings)
        with inherited_file_size_limit(file_size_limit):
            self.svc = self.start("hollin", env=self.cfg.env(TZ=ZONE))
        self.assertTrue(self.svc.wait_for_output(LAUNCHED), self.svc.output())
        return self.svc

    def connect(self, greeting=GREETING):
        """A raw connection whose greeting has been read and checked."""
        conv = qvtest.Conversation(self.port)
        self.addCleanup(conv.close)
        if greeting is not None:
            self.assertEqual(greeting.encode("latin-1"), conv.read_line())
        return conv

    def dialogue(self, steps, conv=None):
        """Plays (send, expected replies) steps on a new (or the given) connection; replies
        are compared byte for byte, and None stands for a reply line that is not checked."""
        conv = conv or self.connect()
        for send, expected in steps:
            if send is not None:
                conv.send(send)
            for want in expected:
                got = conv.read_line()
                if want is not None:
                    self.assertEqual(want.encode("latin-1"), got, "after sending %r" % (send,))
        return conv

    def log_entries(self):
        """(level, message) of every console line so far."""
        entries = []
        for line in self.svc.output().splitlines():
            m = LINE.match(line)
            if m:
                entries.append((m.group(1).lstrip("\x07"), m.group(2)))
        return entries

    def wait_for_log(self, level, message, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if (level, message) in self.log_entries():
                return True
            time.sleep(0.02)
        self.fail("no %s entry %r in:\n%s" % (level, message, self.svc.output()))

    def queue_files(self):
        return self.cfg.files(self.cfg.queue)

    def read_queue_file(self, name):
        with open(os.path.join(self.cfg.queue, name), "rb") as f:
            return f.read()

    def send_message(self, recipients, data, sender="sender@remote.example", conv=None,
                     ehlo=True):
        """EHLO (unless ehlo is false), MAIL, one RCPT each (all accepted) and DATA with the
        given raw data (which must end with CR LF "." CR LF); returns the connection after the
        250 reply."""
        steps = [("EHLO client.example\r\n", EHLO_REPLY)] if ehlo else []
        steps += [("MAIL FROM:<%s>\r\n" % sender, ["250 sender <%s> ok\r\n" % sender])]
        steps += [("RCPT TO:<%s>\r\n" % r, [None]) for r in recipients]
        steps += [("DATA\r\n", [START_DATA]), (data, [QUEUED])]
        return self.dialogue(steps, conv)
