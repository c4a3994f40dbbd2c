"""Sendle in MX mode: exchangers found through a loopback dnsmasq named by the suite's own
resolv.conf; every run has a private /etc/resolv.conf naming loopback servers only, so no
query ever leaves the machine."""

import os
import re
import sys
import unittest

import qvtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvnet  # noqa: E402
from sendle_support import Outgoing, SmtpPeer, message_file, run_sendle  # noqa: E402

DNS = None  # the loopback address the test's dnsmasq listens on
CANDIDATES = ["127.0.%d.53" % n for n in range(8)]  # another run may hold the first ones
DEAD_DNS = "127.0.0.54"  # a loopback address where no server listens
RECORDS = [
    "--mx-host=best.test,mx0.best.test,5", "--mx-host=best.test,mx9.best.test,10",
    "--host-record=mx0.best.test,127.0.0.1", "--host-record=mx9.best.test,127.0.0.1",
    "--mx-host=multi.test,mx3.multi.test,20", "--mx-host=multi.test,mx1.multi.test,10",
    "--mx-host=multi.test,mx2.multi.test,10",
    "--host-record=mx1.multi.test,127.0.0.1", "--host-record=mx2.multi.test,127.0.0.1",
    "--host-record=mx3.multi.test,127.0.0.1",
    "--host-record=aonly.test,127.0.0.1", "--host-record=aonly.zone.test,127.0.0.1",
    # Twenty exchangers (short names, so that the answer fits 512 bytes). dnsmasq answers in
    # the reverse order of its options, so the most preferred one comes twentieth: one too
    # many to be taken.
    "--mx-host=big.test,m1,1", *["--mx-host=big.test,m%d,%d" % (p, p) for p in range(10, 29)],
    "--host-record=m10,127.0.0.1",
]


def setUpModule():
    global dns, DNS
    dns = qvnet.start_dnsmasq(["test"], RECORDS, CANDIDATES)
    DNS = dns.address


def tearDownModule():
    dns.stop()


