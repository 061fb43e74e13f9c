"""The capture study: `ss -tmi` of both ends in each state that limits a
connection, made with iperf3 or with a program of the bench's own, kept as
ss printed it, with an index of what made each."""

import json
import os
import platform
import subprocess
import threading
import time

from .link import ENDS, RX_ADDRESS, SENDER_WMEM_MAX, TX_ADDRESS, UP_SECONDS, log, run, transfer_twice
from .loss import LOSS_BUFFER_PRODUCTS
from .ss import data_socket, ss_sockets

# The captures of ss -tmi: one link, each state with each of these.
CAPTURE_LINK = "20:100"
CAPTURE_CCS = ["cubic", "bbr"]

# The states that the capture study puts a connection in: what limits it,
# and how the bench makes that so.
CAPTURE_STATES = {
    "rwnd": "the receiver's window: its tcp_rmem maximum at the product",
    "sndbuf": "the sender's buffer: its tcp_wmem maximum at half the product",
    "loss": "loss: 1 % on the data's way, buffers of four products",
    "app": "the application: iperf3 -b at half the link, buffers of four products",
}


def capture_study(bench, link, folder, results):
    """`ss -tmi` of both ends, kept as ss printed it, in each state with each
    congestion control, one file an end, and an index of what made each."""
    os.makedirs(folder, exist_ok=True)
    min_, default, _ = bench.rmem_default.split()
    # Late in the transfer, so that the kernel's counters of time (busy,
    # rwnd_limited, sndbuf_limited, from the start) are mostly the state's.
    seconds, omit = 8, 2
    capture_at = omit + 0.75 * seconds
    version = run(["ss", "-V"]).stdout.strip()
    index = {"kernel": platform.release(), "ss": version, "date": results["date"],
             "link": f"{link['mbit']} Mbit/s, {link['rtt_ms']} ms (vde2 wirefilter, a queue of one product)",
             "product_bytes": link["bdp"], "sender": TX_ADDRESS, "receiver": RX_ADDRESS,
             "ss_command": "ss -tmi (in the end's own network namespace, both of iperf3's connections in it)",
             "captures": []}
    for state, meaning in CAPTURE_STATES.items():
        rmem_max = link["bdp"] if state == "rwnd" else LOSS_BUFFER_PRODUCTS * link["bdp"]
        wmem_max = link["bdp"] // 2 if state == "sndbuf" else SENDER_WMEM_MAX
        bench.sysctl(bench.rx, "net.ipv4.tcp_rmem", f"{min_} {default} {rmem_max}")
        bench.sysctl(bench.tx, "net.ipv4.tcp_wmem", f"4096 16384 {wmem_max}")
        loss = 1 if state == "loss" else 0
        bench.link(link, loss)
        rate = link["rate_bps"] // 2 if state == "app" else None
        for cc in CAPTURE_CCS:
            outcome = transfer_twice(bench, f"{state} {cc}",
                                     lambda: bench.transfer(link, seconds, omit, cc=cc, rate=rate, capture_at=capture_at))
            capture = outcome.get("capture")
            if not capture:
                raise RuntimeError(f"{state} {cc}: no ss capture while the transfer ran")
            iperf3 = f"iperf3 -c {RX_ADDRESS} -C {cc} -t {seconds} -O {omit}" + (f" -b {rate}" if rate else "")
            for end in ("sender", "receiver"):
                name = f"{state}-{cc}.{end}.txt"
                with open(os.path.join(folder, name), "w") as target:
                    target.write(capture[end])
                index["captures"].append({
                    "file": name, "state": state, "limit": meaning, "cc": cc, "end": end,
                    "seconds_after_start": capture["at"], "command": "ss -tmi", "transfer": iperf3,
                    "receiver_tcp_rmem": f"{min_} {default} {rmem_max}", "sender_tcp_wmem": f"4096 16384 {wmem_max}",
                    "wirefilter_loss_percent": loss, "goodput_mbit": round(outcome["goodput_bps"] / 1e6, 2)})
            sender = data_socket(ss_sockets(capture["sender"]), "peer")["fields"]
            log(f"   {state:6} {cc:5}: {outcome['goodput_bps'] / 1e6:6.2f} Mbit/s; sender: "
                + ", ".join(f"{key} {sender.get(key, '-')}" for key in ("rwnd_limited", "sndbuf_limited", "busy",
                                                                       "retrans", "snd_wnd")))
    bench.sysctl(bench.tx, "net.ipv4.tcp_wmem", f"4096 16384 {SENDER_WMEM_MAX}")
    program_states(bench, link, folder, index)
    with open(os.path.join(folder, "index.json"), "w") as target:
        json.dump(index, target, indent=1)
        target.write("\n")
    log(f"bench/link/run: {len(index['captures'])} captures and index.json in {folder}")


