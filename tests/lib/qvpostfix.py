"""A private Postfix instance for the black-box tests and the benchmarks: its own configuration,
queue and data directories under one root, its smtpd listeners on loopback ports only, its log
in root/maillog. The machine's own mail system (/etc/postfix and its queue) is never used, and
no system port is opened. Postfix's master needs root."""

import os
import re
import shutil
import subprocess
import time

import qvnet

SBIN = "/usr/sbin"
HOSTNAME = "postfix.test.example"

MAIN = """compatibility_level = 3.6
queue_directory = {root}/queue
data_directory = {root}/data
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = {hostname}
mydestination =
mynetworks = 127.0.0.0/8
alias_maps =
alias_database =
local_recipient_maps =
smtpd_relay_restrictions = permit_mynetworks, reject
hold_all_restrictions = check_recipient_access static:HOLD
maillog_file_prefixes = {root}
maillog_file = {root}/maillog
"""

# The services every instance runs besides its smtpd listeners, none of them chrooted.
MASTER = """pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
smtp      unix  -       -       n       -       -       smtp
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
"""


# Postfix's master only starts as root; a missing Postfix is not a reason to skip (it is one
# of the packages scripts/install-deps.sh installs), so a test that needs it fails instead.
NEEDS_ROOT = "Postfix's master needs root"


def available():
    """True when this process may start Postfix's master (root)."""
    return os.geteuid() == 0


def smtpd(port, **options):
    """A master.cf line: an smtpd on 127.0.0.1:<port>, with "-o name=value" per option."""
    line = "127.0.0.1:%d inet n - n - - smtpd" % port
    return line + "".join(" -o %s=%s" % item for item in options.items())


def tls_settings(prefix, cert, key):
    """main.cf lines for the smtpd ("smtpd") or smtp client ("smtp") side: TLS offered with
    the given certificate, one log line per TLS session."""
    return ("{p}_tls_security_level = may\n{p}_tls_cert_file = {cert}\n"
            "{p}_tls_key_file = {key}\n{p}_tls_loglevel = 1\n").format(p=prefix, cert=cert,
                                                                       key=key)


class Postfix:
    """A private instance under `root` (made here, readable by Postfix's own users, as every
    directory above it must be): main.cf is
    the common part above plus `settings`, master.cf the `services` lines (smtpd(...)) plus the
    common services. Started at once; every smtpd port answers before the constructor
    returns."""

    def __init__(self, root, settings="", services=(), ports=(), hostname=HOSTNAME):
        if not os.path.exists(os.path.join(SBIN, "postfix")):
            raise RuntimeError("Postfix is not installed: run scripts/install-deps.sh")
        self.root = root
        os.makedirs(root, exist_ok=True)
        os.chmod(root, 0o755)  # Postfix's unprivileged processes reach their files
        for sub in ("queue", "data"):
            os.makedirs(os.path.join(root, sub))
        shutil.chown(os.path.join(root, "data"), "postfix")
        with open(os.path.join(root, "main.cf"), "w") as f:
            f.write(MAIN.format(root=root, hostname=hostname) + settings)
        with open(os.path.join(root, "master.cf"), "w") as f:
            f.write("".join(line + "\n" for line in services) + MASTER)
        self.command("postfix", "start")
        for port in ports:
            qvnet.wait_for_port(port)

    def command(self, program, *args):
        run = subprocess.run([os.path.join(SBIN, program), "-c", self.root, *args],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if run.returncode != 0:
            raise RuntimeError("%s %s failed: %s" % (program, " ".join(args),
                                                     run.stderr.decode(errors="replace")))

    def log(self):
        try:
            with open(os.path.join(self.root, "maillog"), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_for_log(self, pattern, timeout=30.0):
        """The first match of the regular expression in the log, waiting for it; None when it
        does not come in time."""
        deadline = time.monotonic() + timeout
        while True:
            found = re.search(pattern, self.log(), re.MULTILINE)
            if found or time.monotonic() > deadline:
                return found
            time.sleep(0.05)

    def _count(self, *subs):
        return sum(len(files) for sub in subs
                   for _, _, files in os.walk(os.path.join(self.root, "queue", sub)))

    def queued(self):
        """Messages still on their way (everything but the hold queue)."""
        return self._count("maildrop", "incoming", "active", "deferred")

    def deferred(self):
        return self._count("deferred")

    def held(self):
        return self._count("hold")

    def delete_held(self):
        self.command("postsuper", "-d", "ALL", "hold")

    def release_held(self):
        """Moves every held message back into the queue and asks for its delivery now."""
        self.command("postsuper", "-H", "ALL")
        self.command("postqueue", "-f")

    def stop(self):
        self.command("postfix", "stop")
