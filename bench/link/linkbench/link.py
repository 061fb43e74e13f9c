"""The link: two network namespaces joined by vde_switch and wirefilter,
the processes started in them, and their removal when a run ends, also on
a signal or a failure; with what the machine must have for it."""

import argparse
import contextlib
import decimal
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from .ss import Sampler, under_load

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # bench/link
ROOT = os.path.abspath(os.path.join(BENCH, "..", ".."))
CANNOT = 77
MSS = 1460  # what the console and the page are given
# A full segment on the wire, as wirefilter counts it: the payload less the
# timestamp option, with TCP, IP and Ethernet headers.
HEADERS = 12 + 20 + 20 + 14
SENDER_WMEM_MAX = 128 * 1024 * 1024  # so that only the receiver limits
TX_ADDRESS, RX_ADDRESS = "198.18.0.1", "198.18.0.2"  # the benchmarking range, inside the namespaces
UNIX_QUEUE = 4096
# The emulator is a few processes that pass every packet: at real-time
# priority, so that other work on the machine does not hold packets back
# and the link stays the link asked for. They take little processor time.
EMULATOR = ["chrt", "--fifo", "10"]
# The sender and the receiver too, below the emulator: a receiver that the
# machine's other work keeps from reading would shrink its own window.
ENDS = ["chrt", "--fifo", "5"]


class Cannot(Exception):
    """The machine lacks something the bench needs."""


def log(text):
    print(text, file=sys.stderr, flush=True)


# How long the switches, the link and iperf3's server get to come up: on a
# machine whose every core is busy that can be many seconds.
UP_SECONDS = 120


def run(command, timeout=30, check=True, **options):
    return subprocess.run(command, timeout=timeout, check=check, capture_output=True, text=True, **options)


def kbit_text(mbit):
    """Mbit/s (10^6 bits) as the console's kbit/s (1024 bits), exactly."""
    return format((decimal.Decimal(mbit) * 1000000 / 1024).normalize(), "f")


def parse_link(text):
    parts = text.split(":")
    if len(parts) not in (2, 3):
        raise argparse.ArgumentTypeError(f"a link is MBIT:RTT_MS[:LOSS_PERCENT], not {text!r}")
    mbit, ms = decimal.Decimal(parts[0]), int(parts[1])
    loss = float(parts[2]) if len(parts) == 3 else 0.0
    if mbit <= 0 or ms <= 0 or ms % 2:
        raise argparse.ArgumentTypeError(f"{text!r}: the rate must be positive and the RTT an even number of ms")
    return {"mbit": str(mbit), "rtt_ms": ms, "loss": loss,
            "rate_bps": int(mbit * 1000000), "bdp": int(mbit * 1000000 / 8 * ms / 1000)}


# One connection attempt to a closed port of the receiver: its refusal, as
# much as an answer, shows that packets cross the link both ways.
PROBE = """
import socket, sys
s = socket.socket(); s.settimeout(3)
try:
    s.connect((sys.argv[1], 9))
except ConnectionRefusedError:
    pass
"""


