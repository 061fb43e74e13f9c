#!/usr/bin/env python3
"""Captures of ss from several iproute2 releases, all run on the same live
connections between two network namespaces, each in the forms users paste;
with an index of what was there to see.

    tests/ss/versions/capture.py --ss 5.4.0=/path/to/ss --ss 6.1.0=... [--out FOLDER]

As root. The ss programs are built elsewhere, from their release's tag;
nothing of iproute2 is kept here. Two namespaces joined by a veth pair
(198.18.0.0/15 and 2001:2::/48, the benchmarking ranges: no packet leaves
them), the sockets made by this one process (it enters each namespace to
make them), everything removed when it ends, also on failure. Exits with 77
where it cannot run.
"""

import argparse
import ctypes
import datetime
import errno
import json
import os
import platform
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

CANNOT = 77
HERE = os.path.dirname(os.path.abspath(__file__))
TAG = f"okmiar-ssv-{os.getpid()}"
SENDER, RECEIVER = f"{TAG}-s", f"{TAG}-r"
S4, R4, S6, R6 = "198.18.0.1", "198.18.0.2", "2001:2::1", "2001:2::2"
NOWHERE = "198.18.0.9"  # a neighbour whose address no interface has: a SYN to it is never answered
HTTP_ALT, SSH = 8080, 22  # named http-alt and ssh in /etc/services, as ss names them without -n
CLONE_NEWNET = 0x40000000
LIBC = ctypes.CDLL(None, use_errno=True)
TCP_STATES = {1: "ESTAB", 2: "SYN-SENT", 3: "SYN-RECV", 4: "FIN-WAIT-1", 5: "FIN-WAIT-2", 6: "TIME-WAIT",
              7: "UNCONN", 8: "CLOSE-WAIT", 9: "LAST-ACK", 10: "LISTEN", 11: "CLOSING"}

# The forms of one capture: a name, ss's arguments (end is "sender" or
# "receiver", the peer's address the one a filter names).
FORMS = {
    "tmi": lambda peer: "-tmi",
    "tmin": lambda peer: "-tmin",
    "tmiO": lambda peer: "-tmiO",
    "tmie": lambda peer: "-tmie",
    "tmip": lambda peer: "-tmip",
    "tmio": lambda peer: "-tmio",
    "dst": lambda peer: f"-tmi dst {peer}",
    "ports": lambda peer: "-tmin '( sport = :8080 or dport = :8080 )'",
    "ipv6": lambda peer: "-tmi6",
    "tmia": lambda peer: "-tmia",
}
# The page's own two-sample command.
TWO = "ss -tmi dst {peer}; sleep 5; ss -tmi dst {peer}"


def run(command, check=True, timeout=30):
    return subprocess.run(command, check=check, capture_output=True, text=True, timeout=timeout)


def enter(namespace):
    """Moves this thread into a namespace, by name or open file (a socket
    made there stays there)."""
    fd = namespace if isinstance(namespace, int) else os.open(f"/run/netns/{namespace}", os.O_RDONLY)
    try:
        if LIBC.setns(fd, CLONE_NEWNET):
            raise OSError(ctypes.get_errno(), "setns")
    finally:
        if fd != namespace:
            os.close(fd)


def tcp_info(sock):
    """The socket's state and tcpi_snd_mss (struct tcp_info, include/uapi/linux/tcp.h)."""
    info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
    return TCP_STATES[info[0]], struct.unpack_from("I", info, 16)[0]