# The states that a program of the bench's own makes (PROGRAM, below, at
# each end, instead of iperf3), each with what limits it, the congestion
# controls it runs with, and how: the receiver's reading rate (a share of
# the link, 0: at once), the sender's own SO_SNDBUF (in products, which
# the kernel doubles and then no longer grows: SOCK_SNDBUF_LOCK, set in
# sk_setsockopt of net/core/sock.c, stops tcp_should_expand_sndbuf of
# net/ipv4/tcp_input.c), the streams, the way the sender writes, the loss,
# the receiver's tcp_rmem maximum (in products), and the command that
# captures it. What truly limits each end's connection follows, by the
# names of ss_limit (src/ss.h); None where how it was made does not decide
# it (two streams share the link and its queue).
PROGRAM_STATES = {
    "slowreader": {"limit": "the receiver's program: it reads at half the link, its buffer four products",
                   "ccs": CAPTURE_CCS, "read_share": 0.5, "limits": ("receiver_window", "receiver")},
    "parallel": {"limit": "the link, shared by two streams of one program, buffers of four products",
                 "ccs": CAPTURE_CCS, "streams": 2, "limits": (None, "receiver")},
    "ownsndbuf": {"limit": "the sender's program's own SO_SNDBUF: a quarter of the product, which the kernel "
                           "doubles and no longer tunes", "ccs": CAPTURE_CCS, "sndbuf_products": 0.25,
                  "limits": ("sender_buffer", "receiver")},
    "bbrrate": {"limit": "the link's rate: bbr keeps to it through a loss of 0.1 % on the data's way, buffers of "
                         "four products", "ccs": ["bbr"], "loss": 0.1,
                "limits": ("congestion_window", "receiver")},
    "interactive": {"limit": "the application: 200-byte requests every 100 ms, each answered with 1,000 bytes",
                    "ccs": ["cubic"], "mode": "interactive", "limits": ("application", "application")},
    "idle": {"limit": "nothing to send: a connection idle since its handshake, beside the listening socket",
             "ccs": ["cubic"], "mode": "idle", "command": "ss -tmia", "limits": ("application", "application")},
    "raised": {"limit": "the receiver's window, its tcp_rmem maximum at the product; the maximum raised to four "
                        "products half-way between the two samples (receiver_rb_in_each_sample: whether the "
                        "running connection's buffer followed)", "ccs": ["cubic"], "rmem_products": 1,
               "raise_to_products": 4, "command": "ss -tmi dst {peer}; sleep 5; ss -tmi dst {peer}",
               "limits": ("receiver_window", "receiver")},
}

