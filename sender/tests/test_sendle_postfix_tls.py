"""Sendle against a private Postfix smtpd that offers STARTTLS (security level "may"): the
message goes over TLS, and with TLS required and the relay's certificate verified, a
certificate that does not verify leaves the file for a later run. The only trusted
certificates are the test's own (SSL_CERT_FILE, and an empty SSL_CERT_DIR), never the
machine's store."""

import os
import shutil
import sys
import tempfile
import unittest

import qvpostfix
import qvtest
import qvtls

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import Outgoing, message_file, run_sendle  # noqa: E402

FILE = "20261212101010000001.eml"
RETRY_LATER = 2


@unittest.skipUnless(qvpostfix.available(), qvpostfix.NEEDS_ROOT)
class SendleToPostfix(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qv-sendle-postfix-")
        os.chmod(cls.root, 0o755)  # Postfix's own users reach its directory below
        certs = os.path.join(cls.root, "certs")
        os.makedirs(os.path.join(certs, "none"))
        cls.no_dir = os.path.join(certs, "none")
        cls.cert, key = qvtls.make_certificate(certs, host="localhost")
        cls.stranger, _ = qvtls.make_certificate(certs, stem="stranger", host="localhost")
        cls.other, other_key = qvtls.make_certificate(certs, stem="other", host="mail.example")
        # The smtpd on `port` shows a certificate for "localhost", the one on `other_port` one
        # for "mail.example". Every message they take goes into the hold queue, where the test
        # counts it.
        cls.port, cls.other_port = qvtest.free_port(), qvtest.free_port()
        settings = qvpostfix.tls_settings("smtpd", cls.cert, key)
        hold = {"smtpd_recipient_restrictions": "$hold_all_restrictions"}
        services = [qvpostfix.smtpd(cls.port, **hold),
                    qvpostfix.smtpd(cls.other_port, smtpd_tls_cert_file=cls.other,
                                    smtpd_tls_key_file=other_key, **hold)]
        try:
            cls.postfix = qvpostfix.Postfix(os.path.join(cls.root, "postfix"), settings,
                                            services, [cls.port, cls.other_port])
        except BaseException:
            shutil.rmtree(cls.root, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.postfix.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.postfix.delete_held()
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)
        content, _ = message_file("s@here.test", "r@there.test")
        self.out.add(FILE, content)

    def sendle(self, server, port, trusted, *options):
        env = self.out.config.env(SSL_CERT_FILE=trusted, SSL_CERT_DIR=self.no_dir)
        return run_sendle([server, "*.eml", "-p", str(port), "-s", *options], self.out.dir, env)

    def test_relay_over_starttls(self):
        for options in (("-tls",), ("-tlsrequired",)):
            with self.subTest(options):
                self.out.add(FILE, message_file("s@here.test", "r@there.test")[0])
                before = len(self.postfix.log())
                code, output = self.sendle("localhost", self.port, self.cert, *options)
                self.assertEqual(0, code, output)
                self.assertRegex(output, rb"\n--> TLS started: TLSv1\.[23], [A-Z0-9_-]+\n")
                self.assertEqual([], self.out.names())
                log = self.postfix.log()[before:]
                self.assertRegex(log, r"TLS connection established from localhost\[127\.0\.0\.1"
                                      r"\]: TLSv1\.[23] with cipher")
                self.assertIn("NOQUEUE: hold: RCPT from localhost[127.0.0.1]: <r@there.test>", log)
        self.assertEqual(2, self.postfix.held())

    def test_a_certificate_that_does_not_verify_leaves_the_file(self):
        cases = [
            ("another host's name", "localhost", self.other_port, self.other,
             b"hostname mismatch"),
            ("a name for an address", "127.0.0.1", self.port, self.cert,
             b"IP address mismatch"),
            ("untrusted issuer", "localhost", self.port, self.stranger,
             b"self-signed certificate"),
        ]
        for name, server, port, trusted, reason in cases:
            with self.subTest(name):
                code, output = self.sendle(server, port, trusted, "-tlsrequired")
                self.assertEqual(RETRY_LATER, code, output)
                self.assertIn(b"\aerror: TLS with %s failed (certificate not verified: %s), "
                              b"please retry later\n" % (server.encode(), reason), output)
                self.assertEqual([FILE], self.out.names())
                self.assertEqual(0, self.postfix.held())


if __name__ == "__main__":
    unittest.main()
