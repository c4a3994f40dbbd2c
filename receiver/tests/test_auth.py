"""AUTH LOGIN and PLAIN: the exact prompts, initial responses, plain and scrambled passwords,
the case of account names, cancelled, malformed and repeated exchanges, the warning and the
growing wait after failures, and real clients (Python's smtplib, curl)."""

import base64
import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import EHLO_REPLY, HollinCase  # noqa: E402

USER_PROMPT = "334 VXNlcm5hbWU6\r\n"
PASSWORD_PROMPT = "334 UGFzc3dvcmQ6\r\n"
OK = "235 authentication successful\r\n"
REJECTED = "535 authentication rejected\r\n"
PLAIN_PROMPT = "334 \r\n"
CURL = shutil.which("curl")


def b64(text):
    return base64.b64encode(text.encode("latin-1")).decode() + "\r\n"


def plain(text, verb="AUTH PLAIN "):
    """AUTH PLAIN with the base64 of text as its initial response."""
    return verb + b64(text)


def exchange(verb, user_line, password_line, reply):
    return [(verb, [USER_PROMPT]), (user_line, [PASSWORD_PROMPT]), (password_line, [reply])]


# name -> steps after EHLO
EXCHANGES = {
    "plain password": exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
    "scrambled password": exchange("AUTH LOGIN\r\n", b64("ann"), b64("Other-Pass"), OK),
    "mechanism in lower case": exchange("auth login\r\n", b64("bob"), b64("secret"), OK),
    "LOGIN initial response is the user name": [
        ("AUTH LOGIN Ym9i\r\n", [PASSWORD_PROMPT]), (b64("secret"), [OK])],
    "LOGIN empty initial response": [
        ("AUTH LOGIN =\r\n", [PASSWORD_PROMPT]), (b64("secret"), [REJECTED])],
    "account with an empty stored password": exchange("AUTH LOGIN\r\n", b64("eve"), "\r\n",
                                                      REJECTED),
    "account name with a capital": exchange("AUTH LOGIN\r\n", b64("Bob"), b64("secret"),
                                            REJECTED),
    "wrong password": exchange("AUTH LOGIN\r\n", b64("bob"), b64("Secret"), REJECTED),
    "unknown user is asked for both lines": exchange("AUTH LOGIN\r\n", b64("nobody"),
                                                     b64("secret"), REJECTED),
    "cancelled with an asterisk": exchange("AUTH LOGIN\r\n", "*\r\n", "*\r\n", REJECTED),
    "malformed base64": exchange("AUTH LOGIN\r\n", "!!!\r\n", "Ym9\r\n", REJECTED),
    "PLAIN with initial response": [(plain("\0bob\0secret"), [OK])],
    "PLAIN without initial response": [
        ("AUTH PLAIN\r\n", [PLAIN_PROMPT]), (b64("\0ann\0Other-Pass"), [OK])],
    "PLAIN in lower case, authorisation identity of the user": [
        (plain("bob\0bob\0secret", "auth plain "), [OK])],
    "PLAIN authorisation identity of another account": [(plain("ann\0bob\0secret"), [REJECTED])],
    "PLAIN wrong password": [(plain("\0bob\0Secret"), [REJECTED])],
    "PLAIN account name with a capital": [(plain("\0Bob\0secret"), [REJECTED])],
    "PLAIN without the separators": [(plain("bobsecret"), [REJECTED])],
    "PLAIN with a third separator": [(plain("\0bob\0secret\0"), [REJECTED])],
    "PLAIN empty stored password": [(plain("\0eve\0"), [REJECTED])],
    "PLAIN empty initial response": [("AUTH PLAIN =\r\n", [REJECTED])],
    "PLAIN malformed base64": [("AUTH PLAIN AGJvYgBzZWNyZXQ\r\n", [REJECTED]),
                               ("AUTH PLAIN AGJvYgBz!WNyZXQ=\r\n", [REJECTED])],
    "PLAIN cancelled with an asterisk": [("AUTH PLAIN\r\n", [PLAIN_PROMPT]),
                                         ("*\r\n", [REJECTED])],
    "a second AUTH after success": [
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
        ("AUTH LOGIN\r\n", ["503 subsequent AUTH commands not possible\r\n"]),
        (plain("\0bob\0secret"), ["503 subsequent AUTH commands not possible\r\n"]),
    ],
    "a failed AUTH may be retried": [
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("nope"), REJECTED),
        ("NOOP\r\n", ["250 server ready\r\n"]),
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
    ],
}


