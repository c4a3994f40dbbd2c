"""AUTH LOGIN: the exact prompts, plain and scrambled passwords, the case of account names,
cancelled and repeated exchanges, and a real client (Python's smtplib)."""

import base64
import os
import smtplib
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import EHLO_REPLY, HollinCase  # noqa: E402

USER_PROMPT = "334 VXNlcm5hbWU6\r\n"
PASSWORD_PROMPT = "334 UGFzc3dvcmQ6\r\n"
OK = "235 authentication successful\r\n"
REJECTED = "535 authentication rejected\r\n"


def b64(text):
    return base64.b64encode(text.encode("latin-1")).decode() + "\r\n"


def exchange(verb, user_line, password_line, reply):
    return [(verb, [USER_PROMPT]), (user_line, [PASSWORD_PROMPT]), (password_line, [reply])]


# name -> steps after EHLO
EXCHANGES = {
    "plain password": exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
    "scrambled password": exchange("AUTH LOGIN\r\n", b64("ann"), b64("Other-Pass"), OK),
    "mechanism in lower case": exchange("auth login\r\n", b64("bob"), b64("secret"), OK),
    "initial response is ignored": exchange("AUTH LOGIN Ym9i\r\n", b64("bob"), b64("secret"), OK),
    "account name with a capital": exchange("AUTH LOGIN\r\n", b64("Bob"), b64("secret"),
                                            REJECTED),
    "wrong password": exchange("AUTH LOGIN\r\n", b64("bob"), b64("Secret"), REJECTED),
    "unknown user is asked for both lines": exchange("AUTH LOGIN\r\n", b64("nobody"),
                                                     b64("secret"), REJECTED),
    "cancelled with an asterisk": exchange("AUTH LOGIN\r\n", "*\r\n", "*\r\n", REJECTED),
    "malformed base64": exchange("AUTH LOGIN\r\n", "!!!\r\n", "Ym9\r\n", REJECTED),
    "a second AUTH after success": [
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
        ("AUTH LOGIN\r\n", ["503 subsequent AUTH commands not possible\r\n"]),
        ("AUTH PLAIN\r\n", ["503 subsequent AUTH commands not possible\r\n"]),
    ],
    "a failed AUTH may be retried": [
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("nope"), REJECTED),
        ("NOOP\r\n", ["250 server ready\r\n"]),
        *exchange("AUTH LOGIN\r\n", b64("bob"), b64("secret"), OK),
    ],
}


class AuthLogin(HollinCase):

    def test_exchanges(self):
        self.start_hollin()
        for name, steps in EXCHANGES.items():
            with self.subTest(name):
                self.dialogue([("EHLO client.example\r\n", EHLO_REPLY), *steps]).close()

    def test_smtplib_login_and_relay(self):
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        for user, password in (("bob", "secret"), ("ann", "Other-Pass")):
            with self.subTest(user), smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
                client.ehlo("client.example")
                self.assertIn("LOGIN", client.esmtp_features["auth"])
                # The receiver asks for the user name itself: no initial response.
                code, _ = client.login(user, password, initial_response_ok=False)
                self.assertEqual(235, code)
                self.assertEqual({}, client.sendmail("a@remote.example", ["x@foreign.example"],
                                                     b"Subject: relayed\r\n\r\nhi\r\n"))
        self.assertEqual(2, len(self.queue_files()))

    def test_smtplib_wrong_password_cannot_relay(self):
        self.start_hollin({"AllowRelay": "10.0.0.0/255.0.0.0"})
        with smtplib.SMTP("127.0.0.1", self.port, timeout=10) as client:
            client.ehlo("client.example")
            with self.assertRaises(smtplib.SMTPAuthenticationError):
                client.login("bob", "wrong", initial_response_ok=False)
            with self.assertRaises(smtplib.SMTPRecipientsRefused):
                client.sendmail("a@remote.example", ["x@foreign.example"], b"\r\nhi\r\n")


if __name__ == "__main__":
    unittest.main()
