"""Sendle with "sendle.cfg": every exchanger tried in turn, and messages given up with a
delivery status notification. The exchangers are scripted peers on loopback addresses of
their own, found through a loopback dnsmasq inside a private mount namespace."""

import email
import email.policy
import os
import sys
import time
import unittest

import qvnet
import qvtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sendle_support import CLOSE, Outgoing, SmtpPeer, message_file, run_sendle  # noqa: E402

NAME = "20261212101010000001.eml"
ADDRESSES = [qvnet.loopback_address() for _ in range(3)]  # exchangers a, b, c in this order
DNS = None


def setUpModule():
    global dns, DNS
    records = ["--mx-host=fall.test,mx%s.fall.test,%d" % (letter, 10 * (i + 1))
               for i, letter in enumerate("abc")]
    records += ["--host-record=mx%s.fall.test,%s" % (letter, address)
                for letter, address in zip("abc", ADDRESSES)]
    dns = qvnet.start_dnsmasq(["test"], records)
    DNS = dns.address


def tearDownModule():
    dns.stop()


class ConfiguredSendingTest(unittest.TestCase):
    def setUp(self):
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)
        self.config = self.out.config
        self.config.write("resolv.conf", "nameserver %s\n" % DNS)
        self.config.write("domains", "here.test\r\n")
        self.config.write_config("sortwell.cfg", {"QueueDir": self.config.queue,
                                                  "ErrorDir": self.config.error})
        self.port = None

    def exchangers(self, a=None, b=None, c=None):
        """Peers for exchangers a, b and c on one port; None: nothing listens there."""
        peers = []
        for address, script in zip(ADDRESSES, (a, b, c)):
            if script is None:
                peers.append(None)
                continue
            peer = SmtpPeer(script, address=address, port=self.port or 0)
            self.port = peer.port
            self.addCleanup(peer.stop)
            peers.append(peer)
        return peers

    def settings(self, **keys):
        self.config.write_config("sendle.cfg", keys)

    def add(self, sender="ann@here.test", age_hours=0):
        content, data = message_file(sender, "bob@fall.test")
        path = self.out.add(NAME, content)
        if age_hours:
            stamp = time.time() - age_hours * 3600
            os.utime(path, (stamp, stamp))
        return content, data

    def sendle(self):
        return run_sendle(["-mx", "*.eml", "-p", str(self.port), "-s"], self.out.dir,
                          self.config.env(), resolv_conf="nameserver %s\n" % DNS)

    def bounces(self):
        """The notifications in the queue directory, parsed, with their raw bytes."""
        found = []
        for name in self.config.files(self.config.queue):
            with open(os.path.join(self.config.queue, name), "rb") as f:
                raw = f.read()
            found.append((raw, email.message_from_bytes(raw, policy=email.policy.compat32)))
        return found

    def assertNotification(self, raw, dsn, status, original):
        self.assertTrue(raw.startswith(
            b"X-Envelope-From: <>\r\nX-Envelope-To: <ann@here.test>\r\n"))
        self.assertEqual("MAILER-DAEMON@here.test", dsn["From"])
        self.assertEqual("multipart/report", dsn.get_content_type())
        self.assertEqual("delivery-status", dsn.get_param("report-type"))
        text, report, headers = dsn.get_payload()
        self.assertEqual("text/plain", text.get_content_type())
        self.assertEqual("message/delivery-status", report.get_content_type())
        per_message, per_recipient = report.get_payload()
        self.assertTrue(per_message["Reporting-MTA"].startswith("dns; "))
        self.assertEqual("rfc822; bob@fall.test", per_recipient["Final-Recipient"])
        self.assertEqual("failed", per_recipient["Action"])
        self.assertEqual(status, per_recipient["Status"])
        self.assertEqual("text/rfc822-headers", headers.get_content_type())
        original_headers = original[:original.index(b"\r\n\r\n") + 2].decode()
        self.assertIn(original_headers.replace("\r\n", "\n"),
                      headers.get_payload().replace("\r\n", "\n"))

    def test_without_the_file_only_the_first_exchanger_is_tried(self):
        _, b, _ = self.exchangers(None, {}, {})
        self.add()
        code, output = self.sendle()
        self.assertEqual(3, code)
        self.assertEqual([], b.received)
        self.assertEqual([NAME], self.out.names())

    def test_next_exchanger_after_refused_connection_and_4xx(self):
        self.settings(TryAllExchangers=1)
        _, b, c = self.exchangers(None, {"GREETING": b"421 busy, later\r\n"}, {})
        _, data = self.add()
        code, output = self.sendle()
        self.assertEqual(0, code, output)
        self.assertEqual([], b.messages)
        self.assertEqual([data], c.messages)
        self.assertEqual(1, len(c.received))
        self.assertIn(b"The attempt to connect was rejected.\n"
                      b"--> Trying next exchanger mxb.fall.test....\n"
                      b"Connected to mxb.fall.test....\n\a421 busy, later\r\n"
                      b"--> Trying next exchanger mxc.fall.test....\n"
                      b"Connected to mxc.fall.test....\n", output)
        self.assertEqual([], self.out.names())
        self.assertEqual([], self.bounces())

    def test_temporary_failures_at_every_step_go_on_to_the_next(self):
        self.settings(TryAllExchangers=1)
        for step in ("MAIL", "RCPT", "DATA", "END"):
            with self.subTest(step):
                self.port = None
                a, b, _ = self.exchangers({step: b"451 try later\r\n"}, {"HELO": CLOSE}, None)
                self.add()
                code, _ = self.sendle()
                self.assertEqual(3, code)  # the last exchanger refused the connection
                self.assertEqual(1, len(b.received))
                self.assertEqual([NAME], self.out.names())

    def test_5xx_bounces_at_once_without_trying_the_others(self):
        self.settings(TryAllExchangers=1, BounceAfterHours=120)
        a, b, _ = self.exchangers({"RCPT": b"550 5.1.1 <bob@fall.test>: no such user\r\n"}, {})
        content, data = self.add()
        code, output = self.sendle()
        self.assertEqual(5, code)
        self.assertEqual([], b.received)
        self.assertIn(b'\aerror: giving up "20261212101010000001.eml" (status 5.1.1), '
                      b"moved to the error directory\n", output)
        self.assertEqual([], self.out.names())
        with open(os.path.join(self.config.error, NAME), "rb") as f:
            self.assertEqual(content, f.read())
        [(raw, dsn)] = self.bounces()
        self.assertNotification(raw, dsn, "5.1.1", data)
        per_recipient = dsn.get_payload()[1].get_payload()[1]
        self.assertEqual("smtp; 550 5.1.1 <bob@fall.test>: no such user",
                         per_recipient["Diagnostic-Code"])
        self.assertEqual("dns; mxa.fall.test.", per_recipient["Remote-MTA"])

    def test_expiry_bounces_with_4_4_7_after_every_exchanger_failed(self):
        self.settings(TryAllExchangers=1, BounceAfterHours=120)
        self.exchangers({"GREETING": b"421 busy\r\n"}, {"RCPT": b"452 full\r\n"}, None)
        for age, given_up in ((119, False), (121, True)):
            with self.subTest(age=age):
                _, data = self.add(age_hours=age)
                code, _ = self.sendle()
                self.assertEqual(3, code)
                if not given_up:
                    self.assertEqual([NAME], self.out.names())
                    self.assertEqual([], self.bounces())
                    continue
                self.assertEqual([], self.out.names())
                self.assertEqual([NAME], self.config.files(self.config.error))
                [(raw, dsn)] = self.bounces()
                self.assertNotification(raw, dsn, "4.4.7", data)

    def test_relay_refusal_bounces_and_the_run_goes_on(self):
        self.settings(BounceAfterHours=120)
        relay = SmtpPeer({"RCPT": [b"550 5.7.1 relaying denied\r\n", b"250 ok\r\n"]})
        self.addCleanup(relay.stop)
        _, data = self.add()
        second, second_data = message_file("ann@here.test", "carl@fall.test")
        self.out.add("20261212101010000002.eml", second)
        code, _ = run_sendle(["127.0.0.1", "*.eml", "-p", str(relay.port), "-s"], self.out.dir,
                             self.config.env())
        self.assertEqual(0, code)
        self.assertEqual([second_data], relay.messages)
        self.assertEqual([], self.out.names())
        self.assertEqual([NAME], self.config.files(self.config.error))
        [(raw, dsn)] = self.bounces()
        self.assertNotification(raw, dsn, "5.7.1", data)

    def test_the_delivery_agent_files_the_bounce_in_the_local_sender_s_mailbox(self):
        self.settings(BounceAfterHours=120)
        self.config.write_config("sortwell.cfg", {
            "QueueDir": self.config.queue, "SpoolDir": self.config.spool,
            "OutgoingDir": self.config.outgoing, "ErrorDir": self.config.error})
        self.config.write("aliases", "")
        mailbox = self.config.add_account("ann", "secret")
        self.exchangers({"DATA": b"554 5.6.0 content refused\r\n"})
        self.add()
        code, _ = self.sendle()
        self.assertEqual(5, code)
        sortwell = qvtest.Service("sortwell", self.config)
        self.addCleanup(sortwell.stop)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not self.config.files(mailbox):
            time.sleep(0.05)
        [name] = self.config.files(mailbox)
        with open(os.path.join(mailbox, name), "rb") as f:
            dsn = email.message_from_bytes(f.read(), policy=email.policy.compat32)
        self.assertEqual("MAILER-DAEMON@here.test", dsn["From"])
        self.assertEqual("multipart/report", dsn.get_content_type())
        self.assertEqual("5.6.0", dsn.get_payload()[1].get_payload()[1]["Status"])
        self.assertEqual([], self.config.files(self.config.outgoing))

    def test_no_bounce_for_the_null_sender(self):
        self.settings(BounceAfterHours=1)
        self.exchangers({"RCPT": b"550 no\r\n"})
        self.add(sender="")
        code, _ = self.sendle()
        self.assertEqual(5, code)
        self.assertEqual([NAME], self.config.files(self.config.error))
        self.assertEqual([], self.bounces())


if __name__ == "__main__":
    unittest.main()
