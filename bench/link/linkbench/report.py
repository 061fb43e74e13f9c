"""The report: each link's and each cell's summary, the tables printed
and the results and the picture written (plot.py draws them)."""

import json
import statistics

import plot  # bench/link's, which bench/link/run puts on the path

from .link import HEADERS


def summarise(link):
    """The link's goodput ceiling, and each case's median."""
    mss = next(iter(link["runs"].values()))[0]["mss"]
    ceiling = link["ceiling_bps"] = link["rate_bps"] * mss / (mss + HEADERS)
    link["median"] = {}
    for case, runs in link["runs"].items():
        rates = [r["goodput_bps"] for r in runs]
        link["median"][case] = {"goodput_bps": statistics.median(rates), "low_bps": min(rates),
                                "high_bps": max(rates), "share": statistics.median(rates) / ceiling,
                                "rmem_max": runs[-1]["rmem_max"], "socket_buffer": runs[-1]["socket_buffer"],
                                "rtt_ms": statistics.median(r["rtt_ms"] for r in runs),
                                "retransmits": statistics.median(r["retransmits"] for r in runs)}


def cell_median(cell):
    """A loss study's cell: the medians of its runs, and their range."""
    runs = cell["runs"]

    def middle(get):
        values = [value for value in map(get, runs) if value is not None]
        return statistics.median(values) if values else None

    def page(key, bound):
        return middle(lambda r: r[key][bound] if r.get(key) else None)
    return {"goodput_bps": middle(lambda r: r["goodput_bps"]), "low_bps": min(r["goodput_bps"] for r in runs),
            "high_bps": max(r["goodput_bps"] for r in runs),
            "rtt_ms": middle(lambda r: r.get("rtt_under_load_ms")),
            "retrans_rate": middle(lambda r: r.get("retrans_rate")),
            "page_low": page("page", "low"), "page_high": page("page", "high"), "page_link": page("page", "link"),
            "page_retrans_low": page("page_at_retransmissions", "low"),
            "page_retrans_high": page("page_at_retransmissions", "high")}


def tables(results, study):
    """The study's tables, as Markdown (the capture study has none)."""
    if study == "loss":
        print(plot.loss_markdown(results))
    elif study == "buffers":
        print(plot.markdown(results))


def write_results(results, path):
    with open(path, "w") as target:
        json.dump(results, target, indent=1)


def picture(results, study, path):
    (plot.write_loss if study == "loss" else plot.write)(results, path)