class Bench:
    """What one run made, so that it can all be removed."""

    def __init__(self, folder):
        self.folder = folder
        tag = f"okmiar-link-{os.getpid()}"
        self.tx, self.rx = f"{tag}-tx", f"{tag}-rx"
        self.namespaces = []
        self.processes = []
        self.preload = None

    def record(self):
        return {"namespaces": [self.tx, self.rx], "pids": [p.pid for p in self.processes],
                "folder": self.folder}

    def start(self, command, name, environment=None):
        # vde_switch and wirefilter read commands from their input and end
        # at its end: it stays open until they are stopped.
        logfile = open(os.path.join(self.folder, f"{name}.log"), "ab")
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=logfile, stderr=logfile,
                                   env=environment)
        logfile.close()
        self.processes.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=5)
        if process.stdin:
            process.stdin.close()

    def cleanup(self):
        for process in reversed(self.processes):
            try:
                self.stop(process)
            except Exception as error:  # go on removing the rest
                log(f"could not stop {process.pid}: {error}")
        for namespace in self.namespaces:
            run(["ip", "netns", "delete", namespace], check=False)
        shutil.rmtree(self.folder, ignore_errors=True)

    def exec_in(self, namespace, command, **options):
        return run(["ip", "netns", "exec", namespace, *command], **options)

    def sysctl(self, namespace, name, value=None):
        if value is None:
            return " ".join(self.exec_in(namespace, ["sysctl", "-n", name]).stdout.split())
        self.exec_in(namespace, ["sysctl", "-q", "-w", f"{name}={value}"])
        return value

    def up(self):
        for namespace, address, tap in ((self.tx, TX_ADDRESS, "lbtx0"), (self.rx, RX_ADDRESS, "lbrx0")):
            # Named before it is made: an interruption in between must not
            # leave it behind.
            self.namespaces.append(namespace)
            run(["ip", "netns", "add", namespace])
            # The switches and the wire pass packets through datagram sockets,
            # whose queue holds ten by default: a burst beyond that would be
            # lost in the emulator rather than on the link.
            self.sysctl(namespace, "net.unix.max_dgram_qlen", UNIX_QUEUE)
            switch = os.path.join(self.folder, f"switch-{tap}")
            self.start([*EMULATOR, "ip", "netns", "exec", namespace, "vde_switch", "--sock", switch, "--tap", tap],
                       f"switch-{tap}")
            deadline = time.monotonic() + UP_SECONDS
            while not (os.path.exists(os.path.join(switch, "ctl"))
                       and self.exec_in(namespace, ["ip", "link", "show", tap], check=False).returncode == 0):
                if time.monotonic() > deadline or self.processes[-1].poll() is not None:
                    raise RuntimeError(f"vde_switch did not come up in {namespace} (see its log)")
                time.sleep(0.05)
            self.exec_in(namespace, ["ip", "address", "add", f"{address}/24", "dev", tap])
            self.exec_in(namespace, ["ip", "link", "set", tap, "up"])
            self.exec_in(namespace, ["ip", "link", "set", "lo", "up"])
            # Each connection starts afresh, not from what the last one left.
            self.sysctl(namespace, "net.ipv4.tcp_no_metrics_save", 1)
        self.sysctl(self.tx, "net.ipv4.tcp_wmem", f"4096 16384 {SENDER_WMEM_MAX}")
        self.rmem_default = self.sysctl(self.rx, "net.ipv4.tcp_rmem")
        self.wires = []
        self.middle = None

    def link(self, link, loss=None):
        """Puts the link between the two switches, with a loss in per cent
        (the link's own, unless one is given): its rate, delay and queue
        from the sender's switch to a third one, and from there the loss,
        so that a lost frame has spent its time on the link, as on a real
        one (wirefilter drops a frame as it reads it, before its rate
        limits it)."""
        loss = link["loss"] if loss is None else loss
        for wire in self.wires:
            self.stop(wire)
        self.wires = []
        left, middle, right = (f"{self.folder}/switch-{name}" for name in ("lbtx0", "middle", "lbrx0"))
        if loss and not self.middle:
            # In a namespace whose datagram queues are long (up()).
            self.middle = self.start([*EMULATOR, "ip", "netns", "exec", self.rx, "vde_switch", "--sock", middle],
                                     "switch-middle")
            deadline = time.monotonic() + UP_SECONDS
            while not os.path.exists(os.path.join(middle, "ctl")):
                if time.monotonic() > deadline or self.middle.poll() is not None:
                    raise RuntimeError("the middle vde_switch did not come up (see its log)")
                time.sleep(0.05)
        rated = [*EMULATOR, "ip", "netns", "exec", self.rx, "wirefilter", "-v", f"{left}:{middle if loss else right}",
                 "-d", str(link["rtt_ms"] // 2), "-b", str(link["rate_bps"] // 8), "-c", str(link["bdp"])]
        self.wires.append(self.start(rated, "wirefilter"))
        if loss:
            # Only on the data's way, from the sender's side to the
            # receiver's (wirefilter's left to right): the acknowledgements
            # all come back.
            self.wires.append(self.start([*EMULATOR, "ip", "netns", "exec", self.rx, "wirefilter", "-v", f"{middle}:{right}",
                                          "-l", f"LR{loss}"], "wirefilter-loss"))
        # The link is up once a connection crosses it.
        deadline = time.monotonic() + UP_SECONDS
        while self.exec_in(self.tx, ["python3", "-c", PROBE, RX_ADDRESS], check=False, timeout=20).returncode:
            if time.monotonic() > deadline or any(wire.poll() is not None for wire in self.wires):
                raise RuntimeError("no connection crosses the emulated link (see wirefilter.log)")
            time.sleep(0.2)

    def page_apply(self, command):
        """Runs the page's command in the receiver's namespace, with the
        sysctl folders and files replaced by empty ones in a mount namespace
        of its own, so that it writes nothing of the machine's /etc."""
        etc = tempfile.mkdtemp(dir=self.folder)
        empty = tempfile.mkdtemp(dir=self.folder)
        empty_file = os.path.join(self.folder, "empty.conf")
        open(empty_file, "w").close()
        shim = os.path.join(self.folder, "bin")
        os.makedirs(shim, exist_ok=True)
        with open(os.path.join(shim, "sudo"), "w") as sudo:
            sudo.write('#!/bin/sh\nexec "$@"\n')
        os.chmod(os.path.join(shim, "sudo"), 0o755)
        lines = ["set -e", f'mount --bind "{etc}" /etc/sysctl.d']
        covered = {os.path.realpath("/etc/sysctl.d")}
        for path in ("/run/sysctl.d", "/usr/local/lib/sysctl.d", "/usr/lib/sysctl.d", "/lib/sysctl.d"):
            if os.path.isdir(path) and os.path.realpath(path) not in covered:
                covered.add(os.path.realpath(path))
                lines.append(f'mount --bind "{empty}" "{path}"')
        if os.path.exists("/etc/sysctl.conf"):
            lines.append(f'mount --bind "{empty_file}" /etc/sysctl.conf')
        lines += [f'PATH="{shim}:$PATH"', "set +e", command]
        # In bash, the shell of a terminal that the command is pasted into.
        answer = self.exec_in(self.rx, ["unshare", "--mount", "--propagation", "private", "bash", "-c",
                                        "\n".join(lines)], check=False)
        written = {name: open(os.path.join(etc, name)).read().strip() for name in os.listdir(etc)}
        shutil.rmtree(etc)
        shutil.rmtree(empty)
        if answer.returncode:
            raise RuntimeError(f"the page's command failed ({answer.returncode}): {answer.stderr.strip()}")
        if not written:
            log(f"   the page's command wrote no file: {answer.stderr.strip()}")
        return written

    def transfer(self, link, seconds, omit, buffer=None, cc="cubic", rate=None, capture_at=None):
        """One connection's goodput, as the receiver counts it, over the
        whole seconds after the first omit seconds; with what `ss -tmi`
        shows at both ends while it runs: the sender's round trip and
        retransmissions, the receiver's buffer and the window it offers.
        capture_at: seconds after the start at which both ends' whole
        `ss -tmi` is kept as printed."""
        environment = dict(os.environ, LD_PRELOAD=self.preload) if self.preload else None
        server = self.start([*ENDS, "ip", "netns", "exec", self.rx, "iperf3", "-s", "-1", "-J", "-B", RX_ADDRESS,
                             "--rcv-timeout", "30000"], "iperf3-server", environment)
        sampler = None
        try:
            deadline = time.monotonic() + UP_SECONDS
            while not self.exec_in(self.rx, ["ss", "-Htln", "sport = :5201"]).stdout.strip():
                if time.monotonic() > deadline or server.poll() is not None:
                    raise RuntimeError("the iperf3 server did not start (see iperf3-server.log)")
                time.sleep(0.05)
            client = [*ENDS, "ip", "netns", "exec", self.tx, "iperf3", "-c", RX_ADDRESS, "-J", "-C", cc,
                      "-t", str(seconds), "-O", str(omit), "--get-server-output", "--connect-timeout", "10000"]
            if buffer:
                client += ["-w", str(buffer)]
            if rate:
                client += ["-b", str(rate)]
            process = subprocess.Popen(client, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       env=environment)
            self.processes.append(process)
            sampler = Sampler(self, capture_at)
            sampler.start()
            try:
                out, err = process.communicate(timeout=seconds + omit + 60)
            except subprocess.TimeoutExpired:
                raise RuntimeError("iperf3 ran past its time")
            finally:
                sampler.halt()
            result = json.loads(out or "{}")
            if "error" in result or process.returncode:
                raise RuntimeError(f"iperf3: {result.get('error', err.strip())}")
            server.wait(timeout=30)
        finally:
            self.stop(server)
        intervals = [i["sum"] for i in result["server_output_json"]["intervals"]]
        counted = [i for i in intervals if not i.get("omitted")][:seconds]
        stream = result["end"]["streams"][0]["sender"]
        outcome = {"goodput_bps": 8 * sum(i["bytes"] for i in counted) / sum(i["seconds"] for i in counted),
                   "mss": result["start"]["tcp_mss_default"], "cc": cc,
                   "rtt_ms": stream.get("mean_rtt", 0) / 1000, "retransmits": stream.get("retransmits", 0),
                   "receiver_intervals_mbit": [round(8 * i["bytes"] / i["seconds"] / 1e6, 2) for i in intervals]}
        outcome.update(under_load(sampler.samples, omit, omit + seconds))
        if capture_at is not None:
            outcome["capture"] = sampler.capture
        return outcome


def transfer_twice(bench, name, transfer):
    try:
        return transfer()
    except RuntimeError as error:  # once more, before giving up the whole run
        log(f"   {name}: {error}; once more")
        return transfer()


def check_machine(need_page):
    if os.geteuid() != 0:
        raise Cannot("needs root (network namespaces, tap devices)")
    missing = [tool for tool, package in (("vde_switch", "vde2"), ("wirefilter", "vde2"), ("iperf3", "iperf3"),
                                          ("ip", "iproute2"), ("ss", "iproute2"), ("unshare", "util-linux"),
                                          ("chrt", "util-linux"))
               if not shutil.which(tool)]
    if missing:
        raise Cannot(f"lacks {', '.join(missing)} (scripts/install-deps installs vde2 and iperf3)")
    if not os.path.exists("/dev/net/tun"):
        raise Cannot("has no /dev/net/tun for tap devices")
    probe = f"okmiar-link-probe-{os.getpid()}"
    answer = run(["ip", "netns", "add", probe], check=False)
    if answer.returncode:
        raise Cannot(f"cannot make a network namespace: {answer.stderr.strip()}")
    run(["ip", "netns", "delete", probe], check=False)
    if run(["chrt", "--fifo", "10", "true"], check=False).returncode:
        log("bench/link/run: no real-time priority here; the emulator runs as other work does, "
            "and the figures may suffer from it")
        EMULATOR.clear()
        ENDS.clear()
    if need_page and not (shutil.which("chromium") or shutil.which("chromium-browser")):
        raise Cannot("lacks chromium, which shows the page's command")


def built(path, preset, targets):
    """A build product, built with its preset where it is missing."""
    if not os.path.exists(path):
        log(f"building {', '.join(targets)} ({preset} preset)")
        run(["cmake", "--preset", preset], timeout=600, cwd=ROOT)
        run(["cmake", "--build", "--preset", preset, "-j2", "--target", *targets], timeout=1800, cwd=ROOT)
    return path


def check_ccs(ccs):
    """Every congestion control asked for, loading its module where it is one."""
    for cc in ccs:
        if cc not in open("/proc/sys/net/ipv4/tcp_available_congestion_control").read().split():
            run(["modprobe", f"tcp_{cc}"], check=False)
        if cc not in open("/proc/sys/net/ipv4/tcp_available_congestion_control").read().split():
            raise Cannot(f"has no congestion control {cc} (modprobe tcp_{cc})")


SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def interrupted(number, frame):
    raise SystemExit(128 + number)


@contextlib.contextmanager
def made(preload=None, record=None):
    """A Bench whose every thing is removed when the block ends, on a signal
    (it exits with 128 + the signal's number) or a failure as well; record:
    a file where what it made is written afterwards."""
    bench = Bench(tempfile.mkdtemp(prefix="okmiar-link-"))
    bench.preload = os.path.abspath(preload) if preload else None
    for number in SIGNALS:
        signal.signal(number, interrupted)
    try:
        yield bench
    finally:
        for number in SIGNALS:
            signal.signal(number, signal.SIG_IGN)  # a second signal must not cut the cleanup short
        what = bench.record()
        bench.cleanup()
        if record:
            with open(record, "w") as target:
                json.dump(what, target)
