"""The buffers study: for each link, one connection's goodput with each of
the receiver's buffer cases, beside the console's window and the page's
command."""

import html
import json
import math
import re
import shutil
import statistics
import subprocess
import tempfile

from .link import MSS, kbit_text, log, run, transfer_twice
from .report import summarise

DEFAULT_LINKS = ["20:100", "50:200", "100:500", "200:300"]
OLD_DEFAULT_MAX = 6 * 1024 * 1024  # tcp_rmem's maximum before 32 MiB
# Each case: the receiver's tcp_rmem maximum (a function of the link), a
# buffer that iperf3 sets itself, and whether the page's command runs.
CASES = {
    "bdp": "tcp_rmem max = product",
    "w": "tcp_rmem max = W",
    "2w": "tcp_rmem max = 2W",
    "default": "tcp_rmem as the kernel has it",
    "6mib": "tcp_rmem max = 6 MiB",
    "6mib+page": "6 MiB, then the page's command",
    "w+page": "W, then the page's command",
    "sock-bdp": "iperf3 -w product",
    "sock-w": "iperf3 -w W",
}


def console_window(program, link):
    # Bytes: the program writes its Polish letters in CP852 outside a
    # UTF-8 locale.
    answer = subprocess.run([program], input=f"{MSS}\n{kbit_text(link['mbit'])}\n{link['rtt_ms']}\n".encode(),
                            capture_output=True, timeout=10, check=True)
    found = re.search(rb"RWIN: (-?\d+)", answer.stdout)
    if not found:
        raise RuntimeError(f"{program} printed no window: {answer.stdout!r}")
    return int(found.group(1))


def page_command(page, link, folder):
    """The page's Linux command for the link, as the page shows it."""
    fragment = f"#mss={MSS}&bw={kbit_text(link['mbit'])}&unit=kbit&rtt={link['rtt_ms']}&lang=en"
    profile = tempfile.mkdtemp(dir=folder)
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    try:
        dom = run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--dump-dom", f"file://{page}{fragment}"], timeout=60).stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    found = re.search(r'<code id="linux-command"[^>]*>(.*?)</code>', dom, re.S)
    if found is None:
        raise RuntimeError("the page has no linux-command block")
    return html.unescape(re.sub(r"<wbr\s*/?>", "", found.group(1))).strip()


def results_for(results, links, cases, update=None):
    """The results that the study fills: these, or with update (a PREFIX)
    those of PREFIX.json, its links and its other cases kept."""
    if update:
        # The cases asked for again, the others as they were.
        earlier = results
        with open(update + ".json") as source:
            results = json.load(source)
        results.setdefault("reruns", []).append({"date": earlier["date"], "kernel": earlier["kernel"],
                                                 "cases": cases})
        kept = list(results["cases"])
        results["cases"] = {c: CASES[c] for c in kept + [c for c in cases if c not in kept]}
    else:
        results["cases"] = {c: CASES[c] for c in cases}
        results["links"] = links
    return results


def buffer_study(bench, options, links, cases, program, page, results):
    """Each link with each of the receiver's buffer cases, round after round."""
    for link in links:
        window = console_window(program, link)
        seconds, omit = durations(link, options.seconds, options.omit)
        link.update(window=window, kbit=kbit_text(link["mbit"]), seconds=seconds, omit=omit,
                    page_command=page_command(page, link, bench.folder) if page else link.get("page_command"))
        # Rerun cases start afresh; an update keeps the others as they were.
        link["runs"] = {**{c: r for c, r in link.get("runs", {}).items() if c not in cases}, **{c: [] for c in cases}}
        log(f"== {link['mbit']} Mbit/s, {link['rtt_ms']} ms: product {link['bdp']}, W {window}, "
            f"{omit} s left out, {seconds} s counted")
        bench.link(link)
        # Round after round, so that a passing disturbance touches every
        # case alike.
        for round_ in range(options.runs or 3):
            for case in cases:
                state = case_setup(bench, case, link, window)
                outcome = transfer_twice(bench, f"{case} run {round_ + 1}",
                                         lambda: bench.transfer(link, seconds, omit, state["socket_buffer"]))
                outcome.update(state)
                link["runs"].setdefault(case, []).append(outcome)
                log(f"   {case:10} run {round_ + 1}: {outcome['goodput_bps'] / 1e6:7.2f} Mbit/s, "
                    f"RTT {outcome['rtt_ms']:.0f} ms, {outcome['retransmits']} retransmitted, "
                    f"window {window_share_text(outcome)} of the buffer")
        summarise(link)
    # Where tcp_rmem sets the buffer and it has grown to its maximum: a
    # buffer that the program sets is sized otherwise (the kernel doubles
    # SO_RCVBUF), and one still growing is not yet the window's limit.
    shares = [r["window_share"] for link in results["links"] for runs in link["runs"].values() for r in runs
              if r.get("window_share") and not r["socket_buffer"] and r.get("receiver_rb") == r["rmem_max"]]
    results["window_share"] = {"median": statistics.median(shares), "low": min(shares), "high": max(shares)} \
        if shares else None


def window_share_text(outcome):
    return f"{outcome['window_share']:.3f}" if outcome.get("window_share") else "?"


def case_setup(bench, case, link, window):
    """Puts the receiver in the case's state; returns what its buffer is."""
    min_, default, _ = bench.rmem_default.split()
    maxima = {"bdp": link["bdp"], "w": window, "2w": 2 * window, "6mib": OLD_DEFAULT_MAX,
              "6mib+page": OLD_DEFAULT_MAX, "w+page": window}
    if case in maxima:
        top = maxima[case]
        bench.sysctl(bench.rx, "net.ipv4.tcp_rmem", f"{min_} {min(int(default), top)} {top}")
    else:
        bench.sysctl(bench.rx, "net.ipv4.tcp_rmem", bench.rmem_default)
    written = None
    if case.endswith("+page") and link["page_command"]:
        written = bench.page_apply(link["page_command"])
    rmem = bench.sysctl(bench.rx, "net.ipv4.tcp_rmem")
    buffer = {"sock-bdp": link["bdp"], "sock-w": window}.get(case)
    return {"rmem": rmem, "rmem_max": int(rmem.split()[2]), "socket_buffer": buffer, "written": written}


def durations(link, seconds, omit):
    rtt = link["rtt_ms"] / 1000
    return (seconds or math.ceil(4 + 8 * rtt)), (omit if omit is not None else math.ceil(1 + 10 * rtt))
