"""Loopback network peers for the black-box tests: a private DNS server (dnsmasq),
an SMTP sink (aiosmtpd) and a syslog listener, each on an address of 127.0.0.0/8
that no other test uses, so that no query or message ever leaves the machine."""

import os
import random
import socket
import subprocess
import tempfile
import time


def loopback_address():
    """A random address in 127.0.0.0/8 other than 127.0.0.1 (a private host for one test)."""
    return "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 254),
                             random.randint(2, 254))


class Dnsmasq:
    """dnsmasq answering only from its own records on <address>:53, never forwarding."""

    def __init__(self, address, mx=(), hosts=()):
        """mx: (domain, exchanger, preference) triples; hosts: (name, address) pairs."""
        self.address = address
        self.dir = tempfile.mkdtemp(prefix="qv-dns-")
        args = ["dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--no-poll",
                "--bind-interfaces", "--listen-address=" + address, "--port=53",
                "--except-interface=nonexistent", "--user=root", "--group=root",
                "--pid-file=" + os.path.join(self.dir, "pid"), "--log-facility=-"]
        args += ["--mx-host=%s,%s,%d" % entry for entry in mx]
        args += ["--host-record=%s,%s" % entry for entry in hosts]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._wait_ready()

    def _wait_ready(self):
        query = b"\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04test\x00\x00\x01\x00\x01"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                s.settimeout(0.2)
                try:
                    s.sendto(query, (self.address, 53))
                    s.recv(512)
                    return
                except OSError:
                    time.sleep(0.05)
        raise RuntimeError("dnsmasq did not start on " + self.address)

    def resolv_conf(self):
        """A resolv.conf that names only this server."""
        path = os.path.join(self.dir, "resolv.conf")
        with open(path, "w") as f:
            f.write("nameserver %s\n" % self.address)
        return path

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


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
