"""setup --check on a whole installation: setup --batch into a temporary directory (system
steps redirected), the real services in console mode on loopback ports, a private name server
whose exchanger is a loopback SMTP sink. The working installation passes every hop; then one
fault at a time fails the hop it belongs to, with its fix."""

import base64
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import qvnet
import qvtest

DOMAIN = "example.test"
PASSWORD = "admin-pw"
SERVICES = ("logmere", "hollin", "sortwell", "pellar")


def missing_programs():
    return [p for p in SERVICES + ("setup", "sendle") if not os.path.exists(qvtest.program(p))]


@unittest.skipUnless(os.geteuid() == 0, "setup, dnsmasq and private mounts need root")
@unittest.skipIf(missing_programs(), "programs not built: %s" % missing_programs())
class InstallCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="qv-check-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.dir = os.path.join(self.root, "mail") + "/"
        self.smtp_port = qvtest.free_port()
        self.pop_port = qvtest.free_port()
        self.syslog_port = qvtest.free_port(qvtest.socket.SOCK_DGRAM)
        self.install()

        self.sink = qvnet.SmtpSink(qvnet.loopback_address(), 25)
        self.addCleanup(self.sink.stop)
        self.dns = qvnet.Dnsmasq(qvnet.loopback_address(), mx=[(DOMAIN, "mx." + DOMAIN, 10)],
                                 hosts=[("mx." + DOMAIN, self.sink.controller.hostname)],
                                 local_domains=["test"])
        self.addCleanup(self.dns.stop)
        self.write("resolv.conf", "nameserver %s\n" % self.dns.address)

        self.services = {name: self.start(name) for name in SERVICES}
        self.assertTrue(self.services["hollin"].wait_for_port(self.smtp_port))
        self.assertTrue(self.services["pellar"].wait_for_port(self.pop_port))
        for name in ("Hollin", "Sortwell", "Pellar", "Logmere"):
            self.assertTrue(self.wait_for_file(self.dir + name + ".pid"), name)

    def install(self):
        system = os.path.join(self.root, "system")
        os.makedirs(system)
        answers = os.path.join(system, "answers.cfg")
        with open(answers, "w") as f:
            f.write("Directory:\t%s\nInterface:\t127.0.0.1\nDomains:\t%s\nAccounts:\tadmin, ann\n"
                    "Password.admin:\t%s\nSmtpPort:\t%d\nPop3Port:\t%d\n"
                    % (self.dir, DOMAIN, PASSWORD, self.smtp_port, self.pop_port))
        env = dict(os.environ, QV_UNIT_DIR=system, QV_SYSTEMCTL="/bin/true",
                   QV_CRON_FILE=os.path.join(system, "cron"),
                   QV_ENVIRONMENT_FILE=os.path.join(system, "environment"))
        env.pop("MAILCONFIGDIR", None)
        done = subprocess.run([qvtest.program("setup"), "--batch", answers], env=env,
                              capture_output=True, timeout=120)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        self.write("aliases", "postmaster: admin\n")
        self.write("blocklist", "")
        with open(self.dir + "logmere.cfg", "a") as f:
            f.write("Port:\t\t%d\n" % self.syslog_port)

    def env(self, **extra):
        return dict(os.environ, MAILCONFIGDIR=self.dir, QV_SYSLOG_PORT=str(self.syslog_port),
                    **extra)

    def start(self, name):
        svc = qvtest.Service(name, qvtest.MailConfig(self.dir), env=self.env(),
                             command=[qvtest.program(name), "-debug"])
        self.addCleanup(svc.stop)
        return svc

    def read(self, name):
        with open(self.dir + name, newline="") as f:
            return f.read()

    def write(self, name, text, mode=0o644):
        path = self.dir + name
        with open(path, "w", newline="") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    @staticmethod
    def wait_for_file(path, timeout=10.0):
        deadline = qvtest.time.monotonic() + timeout
        while not os.path.exists(path) and qvtest.time.monotonic() < deadline:
            qvtest.time.sleep(0.05)
        return os.path.exists(path)

    def check(self, *args, wait=20, password=PASSWORD):
        """Runs setup --check with the private name server; the exit status, the output and
        each hop's verdict by number."""
        env = self.env(QV_CHECK_WAIT=str(wait))
        if password is not None:
            env["QV_CHECK_PASSWORD"] = password
        argv = qvnet.with_private_resolver(self.dns.resolv_conf(),
                                           [qvtest.program("setup"), "--check", *args])
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120)
        out = done.stdout.decode("latin-1")
        verdicts = dict(re.findall(r"^(\d)\. [^:]+: (ok|FAILED|skipped)", out, re.M))
        return done.returncode, out, verdicts

    def assertVerdicts(self, expected, verdicts, out):
        self.assertEqual({str(hop): v for hop, v in expected.items()}, verdicts, out)

    def admin_mail(self):
        return [n for n in os.listdir(self.dir + "spool/admin") if n.endswith(".eml")]

    def test_working_installation_passes_every_hop_and_leaves_nothing_behind(self):
        code, out, verdicts = self.check()
        self.assertVerdicts({1: "ok", 2: "ok", 3: "ok", 4: "ok", 5: "ok", 6: "ok",
                             7: "skipped"}, verdicts, out)
        self.assertEqual(0, code, out)
        self.assertIn("Check passed: no hop failed.", out)
        self.assertRegex(out, r"6\. outgoing: ok \(MX of example\.test: mx\.example\.test\., first of 1, ")
        self.assertEqual([], self.admin_mail())
        self.assertEqual([], os.listdir(self.dir + "queue"))
        self.assertEqual([], self.sink.messages, "the check sends nothing outwards")

        # Without a password (none in the environment, no terminal) the POP3 hop is skipped
        # and the test message is removed all the same.
        code, out, verdicts = self.check(password=None)
        self.assertEqual("skipped", verdicts["5"], out)
        self.assertEqual(0, code, out)
        self.assertEqual([], self.admin_mail())

    def test_services_that_do_not_run_or_listen_elsewhere(self):
        self.services["hollin"].stop()
        code, out, verdicts = self.check()
        self.assertVerdicts({1: "ok", 2: "FAILED", 3: "skipped", 4: "skipped", 5: "skipped",
                             6: "ok", 7: "skipped"}, verdicts, out)
        self.assertEqual(1, code)
        self.assertIn('Hollin is not running (no Hollin.pid): start it with '
                      '"systemctl start Hollin".', out)

    def test_pellar_on_another_port_than_configured(self):
        config = self.read("pellar.cfg")
        other = qvtest.free_port()
        self.write("pellar.cfg", config.replace("\t%d\r\n" % self.pop_port, "\t%d\r\n" % other))
        code, out, verdicts = self.check()
        self.assertVerdicts({1: "ok", 2: "FAILED", 3: "ok", 4: "ok", 5: "skipped", 6: "ok",
                             7: "skipped"}, verdicts, out)
        self.assertIn("Pellar does not answer on 127.0.0.1:%d, where pellar.cfg says it listens"
                      % other, out)
        self.assertIn("restart Pellar so that it reads pellar.cfg", out)
        self.assertEqual([], self.admin_mail())

    def test_sortwell_stopped_fails_delivery_after_its_time_limit(self):
        self.services["sortwell"].stop()
        code, out, verdicts = self.check(wait=2)
        self.assertVerdicts({1: "ok", 2: "FAILED", 3: "ok", 4: "FAILED", 5: "skipped", 6: "ok",
                             7: "skipped"}, verdicts, out)
        self.assertRegex(out, r"4\. delivery: FAILED \(waited 2 s\) - the message stayed in the "
                              r"queue directory .*: start Sortwell")
        self.assertEqual([], os.listdir(self.dir + "queue"), "the test message is removed")

    def test_unreadable_password_file(self):
        os.chmod(self.dir + "spool/admin/password", 0)
        code, out, verdicts = self.check()
        self.assertEqual("FAILED", verdicts["1"], out)
        self.assertEqual([], [h for h, v in verdicts.items() if v == "FAILED" and h != "1"], out)
        self.assertIn("admin's password file %sspool/admin/password cannot be read: " % self.dir,
                      out)

    def test_relay_that_refuses_connections(self):
        script = self.read("sendmail.cmd")
        refusing = qvnet.loopback_address()
        self.write("sendmail.cmd", script.replace(" -mx ", " %s " % refusing), 0o755)
        code, out, verdicts = self.check()
        self.assertVerdicts({1: "ok", 2: "ok", 3: "ok", 4: "ok", 5: "ok", 6: "FAILED",
                             7: "skipped"}, verdicts, out)
        self.assertIn("cannot connect to the relay %s:25 (error 10061): check the relay host"
                      % refusing, out)

        # The same relay answering: EHLO is all it sees.
        self.write("sendmail.cmd", script.replace(" -mx ", " %s " % self.sink.controller.hostname),
                   0o755)
        code, out, verdicts = self.check()
        self.assertEqual("ok", verdicts["6"], out)
        self.assertEqual([], self.sink.messages)

    def test_mx_domain_that_does_not_exist(self):
        code, out, verdicts = self.check("nowhere.test")
        self.assertEqual("FAILED", verdicts["6"], out)
        self.assertEqual(1, list(verdicts.values()).count("FAILED"), out)
        self.assertIn("the domain nowhere.test does not exist: name an existing domain", out)

    def test_tls_certificate_and_key(self):
        keys = os.path.join(self.root, "keys")
        os.makedirs(keys)

        def make_pair(stem, host):
            key, cert = os.path.join(keys, stem + ".key"), os.path.join(keys, stem + ".pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                            key, "-out", cert, "-days", "90", "-subj", "/CN=" + host,
                            "-addext", "subjectAltName=DNS:" + host],
                           check=True, capture_output=True, timeout=60)
            os.chmod(key, 0o600)
            return cert, key

        host = qvtest.socket.gethostname()
        cert, key = make_pair("host", host)
        other_cert, _ = make_pair("other", host)
        hollin = self.read("hollin.cfg")

        def configure(certificate, private_key):
            self.write("hollin.cfg", hollin + "TlsCertificate:\t%s\r\nTlsKey:\t%s\r\n"
                       % (certificate, private_key))

        cases = [
            ("matching pair", cert, key, 0o600, {"1": "ok", "7": "ok"}, "matches its key"),
            ("certificate of another key", other_cert, key, 0o600,
             {"1": "ok", "7": "FAILED"}, "does not belong to the key"),
            ("world-readable key", cert, key, 0o644, {"1": "FAILED", "7": "ok"},
             "can be read by others (mode 0644): chown root and chmod 600 the file."),
        ]
        for name, certificate, private_key, mode, expected, text in cases:
            with self.subTest(name):
                configure(certificate, private_key)
                os.chmod(private_key, mode)
                code, out, verdicts = self.check(password=None)
                self.assertEqual(expected, {h: verdicts[h] for h in expected}, out)
                self.assertIn(text, out)

    def test_dkim_record_published_for_the_signing_key(self):
        key = os.path.join(self.root, "dkim.key")
        subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                        "rsa_keygen_bits:1024", "-out", key], check=True, capture_output=True,
                       timeout=60)
        os.chmod(key, 0o600)
        der = subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-outform", "DER"],
                             check=True, capture_output=True, timeout=60).stdout
        public = base64.b64encode(der).decode()
        other = public[:-12] + "AAAAAAAAAAAA"
        # A name server that also publishes a record of the key and a stale one.
        self.dns.stop()
        self.dns = qvnet.Dnsmasq(
            qvnet.loopback_address(), mx=[(DOMAIN, "mx." + DOMAIN, 10)],
            hosts=[("mx." + DOMAIN, self.sink.controller.hostname)], local_domains=["test"],
            options=["--txt-record=%s._domainkey.%s,v=DKIM1; k=rsa; p=%s" % (sel, DOMAIN, p)
                     for sel, p in (("good", public), ("stale", other))])
        self.addCleanup(self.dns.stop)
        self.write("resolv.conf", "nameserver %s\n" % self.dns.address)
        for selector, verdict, text in (
                ("good", "ok", "good._domainkey.example.test matches DkimKey"),
                ("stale", "FAILED", "the DKIM record at stale._domainkey.example.test does not "
                                    "match DkimKey: publish the public key of DkimKey"),
                ("absent", "FAILED", "no DKIM TXT record is published at "
                                     "absent._domainkey.example.test")):
            with self.subTest(selector):
                self.write("sendle.cfg", "DkimDomain:\t%s\nDkimSelector:\t%s\nDkimKey:\t%s\n"
                           % (DOMAIN, selector, key))
                code, out, verdicts = self.check(password=None)
                self.assertEqual("ok", verdicts["1"], out)
                self.assertEqual(verdict, verdicts["7"], out)
                self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
