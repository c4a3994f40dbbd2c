#!/bin/sh
# Installs what the benchmarks compare the suite with: Postfix (smtp-source, smtp-sink and its
# smtpd, run only from private directories on loopback ports) and Dovecot's POP3 server, with
# linux-perf for profiles. Neither server is configured as this machine's mail system, and
# neither is started: a Dovecot installed here is kept from starting and from starting at boot
# (its default configuration would serve POP3 on port 110 of every interface).
set -eu
"$(dirname "$0")/install-deps.sh"
export DEBIAN_FRONTEND=noninteractive
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections

dovecot_was_installed=no
dpkg-query -W -f '${Status}' dovecot-core 2>/dev/null | grep -q "ok installed" &&
    dovecot_was_installed=yes
policy=/usr/sbin/policy-rc.d
own_policy=no
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# no service starts while the benchmark tools install\nexit 101\n' > "$policy"
    chmod 755 "$policy"
    own_policy=yes
fi
status=0
apt-get install -y -q --no-install-recommends postfix dovecot-pop3d linux-perf || status=$?
[ "$own_policy" = no ] || rm -f "$policy"
if [ "$dovecot_was_installed" = no ] && command -v systemctl > /dev/null; then
    systemctl disable dovecot.service dovecot.socket > /dev/null 2>&1 || true
fi
exit "$status"
