"""Sendle against a real SMTP server (aiosmtpd on loopback): every file arrives byte for byte
with its envelope, dot-stuffed lines and 8-bit bytes included."""

import os
import sys
import unittest

from aiosmtpd.controller import Controller

import qvtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import Outgoing, message_file, run_sendle  # noqa: E402


class Recorder:
    def __init__(self):
        self.envelopes = []

    async def handle_DATA(self, server, session, envelope):
        self.envelopes.append((envelope.mail_from, list(envelope.rcpt_tos),
                               envelope.original_content))
        return "250 Message accepted for delivery"


class RealServerTest(unittest.TestCase):
    def test_files_arrive_byte_for_byte(self):
        out = Outgoing()
        self.addCleanup(out.cleanup)
        recorder = Recorder()
        controller = Controller(recorder, hostname="127.0.0.1", port=qvtest.free_port())
        controller.start()
        self.addCleanup(controller.stop)
        bodies = [b"Plain text.\r\nSecond line.",
                  # The file keeps the transfer's dot-stuffing; the server takes the dot off.
                  b"..a line that began with a dot\r\n...and one with two",
                  b"8-bit: \xe4\xf6\xfc\r\n\r\n\tindented last line"]
        expected = []
        for i, body in enumerate(bodies):
            content, data = message_file("s%d@here.test" % i, "r%d@there.test" % i,
                                         subject="message %d" % i, body=body)
            out.add("2026121210101000000%d.eml" % i, content)
            unstuffed = data[:-3].replace(b"\r\n..", b"\r\n.")
            expected.append(("s%d@here.test" % i, ["r%d@there.test" % i], unstuffed))
        code, output = run_sendle(["127.0.0.1", "*.eml", "-p", str(controller.port), "-s"],
                                  out.dir, out.config.env())
        self.assertEqual(0, code, output)
        self.assertEqual(expected, recorder.envelopes)
        self.assertEqual([], out.names())
        self.assertTrue(output.endswith(b"221 Bye\r\n"))


if __name__ == "__main__":
    unittest.main()