class Live:
    """The sockets, what each is, and the threads that move their bytes."""

    def __init__(self):
        self.home = os.open(f"/proc/self/task/{threading.get_native_id()}/ns/net", os.O_RDONLY)
        self.namespaces, self.sockets, self.known = [], [], []
        self.stopping = threading.Event()
        self.read = {"bulk": 0, "paced": 0}

    def up(self):
        for namespace in (SENDER, RECEIVER):
            self.namespaces.append(namespace)
            run(["ip", "netns", "add", namespace])
        run(["ip", "link", "add", "ssv0", "netns", SENDER, "type", "veth", "peer", "name", "ssv1", "netns", RECEIVER])
        for namespace, device, four, six in ((SENDER, "ssv0", S4, S6), (RECEIVER, "ssv1", R4, R6)):
            ns = ["ip", "-n", namespace]
            run(ns + ["address", "add", f"{four}/24", "dev", device])
            run(ns + ["-6", "address", "add", f"{six}/64", "dev", device, "nodad"])
            run(ns + ["link", "set", device, "up"])
            run(ns + ["link", "set", "lo", "up"])
        run(["ip", "-n", SENDER, "neigh", "add", NOWHERE, "lladdr", "02:00:00:00:00:09", "dev", "ssv0",
             "nud", "permanent"])

    def socket(self, namespace, family=socket.AF_INET):
        enter(namespace)
        try:
            made = socket.socket(family, socket.SOCK_STREAM)
        finally:
            enter(self.home)
        # The kernel's own default, as most systems have it (a namespace
        # may not set it for all its sockets unless its host allows it).
        made.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, b"cubic")
        self.sockets.append(made)
        return made

    def note(self, end, sock, what, local, peer, expected, limited_by=None):
        """One socket as the index gives it: its state (checked against the
        kernel's), its tcpi_snd_mss, and what holds it back where that is
        plain from how it was made."""
        state, mss = tcp_info(sock) if sock else (expected, None)
        if state != expected:
            raise RuntimeError(f"{what} at the {end}: {state}, not {expected}")
        self.known.append({"end": end, "state": state, "what": what, "local": local, "peer": peer, "mss": mss,
                           "figures": state != "TIME-WAIT", "limited_by": limited_by})

    def listen(self, family, address, port):
        sock = self.socket(RECEIVER, family)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        sock.bind((address, port))
        sock.listen(16)
        return sock

    def pair(self, listener, family, source, port, target):
        client = self.socket(SENDER, family)
        client.bind((source, port))
        client.connect(target)
        served, _ = listener.accept()
        self.sockets.append(served)
        return client, served

    def loop(self, name, step):
        def body():
            while not self.stopping.is_set():
                try:
                    step()
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    return
        thread = threading.Thread(target=body, name=name, daemon=True)
        thread.start()

    def start(self):
        four = self.listen(socket.AF_INET, "0.0.0.0", HTTP_ALT)
        six = self.listen(socket.AF_INET6, "::", HTTP_ALT)
        ssh = self.listen(socket.AF_INET, "0.0.0.0", SSH)
        for sock in (four, six, ssh):
            anywhere = "0.0.0.0" if sock.family == socket.AF_INET else "::"
            self.note("receiver", sock, "a listening socket", (anywhere, sock.getsockname()[1]), (anywhere, "*"),
                      "LISTEN")
        self.bulk = self.pair(four, socket.AF_INET, S4, 50010, (R4, HTTP_ALT))
        self.paced = self.pair(six, socket.AF_INET6, S6, 50020, (R6, HTTP_ALT))
        self.idle = self.pair(ssh, socket.AF_INET, S4, 50030, (R4, SSH))
        self.idle[0].setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
        chunk = bytes(65536)
        self.loop("bulk-send", lambda: self.bulk[0].sendall(chunk))

        def slow_read():
            self.read["bulk"] += len(self.bulk[1].recv(16384))
            time.sleep(0.01)
        self.loop("bulk-read", slow_read)

        def paced_send():
            self.paced[0].sendall(bytes(4096))
            time.sleep(0.01)
        self.loop("paced-send", paced_send)
        self.loop("paced-read", lambda: self.read.__setitem__("paced", self.read["paced"] + len(self.paced[1].recv(65536))))
        # What limits each, by how it was made: the names of ss_limit (src/ss.h).
        for (client, served), what, four_or_six, port, limits in (
                (self.bulk, "bulk: the receiver's program reads 16 KiB every 10 ms", "4", HTTP_ALT,
                 ("receiver_window", "receiver")),
                (self.paced, "paced: the sender's program writes 4 KiB every 10 ms", "6", HTTP_ALT,
                 ("application", "receiver")),
                (self.idle, "idle: nothing sent since the handshake, keepalive on", "4", SSH, (None, None))):
            self.note_pair(client, served, what, four_or_six, port, "ESTAB", "ESTAB", limits)

    def note_pair(self, client, served, what, family, port, client_state, served_state, limits=(None, None)):
        s, r = (S4, R4) if family == "4" else (S6, R6)
        cport = client.getsockname()[1]
        self.note("sender", client, what, (s, cport), (r, port), client_state, limits[0])
        self.note("receiver", served, what, (r, port), (s, cport), served_state, limits[1])

    def stuck(self, sock):
        """Writes until the peer's window and this socket's buffer are full."""
        sock.setblocking(False)
        try:
            while True:
                sock.send(bytes(65536))
        except BlockingIOError:
            pass

    def closing(self):
        """The states of a connection that is being made or closed."""
        four = next(s for s in self.sockets if s.family == socket.AF_INET and s.getsockname()[1] == HTTP_ALT)
        syn = self.socket(SENDER)
        syn.bind((S4, 50040))
        syn.setblocking(False)
        if syn.connect_ex((NOWHERE, HTTP_ALT)) != errno.EINPROGRESS:
            raise RuntimeError("the connection to nowhere did not wait")
        # FIN-WAIT-1: a FIN behind data that the receiver, not reading, has
        # no room for.
        fin1 = self.pair(four, socket.AF_INET, S4, 50050, (R4, HTTP_ALT))
        self.stuck(fin1[0])
        time.sleep(0.5)
        fin1[0].shutdown(socket.SHUT_WR)
        # LAST-ACK: the same, the other way, once the sender has closed its
        # side (FIN-WAIT-2 there).
        last = self.pair(four, socket.AF_INET, S4, 50060, (R4, HTTP_ALT))
        self.stuck(last[1])
        last[0].shutdown(socket.SHUT_WR)
        time.sleep(0.5)
        last[1].shutdown(socket.SHUT_WR)
        # FIN-WAIT-2 and CLOSE-WAIT: one side closed, the other not yet.
        half = self.pair(four, socket.AF_INET, S4, 50070, (R4, HTTP_ALT))
        half[0].shutdown(socket.SHUT_WR)
        # TIME-WAIT: closed by the sender first, then by the receiver.
        done = self.pair(four, socket.AF_INET, S4, 50080, (R4, HTTP_ALT))
        done[0].close()
        done[1].recv(1)
        done[1].close()
        self.sockets = [s for s in self.sockets if s.fileno() >= 0]
        time.sleep(1)
        self.note("sender", syn, "a connection to an address that never answers", (S4, 50040), (NOWHERE, HTTP_ALT),
                  "SYN-SENT")
        self.note_pair(*fin1, "FIN-WAIT-1: its FIN waits behind data the receiver does not read", "4", HTTP_ALT,
                       "FIN-WAIT-1", "ESTAB", ("receiver_window", "receiver"))
        self.note_pair(*last, "LAST-ACK: its FIN waits behind data the sender does not read", "4", HTTP_ALT,
                       "FIN-WAIT-2", "LAST-ACK", ("receiver", "receiver_window"))
        self.note_pair(*half, "half closed: the sender shut down its side, the receiver not", "4", HTTP_ALT,
                       "FIN-WAIT-2", "CLOSE-WAIT")
        self.note("sender", None, "closed: first by the sender, then by the receiver", (S4, 50080), (R4, HTTP_ALT),
                  "TIME-WAIT")

    def down(self):
        self.stopping.set()
        for sock in self.sockets:
            try:
                sock.close()
            except OSError:
                pass
        for namespace in self.namespaces:
            run(["ip", "netns", "delete", namespace], check=False)


