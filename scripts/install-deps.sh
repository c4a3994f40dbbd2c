#!/bin/sh
# Installs every Debian package the suite needs to build, run and test itself.
# Safe to run again; needs root (apt-get). Postfix is a peer of the TLS tests (and the
# benchmarks' point of comparison): it is installed without a configuration of its own and
# without starting, and the tests run private instances of it on loopback ports only. Dovecot,
# the other point of comparison, comes from scripts/install-bench-deps.sh.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libgtest-dev libgmock-dev libbenchmark-dev libsystemd-dev libssl-dev \
  clang libclang-rt-14-dev clang-format clang-tidy \
  qt6-base-dev openssl \
  python3 python3-aiosmtpd python3-cryptography python3-dkim python3-dnspython \
  swaks curl fetchmail dnsmasq-base opendkim-tools \
  util-linux procps iproute2 ca-certificates \
  systemd man-db logrotate dpkg-dev lintian debootstrap
echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
"$(dirname "$0")/install-quiet.sh" postfix
