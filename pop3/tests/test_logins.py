"""Failed logins: each wrong PASS is logged as a warning with the peer and the account name,
and each further failure on the same connection is answered only after a growing wait; the
replies stay as they were. Checked with Python's poplib and a raw client."""

import os
import poplib
import re
import sys
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import qvtest  # noqa: E402
from pellar_fixture import PellarCase  # noqa: E402

INCORRECT = "-ERR password incorrect\r\n"
REQUIRED = "+OK password required\r\n"
WARNING = re.compile(r"^\d\d\.\d\d\.\d{4} \d\d\.\d\d\.\d\d warning: (.*)$", re.M)


class FailedLogins(PellarCase):

    def setUp(self):
        super().setUp()
        self.cfg.add_account("alice", "secret")
        with mock.patch.dict(os.environ, {"QV_LOGIN_DELAY_MS": "200"}):
            self.start_pellar()

    def warnings(self):
        return WARNING.findall(self.svc.output())

    def failed_line(self, port, account):
        return "authentication failed from 127.0.0.1 port %d for user <%s>" % (port, account)

    def test_each_further_failure_waits_longer_and_is_logged(self):
        conv = self.connect()
        port = conv.sock.getsockname()[1]
        attempts = [  # USER argument, as logged, wait before the reply
            ("alice", "alice", 0.0),
            ("nobody", "nobody", 0.2),
            ("../alice", "../alice", 0.4),
            ("al\x01ice", "al?ice", 0.8),
            ("ALICE", "ALICE", 1.6),
            ("alice", "alice", 1.6),
        ]
        for user, logged, wait in attempts:
            with self.subTest(user=user):
                conv.send("USER %s\r\n" % user)
                self.assertEqual(REQUIRED.encode(), conv.read_line())
                started = time.monotonic()
                conv.send("PASS wrong\r\n")
                self.assertEqual(INCORRECT.encode(), conv.read_line())
                took = time.monotonic() - started
                self.assertGreaterEqual(took, wait)
                self.assertLess(took, wait + 1.5)
        # The right password is answered at once and logs nothing.
        started = time.monotonic()
        qvtest.run_dialogue(self, conv, [("USER alice\r\nPASS secret\r\n",
                                          [REQUIRED, "+OK 0 0\r\n"])])
        self.assertLess(time.monotonic() - started, 1.5)
        self.assertEqual([self.failed_line(port, logged) for _, logged, _ in attempts],
                         self.warnings())

    def test_poplib_wrong_password(self):
        client = poplib.POP3("127.0.0.1", self.port, timeout=10)
        self.addCleanup(client.close)
        port = client.sock.getsockname()[1]
        client.user("alice")
        with self.assertRaisesRegex(poplib.error_proto, "password incorrect"):
            client.pass_("guess")
        # A new connection starts without a wait.
        other = poplib.POP3("127.0.0.1", self.port, timeout=10)
        self.addCleanup(other.close)
        other.user("alice")
        started = time.monotonic()
        with self.assertRaises(poplib.error_proto):
            other.pass_("guess2")
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertIn(self.failed_line(port, "alice"), self.warnings())


if __name__ == "__main__":
    unittest.main()
