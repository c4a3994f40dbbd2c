"""TLS in the receiver: STARTTLS and the session restart, commands pipelined after STARTTLS,
AUTH only over TLS, the implicit-TLS port, unusable certificate files, and real clients
(smtplib, openssl s_client, curl, swaks)."""

import os
import smtplib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvtest  # noqa: E402
import qvtls  # noqa: E402
from hollin_case import EHLO_REPLY, HollinCase  # noqa: E402

EHLO_FIRST = EHLO_REPLY[0]
EHLO_BEFORE_TLS = [EHLO_FIRST, "250-CHUNKING\r\n", "250-STARTTLS\r\n", "250 HELP\r\n"]
EHLO_OVER_TLS = EHLO_REPLY
READY = "220 Ready to start TLS\r\n"
ENCRYPTION_REQUIRED = "538 encryption required for requested authentication mechanism\r\n"


class TlsCase(HollinCase):

    def wait_until(self, condition, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, self.svc.output())
            time.sleep(0.05)

    def start_tls_hollin(self, settings=None, **certificate):
        self.cert, self.key = qvtls.make_certificate(self.cfg.root, **certificate)
        entries = {"TlsCertificate": "server.crt", "TlsKey": self.key}  # relative: config dir
        entries.update(settings or {})
        return self.start_hollin(entries)


class StartTls(TlsCase):

    def test_offer_upgrade_and_restart_of_the_session(self):
        self.start_tls_hollin()
        conv = self.dialogue([
            ("EHLO client.example\r\n", EHLO_BEFORE_TLS),
            ("AUTH LOGIN\r\n", [ENCRYPTION_REQUIRED]),
            ("STARTTLS now\r\n", ["501 Syntax error (no parameters allowed)\r\n"]),
            ("STARTTLS\r\n", [READY]),
        ])
        conv.start_tls(qvtls.client_context())
        self.dialogue([
            ("MAIL FROM:<a@remote.example>\r\n", ["503 bad sequence of commands\r\n"]),
            ("EHLO client.example\r\n", EHLO_OVER_TLS),
            ("STARTTLS\r\n", ["503 TLS already active\r\n"]),
            ("AUTH LOGIN\r\n", ["334 VXNlcm5hbWU6\r\n"]),
            ("Ym9i\r\n", ["334 UGFzc3dvcmQ6\r\n"]),
            ("c2VjcmV0\r\n", ["235 authentication successful\r\n"]),
        ], conv)

    def test_commands_pipelined_after_starttls_are_discarded(self):
        self.start_tls_hollin()
        conv = self.dialogue([("EHLO client.example\r\n", EHLO_BEFORE_TLS)])
        conv.send("STARTTLS\r\nRSET\r\nMAIL FROM:<evil@remote.example>\r\n"
                  "RCPT TO:<bob@example.org>\r\nDATA\r\n")
        self.assertEqual(READY.encode(), conv.read_line())
        conv.start_tls(qvtls.client_context())
        # Had the clear-text commands run, their replies would come before these.
        self.dialogue([("NOOP\r\n", ["250 server ready\r\n"]),
                       ("RCPT TO:<bob@example.org>\r\n", ["503 bad sequence of commands\r\n"])],
                      conv)
        # A clear-text command sent after the 220 is taken as the handshake, which fails.
        conv = self.dialogue([("EHLO client.example\r\n", EHLO_BEFORE_TLS),
                              ("STARTTLS\r\n", [READY])])
        conv.send("QUIT\r\n")
        try:
            conv.start_tls(qvtls.client_context())
            self.assertNotEqual(b"221 goodbye\r\n", conv.read_line())
        except OSError:
            pass
        self.wait_until(lambda: any(level == "warning" and message.startswith("TLS handshake")
                                    for level, message in self.log_entries()))

    def test_starttls_needs_ehlo_and_no_transaction(self):
        self.start_tls_hollin()
        self.dialogue([("STARTTLS\r\n", ["503 bad sequence of commands\r\n"]),
                       ("HELO client.example\r\n", [None]),
                       ("STARTTLS\r\n", ["503 bad sequence of commands\r\n"])])
        self.dialogue([("EHLO client.example\r\n", EHLO_BEFORE_TLS),
                       ("MAIL FROM:<a@remote.example>\r\n", [None]),
                       ("STARTTLS\r\n", ["503 bad sequence of commands\r\n"])])

    def test_smtplib_starttls_login_and_received_comment(self):
        self.start_tls_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        with smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
            client.ehlo("client.example")
            self.assertTrue(client.has_extn("starttls"))
            self.assertFalse(client.has_extn("auth"))
            client.starttls(context=qvtls.client_context())
            client.ehlo("client.example")
            self.assertFalse(client.has_extn("starttls"))
            client.login("ann", "Other-Pass", initial_response_ok=False)
            client.sendmail("a@remote.example", ["x@foreign.example"], b"Subject: s\r\n\r\nhi\r\n")
        [name] = self.queue_files()
        text = self.read_queue_file(name).decode("latin-1")
        self.assertRegex(text, r"Version 2\.10\.3332\.1\r\n\t\(using TLSv1\.[23] with cipher "
                               r"[A-Z0-9_-]+\)\r\n\tfor <x@foreign\.example>; ")

    def test_openssl_curl_and_swaks_clients(self):
        self.start_tls_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        s_client = subprocess.run(
            ["openssl", "s_client", "-starttls", "smtp", "-connect", "127.0.0.1:%d" % self.port,
             "-servername", "mail.example", "-quiet"],
            input=b"EHLO c.example\r\nQUIT\r\n", capture_output=True, timeout=20)
        self.assertIn(b"250-AUTH=LOGIN\r\n", s_client.stdout)
        self.assertIn(b"221 goodbye\r\n", s_client.stdout)
        message = os.path.join(self.cfg.root, "curl.eml")
        with open(message, "wb") as f:
            f.write(b"Subject: by curl\r\n\r\nhello\r\n")
        curl = subprocess.run(
            ["curl", "-sS", "-k", "--ssl-reqd", "smtp://127.0.0.1:%d" % self.port,
             "--mail-from", "a@remote.example", "--mail-rcpt", "bob@example.org",
             "--upload-file", message], capture_output=True, timeout=30)
        self.assertEqual(0, curl.returncode, curl.stderr)
        swaks = subprocess.run(
            ["swaks", "--server", "127.0.0.1", "--port", str(self.port), "--tls",
             "--auth", "LOGIN", "--auth-user", "bob", "--auth-password", "secret",
             "--from", "ann@example.org", "--to", "bob@example.org", "--helo", "c.example"],
            capture_output=True, timeout=30)
        self.assertEqual(0, swaks.returncode, swaks.stdout + swaks.stderr)
        self.assertEqual(2, len(self.queue_files()))


