"""Real POP3 clients against Pellar on loopback: Python's poplib, curl's pop3:// support and
fetchmail delivering the maildrop into an mbox file through an MDA of the test's own."""

import mailbox
import os
import poplib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pellar_fixture import PellarCase  # noqa: E402


def message(number):
    """A message as the suite stores it: its last line has no line end of its own."""
    return (b"From: sender%d@example.org\r\nTo: alice@example.org\r\nSubject: message %d\r\n\r\n"
            b"line one of %d\r\nline two" % (number, number, number))


MESSAGES = {"2026120108000000%02d.eml" % n: message(n) for n in range(1, 4)}
NAMES = sorted(MESSAGES)

# Appends the message on standard input to the mbox file named by $1 with its "From " line.
MDA_SCRIPT = """#!/bin/sh
{ printf 'From fetchmail Thu Jan  1 00:00:00 1970\\n'; tr -d '\\r'; printf '\\n'; } >> "$1"
"""


class Clients(PellarCase):
    def setUp(self):
        super().setUp()
        self.account = self.cfg.add_account("alice", "secret")
        self.add_messages("alice", MESSAGES)
        self.start_pellar()

    def test_poplib(self):
        client = poplib.POP3("127.0.0.1", self.port, timeout=10)
        self.assertTrue(client.getwelcome().endswith(b"Quorvane POP3 Server Version 2.10.3332.1"))
        client.user("alice")
        client.pass_("secret")
        total = sum(len(m) for m in MESSAGES.values())
        self.assertEqual((3, total), client.stat())
        _, listing, _ = client.list()
        self.assertEqual([b"%d %d" % (n, len(MESSAGES[name])) for n, name in
                          enumerate(NAMES, 1)], listing)
        _, uids, _ = client.uidl()
        self.assertEqual([b"%d %s" % (n, name[:-4].encode()) for n, name in
                          enumerate(NAMES, 1)], uids)
        _, lines, octets = client.retr(2)
        self.assertEqual(MESSAGES[NAMES[1]].split(b"\r\n"), lines)
        _, lines, _ = client.top(3, 1)
        self.assertEqual([b"From: sender3@example.org", b"To: alice@example.org",
                          b"Subject: message 3", b"", b"line one of 3"], lines)
        client.dele(1)
        client.quit()
        self.assertEqual(NAMES[1:], self.cfg.files(self.account))
        with self.assertRaises(poplib.error_proto):
            client = poplib.POP3("127.0.0.1", self.port, timeout=10)
            client.user("alice")
            client.pass_("wrong")

    def curl(self, *args):
        return subprocess.run(["curl", "--silent", "--show-error", "--max-time", "20",
                               "--user", "alice:secret", *args],
                              capture_output=True, timeout=30, check=True).stdout

    def test_curl_lists_and_retrieves(self):
        url = "pop3://127.0.0.1:%d/" % self.port
        listing = self.curl(url)
        self.assertEqual(b"".join(b"%d %d\r\n" % (n, len(MESSAGES[name]))
                                  for n, name in enumerate(NAMES, 1)), listing)
        self.assertEqual(MESSAGES[NAMES[2]] + b"\r\n", self.curl(url + "3"))
        self.curl("--request", "DELE", "--list-only", url + "1")
        self.assertEqual(NAMES[1:], self.cfg.files(self.account))

    def test_fetchmail_delivers_into_an_mbox(self):
        home = self.cfg.path("home")
        os.makedirs(home)
        mbox = os.path.join(home, "mbox")
        mda = self.cfg.write("home/mda.sh", MDA_SCRIPT, mode=0o755)
        rc = self.cfg.write("home/fetchmailrc",
                            "set no syslog\n"
                            "poll 127.0.0.1 with protocol pop3 port %d auth password\n"
                            "  user alice there with password secret is alice here\n"
                            "  sslproto '' no sslcertck\n"
                            "  mda \"%s %s\"\n" % (self.port, mda, mbox), mode=0o600)
        env = dict(os.environ, HOME=home, FETCHMAILHOME=home)
        result = subprocess.run(["fetchmail", "--fetchmailrc", rc, "--nodetach", "--all",
                                 "--idfile", os.path.join(home, "ids")],
                                capture_output=True, env=env, timeout=60)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        boxes = list(mailbox.mbox(mbox))
        self.assertEqual(["message 1", "message 2", "message 3"],
                         [m["Subject"] for m in boxes])
        self.assertEqual(b"line one of 2\nline two\n", boxes[1].get_payload(decode=True))
        self.assertEqual([], self.cfg.files(self.account))


if __name__ == "__main__":
    unittest.main()