class MxModeTest(unittest.TestCase):
    def setUp(self):
        self.out = Outgoing()
        self.addCleanup(self.out.cleanup)
        self.out.config.write("resolv.conf", "nameserver %s\n" % DNS)
        self.peer = SmtpPeer()
        self.addCleanup(self.peer.stop)

    def add(self, name, recipient, sender="ann@here.test"):
        content, data = message_file(sender, recipient)
        self.out.add(name, content)
        return data

    def sendle(self, *args, system_dns=None, **env):
        return run_sendle(["-mx", "*.eml", "-p", str(self.peer.port), "-s", *args],
                          self.out.dir, self.out.config.env(**env),
                          resolv_conf="nameserver %s\n" % (system_dns or DNS))

    def test_most_preferred_exchanger_gets_the_message(self):
        data = self.add("20261212101010000001.eml", "bob@best.test")
        code, output = self.sendle()
        self.assertEqual(0, code)
        self.assertEqual(
            b"getmxrr(best.test, droplocalhost=1)\n"
            b"Connected to mx0.best.test....\n"
            b"220 peer ready\r\n250 peer hello\r\n250 sender ok\r\n250 recipient ok\r\n"
            b"250 queued\r\n"
            b'--> Removing file "20261212101010000001.eml"...\n221 bye\r\n', output)
        self.assertTrue(self.peer.transcript().startswith(
            b"HELO " + qvtest.socket.gethostname().encode() + b"\r\n"
            b"MAIL From: <ann@here.test>\r\nRCPT To: <bob@best.test>\r\nDATA\r\n" + data))
        self.assertEqual([], self.out.names())

    def test_equal_preferences_come_before_higher_ones(self):
        self.add("20261212101010000001.eml", "bob@multi.test")
        code, output = self.sendle()
        self.assertEqual(0, code)
        self.assertRegex(output, rb"Connected to mx[12]\.multi\.test\.\.\.\.\n")

    def test_at_most_19_exchangers_are_taken(self):
        self.add("20261212101010000001.eml", "bob@big.test")
        code, output = self.sendle()
        self.assertEqual(0, code, output)
        self.assertIn(b"Connected to m10....\n", output)

    def test_domain_without_mx_falls_back_to_its_canonical_name(self):
        self.add("20261212101010000001.eml", "bob@aonly.test")
        code, output = self.sendle()
        self.assertEqual(0, code)
        self.assertRegex(
            output,
            rb"^getmxrr\(aonly\.test, droplocalhost=1\)\n"
            rb"getmxrr: res_search\(aonly\.test\) failed \(errno=\d+, h_errno=4\)\n"
            rb"getcanonname\(aonly\.test\)\n"
            rb"getcanonname: trying aonly\.test\. \(ANY\) \{ \n\}\tYES\n"
            rb"Connected to aonly\.test\.\.\.\.\n220 peer ready\r\n")

    def test_localdomain_search_list_has_the_parent_domain(self):
        self.add("20261212101010000001.eml", "bob@aonly")
        code, output = self.sendle(LOCALDOMAIN="sub.zone.test")
        self.assertEqual(0, code)
        tried = re.findall(rb"getcanonname: trying (\S+) \((\w+)\)", output)
        self.assertEqual((b"aonly.sub.zone.test", b"ANY"), tried[0])
        self.assertIn((b"aonly.zone.test", b"ANY"), tried)
        self.assertIn(b"Connected to aonly.zone.test....\n", output)

    def test_bracketed_address_is_used_without_a_query(self):
        self.add("20261212101010000001.eml", "bob@[127.0.0.1]")
        code, output = self.sendle(system_dns=DEAD_DNS)
        self.assertEqual(0, code)
        self.assertTrue(output.startswith(
            b"getmxrr([127.0.0.1], droplocalhost=1)\nConnected to [127.0.0.1]...\n"))
        self.assertIn(b"RCPT To: <bob@[127.0.0.1]>\r\n", self.peer.transcript())

    def test_resolution_failures_exit_2_and_keep_the_file(self):
        cases = (("unknown domain", "bob@nosuch.test", DNS,
                  b"\aerror: MX resolution failed\n"),
                 ("no name server answers", "bob@best.test", DEAD_DNS,
                  b"\aerror: MX resolution failed, please retry later\n"))
        for name, recipient, server, text in cases:
            with self.subTest(name):
                self.out.config.write("resolv.conf", "nameserver %s\n" % server)
                self.add("20261212101010000001.eml", recipient)
                code, output = self.sendle()
                self.assertEqual(2, code)
                self.assertTrue(output.endswith(text), output)
                self.assertEqual(["20261212101010000001.eml"], self.out.names())
                self.assertEqual([], self.peer.received)

    def test_suite_name_servers_replace_the_system_ones(self):
        # The system's server is dead: the MX lookup works only through the suite's file; the
        # exchanger's own address is then looked up by the system and cannot be found.
        self.add("20261212101010000001.eml", "bob@best.test")
        code, output = self.sendle(system_dns=DEAD_DNS)
        self.assertEqual(3, code)
        self.assertEqual(b"getmxrr(best.test, droplocalhost=1)\n"
                         b"The socket is already bound to an address.\n", output)

    def test_recipient_without_at_exits_6(self):
        self.add("20261212101010000001.eml", "bob")
        code, output = self.sendle()
        self.assertEqual(6, code)
        self.assertEqual(b"", output)
        self.assertEqual(["20261212101010000001.eml"], self.out.names())

    def test_three_files_second_failing_exit_255(self):
        first = self.add("20261212101010000001.eml", "one@best.test")
        self.add("20261212101010000002.eml", "two@nosuch.test")
        third = self.add("20261212101010000003.eml", "three@aonly.test")
        code, output = self.sendle()
        self.assertEqual(255, code)
        self.assertEqual([first, third], self.peer.messages)
        self.assertEqual(2, len(self.peer.received))
        self.assertEqual(["20261212101010000002.eml"], self.out.names())

    def test_refusal_is_answered_with_quit(self):
        self.peer.stop()
        self.peer = SmtpPeer({"RCPT": b"550 unknown user\r\n"})
        self.addCleanup(self.peer.stop)
        self.add("20261212101010000001.eml", "bob@best.test")
        code, output = self.sendle()
        self.assertEqual(5, code)
        self.assertTrue(output.endswith(b"250 sender ok\r\n\a550 unknown user\r\n"))
        self.assertTrue(self.peer.transcript().endswith(
            b"RCPT To: <bob@best.test>\r\nQUIT\r\n"))
        self.assertEqual(["20261212101010000001.eml"], self.out.names())


if __name__ == "__main__":
    unittest.main()
