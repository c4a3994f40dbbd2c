"""The road of a message through the whole suite: an SMTP client hands Hollin mail for a
local account, an alias, a remote domain and a since-deleted account; Sortwell files each;
Pellar serves the local ones to POP3 clients; the remote one leaves through the outgoing
directory's hook, Sendle finds its exchanger in a private DNS server and a loopback SMTP
server receives it; every service's log lines end up in Logmere's file."""

import os
import poplib
import re
import shutil
import smtplib
import subprocess
import time
import unittest

import qvnet
import qvtest

DOMAIN = "example.test"
REMOTE = "remote.test"


def message(subject, to):
    return ("From: Sender <sender@outside.test>\r\nTo: %s\r\nSubject: %s\r\n\r\n"
            "Hello %s.\r\n.leading dot line\r\nlast line\r\n" % (to, subject, to)).encode()


class EndToEnd(qvtest.ConfigTestCase):
    def setUp(self):
        super().setUp()
        cfg = self.cfg
        self.smtp_port = qvtest.free_port()
        self.pop_port = qvtest.free_port()
        self.syslog_port = qvtest.free_port(qvtest.socket.SOCK_DGRAM)
        self.logfile = cfg.path("syslog", "all.txt")
        os.makedirs(cfg.path("syslog"))

        # A private name server: the remote domain's exchanger lives on a loopback host.
        self.mx_address = qvnet.loopback_address()
        self.dns = qvnet.Dnsmasq(qvnet.loopback_address(),
                                 mx=[(REMOTE, "mx." + REMOTE, 10)],
                                 hosts=[("mx." + REMOTE, self.mx_address)])
        self.addCleanup(self.dns.stop)
        self.sink = qvnet.SmtpSink(self.mx_address, 25)
        self.addCleanup(self.sink.stop)

        common = {"QueueDir": cfg.queue, "SpoolDir": cfg.spool}
        cfg.write_config("hollin.cfg", {"Interface": "127.0.0.1", "Port": self.smtp_port,
                                        "MaxSize": 0, **common})
        cfg.write_config("sortwell.cfg", {**common, "OutgoingDir": cfg.outgoing,
                                          "ErrorDir": cfg.error})
        cfg.write_config("pellar.cfg", {"Interface": "127.0.0.1", "Port": self.pop_port,
                                        "SpoolDir": cfg.spool})
        cfg.write_config("logmere.cfg", {"Port": self.syslog_port, "*.*": self.logfile})
        cfg.write("domains", "# MDA Domain Database\r\n%s\r\n" % DOMAIN)
        cfg.write("aliases", "postmaster: bob\r\n")
        cfg.write("blocklist", "")
        cfg.write("resolv.conf", "nameserver %s\r\n" % self.dns.address)
        cfg.add_account("alice", "alicesecret", qcrypt=True)
        cfg.add_account("bob", "bobpw", qcrypt=True)
        cfg.add_account("ghost", "boo")
        # The outgoing directory's hook sends at once, as the setup writes it for that choice.
        cfg.write("sendmail.cmd", "#!/bin/sh\ncd '%s' || exit 1\nexec '%s' -mx '*.eml'\n"
                  % (cfg.outgoing, qvtest.program("sendle")), 0o755)
        cfg.write("outgoing/newmail.cmd", "#!/bin/sh\n'%s'\n" % cfg.path("sendmail.cmd"), 0o755)

        self.env = cfg.env(QV_SYSLOG_PORT=str(self.syslog_port), TZ="UTC")
        self.logmere = self.service("logmere", ["-debug"])
        self.hollin = self.service("hollin")
        self.pellar = self.service("pellar")
        self.assertTrue(self.hollin.wait_for_port(self.smtp_port), self.hollin.output())
        self.assertTrue(self.pellar.wait_for_port(self.pop_port), self.pellar.output())

    def service(self, name, args=(), wrap=None):
        """A service as the service manager runs it (no switch, no terminal), so that it
        logs to Logmere; `wrap` puts it, for instance, in a private resolver namespace."""
        argv = [qvtest.program(name), *args]
        svc = qvtest.Service(name, self.cfg, env=self.env, command=wrap(argv) if wrap else argv)
        self.addCleanup(svc.stop)
        return svc

    def submit(self, recipients):
        """Each (local part or address, subject) pair as one SMTP transaction."""
        with smtplib.SMTP("127.0.0.1", self.smtp_port, timeout=30) as smtp:
            smtp.ehlo("client.test")
            for to, subject in recipients:
                smtp.sendmail("sender@outside.test", [to], message(subject, to))

    def wait_for_files(self, directory, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.cfg.files(directory)) >= count:
                return self.cfg.files(directory)
            time.sleep(0.05)
        self.fail("%d files expected in %s, found %s" % (count, directory,
                                                         self.cfg.files(directory)))

    def test_road_of_a_message(self):
        cfg = self.cfg
        self.submit([("alice@" + DOMAIN, "local"), ("postmaster@" + DOMAIN, "alias"),
                     ("carol@" + REMOTE, "remote"), ("ghost@" + DOMAIN, "deleted")])
        self.assertEqual(4, len(cfg.files(cfg.queue)))
        # The account goes away while its mail is queued: Sortwell has no account for it.
        shutil.rmtree(os.path.join(cfg.spool, "ghost"))
        resolver = self.dns.resolv_conf()
        self.sortwell = self.service(
            "sortwell", wrap=lambda argv: qvnet.with_private_resolver(resolver, argv))

        alice = self.wait_for_files(os.path.join(cfg.spool, "alice"), 1)
        bob = self.wait_for_files(os.path.join(cfg.spool, "bob"), 1)
        errors = self.wait_for_files(cfg.error, 1)
        self.assertTrue(self.sink.wait_for(1), self.sortwell.output())
        self.wait_until_empty(cfg.queue)
        self.wait_until_empty(cfg.outgoing)

        # The remote message as it travelled: no envelope lines, dot-stuffing undone by SMTP.
        sender, rcpts, content = self.sink.messages[0]
        self.assertEqual(("sender@outside.test", ["carol@" + REMOTE]), (sender, rcpts))
        self.assertIn(b"\r\nSubject: remote\r\n", content)
        self.assertTrue(content.endswith(b"Hello carol@remote.test.\r\n.leading dot line\r\n"
                                         b"last line\r\n"), content)
        self.assertNotIn(b"X-Envelope", content)

        # The unknown user's copy keeps both envelope lines.
        error_copy = self.read(cfg.error, errors[0])
        self.assertTrue(error_copy.startswith(b"X-Envelope-From: <sender@outside.test>\r\n"
                                              b"X-Envelope-To: <ghost@example.test>\r\n"))

        # Pellar serves each spool file byte for byte, as poplib and curl see it.
        for account, password, name, subject in (("alice", "alicesecret", alice[0], "local"),
                                                 ("bob", "bobpw", bob[0], "alias")):
            stored = self.read(os.path.join(cfg.spool, account), name)
            self.assertTrue(stored.startswith(b"Return-Path: <sender@outside.test>\r\n"
                                              b"Received: from client.test ("), stored)
            self.assertRegex(stored, rb"\r\n\tby \S+ with Quorvane SMTP Server Version "
                                     rb"2\.10\.3332\.1\r\n\tfor <\S+>; \w{3}, \d")
            self.assertIn(b"\r\nSubject: %s\r\n" % subject.encode(), stored)
            # Clients undo the dot-stuffing that the stored file keeps from the SMTP transfer.
            unstuffed = stored.replace(b"\r\n..", b"\r\n.")
            self.assertEqual(unstuffed, self.fetch_pop(account, password))
            self.assertEqual(unstuffed + b"\r\n", self.fetch_curl(account, password))

        self.stop_services()
        log = self.read(os.path.dirname(self.logfile), "all.txt").decode("latin-1")
        for source in ("Hollin", "Sortwell", "Pellar"):
            self.assertRegex(log, r"<\d+> %s: " % source, log)

    def read(self, directory, name):
        with open(os.path.join(directory, name), "rb") as f:
            return f.read()

    def wait_until_empty(self, directory, timeout=30.0):
        deadline = time.monotonic() + timeout
        while self.cfg.files(directory) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual([], self.cfg.files(directory))

    def fetch_pop(self, account, password):
        """The first message of the maildrop through poplib, lines rejoined with CR LF."""
        pop = poplib.POP3("127.0.0.1", self.pop_port, timeout=30)
        try:
            pop.user(account)
            pop.pass_(password)
            _, lines, _ = pop.retr(1)
            return b"\r\n".join(lines)
        finally:
            pop.quit()

    def fetch_curl(self, account, password):
        """The first message through curl's POP3 support (it keeps the last CR LF)."""
        url = "pop3://127.0.0.1:%d/1" % self.pop_port
        return subprocess.run(["curl", "-s", "--user", "%s:%s" % (account, password), url],
                               check=True, capture_output=True, timeout=60).stdout

    def stop_services(self):
        """Stops the services first, then Logmere, so that their last lines are written."""
        for svc in (self.hollin, self.sortwell, self.pellar):
            svc.stop()
        time.sleep(0.5)
        self.logmere.stop()


if __name__ == "__main__":
    unittest.main()