class TlsPort(TlsCase):

    def test_implicit_tls_port(self):
        tls_port = qvtest.free_port()
        self.start_tls_hollin({"TlsPort": tls_port, "Timeout": 2})
        with smtplib.SMTP_SSL("127.0.0.1", tls_port, timeout=10,
                              context=qvtls.client_context()) as client:
            code, _ = client.ehlo("client.example")
            self.assertEqual(250, code)
            self.assertFalse(client.has_extn("starttls"))
            client.login("bob", "secret", initial_response_ok=False)
            client.sendmail("bob@example.org", ["bob@example.org"], b"Subject: 465\r\n\r\nx\r\n")
        self.assertEqual(1, len(self.queue_files()))
        # A clear-text client and a client that says nothing are both let go.
        for send in (b"EHLO plain.example\r\n", b""):
            self.assertLess(qvtest.seconds_until_closed(tls_port, send), 8)
        self.wait_until(lambda: [m.endswith(" failed: handshake timed out") for level, m
                                 in self.log_entries() if level == "warning"] == [False, True])
        # The clear-text port still serves as before.
        self.dialogue([("EHLO client.example\r\n", EHLO_BEFORE_TLS)])



class UnusableFiles(TlsCase):

    def test_service_starts_without_tls_and_names_the_file(self):
        cases = {
            "world-readable key": dict(key_mode=0o644),
            "expired certificate": dict(expired=True),
        }
        for name, certificate in cases.items():
            with self.subTest(name):
                self.start_tls_hollin(**certificate)
                entries = [m for level, m in self.log_entries() if level == "error"]
                self.assertEqual(1, len(entries), entries)
                self.assertIn("'%s'" % (self.key if "key" in name else self.cert), entries[0])
                self.assertTrue(entries[0].endswith(", serving without TLS"))
                # No STARTTLS; AUTH is still reserved to TLS, which is not there.
                self.dialogue([("EHLO client.example\r\n",
                                [EHLO_FIRST, "250-CHUNKING\r\n", "250 HELP\r\n"]),
                               ("STARTTLS\r\n", ["502 command STARTTLS not implemented\r\n"])])
                self.svc.stop()

    def test_a_fixed_certificate_is_taken_at_the_next_list_reload(self):
        self.start_tls_hollin(key_mode=0o640)
        self.dialogue([("EHLO client.example\r\n", [EHLO_FIRST, None, None])]).close()
        os.chmod(self.key, 0o600)

        def offers_starttls():  # the accept loop reloads after each connection
            conv = self.dialogue([("EHLO client.example\r\n", [EHLO_FIRST])])
            lines = [conv.read_line()]
            while lines[-1].startswith(b"250-"):
                lines.append(conv.read_line())
            conv.close()
            return b"250-STARTTLS\r\n" in lines
        self.wait_until(offers_starttls)

    def test_without_keys_nothing_changes(self):
        self.start_hollin()
        self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                       ("STARTTLS\r\n", ["502 command STARTTLS not implemented\r\n"])])


if __name__ == "__main__":
    unittest.main()
