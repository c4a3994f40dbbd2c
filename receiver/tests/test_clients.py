"""Real clients against the receiver: swaks (plain, with AUTH LOGIN and PLAIN, with
pipelining) and Python's smtplib (several recipients, dot-stuffing), each checked in the
queue files."""

import os
import shutil
import smtplib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import HollinCase  # noqa: E402

SWAKS = shutil.which("swaks")


class Clients(HollinCase):

    def swaks(self, *args):
        result = subprocess.run(
            [SWAKS, "--server", "127.0.0.1:%d" % self.port, "--helo", "client.example",
             "--from", "sender@remote.example", *args],
            capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr

    def envelope_recipients(self):
        tos = []
        for name in self.queue_files():
            head = self.read_queue_file(name).split(b"\r\n")[1]
            tos.append(head.decode())
        return sorted(tos)

    @unittest.skipUnless(SWAKS, "swaks is not installed")
    def test_swaks(self):
        # swaks takes only 250 for RCPT; Alt251Reply exists for clients like it.
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0",
                           "Alt251Reply": "250 recipient not local, will forward"})
        cases = [  # arguments, exit status, envelope recipients queued
            (["--to", "bob@example.org"], 0, ["X-Envelope-To: <bob@example.org>"]),
            (["--to", "bob@example.org,postmaster@example.org", "--pipeline"], 0,
             ["X-Envelope-To: <bob@example.org>", "X-Envelope-To: <postmaster@example.org>"]),
            (["--to", "x@foreign.example", "--auth", "LOGIN", "--auth-user", "ann",
              "--auth-password", "Other-Pass"], 0, ["X-Envelope-To: <x@foreign.example>"]),
            (["--to", "x@foreign.example", "--auth", "PLAIN", "--auth-user", "bob",
              "--auth-password", "secret"], 0, ["X-Envelope-To: <x@foreign.example>"]),
            (["--to", "x@foreign.example"], 24, []),
            (["--to", "x@foreign.example", "--auth", "LOGIN", "--auth-user", "ann",
              "--auth-password", "wrong"], 28, []),
        ]
        for args, status, queued in cases:
            with self.subTest(args=args):
                for name in self.queue_files():
                    os.remove(os.path.join(self.cfg.queue, name))
                code, output = self.swaks(*args)
                self.assertEqual(status, code, output)
                self.assertEqual(queued, self.envelope_recipients(), output)

    def test_smtplib_sendmail(self):
        self.start_hollin()
        body = b"Subject: dots\r\n\r\n.leading dot\r\n.\r\nend\r\n"
        with smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
            refused = client.sendmail("sender@remote.example",
                                      ["bob@example.org", "nobody@example.org", "ann"], body)
            self.assertEqual({"nobody@example.org":
                              (550, b"recipient <nobody@example.org> not found")}, refused)
            client.helo("client.example")
            self.assertEqual({}, client.sendmail("", ["bob"], body))
        self.assertEqual(3, len(self.queue_files()))
        for name in self.queue_files():
            self.assertTrue(self.read_queue_file(name).endswith(
                b"\r\n\r\n..leading dot\r\n..\r\nend"))


if __name__ == "__main__":
    unittest.main()
