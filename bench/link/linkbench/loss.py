"""The loss study: for each link, loss and congestion control, one
connection's goodput with a buffer that does not limit, its round trip
under load and its retransmissions."""

import math

from .link import HEADERS, MSS, kbit_text, log, transfer_twice

# The loss study: a slow long link, a fast short one and a slower, longer
# one (where CUBIC stays near its last maximum), losses in per
# cent, and the congestion controls that senders use.
LOSS_LINKS = ["20:100", "100:20", "10:250"]
LOSSES = [0.01, 0.1, 1]
CCS = ["cubic", "bbr", "reno"]
LOSS_BUFFER_PRODUCTS = 4  # the receiver's buffer, in products: never the limit


def loss_durations(link, loss, seconds, omit):
    """Enough counted seconds for about 20 losses at the link's rate, 10 to
    30 s: a Reno or CUBIC rate is the mean over its cycles of growth and
    halving, and one cycle at 0.01 % lasts seconds."""
    segments = link["rate_bps"] / 8 / (MSS + HEADERS - 12)
    counted = seconds or min(30, max(10, math.ceil(20 / (loss / 100 * segments))))
    return counted, (omit if omit is not None else math.ceil(2 + 10 * link["rtt_ms"] / 1000))


def loss_study(bench, options, links, results):
    """Each link at each loss with each congestion control, the receiver's
    buffer four times the product (so that it never limits), round after
    round."""
    for link in links:
        link.update(kbit=kbit_text(link["mbit"]), rmem_max=LOSS_BUFFER_PRODUCTS * link["bdp"], cells=[])
        min_, default, _ = bench.rmem_default.split()
        bench.sysctl(bench.rx, "net.ipv4.tcp_rmem", f"{min_} {default} {link['rmem_max']}")
        for loss in results["losses"]:
            seconds, omit = loss_durations(link, loss, options.seconds, options.omit)
            log(f"== {link['mbit']} Mbit/s, {link['rtt_ms']} ms, {loss} % loss: {omit} s left out, {seconds} s counted")
            bench.link(link, loss)
            cells = {cc: {"loss": loss, "cc": cc, "seconds": seconds, "omit": omit, "runs": []} for cc in results["ccs"]}
            for round_ in range(options.runs or 2):
                for cc in results["ccs"]:
                    outcome = transfer_twice(bench, f"{cc} run {round_ + 1}",
                                             lambda: bench.transfer(link, seconds, omit, cc=cc))
                    cells[cc]["runs"].append(outcome)
                    log(f"   {cc:6} run {round_ + 1}: {outcome['goodput_bps'] / 1e6:7.2f} Mbit/s, "
                        f"RTT {outcome.get('rtt_under_load_ms', 0):.0f} ms, "
                        f"{100 * outcome.get('retrans_rate', 0):.3f} % retransmitted")
            link["cells"] += cells.values()
        results["links"].append(link)
