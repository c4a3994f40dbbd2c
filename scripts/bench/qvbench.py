"""Start-up code that the benchmarks share: the suite as `setup --batch` installs it, and private
instances of the programs it is compared with (Postfix, Dovecot), all on free loopback ports and
in private directories. Nothing here touches the machine's own mail system: Postfix and Dovecot
run with their own configuration, queue and data directories, and setup's system steps (units,
cron, environment) are redirected into the installation's own directory."""

import os
import pwd
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "lib"))
import qvpostfix  # noqa: E402
from qvnet import wait_for_port  # noqa: E402
from qvtest import free_port  # noqa: E402

DEFAULT_BIN = os.path.join(TOP, "build", "bin")
DOMAIN = "bench.test"
PASSWORD = "bench-pw"


def count_files(directory, suffix=""):
    try:
        return sum(1 for n in os.listdir(directory) if n.endswith(suffix) and n[0] != ".")
    except FileNotFoundError:
        return 0


def wait_until(predicate, timeout, poll=0.002):
    """Polls until predicate() is true; the time it became true, or None on time-out."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return time.monotonic()
        time.sleep(poll)
    return None


class Suite:
    """The suite installed by `setup --batch` into root/inst, exactly as an installation is
    configured (MaxThreads, Backlog and every other key as setup writes them); only the
    ports and directories are the benchmark's. Accounts u1..uN of DOMAIN. With `tls_host`,
    setup also makes a self-signed certificate for that name and sets the TLS keys."""

    SERVICES = ("logmere", "hollin", "sortwell", "pellar")

    def __init__(self, bin_dir, root, accounts=8, tls_host=None):
        self.root = root
        self.dir = os.path.join(root, "inst")
        self.queue = os.path.join(self.dir, "queue")
        self.spool = os.path.join(self.dir, "spool")
        self.accounts = ["u%d" % i for i in range(1, accounts + 1)]
        self.smtp_port = free_port()
        self.pop3_port = free_port()
        self.syslog_port = free_port()
        self.procs = {}
        system = os.path.join(root, "system")
        os.makedirs(os.path.join(system, "units"))
        self.env = dict(os.environ, QV_UNIT_DIR=os.path.join(system, "units"),
                        QV_SYSTEMCTL="/bin/true", QV_CRON_FILE=os.path.join(system, "cron"),
                        QV_ENVIRONMENT_FILE=os.path.join(system, "environment"),
                        QV_SYSLOG_PORT=str(self.syslog_port))
        self.env.pop("MAILCONFIGDIR", None)
        answers = os.path.join(system, "answers.cfg")
        with open(answers, "w") as f:
            f.write("Directory: %s/\nInterface: 127.0.0.1\nAllowRelay: 127.0.0.1/255.255.255.255\n"
                    "Domains: %s\nAccounts: admin, %s\nSmtpPort: %d\nPop3Port: %d\n"
                    % (self.dir, DOMAIN, ", ".join(self.accounts), self.smtp_port,
                       self.pop3_port))
            for account in self.accounts:
                f.write("Password.%s: %s\n" % (account, PASSWORD))
            if tls_host:
                f.write("TlsSelfSigned: yes\nTlsHostName: %s\n" % tls_host)
        subprocess.run([os.path.join(bin_dir, "setup"), "--batch", answers], env=self.env,
                       check=True, stdout=subprocess.DEVNULL)
        self.env["MAILCONFIGDIR"] = self.dir + "/"

    def config(self, program):
        """The configuration file setup wrote, for the record."""
        with open(os.path.join(self.dir, program + ".cfg")) as f:
            return "".join(line for line in f if line.strip() and not line.startswith("#"))

    def setting(self, program, key):
        """A key of the configuration file setup wrote for the program ("hollin")."""
        for line in self.config(program).splitlines():
            name, _, value = line.partition(":")
            if name == key:
                return value.strip()
        return None

    def tls_files(self):
        """The certificate and key paths hollin.cfg names (relative ones are under the
        installation directory)."""
        return tuple(os.path.join(self.dir, self.setting("hollin", key))
                     for key in ("TlsCertificate", "TlsKey"))

    def session_limit(self, program):
        """How many sessions the service runs at once: MaxThreads per processor."""
        return int(self.setting(program, "MaxThreads")) * os.cpu_count()

    def mailbox(self, account):
        return os.path.join(self.spool, account)

    def start(self, name):
        """A service as systemd runs it (service mode, logging to Logmere), not in a console."""
        self.procs[name] = subprocess.Popen([os.path.join(self.dir, name)], cwd=self.dir,
                                            env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
        if name == "hollin":
            wait_for_port(self.smtp_port)
        elif name == "pellar":
            wait_for_port(self.pop3_port)

    def stop(self, name):
        proc = self.procs.pop(name, None)
        if proc:
            proc.terminate()
            proc.wait(30)

    def stop_all(self):
        for name in list(self.procs):
            self.stop(name)

    def clear_queue(self):
        for name in os.listdir(self.queue):
            os.remove(os.path.join(self.queue, name))

    def clear_mailboxes(self):
        for account in self.accounts:
            for name in os.listdir(self.mailbox(account)):
                if name.endswith(".eml"):
                    os.remove(os.path.join(self.mailbox(account), name))

    def delivered(self):
        return sum(count_files(self.mailbox(a), ".eml") for a in self.accounts)


POSTFIX_SETTINGS = """local_transport = discard:local
default_transport = discard:remote
relay_transport = discard:relay
virtual_mailbox_domains = {domain}
virtual_mailbox_base = {root}/vmail
virtual_mailbox_maps = texthash:{root}/vmailbox
virtual_uid_maps = static:{uid}
virtual_gid_maps = static:{gid}
smtpd_client_connection_count_limit = 0
default_process_limit = 200
"""


class Postfix(qvpostfix.Postfix):
    """A private Postfix instance. Its smtpd on `port` delivers to maildirs (virtual delivery,
    accounts u1..uN of DOMAIN under root/vmail); the smtpd on `hold_port` puts every message
    into the hold queue once it is safely stored, which is where the intake figure stops and
    what the drain figure releases. With `tls` (certificate and key paths) the smtpd on
    `tls_port` offers STARTTLS with them and holds every message as well."""

    def __init__(self, root, accounts, tls=None):
        self.accounts = accounts
        self.port = free_port()
        self.hold_port = free_port()
        hold = {"smtpd_recipient_restrictions": "$hold_all_restrictions"}
        services = [qvpostfix.smtpd(self.port), qvpostfix.smtpd(self.hold_port, **hold)]
        ports = [self.port, self.hold_port]
        if tls:
            self.tls_port = free_port()
            services.append(qvpostfix.smtpd(
                self.tls_port, smtpd_tls_security_level="may", smtpd_tls_cert_file=tls[0],
                smtpd_tls_key_file=tls[1], **hold))
            ports.append(self.tls_port)
        nobody = pwd.getpwnam("nobody")
        os.makedirs(os.path.join(root, "vmail"))
        os.chown(os.path.join(root, "vmail"), nobody.pw_uid, nobody.pw_gid)
        with open(os.path.join(root, "vmailbox"), "w") as f:
            f.writelines("%s@%s %s/\n" % (a, DOMAIN, a) for a in accounts)
        settings = POSTFIX_SETTINGS.format(root=root, domain=DOMAIN, uid=nobody.pw_uid,
                                           gid=nobody.pw_gid)
        super().__init__(root, settings, services, ports, hostname="postfix.bench.example")

    def mailbox(self, account):
        return os.path.join(self.root, "vmail", account, "new")

    def delivered(self):
        return sum(count_files(self.mailbox(a)) for a in self.accounts)

    def clear_mailboxes(self):
        for account in self.accounts:
            shutil.rmtree(os.path.join(self.root, "vmail", account), ignore_errors=True)


class Dovecot:
    """A private Dovecot POP3 server: maildirs root/home/<account>/Maildir, owned by nobody.
    With `tls` (certificate and key paths) it offers STLS with them."""

    PROGRAM = "/usr/sbin/dovecot"

    def __init__(self, root, tls=None):
        self.root = root
        self.port = free_port()
        for sub in ("run", "state", "home"):
            os.makedirs(os.path.join(root, sub))
        ssl = "ssl = yes\nssl_cert = <%s\nssl_key = <%s" % tls if tls else "ssl = no"
        with open(os.path.join(root, "dovecot.conf"), "w") as f:
            f.write("""base_dir = {root}/run
