"""Real POP3 clients against Pellar on loopback: Python's poplib, curl's pop3:// support and
fetchmail delivering the maildrop into an mbox file through an MDA of the test's own."""

import os
import poplib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pellar_fixture import PellarCase, fetch_all  # noqa: E402


def message(number):
    """A message as the suite stores it: its last line has no line end of its own."""
    return (b"From: sender%d@example.org\r\nTo: alice@example.org\r\nSubject: message %d\r\n\r\n"
            b"line one of %d\r\nline two" % (number, number, number))


MESSAGES = {"2026120108000000%02d.eml" % n: message(n) for n in range(1, 4)}
NAMES = sorted(MESSAGES)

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
        boxes = fetch_all(self)
        self.assertEqual(["message 1", "message 2", "message 3"],
                         [m["Subject"] for m in boxes])
        self.assertEqual(b"line one of 2\nline two\n", boxes[1].get_payload(decode=True))
        self.assertEqual([], self.cfg.files(self.account))


class StoredBareLineFeeds(PellarCase):
    """A stored message whose bare LF is followed by "." (written by another program, or by an
    older receiver) must not end early for clients that take a bare LF for a line end: the
    bytes after it would pass for POP3 replies."""

    INJECTED = (b"From: a@example.org\r\nSubject: real\r\n\r\nline1\r\nline2\n.\n"
                b"+OK 77 octets\nSubject: FAKE-INJECTED\n\nhello from attacker\n.\n+OK")
    NORMAL = b"From: b@example.org\r\nSubject: second\r\n\r\nbody"

    def setUp(self):
        super().setUp()
        self.account = self.cfg.add_account("alice", "secret")
        self.add_messages("alice", {"202612010800000001.eml": self.INJECTED,
                                    "202612010800000002.eml": self.NORMAL})
        self.start_pellar()

    def test_poplib_sees_every_line_and_the_next_message(self):
        client = poplib.POP3("127.0.0.1", self.port, timeout=10)
        client.user("alice")
        client.pass_("secret")
        _, lines, _ = client.retr(1)
        self.assertEqual([b"From: a@example.org", b"Subject: real", b"", b"line1", b"line2",
                          b".", b"+OK 77 octets", b"Subject: FAKE-INJECTED", b"",
                          b"hello from attacker", b".", b"+OK"], lines)
        _, lines, _ = client.retr(2)
        self.assertEqual(self.NORMAL.split(b"\r\n"), lines)
        _, lines, _ = client.top(1, 1)
        self.assertEqual([b"From: a@example.org", b"Subject: real", b"", b"line1"], lines)
        self.assertTrue(client.dele(1).startswith(b"+OK"))
        self.assertTrue(client.dele(2).startswith(b"+OK"))
        client.quit()
        self.assertEqual([], self.cfg.files(self.account))

    def test_fetchmail_fetches_both_messages(self):
        boxes = fetch_all(self)
        self.assertEqual(["real", "second"], [m["Subject"] for m in boxes])
        self.assertIn(b"hello from attacker\n.\n+OK", boxes[0].get_payload(decode=True))
        self.assertEqual([], self.cfg.files(self.account))


if __name__ == "__main__":
    unittest.main()
