"""Who may connect, send and relay: AllowAccess and blocked hosts at the greeting, CheckSender
and blocked senders at MAIL, MaxRecipients, local recipients, AllowRelay, Alt251Reply and
relaying after AUTH LOGIN."""

import base64
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hollin_case import EHLO_REPLY, HollinCase  # noqa: E402

EHLO = ("EHLO client.example\r\n", EHLO_REPLY)
NO_ACCESS = b"520 sorry, you have no access\r\n"


def mail(sender, reply=None):
    return ("MAIL FROM:<%s>\r\n" % sender, [reply or "250 sender <%s> ok\r\n" % sender])


def rcpt(recipient, reply):
    return ("RCPT TO:<%s>\r\n" % recipient, [reply % recipient if "%s" in reply else reply])


OK = "250 recipient <%s> ok\r\n"
FORWARD = "251 recipient <%s> not local, will forward\r\n"
NOT_FOUND = "550 recipient <%s> not found\r\n"
NO_RELAY = "550 relaying not allowed\r\n"


def login(user, password, reply):
    b64 = lambda text: base64.b64encode(text.encode()).decode()  # noqa: E731
    return [("AUTH LOGIN\r\n", ["334 VXNlcm5hbWU6\r\n"]),
            (b64(user) + "\r\n", ["334 UGFzc3dvcmQ6\r\n"]),
            (b64(password) + "\r\n", [reply])]


# name -> (hollin.cfg keys, steps)
POLICIES = {
    "senders without CheckSender": ({}, [
        EHLO, mail(""), mail("nobody@example.org", "503 bad sequence of commands\r\n"),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("nobody@example.org")]),
    "CheckSender": ({"CheckSender": 1}, [
        EHLO,
        mail("nobody@example.org", "550 sender not valid\r\n"),
        ("RCPT TO:<bob@example.org>\r\n", ["503 bad sequence of commands\r\n"]),
        mail("ann@example.org"),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("postmaster@example.org"),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("bob"),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("anyone@foreign.example"),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("@foreign.example", "550 sender not valid\r\n"),
        mail("", "250 sender <> ok\r\n")]),
    "blocked senders match exactly": ({}, [
        EHLO,
        mail("spam@bad.example", "550 sender <spam@bad.example> is blocked\r\n"),
        mail("Spam@bad.example")]),
    "local recipients": ({}, [
        EHLO, mail("a@remote.example"),
        rcpt("bob@example.org", OK), rcpt("Bob@Example.ORG", OK), rcpt("bob", OK),
        rcpt("postmaster@example.org", OK), rcpt("postmaster", OK),
        rcpt("nobody@example.org", NOT_FOUND), rcpt("nobody", NOT_FOUND),
        rcpt("bob@example.org", OK)]),
    "relay from 127.0.0.1 by default": ({}, [
        EHLO, mail("a@remote.example"),
        rcpt("x@foreign.example", FORWARD), rcpt("@foreign.example", NOT_FOUND)]),
    "relay refused outside AllowRelay": ({"AllowRelay": "10.0.0.0/255.0.0.0"}, [
        EHLO, mail("a@remote.example"),
        rcpt("x@foreign.example", NO_RELAY), rcpt("bob@example.org", OK)]),
    "empty AllowRelay allows nobody": ({"AllowRelay": ""}, [
        EHLO, mail("a@remote.example"), rcpt("x@foreign.example", NO_RELAY)]),
    "AllowRelay list with several ranges": (
        {"AllowRelay": "10.0.0.0/255.0.0.0,127.0.0.0/255.0.0.0"}, [
            EHLO, mail("a@remote.example"), rcpt("x@foreign.example", FORWARD)]),
    "Alt251Reply replaces the whole line": ({"Alt251Reply": "250 fine, I will pass it on"}, [
        EHLO, mail("a@remote.example"),
        rcpt("x@foreign.example", "250 fine, I will pass it on\r\n")]),
    "relay after AUTH LOGIN": ({"AllowRelay": "10.0.0.0/255.0.0.0"}, [
        EHLO,
        *login("bob", "wrong", "535 authentication rejected\r\n"),
        mail("a@remote.example"), rcpt("x@foreign.example", NO_RELAY),
        *login("bob", "secret", "235 authentication successful\r\n"),
        rcpt("x@foreign.example", FORWARD),
        ("RSET\r\n", ["250 server reset\r\n"]), mail("a@remote.example"),
        rcpt("y@foreign.example", FORWARD)]),
    "MaxRecipients": ({"MaxRecipients": 2}, [
        EHLO, mail("a@remote.example"), rcpt("bob", OK), rcpt("bob", OK),
        rcpt("bob", "552 too many recipients\r\n"),
        mail("a@remote.example", "503 bad sequence of commands\r\n")]),
}


class Policy(HollinCase):
    BLOCKLIST = "# blocked\nspam@bad.example\nunused.host.example\n"

    def test_policy_table(self):
        for name, (settings, steps) in POLICIES.items():
            with self.subTest(name):
                svc = self.start_hollin(settings)
                self.dialogue(steps)
                svc.stop()

    def test_default_recipient_limit_is_100_and_0_means_none(self):
        for settings, accepted in (({}, 100), ({"MaxRecipients": 0}, 130)):
            with self.subTest(settings):
                svc = self.start_hollin(settings)
                conv = self.dialogue([EHLO, mail("a@remote.example")])
                conv.send("RCPT TO:<bob@example.org>\r\n" * 130)
                replies = [conv.read_line() for _ in range(130)]
                self.assertEqual([b"250 recipient <bob@example.org> ok\r\n"] * accepted
                                 + [b"552 too many recipients\r\n"] * (130 - accepted), replies)
                svc.stop()


class Access(HollinCase):

    def refused(self):
        conv = self.connect(greeting=None)
        self.assertEqual(NO_ACCESS, conv.read_line())
        port = conv.sock.getsockname()[1]
        self.assertTrue(conv.closed_by_peer())
        self.wait_for_log("warning", "connection from 127.0.0.1 port %d not allowed" % port)

    def test_peer_outside_allow_access_is_refused(self):
        self.start_hollin({"AllowAccess": "10.0.0.0/255.0.0.0"})
        self.refused()

    def test_peer_inside_one_of_the_ranges_is_greeted(self):
        self.start_hollin({"AllowAccess": "10.0.0.0/255.0.0.0,127.0.0.1/255.255.255.255"})
        self.dialogue([("NOOP\r\n", ["250 server ready\r\n"])])

    def test_blocked_host_address_or_name_is_refused(self):
        from hollin_case import PEER
        for host in ("127.0.0.1", PEER):
            with self.subTest(host):
                self.cfg.write("blocklist", "x@y.example\n%s\n" % host)
                svc = self.start_hollin()
                self.refused()
                svc.stop()


if __name__ == "__main__":
    unittest.main()
