#!/usr/bin/env bash
# Starts and stops a private Firebird 3 SuperServer for the tests.
#
#   scripts/fbserver.sh start DIR   # DIR becomes the server's FIREBIRD root
#   source DIR/env                  # QUORVANE_FB_HOST/PORT/USER/PASSWORD/PID
#   scripts/fbserver.sh stop DIR
#
# The server listens on 127.0.0.1 only, on a free ephemeral port, with its own
# security database and a random SYSDBA password (kept in DIR/env, mode 600,
# never printed). It never touches the package's configuration, lock folder or
# security database.
set -euo pipefail

FB_PKG=/usr/lib/x86_64-linux-gnu/firebird/3.0
FB_SERVER=/usr/sbin/firebird
FB_ISQL=$(command -v isql-fb || true)
SECURITY_SQL=/usr/share/firebird/3.0/security.sql
SYSTEM_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
START_TIMEOUT=20   # seconds
STOP_TIMEOUT=10    # seconds before SIGKILL

die() { echo "fbserver: $*" >&2; exit 1; }
note() { echo "fbserver: $*"; }

usage() {
    echo "usage: $0 start DIR | stop DIR | prepare DIR" >&2
    exit 2
}

# Values go into firebird.conf unquoted: keep the folder name plain.
absoluteDir() {
    local dir=$1
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd -P)
    [[ $dir =~ ^[A-Za-z0-9._/-]+$ ]] || die "folder name must be plain (letters, digits, . _ - /): $dir"
    printf '%s\n' "$dir"
}

