"""What `ss -tmi` shows of a transfer: its sockets read, and both ends
sampled while the transfer runs."""

import re
import statistics
import subprocess
import threading
import time


def ss_sockets(text):
    """The TCP sockets of `ss -tmi` (with or without its header line): each
    its addresses, its "name:value" fields, its flags and its skmem."""
    sockets = []
    for line in text.splitlines():
        if not line.strip() or line.startswith("State"):
            continue
        if not line[0].isspace():
            parts = line.split()
            sockets.append({"local": parts[3], "peer": parts[4], "fields": {}, "skmem": {}})
            continue
        if not sockets:
            continue
        for token in line.split():
            name, colon, value = token.partition(":")
            if name == "skmem":
                sockets[-1]["skmem"] = {m.group(1): int(m.group(2)) for m in re.finditer(r"([a-z]+)(\d+)", value)}
            elif colon:
                sockets[-1]["fields"][name] = value
    return sockets


def number(fields, name, part=0):
    """A field's number: rtt:100.2/0.3 gives 100.2 (part 0) or 0.3 (part 1);
    a field ss leaves out is 0 (it prints retrans, for one, only once there
    is one)."""
    value = fields.get(name)
    return float(value.split("/")[part]) if value else 0.0


def data_socket(sockets, port_side):
    """The transfer's own connection, not iperf3's control one beside it:
    the one to or from port 5201 that carried the most."""
    mine = [s for s in sockets if s[port_side].endswith(":5201")]
    key = "bytes_sent" if port_side == "peer" else "bytes_received"
    return max(mine, key=lambda s: number(s["fields"], key), default=None)


class Sampler(threading.Thread):
    """`ss -tmi` at both ends every half second while a transfer runs."""

    def __init__(self, bench, capture_at):
        super().__init__(daemon=True)
        self.bench, self.capture_at = bench, capture_at
        self.samples, self.capture = [], None
        self.stopping = threading.Event()

    def halt(self):
        self.stopping.set()
        self.join(timeout=10)

    def run(self):
        begun = time.monotonic()
        while not self.stopping.is_set():
            at = time.monotonic() - begun
            try:
                texts = [self.bench.exec_in(ns, ["ss", "-tmi"], timeout=5).stdout for ns in (self.bench.tx, self.bench.rx)]
            except (subprocess.SubprocessError, OSError):
                break  # the namespaces are going: the run is being cut short
            sender = data_socket(ss_sockets(texts[0]), "peer")
            # The receiver's end of the same connection.
            receiver = next((s for s in ss_sockets(texts[1]) if sender and s["peer"] == sender["local"]), None)
            if sender and receiver:
                self.samples.append({"at": at, "connection": sender["local"], "sender": sender["fields"],
                                     "receiver": receiver["fields"],
                                     "receiver_skmem": receiver["skmem"]})
                if self.capture_at is not None and self.capture is None and at >= self.capture_at:
                    self.capture = {"at": round(at, 2), "sender": texts[0], "receiver": texts[1]}
            self.stopping.wait(0.5)


def under_load(samples, start, end):
    """From the samples of the counted seconds: the sender's mean smoothed
    round trip, its retransmission rate (segments retransmitted over data
    segments sent, between the first sample and the last), and the
    receiver's buffer against the window the sender saw it offer."""
    # The transfer's connection only: once it closes, the control
    # connection is the one left.
    carried = {}
    for sample in samples:
        carried[sample["connection"]] = max(carried.get(sample["connection"], 0),
                                            number(sample["sender"], "data_segs_out"))
    if not carried:
        return {}
    transfer = max(carried, key=carried.get)
    samples = [s for s in samples if s["connection"] == transfer]
    counted = [s for s in samples if start <= s["at"] <= end + 1] or samples[-2:]
    if len(counted) < 2:
        return {}
    first, last = counted[0]["sender"], counted[-1]["sender"]
    sent = number(last, "data_segs_out") - number(first, "data_segs_out")
    again = number(last, "retrans", 1) - number(first, "retrans", 1)
    buffers = [s["receiver_skmem"].get("rb", 0) for s in counted]
    offered = [number(s["sender"], "snd_wnd") for s in counted]
    thresholds = [number(s["receiver"], "rcv_ssthresh") for s in counted]
    return {"rtt_under_load_ms": statistics.mean(number(s["sender"], "rtt") for s in counted),
            "retrans_rate": again / sent if sent > 0 else 0.0,
            "segments_sent": int(sent), "segments_retransmitted": int(again),
            "receiver_rb": buffers[-1], "offered_window": max(offered), "rcv_ssthresh": thresholds[-1],
            "rcv_space": number(counted[-1]["receiver"], "rcv_space"),
            "window_share": max((o / b for o, b in zip(offered, buffers) if b), default=None)}