state_dir = {root}/state
log_path = {root}/dovecot.log
protocols = pop3
listen = 127.0.0.1
{ssl}
disable_plaintext_auth = no
mail_location = maildir:~/Maildir
default_internal_user = dovecot
default_login_user = dovenull
default_process_limit = 1000
default_client_limit = 4000
protocol pop3 {{
  mail_max_userip_connections = 1000
}}
passdb {{
  driver = static
  args = password={password}
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={root}/home/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    port = {port}
  }}
}}
""".format(root=root, ssl=ssl, password=PASSWORD, port=self.port))
        self.proc = None

    def mailbox(self, account):
        """The directory a message file of the account goes into (read, not new, mail)."""
        return os.path.join(self.root, "home", account, "Maildir", "cur")

    def start(self):
        nobody = pwd.getpwnam("nobody")
        for top, dirs, files in os.walk(os.path.join(self.root, "home")):
            for name in dirs + files:
                os.chown(os.path.join(top, name), nobody.pw_uid, nobody.pw_gid)
        self.proc = subprocess.Popen([self.PROGRAM, "-F", "-c",
                                      os.path.join(self.root, "dovecot.conf")],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_for_port(self.port)

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(30)


def smtp_source(port, sessions, messages, length, recipient, seconds=None):
    """Runs smtp-source (one message per connection): messages accepted and seconds taken.
    With `seconds` it is stopped after that time; the count is read from its counter."""
    argv = ["smtp-source", "-c", "-s", str(sessions), "-m", str(messages), "-l", str(length),
            "-f", "sender@remote.example", "-t", recipient, "-M", "client.example",
            "127.0.0.1:%d" % port]
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        out, _ = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
    elapsed = time.monotonic() - start
    counts = out.replace(b"\r", b"\n").split()
    return (int(counts[-1]) if counts else 0), elapsed