def printed(address, port, numeric):
    """An address and port as ss prints them (sock_addr_print, misc/ss.c)."""
    names = {HTTP_ALT: "http-alt", SSH: "ssh"}
    port = "*" if port == "*" else (str(port) if numeric else names.get(port, str(port)))
    return f"[{address}]:{port}" if ":" in address else f"{address}:{port}"


def shown(known, end, arguments, peer):
    """The sockets that ss shows at an end with these arguments: without -a
    those of SS_CONN (misc/ss.c: not LISTEN, TIME-WAIT, SYN-RECV or CLOSE),
    -6 only IPv6, `dst` only those to that address, the port filter those
    with port 8080 at either side."""
    out = []
    for s in known:
        if s["end"] != end:
            continue
        if "a" not in arguments.split()[0] and s["state"] in ("LISTEN", "TIME-WAIT"):
            continue
        if arguments.split()[0].endswith("6") and ":" not in s["local"][0]:
            continue
        if " dst " in f" {arguments} " and s["peer"][0] != peer:
            continue
        if "sport" in arguments and HTTP_ALT not in (s["local"][1], s["peer"][1]):
            continue
        out.append(s)
    return out


def index_sockets(sockets, numeric):
    return [{"state": s["state"], "what": s["what"], "local": printed(*s["local"], numeric),
             "peer": printed(*s["peer"], numeric), "mss": s["mss"], "figures": s["figures"],
             "limited_by": s["limited_by"]} for s in sockets]


