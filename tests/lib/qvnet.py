"""Loopback network peers for the black-box tests: a private DNS server (dnsmasq),
an SMTP sink (aiosmtpd) and a syslog listener, each on an address of 127.0.0.0/8
that no other test uses, so that no query or message ever leaves the machine."""

import os
import random
import shutil
import socket
import subprocess
import tempfile
import time


def wait_for_port(port, timeout=20.0, address="127.0.0.1"):
    """Waits until a server on the port has answered a connection (its greeting is read)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection((address, port), timeout=1) as s:
                s.recv(512)
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("nothing listens on port %d" % port)


def loopback_address():
    """A random address in 127.0.0.0/8 other than 127.0.0.1 (a private host for one test)."""
    return "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 254),
                             random.randint(2, 254))


class Dnsmasq:
    """dnsmasq answering only from its own records on <address>:53, never forwarding; names
    under `local_domains` that it does not know are NXDOMAIN."""

    def __init__(self, address, mx=(), hosts=(), local_domains=(), options=()):
        """mx: (domain, exchanger, preference) triples; hosts: (name, address) pairs;
        options: further dnsmasq options as written on its command line."""
        self.address = address
        self.dir = tempfile.mkdtemp(prefix="qv-dns-")
        args = ["dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--no-poll",
                "--conf-file=/dev/null", "--pid-file=", "--user=root", "--port=53",
                "--listen-address=" + address, "--bind-interfaces", "--log-facility=-"]
        args += ["--mx-host=%s,%s,%d" % entry for entry in mx]
        args += ["--host-record=%s,%s" % entry for entry in hosts]
        args += ["--local=/%s/" % d for d in local_domains]
        args += list(options)
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        if not self._wait_ready():
            self.stop()
            raise RuntimeError("dnsmasq did not start on " + address)

    def _wait_ready(self):
        """True once dnsmasq says it has started (it has bound its address by then); False
        when it ends first, e.g. because another server holds the address."""
        for line in self.proc.stderr:
            if b"started" in line:
                return True
        return False

    def resolv_conf(self):
        """A resolv.conf that names only this server."""
        path = os.path.join(self.dir, "resolv.conf")
        with open(path, "w") as f:
            f.write("nameserver %s\n" % self.address)
        return path

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def start_dnsmasq(local_domains, options, addresses=None):
    """A Dnsmasq on the first of `addresses` (default: five random loopback addresses) that
    it can bind: another test's server may hold an address already."""
    for address in addresses or [loopback_address() for _ in range(5)]:
        try:
            return Dnsmasq(address, local_domains=local_domains, options=options)
        except RuntimeError:
            continue
    raise RuntimeError("no loopback address for dnsmasq")


def with_private_resolver(resolv_conf, argv):
    """argv run in a private mount namespace whose /etc/resolv.conf is `resolv_conf`,
    so that the system resolver of that program (and of its children) asks only our server."""
    script = 'mount --bind "$0" /etc/resolv.conf && exec "$@"'
    return ["unshare", "--mount", "sh", "-c", script, resolv_conf, *argv]


class SmtpSink:
    """An SMTP server (aiosmtpd) that records every message it accepts."""

    def __init__(self, address, port=25):
        from aiosmtpd.controller import Controller

        self.messages = []
        sink = self

        class Handler:
            async def handle_DATA(self, server, session, envelope):
                sink.messages.append((envelope.mail_from, list(envelope.rcpt_tos),
                                      envelope.original_content))
                return "250 OK"

        self.controller = Controller(Handler(), hostname=address, port=port)
        self.controller.start()

    def wait_for(self, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and len(self.messages) < count:
            time.sleep(0.05)
        return len(self.messages) >= count

    def stop(self):
        self.controller.stop()
