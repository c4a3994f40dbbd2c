"""Sendle with -tls and -tlsrequired against real servers (aiosmtpd with and without STARTTLS):
the upgrade and the second EHLO, verification of a relay's certificate, and the files that
stay for a later run when TLS is required but not given."""

import os
import shutil
import ssl
import sys
import tempfile
import unittest

from aiosmtpd.controller import Controller

import qvtest
import qvtls

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import Outgoing, SmtpPeer, message_file, run_sendle  # noqa: E402


class Recorder:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.rcpt_tos, session.ssl is not None))
        return "250 Message accepted for delivery"


class SendleTls(unittest.TestCase):

    def setUp(self):
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)
        content, _ = message_file("s@here.test", "r@there.test")
        self.out.add("20261212101010000001.eml", content)
        self.certs = tempfile.mkdtemp(prefix="qv-certs-")
        self.addCleanup(shutil.rmtree, self.certs, ignore_errors=True)
        self.cert, self.key = qvtls.make_certificate(self.certs, host="localhost")

    def server(self, starttls):
        recorder = Recorder()
        kwargs = {}
        if starttls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(self.cert, self.key)
            kwargs["tls_context"] = context
        controller = Controller(recorder, hostname="127.0.0.1", port=qvtest.free_port(),
                                **kwargs)
        controller.start()
        self.addCleanup(controller.stop)
        return controller.port, recorder

    def sendle(self, port, *options, trusted=False):
        env = self.out.config.env()
        if trusted:
            env["SSL_CERT_FILE"] = self.cert  # the relay's certificate is the only trusted one
        return run_sendle(["localhost", "*.eml", "-p", str(port), "-s", *options], self.out.dir,
                          env)

    def test_relay_with_a_trusted_certificate(self):
        port, recorder = self.server(starttls=True)
        code, output = self.sendle(port, "-tls", trusted=True)
        self.assertEqual(0, code, output)
        self.assertEqual([(["r@there.test"], True)], recorder.messages)
        self.assertRegex(output, rb"250 HELP\r\n--> TLS started: TLSv1\.[23], [A-Z0-9_-]+\n")
        self.assertEqual([], self.out.names())

    def test_files_stay_when_tls_is_required_but_not_given(self):
        cases = [
            ("unknown issuer", True, ("-tls",), b"\aerror: TLS with localhost failed "
                                               b"(certificate not verified: "),
            ("no STARTTLS", False, ("-tlsrequired",),
             b"\aerror: localhost offers no STARTTLS, please retry later\n"),
        ]
        for name, starttls, options, text in cases:
            with self.subTest(name):
                port, recorder = self.server(starttls)
                code, output = self.sendle(port, *options)
                self.assertEqual(2, code, output)
                self.assertIn(text, output)
                self.assertEqual([], recorder.messages)
                self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_opportunistic_tls_sends_in_clear_text_without_starttls(self):
        port, recorder = self.server(starttls=False)
        code, output = self.sendle(port, "-TLS")
        self.assertEqual(0, code, output)
        self.assertEqual([(["r@there.test"], False)], recorder.messages)
        self.assertNotIn(b"TLS", output.replace(b"-TLS", b""))

    def test_servers_without_ehlo_or_refusing_starttls(self):
        # EHLO, STARTTLS and HELO all take the scripted peer's "HELO" replies in turn.
        cases = [
            ("EHLO refused: HELO", [b"502 no EHLO\r\n", b"250 hello\r\n"], (), 0,
             [b"EHLO ", b"HELO "]),
            ("STARTTLS refused: clear text", [b"250-peer\r\n250 STARTTLS\r\n",
                                              b"454 TLS not available\r\n"], (), 0,
             [b"EHLO ", b"STARTTLS\r\n", b"MAIL From:"]),
            ("STARTTLS refused, TLS required", [b"250-peer\r\n250 STARTTLS\r\n",
                                                b"454 TLS not available\r\n"],
             ("-tlsrequired",), 2, [b"EHLO ", b"STARTTLS\r\n", b"QUIT\r\n"]),
        ]
        for name, replies, options, exit_code, commands in cases:
            with self.subTest(name):
                peer = SmtpPeer({"HELO": replies})
                self.addCleanup(peer.stop)
                code, output = run_sendle(["127.0.0.1", "*.eml", "-p", str(peer.port), "-s",
                                           "-k", "-tls", *options], self.out.dir,
                                          self.out.config.env())
                self.assertEqual(exit_code, code, output)
                transcript = peer.transcript()
                positions = [transcript.find(c) for c in commands]
                self.assertNotIn(-1, positions, transcript)
                self.assertEqual(sorted(positions), positions, transcript)


if __name__ == "__main__":
    unittest.main()
