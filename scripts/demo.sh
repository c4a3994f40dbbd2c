#!/bin/sh
# The suite's main job on a demo configuration: `setup --batch` installs into ./demo (system
# steps redirected into ./demo/system, so the machine is not touched), then Logmere, Hollin,
# Sortwell and Pellar run in console mode on loopback with unprivileged ports until Control-C.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
demo="$top/demo"
bin="$top/build/bin"
smtp_port=${SMTP_PORT:-2525}
pop3_port=${POP3_PORT:-1110}
syslog_port=${SYSLOG_PORT:-5514}

[ -x "$bin/setup" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
mkdir -p "$demo/system/units"
# Only the batch mode's system steps are redirected; the demo's services run by hand below.
export QV_UNIT_DIR="$demo/system/units" QV_SYSTEMCTL=/bin/true
export QV_CRON_FILE="$demo/system/cron" QV_ENVIRONMENT_FILE="$demo/system/environment"
export QV_SYSLOG_PORT="$syslog_port"
unset MAILCONFIGDIR
cat > "$demo/system/answers.cfg" <<ANSWERS
# Answers of the demo installation (setup --batch)
Directory:      $demo/
Interface:      127.0.0.1
AllowRelay:     127.0.0.1/255.255.255.255
Domains:        demo.test
Accounts:       admin, ann, bob
Password.admin: admin-pw
Password.ann:   ann-pw
Password.bob:   bob-pw
SmtpPort:       $smtp_port
Pop3Port:       $pop3_port
ANSWERS
"$bin/setup" --batch "$demo/system/answers.cfg"
printf 'postmaster: admin\n' > "$demo/aliases"
: > "$demo/blocklist"
printf 'Port:\t\t%s\n' "$syslog_port" >> "$demo/logmere.cfg"

export MAILCONFIGDIR="$demo/"
pids=""
for program in logmere hollin sortwell pellar; do
    "$demo/$program" -debug < /dev/null | sed -u "s/^/[$program] /" &
    pids="$pids $!"
done

stop() {
    trap - INT TERM
    echo "Stopping the services..."
    pkill -TERM -f "^$demo/(logmere|hollin|sortwell|pellar) -debug" 2>/dev/null || true
    wait
    exit 0
}
trap stop INT TERM

sleep 1
cat <<TEXT

The Quorvane suite runs on $demo (Control-C stops it).
  SMTP (Hollin): 127.0.0.1:$smtp_port   POP3 (Pellar): 127.0.0.1:$pop3_port   log: $demo/syslog/all.txt
Send a message to ann:
  swaks --server 127.0.0.1:$smtp_port --from friend@example.net --to ann@demo.test --body "Hello Ann"
Fetch it (message 1 of ann's maildrop):
  curl --user ann:ann-pw pop3://127.0.0.1:$pop3_port/1
Check the installation (a test message along every hop, removed again; the outgoing hop
  needs a name server in $demo/resolv.conf):
  MAILCONFIGDIR=$demo/ QV_CHECK_PASSWORD=admin-pw $bin/setup --check

TEXT
wait
