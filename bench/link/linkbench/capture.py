"""The capture study: `ss -tmi` of both ends in each state that limits a
connection, kept as ss printed it, with an index of what made each."""

import json
import os
import platform

from .link import RX_ADDRESS, SENDER_WMEM_MAX, TX_ADDRESS, log, run, transfer_twice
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
    with open(os.path.join(folder, "index.json"), "w") as target:
        json.dump(index, target, indent=1)
        target.write("\n")
    log(f"bench/link/run: {len(index['captures'])} captures and index.json in {folder}")
