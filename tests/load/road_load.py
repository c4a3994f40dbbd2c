#!/usr/bin/python3
"""Load run of the whole road: N messages to M accounts handed to Hollin over several SMTP
sessions, filed by Sortwell, then fetched and deleted over POP3 from Pellar. Checks that every
message arrives exactly once and byte for byte, and reports the rates.

    tests/load/road_load.py [--messages 5000] [--accounts 50] [--sessions 8] [--bin build/bin]
"""

import argparse
import os
import poplib
import smtplib
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import qvtest  # noqa: E402

DOMAIN = "load.test"


def body(number):
    return ("From: <load@outside.test>\r\nTo: <user%d@%s>\r\nSubject: load %d\r\n\r\n"
            % (number, DOMAIN, number) + ("line %06d of the load message\r\n" % number) * 60)


def submit(port, numbers, accounts, sent, lock):
    with smtplib.SMTP("127.0.0.1", port, timeout=120) as smtp:
        smtp.ehlo("load.test")
        for n in numbers:
            smtp.sendmail("load@outside.test", ["user%d@%s" % (n % accounts, DOMAIN)],
                          body(n).encode())
            with lock:
                sent[n] = time.monotonic()


def count_spooled(cfg, accounts):
    return sum(len(cfg.files(os.path.join(cfg.spool, "user%d" % a))) for a in range(accounts))


def fetch_all(port, accounts):
    """Every message of every maildrop, deleted after fetching: subject number -> count."""
    seen = {}
    for a in range(accounts):
        pop = poplib.POP3("127.0.0.1", port, timeout=120)
        pop.user("user%d" % a)
        pop.pass_("pw%d" % a)
        count, _ = pop.stat()
        for i in range(1, count + 1):
            _, lines, _ = pop.retr(i)
            subject = next(l for l in lines if l.startswith(b"Subject: load "))
            number = int(subject.split()[-1])
            expected = body(number).encode().split(b"\r\n\r\n", 1)[1].rstrip(b"\r\n")
            text = b"\r\n".join(lines)
            if not text.endswith(expected):
                raise SystemExit("message %d arrived damaged" % number)
            seen[number] = seen.get(number, 0) + 1
            pop.dele(i)
        pop.quit()
    return seen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--messages", type=int, default=5000)
    ap.add_argument("--accounts", type=int, default=50)
    ap.add_argument("--sessions", type=int, default=8)
    ap.add_argument("--bin", default=qvtest.BIN)
    args = ap.parse_args()
    qvtest.BIN = os.path.abspath(args.bin)

    cfg = qvtest.MailConfig()
    smtp_port, pop_port = qvtest.free_port(), qvtest.free_port()
    common = {"QueueDir": cfg.queue, "SpoolDir": cfg.spool}
    cfg.write_config("hollin.cfg", {"Interface": "127.0.0.1", "Port": smtp_port,
                                    "MaxThreads": 64, "MaxRecipients": 0, **common})
    cfg.write_config("sortwell.cfg", {**common, "OutgoingDir": cfg.outgoing,
                                      "ErrorDir": cfg.error})
    cfg.write_config("pellar.cfg", {"Interface": "127.0.0.1", "Port": pop_port,
                                    "SpoolDir": cfg.spool})
    cfg.write("domains", "%s\n" % DOMAIN)
    cfg.write("aliases", "")
    cfg.write("blocklist", "")
    for a in range(args.accounts):
        cfg.add_account("user%d" % a, "pw%d" % a, qcrypt=True)

    services = [qvtest.Service(name, cfg, args=("-debug",)) for name in
                ("hollin", "sortwell", "pellar")]
    try:
        for svc, port in ((services[0], smtp_port), (services[2], pop_port)):
            if not svc.wait_for_port(port):
                raise SystemExit("%s did not start:\n%s" % (svc.name, svc.output()))
        sent, lock = {}, threading.Lock()
        start = time.monotonic()
        threads = [threading.Thread(target=submit, args=(
            smtp_port, range(s, args.messages, args.sessions), args.accounts, sent, lock))
            for s in range(args.sessions)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        handed_over = time.monotonic()
        while count_spooled(cfg, args.accounts) < args.messages:
            if time.monotonic() - handed_over > 600:
                raise SystemExit("only %d of %d messages delivered"
                                 % (count_spooled(cfg, args.accounts), args.messages))
            time.sleep(0.01)
        delivered = time.monotonic()
        seen = fetch_all(pop_port, args.accounts)
        fetched = time.monotonic()
    finally:
        for svc in services:
            svc.stop()
    lost = [n for n in range(args.messages) if n not in seen]
    doubled = [n for n, c in seen.items() if c > 1]
    queued_left = cfg.files(cfg.queue) + cfg.files(cfg.error)
    cfg.cleanup()
    print("messages %d, accounts %d, SMTP sessions %d" % (args.messages, args.accounts,
                                                          args.sessions))
    print("handed over to Hollin:        %7.1f msg/s (%.2f s)"
          % (args.messages / (handed_over - start), handed_over - start))
    print("handed over to retrievable:   %7.1f msg/s (%.2f s until the last was in its spool)"
          % (args.messages / (delivered - start), delivered - start))
    print("fetched and deleted by POP3:  %7.1f msg/s (%.2f s)"
          % (args.messages / (fetched - delivered), fetched - delivered))
    print("lost %d, duplicated %d, left in queue or error %d"
          % (len(lost), len(doubled), len(queued_left)))
    return 1 if lost or doubled or queued_left else 0


if __name__ == "__main__":
    sys.exit(main())
