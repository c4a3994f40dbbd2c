"""setup --batch into a temporary directory with every system target redirected: the files it
writes, the units, cron and environment entries it makes, the checks that stop it, a second
run that reconfigures in place, a run whose steps fail, the installed suite serving a message
from SMTP to POP3, and outgoing mail sent through the scripts the setup writes."""

import os
import poplib
import re
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time
import unittest

import qvnet
import qvtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sender",
                                "tests"))
from sendle_support import (SmtpPeer, dkim_dns, message_file, run_sendle,  # noqa: E402
                            verify_dkim)

SENDLE_CFG_SETTINGS = "\r\nTryAllExchangers:\t1\r\n", "\r\nBounceAfterHours:\t120\r\n"

PROGRAMS = ("hollin", "sortwell", "pellar", "sendle", "logmere", "setup")

# A stand-in for systemctl: records its arguments and keeps each unit's state in a file; with
# a file "fail-enable" beside it, enabling a unit fails.
FAKE_SYSTEMCTL = """#!/bin/sh
echo "$*" >> "$(dirname "$0")/systemctl.log"
state="$(dirname "$0")/state"
mkdir -p "$state"
case "$1" in
  is-active) if [ -e "$state/$2" ]; then echo active; exit 0; fi; echo inactive; exit 3 ;;
  enable) if [ -e "$(dirname "$0")/fail-enable" ]; then echo "Failed to enable $2" >&2; exit 1; fi ;;
  start) touch "$state/$3" ;;
  stop) rm -f "$state/$3" ;;
esac
exit 0
"""


def missing_programs():
    return [p for p in PROGRAMS if not os.path.exists(qvtest.program(p))]