# Both ends' program: `receive ADDRESS SECONDS RATE REPLY` counts what it
# reads each second (at RATE bytes a second, 0: at once; REPLY bytes back
# for each read) and prints the counts; `send ADDRESS SECONDS CC SNDBUF
# STREAMS MODE` writes as MODE says (bulk, interactive or idle).
PROGRAM = r"""
import json, socket, sys, threading, time
role, address, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
start = time.monotonic()
if role == "receive":
    rate, reply = float(sys.argv[4]), int(sys.argv[5])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, 5201))
    listener.listen(8)
    print("listening", flush=True)
    counts = {}
    def serve(conn):
        while True:
            data = conn.recv(int(rate / 100) if rate else 65536)
            if not data:
                return
            at = int(time.monotonic() - start)
            counts[at] = counts.get(at, 0) + len(data)
            if reply:
                conn.sendall(bytes(reply))
            if rate:
                time.sleep(len(data) / rate)
    listener.settimeout(1)
    while time.monotonic() - start < seconds:
        try:
            threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
        except socket.timeout:
            pass
    print(json.dumps(counts), flush=True)
else:
    cc, sndbuf, streams, mode = sys.argv[4], int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
    def stream():
        s = socket.socket()
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_CONGESTION, cc.encode())
        if sndbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
        s.connect((address, 5201))
        s.settimeout(5)
        while time.monotonic() - start < seconds:
            if mode == "bulk":
                s.sendall(bytes(65536))
            elif mode == "interactive":
                s.sendall(bytes(200))
                got = 0
                while got < 1000:
                    got += len(s.recv(1000 - got))
                time.sleep(0.1)
            else:
                time.sleep(0.2)
        s.close()
    threads = [threading.Thread(target=stream) for _ in range(streams)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
"""


