"""Postfix's smtp client relaying into the receiver with TLS required (security level
"encrypt"): a private Postfix instance takes a message on a loopback smtpd and relays it to
hollin over STARTTLS; without STARTTLS on offer it keeps the message deferred."""

import os
import shutil
import smtplib
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvpostfix  # noqa: E402
import qvtest  # noqa: E402
import qvtls  # noqa: E402
from hollin_case import VERSION, HollinCase  # noqa: E402

MESSAGE = b"From: ann@remote.example\r\nTo: bob@example.org\r\nSubject: relayed\r\n\r\nhello\r\n"


@unittest.skipUnless(qvpostfix.available(), qvpostfix.NEEDS_ROOT)
class PostfixRelaysIntoHollin(HollinCase):

    def start_postfix(self):
        """A Postfix whose every message goes to hollin's port, TLS required; a message is
        submitted to it on its own loopback smtpd."""
        root = tempfile.mkdtemp(prefix="qv-postfix-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        port = qvtest.free_port()
        settings = ("relayhost = [127.0.0.1]:%d\nsmtp_tls_security_level = encrypt\n"
                    "smtp_tls_loglevel = 1\n" % self.port)
        postfix = qvpostfix.Postfix(root, settings, [qvpostfix.smtpd(port)], [port])
        self.addCleanup(postfix.stop)
        with smtplib.SMTP("127.0.0.1", port, timeout=30) as client:
            client.sendmail("ann@remote.example", ["bob@example.org"], MESSAGE)
        return postfix

    def wait_until(self, condition, timeout=30.0):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, self.svc.output())
            time.sleep(0.05)

    def test_relay_over_starttls(self):
        _, key = qvtls.make_certificate(self.cfg.root)
        self.start_hollin({"TlsCertificate": "server.crt", "TlsKey": key})
        postfix = self.start_postfix()
        self.wait_until(lambda: self.queue_files())
        [name] = self.queue_files()
        text = self.read_queue_file(name).decode("latin-1")
        self.assertRegex(text, r"Received: from %s \(.*\)\r\n\tby .* Version %s\r\n\t"
                               r"\(using TLSv1\.[23] with cipher [A-Z0-9_-]+\)\r\n\t"
                               r"for <bob@example\.org>; " % (qvpostfix.HOSTNAME, VERSION))
        self.assertIn("\r\nSubject: relayed\r\n", text)
        self.assertTrue(text.endswith("\r\n\r\nhello"), text)
        found = postfix.wait_for_log(r"status=sent \(250 mail accepted")
        self.assertTrue(found, postfix.log())
        self.assertRegex(postfix.log(), r"TLS connection established to 127\.0\.0\.1\[127\.0\.0"
                                        r"\.1\]:%d: TLSv1\.[23]" % self.port)

    def test_deferred_when_hollin_offers_no_starttls(self):
        self.start_hollin()
        postfix = self.start_postfix()
        found = postfix.wait_for_log(r"status=deferred \(TLS is required, but was not offered")
        self.assertTrue(found, postfix.log())
        self.wait_until(lambda: postfix.deferred() == 1)
        self.assertEqual([], self.queue_files())


if __name__ == "__main__":
    unittest.main()