@unittest.skipUnless(os.geteuid() == 0, "setup needs root (it checks for an administrator)")
@unittest.skipIf(missing_programs(), "programs not built: %s" % missing_programs())
class BatchInstallation(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qv-setup-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.target = os.path.join(self.root, "mail") + "/"
        self.system = os.path.join(self.root, "system")
        self.units = os.path.join(self.system, "units")
        os.makedirs(self.units)
        self.systemctl = os.path.join(self.system, "systemctl")
        with open(self.systemctl, "w") as f:
            f.write(FAKE_SYSTEMCTL)
        os.chmod(self.systemctl, 0o755)
        self.cron = os.path.join(self.system, "cron.d-quorvane")
        self.environment = os.path.join(self.system, "environment")
        with open(self.environment, "w") as f:
            f.write('PATH="/usr/bin:/bin"\nMAILCONFIGDIR=/old/place/\n')
        self.smtp_port = qvtest.free_port()
        self.pop_port = qvtest.free_port()

    def env(self, configured=None):
        env = dict(os.environ, QV_UNIT_DIR=self.units, QV_SYSTEMCTL=self.systemctl,
                   QV_CRON_FILE=self.cron, QV_ENVIRONMENT_FILE=self.environment)
        env.pop("MAILCONFIGDIR", None)
        if configured:
            env["MAILCONFIGDIR"] = configured
        return env

    def answers(self, extra="", password_key="Password.ann"):
        path = os.path.join(self.root, "answers.cfg")
        with open(path, "w") as f:
            f.write("# answers of the wizard\n"
                    "Directory:\t%s\n"
                    "Interface:\t127.0.0.1\n"
                    "AllowRelay:\t127.0.0.1/255.255.255.255\n"
                    "Domains:\texample.test\n"
                    "Accounts:\tadmin, ann\n"
                    "%s:\ts3cret\n"
                    "SmtpPort:\t%d\n"
                    "Pop3Port:\t%d\n%s" % (self.target, password_key, self.smtp_port, self.pop_port,
                                           extra))
        return path

    def run_setup(self, extra="", configured=None, **answers):
        return subprocess.run([qvtest.program("setup"), "--batch", self.answers(extra, **answers)],
                              env=self.env(configured), capture_output=True, text=True,
                              timeout=120, cwd=self.root)

    def read(self, name):
        with open(os.path.join(self.target, name), encoding="utf-8", newline="") as f:
            return f.read()

    def test_new_installation_writes_everything_and_redirected_system_entries(self):
        result = self.run_setup("SendAt:\t7:5\n")
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)

        for name in PROGRAMS + ("aliases", "readme.txt", "liesmich.txt", "doc/Ostrell.pdf"):
            self.assertTrue(os.path.exists(self.target + name), name)
        hollin = self.read("hollin.cfg")
        self.assertIn("\r\nInterface:\t127.0.0.1\r\nPort:\t\t%d\r\n" % self.smtp_port, hollin)
        self.assertTrue(hollin.endswith("ConvertFromQP:\t0\r\n"))
        self.assertEqual("# MDA Domain Database\r\nexample.test\r\n", self.read("domains"))

        with open(os.path.join(self.units, "Hollin.service")) as f:
            unit = f.read()
        self.assertIn("MAILCONFIGDIR=%s" % self.target, unit)
        self.assertIn(self.target + "hollin", unit)
        with open(self.environment) as f:
            self.assertEqual('PATH="/usr/bin:/bin"\nMAILCONFIGDIR=%s\n' % self.target, f.read())
        with open(self.cron) as f:
            self.assertIn("\n5 7 * * * root %ssendmail.cmd\n" % self.target, f.read())
        with open(os.path.join(self.system, "systemctl.log")) as f:
            calls = f.read().splitlines()
        self.assertIn("enable Hollin.service", calls)
        self.assertNotIn("reboot", calls)
        self.assertIn("The system must be restarted.", result.stdout)
        sendle_cfg = self.read("sendle.cfg")
        for setting in SENDLE_CFG_SETTINGS + ("\r\n#DkimSelector:\tmail\r\n",):
            self.assertIn(setting, sendle_cfg)
        self.assertNotIn("IN TXT", result.stdout)

        # The same directory again: a reconfiguration that starts the services, and the
        # cron file holds only the times chosen now; the administrator's sendle.cfg stays.
        own = "# mine\nTryAllExchangers: 0\n"
        with open(self.target + "sendle.cfg", "w") as f:
            f.write(own)
        again = self.run_setup("SendAt:\t19:30\n", configured=self.target)
        self.assertEqual(0, again.returncode, again.stdout)
        self.assertEqual(own, self.read("sendle.cfg"))
        self.assertIn("Changes in Configuration performed. Services restarted.", again.stdout)
        with open(self.cron) as f:
            runs = [line for line in f.read().splitlines() if " root " in line]
        self.assertEqual(["30 19 * * * root %ssendmail.cmd" % self.target], runs)

    def test_the_dkim_key_made_by_setup_signs_what_sendle_sends_and_its_record_verifies(self):
        result = self.run_setup("DkimSelector:\tmail2026\n")
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        key = self.target + "dkim-mail2026.pem"
        info = os.stat(key)
        self.assertEqual((0o600, 0), (info.st_mode & 0o7777, info.st_uid))
        sendle_cfg = self.read("sendle.cfg")
        for setting in SENDLE_CFG_SETTINGS + (
                "\r\nDkimDomain:\texample.test\r\nDkimSelector:\tmail2026\r\n"
                "DkimKey:\t%s\r\n" % key,):
            self.assertIn(setting, sendle_cfg)
        record = re.search(r'^mail2026\._domainkey\.example\.test IN TXT '
                           r'"v=DKIM1; k=rsa; p=([A-Za-z0-9+/]+=*)"$', result.stdout, re.M)
        self.assertIsNotNone(record, result.stdout)

        dns = dkim_dns("mail2026", "example.test", record.group(1))
        self.addCleanup(dns.stop)
        sink_address = qvnet.loopback_address()
        sink = qvnet.SmtpSink(sink_address, qvtest.free_port())
        self.addCleanup(sink.stop)
        outgoing = os.path.join(self.target, "outgoing")
        for name, sender in (("signed", "ann@example.test"), ("foreign", "ann@other.test")):
            content, _ = message_file(sender, "%s@[%s]" % (name, sink_address),
                                      body=b"..dot-stuffed\r\nGr\xc3\xbc\xc3\x9fe\r\n")
            with open(os.path.join(outgoing, name + ".eml"), "wb") as f:
                f.write(content)
        code, output = run_sendle(["-mx", "*.eml", "-p", str(sink.controller.port), "-s"],
                                  outgoing, self.env(configured=self.target))
        self.assertEqual(0, code, output)
        received = [(rcpts[0].split("@")[0], content) for _, rcpts, content in sink.messages]
        self.assertEqual({"signed": "valid", "foreign": "unsigned"},
                         verify_dkim(received, dns.address))

        # A second run keeps the key, whose record may be published already.
        again = self.run_setup("DkimSelector:\tmail2026\n", configured=self.target)
        self.assertEqual(0, again.returncode, again.stdout)
        self.assertIn(record.group(0), again.stdout.splitlines())

    def test_a_failed_check_prints_its_message_and_installs_nothing(self):
        bad_ip = "Please enter a valid IP (xxx.xxx.xxx.xxx)!"
        for extra, message in (
                ("Interface:\t300.1.1.1\n", bad_ip),
                ("Interface:\t1a.2b.3c.4d\n", bad_ip),
                ("Interface:\t127.0.0.1/8\n", bad_ip),
                ("AllowRelay:\t10.0.0.0x/255.0.0.0\n",
                 "AllowRelay: 10.0.0.0x/255.0.0.0 is not an address/netmask range"),
                ("Domains:\tBad Domain!, a/b\n", "Domains: Bad Domain! is not a valid domain name"),
                ("SmtpPort:\t25abc\n", "SmtpPort: must be a port number between 1 and 65535"),
                ("SendAt:\t24:00\n", "Please enter a value between 0 and 23!"),
                ("Acounts:\tadmin, bob\n", "Acounts: unknown key in the answer file"),
                ("Password.bob:\tx\n", "Password.bob: there is no account of this name"),
                ("DkimSelector:\tno/slash\n", "DkimSelector: no/slash is not a valid selector")):
            result = self.run_setup(extra)
            self.assertEqual(1, result.returncode, extra)
            self.assertEqual(message, result.stdout.splitlines()[-1], extra)
            self.assertFalse(os.path.exists(self.target), extra)  # not even the directory
        result = subprocess.run([qvtest.program("setup"), "--batch", "/nonexistent/answers"],
                                env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertNotEqual(0, result.returncode)

    def test_a_file_named_as_the_directory_is_refused_as_no_directory(self):
        with open(self.target.rstrip("/"), "w") as f:
            f.write("a file")
        result = self.run_setup()
        self.assertEqual(1, result.returncode)
        self.assertEqual(["%s is not a directory. Please specify a valid directory!"
                          % self.target.rstrip("/")], result.stdout.splitlines())

    def test_password_keys_name_the_account_in_any_case(self):
        twice = self.run_setup("Password.ANN:\tother\n")
        self.assertEqual(1, twice.returncode)
        self.assertEqual("Password.ann: the password of this account is given twice",
                         twice.stdout.splitlines()[-1])
        result = self.run_setup(password_key="Password.Ann")
        self.assertEqual(0, result.returncode, result.stdout)
        with open(os.path.join(self.target, "spool", "ann", "password")) as f:
            self.assertEqual(qvtest.scramble("ann", "s3cret") + "\n", f.read().replace("\r", ""))

    def test_failed_steps_end_the_run_with_a_status_and_a_last_line_naming_them(self):
        long_name = "a" * 300
        open(os.path.join(self.system, "fail-enable"), "w").close()
        result = self.run_setup("Accounts:\tadmin, ann, %s\n" % long_name)
        self.assertEqual(1, result.returncode, result.stdout)
        self.assertIn("Creation of account %s failed - installation will continue" % long_name,
                      result.stdout)
        self.assertEqual("The installation finished, but these steps failed: Creation of account "
                         "%s, Installing service Hollin, Installing service Sortwell, "
                         "Installing service Pellar, Installing service Logmere" % long_name,
                         result.stdout.splitlines()[-1])

        # A reconfiguration whose service does not start aborts, and says where.
        os.remove(os.path.join(self.system, "fail-enable"))
        with open(self.systemctl) as f:
            script = f.read()
        with open(self.systemctl, "w") as f:
            f.write(script.replace('  start) touch "$state/$3" ;;',
                                   '  start) [ "$3" = Pellar.service ] && exit 1; touch "$state/$3" ;;'))
        again = self.run_setup(configured=self.target)
        self.assertEqual(1, again.returncode, again.stdout)
        self.assertEqual("The installation was aborted after these steps failed: "
                         "Starting service Pellar", again.stdout.splitlines()[-1])

    def test_outgoing_hook_sends_every_waiting_file_in_one_run(self):
        relay = qvnet.loopback_address()
        sink = qvnet.SmtpSink(relay, 25)
        self.addCleanup(sink.stop)
        result = self.run_setup("Relay:\t%s\n" % relay)
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        outgoing = os.path.join(self.target, "outgoing")
        for n in range(3):
            with open(os.path.join(outgoing, "2026121210101%d0001.eml" % n), "wb") as f:
                f.write(b"X-Envelope-From: <ann@example.test>\r\n"
                        b"X-Envelope-To: <bob%d@far.test>\r\n"
                        b"From: ann@example.test\r\nTo: bob%d@far.test\r\nSubject: n%d\r\n"
                        b"\r\nhello\r\n" % (n, n, n))
        # What the delivery agent does after writing into the outgoing directory.
        hook = subprocess.run(["/bin/sh", "-c", "./newmail.cmd"], cwd=outgoing,
                              env=self.env(configured=self.target), capture_output=True,
                              timeout=120)
        self.assertEqual(0, hook.returncode, hook.stdout)
        self.assertTrue(sink.wait_for(3, timeout=10), hook.stdout)
        self.assertEqual(["<bob0@far.test>", "<bob1@far.test>", "<bob2@far.test>"],
                         sorted("<%s>" % m[1][0] for m in sink.messages))
        self.assertEqual([], [n for n in os.listdir(outgoing) if n.endswith(".eml")])

    def test_a_scheduled_run_that_bounces_a_message_fails_with_that_file(self):
        # The new installation's sendle.cfg gives a refused message up at once.
        result = self.run_setup("SendAt:\t7:05\n")
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        exchanger = qvnet.loopback_address()
        peer = SmtpPeer({"RCPT": [b"550 5.1.1 no such user\r\n", b"250 ok\r\n"]},
                        address=exchanger, port=25)
        self.addCleanup(peer.stop)
        outgoing = os.path.join(self.target, "outgoing")
        files = {}
        for name in ("20261212101010000001.eml", "20261212101010000002.eml"):
            files[name], _ = message_file("ann@example.test", "bob@[%s]" % exchanger)
            with open(os.path.join(outgoing, name), "wb") as f:
                f.write(files[name])
        run = subprocess.run([self.target + "sendmail.cmd"], env=self.env(configured=self.target),
                             capture_output=True, timeout=120)
        self.assertEqual(255, run.returncode, run.stdout)
        self.assertIn(b'\aerror: giving up "20261212101010000001.eml" (status 5.1.1), moved to '
                      b'the error directory', run.stdout)
        self.assertEqual(1, len(peer.messages))
        self.assertEqual([], [n for n in os.listdir(outgoing) if n.endswith(".eml")])
        with open(os.path.join(self.target, "error", "20261212101010000001.eml"), "rb") as f:
            self.assertEqual(files["20261212101010000001.eml"], f.read())
        [bounce] = os.listdir(os.path.join(self.target, "queue"))
        with open(os.path.join(self.target, "queue", bounce), "rb") as f:
            self.assertIn(b"\r\nFrom: MAILER-DAEMON@example.test\r\n", b"\r\n" + f.read())

    def test_installed_suite_takes_a_message_and_serves_it_by_pop3(self):
        result = self.run_setup()
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        config = qvtest.MailConfig(self.target.rstrip("/"))
        services = {}
        for name in ("hollin", "sortwell", "pellar"):
            services[name] = qvtest.Service(name, config, env=config.env(),
                                            command=[self.target + name, "-debug"])
            self.addCleanup(services[name].stop)
        self.assertTrue(services["hollin"].wait_for_port(self.smtp_port), services["hollin"].output())
        self.assertTrue(services["pellar"].wait_for_port(self.pop_port), services["pellar"].output())

        body = "From: a@outside.test\r\nTo: ann@example.test\r\nSubject: hi\r\n\r\nhello ann\r\n"
        with smtplib.SMTP("127.0.0.1", self.smtp_port, timeout=10) as smtp:
            smtp.sendmail("a@outside.test", ["ann@example.test"], body)
        spool = os.path.join(self.target, "spool", "ann")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not any(n.endswith(".eml") for n in os.listdir(spool)):
            time.sleep(0.05)

        pop = poplib.POP3("127.0.0.1", self.pop_port, timeout=10)
        try:
            pop.user("ann")
            pop.pass_("s3cret")
            count, _ = pop.stat()
            self.assertEqual(1, count, services["sortwell"].output())
            lines = pop.retr(1)[1]
            self.assertIn(b"hello ann", lines)
        finally:
            pop.quit()
        # Only the outgoing directory has a hook; the others have none, which is no news.
        for name in ("hollin", "sortwell"):
            self.assertNotIn("newmail.cmd", services[name].output(), name)

    def test_self_signed_certificate_and_tls_ports(self):
        result = self.run_setup("TlsSelfSigned:\tyes\nTlsHostName:\tmail.test\nTlsPorts:\tyes\n")
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        cert, key = self.target + "tls/server.crt", self.target + "tls/server.key"
        for name, port in (("hollin.cfg", 465), ("pellar.cfg", 995)):
            self.assertTrue(self.read(name).endswith(
                "\r\nTlsCertificate:\t%s\r\nTlsKey:\t\t%s\r\nTlsPort:\t%d\r\n"
                % (cert, key, port)), name)
        self.assertEqual(0o600, os.stat(key).st_mode & 0o777)
        self.assertEqual(0o700, os.stat(self.target + "tls").st_mode & 0o777)
        from cryptography import x509
        from cryptography.hazmat.primitives import serialization
        with open(cert, "rb") as f:
            certificate = x509.load_pem_x509_certificate(f.read())
        with open(key, "rb") as f:
            private = serialization.load_pem_private_key(f.read(), None)
        self.assertEqual(certificate.public_key().public_numbers(),
                         private.public_key().public_numbers())
        self.assertEqual(825, (certificate.not_valid_after - certificate.not_valid_before).days)
        names = certificate.extensions.get_extension_for_class(x509.SubjectAlternativeName)
        self.assertEqual(["mail.test"], names.value.get_values_for_type(x509.DNSName))

    def test_tls_answers_are_checked(self):
        missing = os.path.join(self.root, "none.key")
        # A relative name is looked for where the services look: under the installation.
        with open(os.path.join(self.root, "here.crt"), "w") as f:
            f.write("beside setup, not in the installation\n")
        cases = [("TlsCertificate:\t%s\n" % self.answers(),
                  "TlsCertificate and TlsKey must be given together"),
                 ("TlsCertificate:\t%s\nTlsKey:\t%s\n" % (self.answers(), missing),
                  "TlsKey: the file '%s' does not exist" % missing),
                 ("TlsCertificate:\there.crt\nTlsKey:\t%s\n" % self.answers(),
                  "TlsCertificate: the file 'here.crt' does not exist")]
        for extra, message in cases:
            with self.subTest(message):
                result = self.run_setup(extra)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(message, result.stdout)
                self.assertFalse(os.path.exists(self.target + "hollin.cfg"))


class CommandLine(unittest.TestCase):
    def test_without_a_display_or_with_unknown_arguments_setup_explains_itself(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for args in ([], ["--frobnicate"], ["--batch"]):
            result = subprocess.run([qvtest.program("setup"), *args], env=env,
                                    capture_output=True, text=True, timeout=60)
            self.assertNotEqual(0, result.returncode, args)
            self.assertIn("--batch FILE", result.stderr, args)


if __name__ == "__main__":
    unittest.main()