class AuthLogin(HollinCase):

    def setUp(self):
        super().setUp()
        self.cfg.add_account("eve", "")  # a password file whose line is empty

    def test_exchanges(self):
        self.start_hollin()
        for name, steps in EXCHANGES.items():
            with self.subTest(name):
                self.dialogue([("EHLO client.example\r\n", EHLO_REPLY), *steps]).close()

    def test_smtplib_login_and_relay(self):
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        cases = [  # user, password, mechanism (None: login()'s own choice), initial response
            ("bob", "secret", None, True),
            ("ann", "Other-Pass", "LOGIN", True),
            ("ann", "Other-Pass", "LOGIN", False),
            ("bob", "secret", "PLAIN", False),
        ]
        for user, password, mechanism, initial in cases:
            with self.subTest(user=user, mechanism=mechanism, initial=initial), \
                    smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
                client.ehlo("client.example")
                self.assertEqual({"LOGIN", "PLAIN"}, set(client.esmtp_features["auth"].split()))
                if mechanism is None:
                    code, _ = client.login(user, password)
                else:
                    client.user, client.password = user, password
                    code, _ = client.auth(mechanism, getattr(client, "auth_" + mechanism.lower()),
                                          initial_response_ok=initial)
                self.assertEqual(235, code)
                self.assertEqual({}, client.sendmail("a@remote.example", ["x@foreign.example"],
                                                     b"Subject: relayed\r\n\r\nhi\r\n"))
        self.assertEqual(len(cases), len(self.queue_files()))

    def test_smtplib_wrong_password_cannot_relay(self):
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        with smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
            client.ehlo("client.example")
            with self.assertRaises(smtplib.SMTPAuthenticationError):
                client.login("bob", "wrong")
            with self.assertRaises(smtplib.SMTPRecipientsRefused):
                client.sendmail("a@remote.example", ["x@foreign.example"], b"\r\nhi\r\n")

    def warnings(self):
        return [message for level, message in self.log_entries() if level == "warning"]

    @unittest.skipUnless(CURL, "curl is not installed")
    def test_curl_login_and_relay(self):
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        with tempfile.NamedTemporaryFile("wb", suffix=".txt") as message:
            message.write(b"Subject: by curl\r\n\r\nhi\r\n")
            message.flush()
            cases = [  # login options, password, exit status (67: login denied)
                ([], "secret", 0),
                (["--login-options", "AUTH=LOGIN"], "secret", 0),
                (["--login-options", "AUTH=LOGIN", "--sasl-ir"], "secret", 0),
                (["--login-options", "AUTH=PLAIN", "--sasl-ir"], "secret", 0),
                (["--login-options", "AUTH=PLAIN"], "secret", 0),
                ([], "wrong", 67),
            ]
            for options, password, status in cases:
                with self.subTest(options=options, password=password):
                    before = len(self.queue_files())
                    result = subprocess.run(
                        [CURL, "-sS", "smtp://127.0.0.1:%d/client.example" % self.port,
                         "--mail-from", "a@remote.example", "--mail-rcpt", "x@foreign.example",
                         "--user", "bob:" + password, "--upload-file", message.name, *options],
                        capture_output=True, text=True, timeout=60)
                    self.assertEqual(status, result.returncode, result.stderr)
                    self.assertEqual(before + (status == 0), len(self.queue_files()))

    def test_failures_are_logged_and_each_further_one_waits_longer(self):
        with mock.patch.dict(os.environ, {"QV_LOGIN_DELAY_MS": "200"}):
            self.start_hollin()
        conv = self.dialogue([("EHLO client.example\r\n", EHLO_REPLY)])
        client_port = conv.sock.getsockname()[1]
        attempts = [  # steps of one failed AUTH, the account name as logged, the wait before
            (exchange("AUTH LOGIN\r\n", b64("bob"), b64("wrong"), REJECTED), "bob", 0.0),
            ([(plain("\0Bob\0secret"), [REJECTED])], "Bob", 0.2),
            (exchange("AUTH LOGIN\r\n", b64("x\r\nRCPT\x00"), "*\r\n", REJECTED), "x??RCPT?",
             0.4),
            ([("AUTH PLAIN\r\n", [PLAIN_PROMPT]), ("*\r\n", [REJECTED])], "", 0.8),
            ([(plain("ann\0bob\0secret"), [REJECTED])], "bob", 1.6),
            ([("AUTH LOGIN " + b64("nobody"), [PASSWORD_PROMPT]), (b64("x"), [REJECTED])],
             "nobody", 1.6),
        ]
        for steps, account, wait in attempts:
            with self.subTest(account=account, wait=wait):
                started = time.monotonic()
                self.dialogue(steps, conv)
                took = time.monotonic() - started
                self.assertGreaterEqual(took, wait)
                self.assertLess(took, wait + 1.5)
                self.wait_for_log("warning", "authentication failed from 127.0.0.1 port %d for "
                                  "user <%s>" % (client_port, account))
        # A success is answered at once and logs nothing.
        started = time.monotonic()
        self.dialogue([(plain("\0bob\0secret"), [OK])], conv)
        self.assertLess(time.monotonic() - started, 1.5)
        self.assertEqual(len(attempts), len(self.warnings()), self.warnings())

    def test_a_waiting_failure_does_not_hold_a_stop(self):
        with mock.patch.dict(os.environ, {"QV_LOGIN_DELAY_MS": "60000"}):
            self.start_hollin()
        conv = self.dialogue([("EHLO client.example\r\n", EHLO_REPLY),
                              (plain("\0bob\0wrong"), [REJECTED])])
        conv.send(plain("\0bob\0wrong"))  # answered only after a minute
        deadline = time.monotonic() + 10
        while len(self.warnings()) < 2 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(2, len(self.warnings()), self.svc.output())
        started = time.monotonic()
        self.assertEqual(0, self.svc.stop())
        self.assertLess(time.monotonic() - started, 5.0)
        self.assertIn("Quorvane SMTP Server shut down", self.svc.output())


if __name__ == "__main__":
    unittest.main()
