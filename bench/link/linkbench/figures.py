"""The page's own figures for the loss study's runs, from its rates script
(web/rates.js), which bench/link/page_rate.mjs runs in node."""

import json
import os

from .link import BENCH, HEADERS, ROOT, log, run
from .report import cell_median

RATES = os.path.join(ROOT, "web/rates.js")


def page_figures(results, rates):
    """The page's own figure for each run, from its rates script, at the
    run's own round trip under load: once at the loss the link was given,
    once at the retransmission rate the sender counted."""
    runs = [(link, cell, run_) for link in results["links"] for cell in link["cells"] for run_ in cell["runs"]]
    if not os.path.exists(rates):
        log(f"bench/link/run: no {rates}: the page's figures are left out")
        results["rates"] = None
        for link, cell, run_ in runs:
            run_["page"] = run_["page_at_retransmissions"] = None
        for link in results["links"]:
            for cell in link["cells"]:
                cell["median"] = cell_median(cell)
        return
    inputs = []
    for link, cell, run_ in runs:
        # The connection's own MSS, the payload of a full segment (1448 B
        # with time stamps), which ss shows as mss. wirefilter's rate counts
        # each frame with its 14 bytes of Ethernet header but without the
        # preamble, check sequence and gap that the page's Ethernet adds: the
        # page gets the rate that the IP packets have of it.
        packet = run_["mss"] + HEADERS - 14
        for loss in (cell["loss"] / 100, run_.get("retrans_rate", 0)):
            inputs.append({"cc": cell["cc"], "mss": run_["mss"],
                           "rttSeconds": (run_.get("rtt_under_load_ms") or run_["rtt_ms"]) / 1000,
                           "loss": loss, "linkBitsPerSecond": link["rate_bps"] * packet / (packet + 14),
                           "timestamps": True, "ethernet": False})
    answer = run(["node", os.path.join(BENCH, "page_rate.mjs"), rates],
                 input=json.dumps(inputs), timeout=60)
    figures = json.loads(answer.stdout)
    results["rates"] = os.path.relpath(rates, ROOT) if rates.startswith(ROOT + os.sep) else rates
    for index, (link, cell, run_) in enumerate(runs):
        run_["page"], run_["page_at_retransmissions"] = figures[2 * index], figures[2 * index + 1]
    for link in results["links"]:
        for cell in link["cells"]:
            cell["median"] = cell_median(cell)