def capture(ss, namespace, command):
    answer = run(["ip", "netns", "exec", namespace, "sh", "-c", command.replace("ss ", f"{ss} ")], check=False)
    if answer.returncode:
        raise RuntimeError(f"{command}: {answer.stderr.strip()}")
    return answer.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--ss", action="append", required=True, metavar="VERSION=PATH")
    parser.add_argument("--out", default=HERE)
    options = parser.parse_args()
    if os.geteuid() != 0:
        print("capture.py: needs root (network namespaces)", file=sys.stderr)
        return CANNOT
    programs = dict(item.split("=", 1) for item in options.ss)
    # A signal ends it through the cleanup, as a failure does.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(128 + number))
    live = Live()
    index = {"kernel": platform.release(), "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
             "link": "a veth pair between two network namespaces, no rate or delay of its own",
             "sender": {"ipv4": S4, "ipv6": S6}, "receiver": {"ipv4": R4, "ipv6": R6},
             "congestion_control": "cubic", "made_by": "tests/ss/versions/capture.py, each ss built from its release's tag",
             "captures": []}
    try:
        live.up()
        live.start()
        time.sleep(8)  # past slow start, the receiver's buffer full
        files = []

        def keep(name, version, command, end, text, states, made, sockets, numeric, goodput):
            with open(os.path.join(options.out, name), "w", newline="") as target:
                target.write(text)
            files.append(name)
            entry = {"file": name, "version": version, "kernel": index["kernel"], "command": command, "end": end,
                     "states": states, "made": made, "sockets": index_sockets(sockets, numeric)}
            entry.update(goodput)
            index["captures"].append(entry)

        for version, ss in programs.items():
            printed_version = run([ss, "-V"]).stdout.strip()
            before, started = dict(live.read), time.monotonic()
            texts = {}
            for form, arguments in FORMS.items():
                for end, peer in (("sender", R4), ("receiver", S4)):
                    args = arguments(peer)
                    try:
                        texts[form, end] = (capture(ss, SENDER if end == "sender" else RECEIVER, f"ss {args}"), args)
                    except RuntimeError as error:
                        print(f"{version} {form}: {error}", file=sys.stderr)
            seconds = time.monotonic() - started
            goodput = {"goodput_mbit": {what: round(8 * (live.read[what] - before[what]) / seconds / 1e6, 2)
                                        for what in live.read},
                       "limit": {"bulk": "the receiver's program, reading 16 KiB every 10 ms (13.1 Mbit/s): "
                                         "the receiver's window on the sender",
                                 "paced": "the sender's program, writing 4 KiB every 10 ms (3.3 Mbit/s)",
                                 "idle": "nothing to send"}}
            for (form, end), (text, args) in texts.items():
                sockets = shown(live.known, end, args, R4 if end == "sender" else S4)
                keep(f"{version}-{form}-{end}.txt", printed_version, f"ss {args}", end, text,
                     sorted({s["state"] for s in sockets}), "as ss printed it", sockets, "n" in args.split()[0],
                     goodput)
            # The two samples, 5 s apart, at both ends at once.
            both = {}
            threads = [threading.Thread(target=lambda e=end, p=peer: both.__setitem__(
                e, capture(ss, SENDER if e == "sender" else RECEIVER, TWO.format(peer=p))))
                       for end, peer in (("sender", R4), ("receiver", S4))]
            before, started = dict(live.read), time.monotonic()
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            seconds = time.monotonic() - started
            sampled = dict(goodput, goodput_mbit={what: round(8 * (live.read[what] - before[what]) / seconds / 1e6, 2)
                                                  for what in live.read})
            for end, peer in (("sender", R4), ("receiver", S4)):
                sockets = shown(live.known, end, "-tmi dst", peer)
                keep(f"{version}-two-{end}.txt", printed_version, TWO.format(peer=peer), end, both[end],
                     sorted({s["state"] for s in sockets}), "as ss printed it: two samples, 5 s apart",
                     sockets + sockets, False, sampled)
        live.closing()
        for version, ss in programs.items():
            printed_version = run([ss, "-V"]).stdout.strip()
            for end in ("sender", "receiver"):
                text = capture(ss, SENDER if end == "sender" else RECEIVER, "ss -tmia")
                sockets = shown(live.known, end, "-tmia", None)
                keep(f"{version}-states-{end}.txt", printed_version, "ss -tmia", end, text,
                     sorted({s["state"] for s in sockets}), "as ss printed it, with connections being made and closed",
                     sockets, False, {"limit": {"bulk": "as in the other captures", "others": "what each is"}})
        derive(index, options.out)
        mark(index)
    finally:
        live.down()
    with open(os.path.join(options.out, "index.json"), "w") as target:
        json.dump(index, target, indent=1)
        target.write("\n")
    print(f"capture.py: {len(index['captures'])} captures and index.json in {options.out}", file=sys.stderr)
    return 0