randomPassword() {
    local pw
    pw=$(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    [[ ${#pw} -eq 24 ]] || die "could not make a random password"
    printf '%s\n' "$pw"
}

# A port the kernel considers free right now (the server binds it a moment
# later; a lost race is caught by the retry in start).
freePort() {
    local port
    if command -v python3 >/dev/null 2>&1 &&
        port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()' 2>/dev/null) &&
        [[ $port =~ ^[0-9]+$ ]]; then
        printf '%s\n' "$port"
        return
    fi
    local _
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        portAnswers "$port" || { printf '%s\n' "$port"; return; }
    done
    die "no free port found"
}

# kill -0 also succeeds on a zombie that nobody has reaped yet.
alive() {
    kill -0 "$1" 2>/dev/null || return 1
    [[ $(awk '{print $3}' /proc/"$1"/stat 2>/dev/null) != Z ]]
}

portAnswers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pidIsOurServer() {
    local pid=$1 dir=$2
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [[ -r /proc/$pid/cmdline ]] || return 1
    [[ $(tr '\0' ' ' </proc/"$pid"/cmdline) == "$FB_SERVER"* ]] || return 1
    tr '\0' '\n' </proc/"$pid"/environ 2>/dev/null | grep -qx "FIREBIRD=$dir"
}

envValue() {
    local file=$1 name=$2
    sed -n "s/.*\b$name=\([^ ]*\).*/\1/p" "$file" | head -n 1
}

writeConfig() {
    local dir=$1 port=$2
    cat >"$dir/firebird.conf" <<EOF
# Private test server: loopback only, own security database.
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = Super
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
UdfAccess = None
EOF
    cat >"$dir/databases.conf" <<EOF
security.db = $dir/security3.fdb
{
    RemoteAccess = false
}
EOF
}

# The engine's files: plugins may be a link, intl must be a real copy
# (a linked libfbintl.so leaves WIN1252 "not installed").
copyRuntime() {
    local dir=$1
    [[ -x $FB_SERVER ]] || die "$FB_SERVER not found (install firebird3.0-server)"
    [[ -n $FB_ISQL ]] || die "isql-fb not found (install firebird3.0-utils)"
    [[ -f $FB_PKG/intl/libfbintl.so ]] || die "$FB_PKG/intl/libfbintl.so not found"
    [[ -f $FB_PKG/plugins/libEngine12.so && -f $FB_PKG/plugins/libSrp.so ]] ||
        die "Firebird plugins (Engine12, Srp) not found in $FB_PKG/plugins"
    rm -rf "$dir/intl" "$dir/plugins"
    mkdir -p "$dir/intl" "$dir/lock"
    cp -L "$FB_PKG/intl/libfbintl.so" "$FB_PKG/intl/fbintl.conf" "$dir/intl/"
    ln -s "$FB_PKG/plugins" "$dir/plugins"
    cp -L "$FB_PKG/firebird.msg" "$dir/"
    cp -L "$FB_PKG/plugins.conf" "$dir/" 2>/dev/null || : >"$dir/plugins.conf"
}

# Embedded isql on DIR's own configuration.
isqlPrivate() {
    local dir=$1
    shift
    FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_MSG=$dir ISC_USER=SYSDBA \
        "$FB_ISQL" -q -b "$@"
}

# Refuses to run user management unless DIR's own configuration names DIR's
# security database.
requirePrivateSecurityDb() {
    local dir=$1
    grep -qx "SecurityDatabase = $dir/security3.fdb" "$dir/firebird.conf" 2>/dev/null ||
        die "$dir/firebird.conf does not name $dir/security3.fdb"
}

makeSecurityDb() {
    local dir=$1 password=$2 out
    requirePrivateSecurityDb "$dir"
    rm -f "$dir/security3.fdb"
    if [[ -f $SECURITY_SQL ]]; then
        out=$({
            printf "create database '%s' page_size 8192;\n" "$dir/security3.fdb"
            cat "$SECURITY_SQL"
            printf "\ncommit;\n"
        } | isqlPrivate "$dir" 2>&1) || die "could not create the security database: $out"
    elif [[ -r $SYSTEM_SECURITY_DB ]]; then
        cp "$SYSTEM_SECURITY_DB" "$dir/security3.fdb"
    else
        die "neither $SECURITY_SQL nor $SYSTEM_SECURITY_DB is available"
    fi
    # printf is a builtin: the password never shows in a process list.
    out=$(printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" |
        isqlPrivate "$dir" "$dir/security3.fdb" 2>&1) || die "could not set the SYSDBA password: $out"
    out=$(printf "set list on;\nselect count(*) as n from plg\$srp where plg\$user_name = 'SYSDBA';\n" |
        isqlPrivate "$dir" "$dir/security3.fdb" 2>&1) || die "could not check the SYSDBA user: $out"
    [[ $out =~ N[[:space:]]+1 ]] || die "SYSDBA did not land in $dir/security3.fdb"
    chmod 600 "$dir/security3.fdb"
}

launchServer() {
    local dir=$1
    # setsid so a terminal's signals don't reach it; exec keeps $! = the server.
    (
        cd "$dir"
        exec setsid env FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" FIREBIRD_MSG="$dir" \
            "$FB_SERVER" >>"$dir/server.log" 2>&1 </dev/null
    ) &
    echo $!
}

# A real attach over the wire: create and drop a database.
attachWorks() {
    local dir=$1 port=$2 password=$3
    rm -f "$dir/probe.fdb"
    printf "create database '127.0.0.1/%s:%s';\ndrop database;\n" "$port" "$dir/probe.fdb" |
        env -u FIREBIRD FIREBIRD_LOCK="$dir/lock-client" ISC_USER=SYSDBA ISC_PASSWORD="$password" \
            "$FB_ISQL" -q -b >>"$dir/probe.log" 2>&1
}

waitUntilReady() {
    local dir=$1 port=$2 password=$3 pid=$4 deadline=$((SECONDS + START_TIMEOUT))
    mkdir -p "$dir/lock-client"
    while ((SECONDS < deadline)); do
        alive "$pid" || return 1
        if portAnswers "$port" && attachWorks "$dir" "$port" "$password"; then
            return 0
        fi
        sleep 0.25
    done
    return 1
}

# The server must listen on 127.0.0.1:PORT and nowhere else.
checkLoopbackOnly() {
    local pid=$1 port=$2 listening
    command -v ss >/dev/null 2>&1 || return 0
    listening=$(ss -Hltnp 2>/dev/null | grep "pid=$pid," | awk '{print $4}' || true)
    [[ -z $listening ]] && return 0 # ss may not show other users' processes
    if [[ $listening != "127.0.0.1:$port" ]]; then
        echo "fbserver: server listens on: $listening" >&2
        return 1
    fi
}

killServer() {
    local pid=$1 waited=0
    kill -TERM "$pid" 2>/dev/null || return 0
    while alive "$pid" && ((waited < STOP_TIMEOUT * 4)); do
        sleep 0.25
        waited=$((waited + 1))
    done
    if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
        sleep 0.5
    fi
    # Reap it when it is still our child (start failing half way).
    wait "$pid" 2>/dev/null || true
}

writeEnv() {
    local dir=$1 port=$2 password=$3 pid=$4
    (
        umask 077
        cat >"$dir/env.tmp" <<EOF
export QUORVANE_FB_HOST=127.0.0.1
export QUORVANE_FB_PORT=$port
export QUORVANE_FB_USER=SYSDBA
export QUORVANE_FB_PASSWORD=$password
export QUORVANE_FB_PID=$pid
EOF
    )
    chmod 600 "$dir/env.tmp"
    mv -f "$dir/env.tmp" "$dir/env"
}

refuseRunning() {
    local dir=$1 pid
    [[ -f $dir/env ]] || return 0
    pid=$(envValue "$dir/env" QUORVANE_FB_PID)
    if pidIsOurServer "$pid" "$dir"; then
        die "a server already runs for $dir (pid $pid); stop it first"
    fi
    rm -f "$dir/env"
}

# The private root alone (configuration, runtime files, security database
# with a fresh SYSDBA password, DIR/env without a pid), for start and for a
# caller that runs the server itself.
prepare() {
    local dir password port
    dir=$(absoluteDir "$1")
    refuseRunning "$dir"
    copyRuntime "$dir"
    password=$(randomPassword)
    port=$(freePort)
    # The configuration comes first: without it the embedded engine would
    # manage users in the package's security database.
    writeConfig "$dir" "$port"
    makeSecurityDb "$dir" "$password"
    writeEnv "$dir" "$port" "$password" 0
    note "prepared $dir for a server on 127.0.0.1:$port"
}

start() {
    local dir password port pid attempt
    dir=$(absoluteDir "$1")
    prepare "$dir" >/dev/null
    port=$(envValue "$dir/env" QUORVANE_FB_PORT)
    password=$(envValue "$dir/env" QUORVANE_FB_PASSWORD)
    : >"$dir/server.log"
    : >"$dir/probe.log"
    for attempt in 1 2 3; do
        if ((attempt > 1)); then
            port=$(freePort)
            writeConfig "$dir" "$port"
        fi
        pid=$(launchServer "$dir")
        if waitUntilReady "$dir" "$port" "$password" "$pid"; then
            if ! checkLoopbackOnly "$pid" "$port"; then
                killServer "$pid"
                die "server is not bound to 127.0.0.1 only; stopped it"
            fi
            writeEnv "$dir" "$port" "$password" "$pid"
            note "server running on 127.0.0.1:$port (pid $pid); source $dir/env"
            return 0
        fi
        killServer "$pid"
        echo "fbserver: attempt $attempt on port $port failed" >&2
    done
    echo "fbserver: server log:" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    echo "fbserver: last attach attempt:" >&2
    tail -n 5 "$dir/probe.log" >&2 || true
    die "could not start the Firebird server in $dir"
}

stop() {
    local dir pid
    [[ -d $1 ]] || die "no such folder: $1"
    dir=$(cd "$1" && pwd -P)
    [[ -f $dir/env ]] || die "no $dir/env: no server started there"
    pid=$(envValue "$dir/env" QUORVANE_FB_PID)
    if pidIsOurServer "$pid" "$dir"; then
        killServer "$pid"
        if alive "$pid"; then
            die "server pid $pid did not stop"
        fi
        note "server pid $pid stopped"
    else
        note "server pid ${pid:-?} was not running"
    fi
    rm -f "$dir/env"
}

[[ $# -eq 2 ]] || usage
case $1 in
start) start "$2" ;;
prepare) prepare "$2" ;;
stop) stop "$2" ;;
*) usage ;;
esac