def program_transfer(bench, link, state, cc, seconds, capture_at, command):
    """One run of the bench's program in a state: both ends' capture by
    command (at capture_at seconds after the start), and the goodput that
    the receiver counted over the seconds after the first two (before and
    after the raise, where the maximum is raised)."""
    rate = state.get("read_share", 0) * link["rate_bps"] / 8
    reply = 1000 if state.get("mode") == "interactive" else 0
    total = seconds + 2
    receiver = subprocess.Popen([*ENDS, "ip", "netns", "exec", bench.rx, "python3", "-c", PROGRAM, "receive",
                                 RX_ADDRESS, str(total + 3), str(rate), str(reply)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    bench.processes.append(receiver)
    sender = None
    try:
        if receiver.stdout.readline().strip() != "listening":
            raise RuntimeError(f"the receiving program did not start: {receiver.stderr.read().strip()}")
        sndbuf = int(state.get("sndbuf_products", 0) * link["bdp"])
        sender = subprocess.Popen([*ENDS, "ip", "netns", "exec", bench.tx, "python3", "-c", PROGRAM, "send",
                                   RX_ADDRESS, str(total), cc, str(sndbuf), str(state.get("streams", 1)),
                                   state.get("mode", "bulk")], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        bench.processes.append(sender)
        started = time.monotonic()
        raised_at = None
        texts = {}
        if "raise_to_products" in state:
            # The second sample comes 5 s after the first: the maximum is
            # raised half-way between them.
            def raise_maximum():
                nonlocal raised_at
                time.sleep(max(0.0, capture_at + 2.5 - (time.monotonic() - started)))
                min_, default, _ = bench.sysctl(bench.rx, "net.ipv4.tcp_rmem").split()
                bench.sysctl(bench.rx, "net.ipv4.tcp_rmem",
                             f"{min_} {default} {int(state['raise_to_products'] * link['bdp'])}")
                raised_at = round(time.monotonic() - started, 2)
            raising = threading.Thread(target=raise_maximum, daemon=True)
            raising.start()
        time.sleep(max(0.0, capture_at - (time.monotonic() - started)))
        at = round(time.monotonic() - started, 2)

        def take(end, namespace, peer):
            texts[end] = bench.exec_in(namespace, ["sh", "-c", command.format(peer=peer)], timeout=20).stdout
        threads = [threading.Thread(target=take, args=(end, namespace, peer))
                   for end, namespace, peer in (("sender", bench.tx, RX_ADDRESS), ("receiver", bench.rx, TX_ADDRESS))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if "raise_to_products" in state:
            raising.join(timeout=10)
        _, err = sender.communicate(timeout=total + 30)
        if sender.returncode:
            raise RuntimeError(f"the sending program failed: {err.strip()}")
        out, err = receiver.communicate(timeout=30)
        if receiver.returncode:
            raise RuntimeError(f"the receiving program failed: {err.strip()}")
    finally:
        for process in (sender, receiver):
            if process:
                bench.stop(process)
    counts = {int(second): count for second, count in json.loads(out.strip().splitlines()[-1]).items()}

    def goodput(first, last):
        return round(8 * sum(counts.get(s, 0) for s in range(first, last)) / max(1, last - first) / 1e6, 2)
    outcome = {"at": at, "texts": texts, "goodput_mbit": goodput(2, total)}
    if raised_at is not None:
        outcome.update(raised_at=raised_at, goodput_mbit_before=goodput(2, int(raised_at)),
                       goodput_mbit_after=goodput(int(raised_at) + 1, total))
    return outcome


# Where the reader of src/ss.cpp, when these were taken, does not give the
# connection the limit it truly had (tests/ss_captures_test.cpp skips them).
READER_TODAY = {
    ("bbrrate", "sender"): "fails: rwnd_limited above 10 % of busy (BBR's recovery meets the window of four "
                           "products now and then) gives the receiver's window, where the link's rate held it",
    ("interactive", "sender"): "fails: it received more than it sent (answers of 1,000 B to requests of 200 B), "
                               "so the reader takes it for a receiver; it is the application's",
    ("idle", "sender"): "fails: bytes_acked:1 (its handshake) and no busy: the reader takes it for a kernel "
                        "without the chronographs (no_counters); it has nothing to send",
}


def program_states(bench, link, folder, index):
    """Each of PROGRAM_STATES, from both ends, added to the index."""
    min_, default, _ = bench.rmem_default.split()
    seconds = 10
    for name, state in PROGRAM_STATES.items():
        rmem_max = int(state.get("rmem_products", LOSS_BUFFER_PRODUCTS) * link["bdp"])
        loss = state.get("loss", 0)
        for cc in state["ccs"]:
            bench.sysctl(bench.rx, "net.ipv4.tcp_rmem", f"{min_} {default} {rmem_max}")
            bench.link(link, loss)
            command = state.get("command", "ss -tmi")
            capture_at = 4 if "raise_to_products" in state else 8
            outcome = transfer_twice(bench, f"{name} {cc}", lambda: program_transfer(
                bench, link, state, cc, seconds, capture_at, command))
            for end in ("sender", "receiver"):
                file = f"{name}-{cc}.{end}.txt"
                with open(os.path.join(folder, file), "w") as target:
                    target.write(outcome["texts"][end])
                entry = {"file": file, "state": name, "limit": state["limit"], "cc": cc, "end": end,
                         "seconds_after_start": outcome["at"],
                         "command": command.format(peer=RX_ADDRESS if end == "sender" else TX_ADDRESS),
                         "transfer": "the bench's own program (bench/link/linkbench/capture.py, PROGRAM)",
                         "receiver_tcp_rmem": f"{min_} {default} {rmem_max}",
                         "sender_tcp_wmem": f"4096 16384 {SENDER_WMEM_MAX}", "wirefilter_loss_percent": loss,
                         "limited_by": state["limits"][end == "receiver"], "goodput_mbit": outcome["goodput_mbit"],
                         "date": index["date"],
                         "reader_today": READER_TODAY.get((name, end), "reads")}
                entry.update({key: value for key, value in state.items()
                              if key in ("read_share", "streams", "sndbuf_products", "mode")})
                for key in ("raised_at", "goodput_mbit_before", "goodput_mbit_after"):
                    if key in outcome:
                        entry[key] = outcome[key]
                if "raise_to_products" in state:
                    # Whether the running connection's buffer followed the raise.
                    entry["receiver_rb_in_each_sample"] = [
                        sock["skmem"].get("rb") for sock in ss_sockets(outcome["texts"]["receiver"])
                        if sock["local"].endswith(":5201")]
                    entry["receiver_tcp_rmem_raised"] = f"{min_} {default} {int(state['raise_to_products'] * link['bdp'])}"
                index["captures"].append(entry)
            log(f"   {name:11} {cc:5}: {outcome['goodput_mbit']:6.2f} Mbit/s")
