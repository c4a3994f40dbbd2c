"""DKIM signatures of Sendle checked by two independent verifiers (Python's dkim module and
opendkim-testmsg), with the public key served as a TXT record by a loopback dnsmasq; the
messages go to an aiosmtpd sink, which undoes the dot-stuffing as any receiver does."""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import qvnet
import qvtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import (Outgoing, dkim_dns, message_file, run_sendle,  # noqa: E402
                             verify_dkim)

SELECTOR = "mail2026"
DOMAIN = "sign.test"
KEY_DIR = None
DNS = None
SINK_ADDRESS = qvnet.loopback_address()


def setUpModule():
    global dns, DNS, KEY_DIR
    KEY_DIR = tempfile.mkdtemp(prefix="qv-dkim-")
    key = os.path.join(KEY_DIR, "dkim.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                    "rsa_keygen_bits:2048", "-out", key], check=True, capture_output=True)
    public = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"],
                            check=True, capture_output=True).stdout
    dns = dkim_dns(SELECTOR, DOMAIN, base64.b64encode(public).decode())
    DNS = dns.address


def tearDownModule():
    dns.stop()
    shutil.rmtree(KEY_DIR, ignore_errors=True)


def verify(messages):
    return verify_dkim(messages, DNS)


class DkimSigningTest(unittest.TestCase):
    def setUp(self):
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)
        self.config = self.out.config
        self.config.write("resolv.conf", "nameserver %s\n" % DNS)
        self.sink = qvnet.SmtpSink(SINK_ADDRESS, qvtest.free_port())
        self.addCleanup(self.sink.stop)

    def settings(self, key=None):
        self.config.write_config("sendle.cfg", {
            "DkimDomain": DOMAIN, "DkimSelector": SELECTOR,
            "DkimKey": key or os.path.join(KEY_DIR, "dkim.pem")})

    def add(self, name, content):
        self.out.add(name + ".eml", content)

    def message(self, name, sender="ann@sign.test", **kw):
        content, _ = message_file(sender, "%s@[%s]" % (name, SINK_ADDRESS), **kw)
        self.add(name, content)

    def sendle(self):
        return run_sendle(["-mx", "*.eml", "-p", str(self.sink.controller.port), "-s"],
                          self.out.dir, self.config.env(),
                          resolv_conf="nameserver %s\n" % DNS)

    def received(self):
        return [(rcpts[0].split("@")[0], content) for _, rcpts, content in self.sink.messages]

    def test_signatures_verify_for_every_kind_of_message(self):
        self.settings()
        self.message("plain")
        self.message("folded", subject="a subject\r\n   folded  \t over\r\n\tthree lines",
                     extra=b"X-Note:   spaced\t  value   \r\nTo: second@sign.test\r\n")
        self.message("longlines", body=b"x" * 990 + b"\r\n" + b"word  \t word \t\r\n" * 50
                     + b"\r\n\r\n\r\n")
        self.message("dots", body=b"..a line that began with a dot\r\n..\r\n...\r\nend")
        self.message("eightbit", body="Grüße aus Köln\r\n".encode() + b"\xff\xfe raw\r\n")
        self.message("barelf", body=b"one\n.two\nthree\r\nfour")
        self.message("emptybody", body=b"")
        self.message("subdomain", sender="Ann <ann@mail.sign.test>")
        self.add("nodate", b"X-Envelope-From: <ann@sign.test>\r\n"
                 b"X-Envelope-To: <nodate@[" + SINK_ADDRESS.encode() + b"]>\r\n"
                 b"From: ann@sign.test\r\nSubject: no date, no id\r\n\r\nbody\r\n")
        self.message("otherdomain", sender="ann@elsewhere.test")
        self.message("lookalike", sender="ann@notsign.test")
        code, output = self.sendle()
        self.assertEqual(0, code, output)
        received = self.received()
        self.assertEqual(11, len(received))
        results = verify(received)
        expected = {name: "valid" for name in ("plain", "folded", "longlines", "dots",
                                               "eightbit", "barelf", "emptybody", "subdomain",
                                               "nodate")}
        expected.update(otherdomain="unsigned", lookalike="unsigned")
        self.assertEqual(expected, results)
        dots = dict(received)["dots"]
        self.assertIn(b"\r\n.a line that began with a dot\r\n.\r\n..\r\nend", dots)
        signature = dict(received)["plain"].split(b"\r\n\r\n")[0]
        self.assertIn(b"a=rsa-sha256; c=relaxed/relaxed; d=sign.test; s=mail2026;", signature)
        for field in (b"from", b"to", b"subject", b"date", b"message-id"):
            self.assertRegex(signature, rb"h=[a-z:-]*\b" + field + rb"\b")

    def test_a_changed_body_no_longer_verifies(self):
        self.settings()
        self.message("tampered")
        code, _ = self.sendle()
        self.assertEqual(0, code)
        [(name, content)] = self.received()
        self.assertEqual({"tampered": "invalid"},
                         verify([(name, content.replace(b"Hello.", b"Hallo."))]))

    def test_unreadable_key_sends_unsigned_and_says_so(self):
        missing = os.path.join(self.config.root, "no-such-key.pem")
        self.settings(key=missing)
        self.message("unsigned")
        code, output = self.sendle()
        self.assertEqual(0, code)
        self.assertTrue(output.startswith(
            b'\aerror: DKIM key "%s" could not be read, messages are sent unsigned\n'
            % missing.encode()))
        [(_, content)] = self.received()
        self.assertNotIn(b"DKIM-Signature", content)


if __name__ == "__main__":
    unittest.main()