# What a terminal or a chat does to a paste, made from the real capture
# with no chance in it.
def crlf(text):
    return text.replace("\n", "\r\n")


def broken(text, columns=80):
    """Each line cut every 80 columns, its tabs first spread to the next
    multiple of 8, as a terminal shows and copies a line it wrapped."""
    out = []
    for line in text.split("\n"):
        line = line.expandtabs(8)
        out += [line[i:i + columns] for i in range(0, len(line), columns)] or [""]
    return "\n".join(out)


def joined(text):
    """Each line of figures joined to its state line by a space."""
    out = []
    for line in text.split("\n"):
        if out and line[:1].isspace() and line.strip():
            out[-1] += " " + line.strip()
        else:
            out.append(line)
    return "\n".join(out)


DERIVED = {"crlf": (crlf, "its line ends made CR LF"), "wrap80": (broken, "its lines broken at 80 columns, "
                                                                  "tabs spread to spaces, as a terminal copies them"),
           "joined": (joined, "each line of figures joined to its state line by a space, as a paste into one "
                              "line does")}


# What the reader of src/ss.cpp made of each form when these were taken
# (tests/ss_captures_test.cpp skips those it fails on).
READER_TODAY = {
    "tmiO": "fails: -O puts the figures on the state line, whose words after the peer's address the reader skips",
    "joined": "fails: the figures joined to the state line, whose words after the peer's address the reader skips",
    "wrap80": "fails: a piece of a figure cut at 80 columns starts a line with no colon (',10'); the reader takes "
              "it for another socket's line and leaves out the figures after it",
}


def mark(index):
    for entry in index["captures"]:
        form = next((f for f in READER_TODAY if f"-{f}-" in entry["file"]), None)
        entry["reader_today"] = READER_TODAY.get(form, "reads")


def derive(index, folder):
    for entry in [e for e in index["captures"] if e["file"].split("-")[1] == "tmi"]:
        with open(os.path.join(folder, entry["file"]), newline="") as source:
            text = source.read()
        for name, (change, made) in DERIVED.items():
            target = entry["file"].replace("-tmi-", f"-tmi-{name}-")
            with open(os.path.join(folder, target), "w", newline="") as out:
                out.write(change(text))
            index["captures"].append(dict(entry, file=target, made=f"from {entry['file']} by capture.py: {made}"))


if __name__ == "__main__":
    sys.exit(main())
