"""TLS in Pellar: CAPA and STLS, commands pipelined after STLS, USER and PASS only over TLS,
the implicit-TLS port, and real clients (poplib, openssl s_client, curl)."""

import os
import poplib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvtest  # noqa: E402
import qvtls  # noqa: E402
from pellar_fixture import PellarCase, fetch_all  # noqa: E402

CAPA_BEFORE_TLS = ["+OK capability list follows\r\n", "TOP\r\n", "UIDL\r\n", "STLS\r\n", ".\r\n"]
CAPA_OVER_TLS = ["+OK capability list follows\r\n", "TOP\r\n", "UIDL\r\n", "USER\r\n", ".\r\n"]
TLS_REQUIRED = "-ERR TLS required for authentication, use STLS\r\n"
MESSAGE = b"From: a@example.org\r\nSubject: one\r\n\r\nbody"


class PellarTls(PellarCase):

    def setUp(self):
        super().setUp()
        self.cfg.add_account("alice", "secret")
        self.add_messages("alice", {"202612010800000001.eml": MESSAGE})
        self.cert, self.key = qvtls.make_certificate(self.cfg.root)

    def start_tls_pellar(self, **config):
        return self.start_pellar(TlsCertificate=self.cert, TlsKey=self.key, **config)

    def test_capa_stls_and_login_over_tls(self):
        self.start_tls_pellar()
        conv = self.connect()
        qvtest.run_dialogue(self, conv, [
            ("CAPA\r\n", CAPA_BEFORE_TLS),
            ("USER alice\r\n", [TLS_REQUIRED]),
            ("PASS secret\r\n", ["-ERR command not implemented\r\n"]),
            # Pipelined after STLS: never executed, even once TLS runs.
            ("STLS\r\nUSER alice\r\n", ["+OK begin TLS negotiation\r\n"]),
        ])
        conv.start_tls(qvtls.client_context())
        qvtest.run_dialogue(self, conv, [
            ("PASS secret\r\n", ["-ERR command not implemented\r\n"]),
            ("CAPA\r\n", CAPA_OVER_TLS),
            ("STLS\r\n", ["-ERR command not permitted when TLS active\r\n"]),
            ("USER alice\r\n", ["+OK password required\r\n"]),
            ("PASS secret\r\n", ["+OK 1 %d\r\n" % len(MESSAGE)]),
            ("STLS\r\n", ["-ERR command STLS not implemented\r\n"]),
        ])

    def test_poplib_stls_and_pop3_ssl(self):
        tls_port = qvtest.free_port()
        self.start_tls_pellar(TlsPort=tls_port, Timeout=2)
        client = poplib.POP3("127.0.0.1", self.port, timeout=10)
        self.assertIn("STLS", client.capa())
        client.stls(context=qvtls.client_context())
        client.user("alice")
        client.pass_("secret")
        self.assertEqual(MESSAGE.split(b"\r\n"), client.retr(1)[1])
        client.quit()
        client = poplib.POP3_SSL("127.0.0.1", tls_port, timeout=10,
                                 context=qvtls.client_context())
        self.assertNotIn("STLS", client.capa())
        client.user("alice")
        client.pass_("secret")
        self.assertEqual((1, len(MESSAGE)), client.stat())
        client.quit()
        # A clear-text client on the TLS port is let go soon.
        self.assertLess(qvtest.seconds_until_closed(tls_port, b"USER alice\r\n"), 8)

    def test_fetchmail_over_stls_and_implicit_tls(self):
        tls_port = qvtest.free_port()
        self.start_tls_pellar(TlsPort=tls_port)
        for port, tls, home in ((self.port, "sslproto 'TLS1.2+'", "stls"),
                                (tls_port, "ssl sslproto 'TLS1.2+'", "implicit")):
            with self.subTest(home):
                self.add_messages("alice", {"202612010800000001.eml": MESSAGE})
                boxes = fetch_all(self, port=port, tls=tls, home=home)
                self.assertEqual(["one"], [m["Subject"] for m in boxes])
                self.assertEqual([], self.cfg.files(self.cfg.path("spool", "alice")))

    def test_openssl_and_curl(self):
        tls_port = qvtest.free_port()
        self.start_tls_pellar(TlsPort=tls_port)
        s_client = subprocess.run(
            ["openssl", "s_client", "-starttls", "pop3", "-connect", "127.0.0.1:%d" % self.port,
             "-quiet"], input=b"USER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n",
            capture_output=True, timeout=20)
        self.assertIn(b"+OK 1 %d\r\n" % len(MESSAGE), s_client.stdout)
        for url in ("pop3://127.0.0.1:%d/1" % self.port, "pop3s://127.0.0.1:%d/1" % tls_port):
            with self.subTest(url):
                curl = subprocess.run(["curl", "-sS", "-k", "--ssl-reqd", "--user",
                                       "alice:secret", url], capture_output=True, timeout=30)
                self.assertEqual(0, curl.returncode, curl.stderr)
                self.assertEqual(MESSAGE, curl.stdout.rstrip(b"\r\n"))

    def test_without_keys_or_with_require_off(self):
        self.start_pellar()
        conv = self.connect()
        qvtest.run_dialogue(self, conv, [("CAPA\r\n", ["-ERR command not implemented\r\n"]),
                                         ("STLS\r\n", ["-ERR command not implemented\r\n"]),
                                         ("USER alice\r\n", ["+OK password required\r\n"])])
        self.svc.stop()
        self.start_tls_pellar(RequireTlsForAuth=0)
        self.login("alice", "secret")


if __name__ == "__main__":
    unittest.main()
