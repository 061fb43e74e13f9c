"""Runs the commands of the page's "How to set the window" section as a user
would paste them, in the shells users have, and checks with each system's
growth model, written here again from the kernels' rules, that the settings
they leave reach the window and that no setting is lowered.

    commands_test.py read PAGE MODULE COMMANDS.json  # the commands, and the page's words
    commands_test.py linux|macos|freebsd COMMANDS.json

The commands come from the page's commands module (web/commands.js, by
./commands.mjs under node, with the page's WebAssembly module); the read
step also checks, in chromium, that the page shows exactly those, and takes
from it the words that the tests read (the Macs that hold the window).

Each line is run pasted into bash, dash, zsh, ksh, fish, tcsh and busybox sh
(with the sh of each one's system: dash, bash, busybox), as root with no
sudo at hand; and in each situation of SITUATIONS and LINUX_SITUATIONS:
saved in a script with `set -euo pipefail` or `set -e`, with CR LF ends, run
by an unprivileged user with sudo (the real one, allowed by a sudoers of the
namespace's own) and without it, and so on.

linux:   in a network namespace of its own (its own tcp_rmem and tcp_wmem)
         and a mount namespace whose /etc is an overlay on a tmpfs, with
         empty folders over every other sysctl folder; then
         `sysctl --system` as at boot.
macos:   against a stand-in sysctl (./sysctl) for each memory tier of Macs.
freebsd: the same with FreeBSD's stand-in; /etc/sysctl.conf and
         /etc/sysctl.conf.local are the namespace's own.

Exits 77 (skipped) where the machine has no chromium, is not root, cannot
make the namespaces or lacks a shell, sudo or setpriv; the reason is
printed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
JOBS = max(2, os.cpu_count() or 1)
MIB = 1 << 20
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

# (fragment, the window the page shows, systems whose edges it probes).
# mss=1000 and 1000 kbit/s give W = 1000 x (ceil(0.192 x rtt), made even).
ALL = ("linux", "macos", "freebsd")


def edge(rtt, window, *systems):
    return (f"mss=1000&bw=1000&unit=kbit&rtt={rtt}", window, systems)


# Each line of these runs from every starting state, in every shell; the
# other windows' from fewer (one shell for each memory tier of Macs, a
# lower maximum with and without a later file on Linux), since what their
# lines differ in is the numbers.
EVERY_START = {"mss=1460&bw=100&unit=mbit&rtt=20", "mss=1460&bw=1&unit=gbit&rtt=80",
               "mss=1460&bw=1&unit=gbit&rtt=100", "mss=1460&bw=10000000&unit=kbit&rtt=1000",
               "mss=1000&bw=1000&unit=kbit&rtt=15625", "mss=1000&bw=1000&unit=kbit&rtt=19802",
               "mss=1000&bw=1000&unit=kbit&rtt=26052", "mss=1000&bw=1000&unit=kbit&rtt=177",
               "mss=1000&bw=1000&unit=kbit&rtt=229"}


CASES = [
    ("mss=1460&bw=1000&unit=kbit&rtt=100", 20_440, ALL),
    ("mss=1460&bw=100&unit=mbit&rtt=20", 376_680, ALL),
    ("mss=1460&bw=1&unit=gbit&rtt=80", 15_000_040, ALL),
    ("mss=1460&bw=1&unit=gbit&rtt=100", 18_752_240, ALL),
    ("mss=1460&bw=10000000&unit=kbit&rtt=1000", 1_073_725_440, ALL),  # beyond TCP
    edge(8850, 1_700_000, *ALL),
    edge(15625, 3_000_000, *ALL),   # macOS under 4 GB, within older xnu's room
    edge(19802, 3_802_000, *ALL),   # macOS under 4 GB, beyond older xnu's room
    edge(26052, 5_002_000, *ALL),
    # Linux: half of the least tcp_rmem maximum (87,380) and of tcp_wmem's.
    edge(166, 32_000, "linux"),
    edge(177, 34_000, "linux"),
    edge(218, 42_000, "linux"),
    edge(229, 44_000, "linux"),
    # FreeBSD: where growth from the defaults stops (1,679,616), 2 MiB.
    edge(8739, 1_678_000, "freebsd"),
    edge(8749, 1_680_000, "freebsd"),
    edge(10916, 2_096_000, "freebsd", "macos"),
    edge(10926, 2_098_000, "freebsd", "macos"),
    # macOS: each tier's room before xnu-10063 (8/9) and its ceiling.
    edge(19416, 3_728_000, "macos"),
    edge(19426, 3_730_000, "macos"),
    edge(21843, 4_194_000, "macos"),
    edge(21853, 4_196_000, "macos"),
    edge(29124, 5_592_000, "macos"),
    edge(29134, 5_594_000, "macos"),
    edge(32760, 6_290_000, "macos"),
    edge(32770, 6_292_000, "macos"),
    edge(38833, 7_456_000, "macos"),
    edge(38843, 7_458_000, "macos"),
    edge(43687, 8_388_000, "macos"),
    edge(43697, 8_390_000, "macos"),
    edge(77666, 14_912_000, "macos"),
    edge(77676, 14_914_000, "macos"),
    edge(87374, 16_776_000, "macos"),
    edge(87384, 16_778_000, "macos"),
    edge(155343, 29_826_000, "macos"),
    edge(155353, 29_828_000, "macos"),
    edge(174760, 33_554_000, "macos"),
    edge(174770, 33_556_000, "macos"),
]

# The lines' messages in each language of the page, written here again,
# so that a message left in English on the Polish page is seen; and for
# each system the case whose lines run in Polish too, from fewer starts:
# what differs is words.
SAID = {
    "en": {"nothing": "nothing to change", "not": "not changed",
           "also": r"also sets net\.ipv4\.{key}, and the file read last wins at boot",
           "local": r"also sets (\S+), and it is read after /etc/sysctl\.conf"},
    "pl": {"nothing": "nie ma czego zmieniać", "not": "bez zmian",
           "also": r"też ustawia net\.ipv4\.{key}, a przy starcie wygrywa plik czytany jako ostatni",
           "local": r"też ustawia (\S+), a jest czytany po /etc/sysctl\.conf"},
}
POLISH = {"linux": "mss=1460&bw=100&unit=mbit&rtt=20", "macos": "mss=1000&bw=1000&unit=kbit&rtt=19802",
          "freebsd": "mss=1460&bw=1&unit=gbit&rtt=100"}


def said(fragment):
    return SAID["pl" if fragment.endswith("&lang=pl") else "en"]


failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL {message}", flush=True)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


# --- The page ---------------------------------------------------------------

WINDOW = "return document.getElementById('usable').textContent"


def page_advice(page, fragments):
    """{fragment: (window, {id: text})} from one chromium."""
    sys.path.insert(0, os.path.join(HERE, "..", "web"))
    import advice
    import browsers
    with tempfile.TemporaryDirectory() as profile:
        driver = browsers.start("chromium", os.path.join(profile, "p"), 760, 1120)
        try:
            result = {}
            for fragment in fragments:
                texts = advice.advice(driver, page, fragment if "&lang=" in fragment else f"{fragment}&lang=en")
                window = int(re.sub(r"\D", "", driver.execute_script(WINDOW)))
                result[fragment] = (window, texts)
            return result
        finally:
            driver.quit()


def chromium_missing():
    sys.path.insert(0, os.path.join(HERE, "..", "web"))
    import browsers
    return browsers.missing("chromium")


# --- Running ----------------------------------------------------------------

# Who runs a line: root, or an unprivileged user whom sudo lets run
# anything ("sudo"), who has no sudo ("plain"), or whom sudo refuses.
USERS = {"sudo": 65534, "plain": 65534, "refused": 1}


# A pasted line takes a fraction of a second; minutes only on a machine
# whose every core is busy.
def run(argv, env=None, timeout=300, user="root"):
    if user != "root":
        argv = ["setpriv", f"--reuid={USERS[user]}", f"--regid={USERS[user]}", "--clear-groups"] + argv
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)
    return {"rc": done.returncode, "out": done.stdout, "err": done.stderr}


# The shells a line is pasted into, and the sh that each one's system has
# (the line hands its script to sh): Debian's dash, bash where /bin/sh is
# bash (Fedora, Arch), busybox's on Alpine.
SHELLS = ["bash", "dash", "zsh", "ksh", "fish", "tcsh", "busybox"]
INNER_SH = {"bash": "bash", "busybox": "busybox"}
BUSYBOX_TOOLS = ["sh", "cat", "tee", "mkdir", "grep", "readlink", "sort", "id", "tail"]


def shell_argv(shell, text):
    """How a shell takes pasted text."""
    if shell == "busybox":
        return ["busybox", "sh", "-c", text]
    if shell == "tcsh":
        return ["tcsh", "-f", "-c", text]
    if shell == "fish":
        return ["fish", "--no-config", "-c", text]
    return [shell, "-c", text]


# Ways a line is run: pasted, or saved in a script that stops at the first
# failure, with LF or CR LF ends (where a comment takes the CR of the first
# line).
SCRIPTS = {"bash -euo pipefail": ("bash", "set -euo pipefail", "\n"),
           "sh -e": ("sh", "set -e", "\n"),
           "CR LF in sh": ("sh", "set -e #", "\r\n"),
           "CR LF in bash": ("bash", "set -euo pipefail #", "\r\n")}
AFTER = "the script goes on"
# Where every line is run besides pasted as root; each system adds its own.
SITUATIONS = [(f"a script with {how}", {"how": how}) for how in SCRIPTS] + [
    ("a user with sudo", {"user": "sudo"}),
    ("a user without sudo", {"user": "plain"}),
    ("a user whom sudo refuses", {"user": "refused"}),
]


def run_lines(root, case, lines, env):
    """Runs the lines as the case says, as root or as an unprivileged user."""
    how = case.get("how", "paste")
    if how == "paste":
        return run(shell_argv(case["shell"], "\n".join(lines)), env, user=case.get("user", "root"))
    interpreter, head, end = SCRIPTS[how]
    script = os.path.join(root, "script")
    with open(script, "w", newline="") as f:
        f.write("".join(line + end for line in [head, *lines, f"echo {AFTER}"]))
    os.chmod(script, 0o644)
    return run([interpreter, script], env, user=case.get("user", "root"))


def tools(root):
    """Folders for PATH: the system's programs but sudo, for a machine
    without it; and for each sh, one whose sh is that shell (with busybox's
    tools too, as on Alpine)."""
    folders = {}
    nosudo = os.path.join(root, "nosudo")
    os.mkdir(nosudo)
    for source in ("/usr/local/bin", "/usr/bin"):
        for name in os.listdir(source) if os.path.isdir(source) else []:
            target = os.path.join(nosudo, name)
            if name != "sudo" and not os.path.lexists(target):
                os.symlink(os.path.join(source, name), target)
    folders["nosudo"] = f"{nosudo}:/usr/local/sbin:/usr/sbin"
    for inner in ("dash", "bash", "busybox"):
        folder = os.path.join(root, f"sh-{inner}")
        os.mkdir(folder)
        for name in BUSYBOX_TOOLS if inner == "busybox" else ["sh"]:
            os.symlink(shutil.which(inner), os.path.join(folder, name))
        folders[inner] = folder
    return folders


def case_path(folders, case, extra=""):
    inner = folders[INNER_SH.get(case["shell"], "dash")]
    rest = SYSTEM_PATH if case.get("user") in ("sudo", "refused") else folders["nosudo"]
    return f"{inner}:{extra}{rest}"


def private_etc(root, sudo_path, keep=""):
    """An /etc of this mount namespace: an overlay whose changes go to a
    tmpfs, with a sudoers that lets the unprivileged user run anything."""
    layer = os.path.join(root, "etc-layer")
    os.mkdir(layer)
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", layer], check=True)
    os.mkdir(os.path.join(layer, "upper"))
    os.mkdir(os.path.join(layer, "work"))
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir=/etc,upperdir={layer}/upper,workdir={layer}/work", "/etc"], check=True)
    with open("/etc/sudoers", "w") as f:
        f.write(f'Defaults env_reset, !syslog, !lecture, timestampdir={layer}/sudo\n'
                f'Defaults secure_path="{sudo_path}"\n{keep}'
                "root ALL=(ALL:ALL) ALL\nnobody ALL=(ALL:ALL) NOPASSWD: ALL\n")
    os.chmod("/etc/sudoers", 0o440)
    shutil.rmtree("/etc/sudoers.d", ignore_errors=True)
    return layer


def unmount(*paths):
    for path in paths:
        subprocess.run(["umount", "-l", path], capture_output=True)


def in_namespaces(unshare, role, runs):
    """Runs this script's inner part for the runs, split among namespaces
    side by side, and returns what each run saw, in order."""
    chunks = [runs[i::JOBS] for i in range(JOBS)]
    with ThreadPoolExecutor(JOBS) as pool:
        seen = list(pool.map(lambda chunk: in_namespace(unshare, role, {"runs": chunk}) if chunk else [], chunks))
    results = [None] * len(runs)
    for i, chunk in enumerate(seen):
        results[i::JOBS] = chunk
    return results


def in_namespace(unshare, role, plan):
    """Runs this script's inner part for a plan in new namespaces and returns
    what it saw."""
    with tempfile.TemporaryDirectory() as root:
        plan_file, out_file = os.path.join(root, "plan.json"), os.path.join(root, "out.json")
        with open(plan_file, "w") as f:
            json.dump(plan, f)
        done = subprocess.run(unshare + [sys.executable, os.path.abspath(__file__), role, plan_file, out_file],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            sys.exit(f"{role} failed ({done.returncode}): {done.stdout}{done.stderr}")
        with open(out_file) as f:
            return json.load(f)


def namespace_prefix(*kinds):
    """unshare's words for new namespaces as root, or None with the reason:
    an unprivileged user's run needs the real sudo, so real root."""
    if not shutil.which("unshare"):
        return None, "unshare is not installed"
    if os.geteuid() != 0:
        return None, "not root"
    prefix = ["unshare"] + [f"--{kind}" for kind in kinds]
    if run(prefix + ["true"])["rc"] != 0:
        return None, f"cannot make {' and '.join(kinds)} namespaces here"
    return prefix, None


def missing_tools():
    needed = sorted(set(SHELLS + BSD_SHELLS)) + ["sudo", "setpriv"]
    missing = [name for name in needed if not shutil.which(name)]
    return f"{', '.join(missing)} not installed" if missing else None


def bind(source, target):
    subprocess.run(["mount", "--bind", source, target], check=True)


def empty_folder(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)


def situations(runs):
    return "; ".join(sorted({case.get("situation", "pasted as root") for case in runs}))


def work_folder():
    """A folder the unprivileged user can read."""
    root = tempfile.mkdtemp(prefix="okmiar-lines-")
    os.chmod(root, 0o755)
    return root


# --- Linux --------------------------------------------------------------------

SYSCTL_FOLDERS = ["/run/sysctl.d", "/usr/local/lib/sysctl.d", "/usr/lib/sysctl.d", "/lib/sysctl.d"]
VENDOR = "/usr/lib/sysctl.d"


def linux_inner(plan_file, out_file):
    """In the new namespaces: an /etc of their own with an empty
    /etc/sysctl.d and /etc/sysctl.conf, empty folders over every other
    sysctl folder, then each run from its starting state."""
    with open(plan_file) as f:
        plan = json.load(f)
    root = work_folder()
    layer = private_etc(root, SYSTEM_PATH)
    covered = {}
    try:
        for folder in SYSCTL_FOLDERS:
            real = os.path.realpath(folder)
            if os.path.isdir(real) and real not in covered:
                covered[real] = tempfile.mkdtemp(dir=root)
                bind(covered[real], real)
        # Nothing but this namespace's own files may reach `sysctl --system`.
        for path in SYSCTL_FOLDERS:
            if os.path.exists(path) and not os.path.samestat(os.stat(path), os.stat(covered[os.path.realpath(path)])):
                sys.exit(f"{path} is not covered by an empty stand-in")
        folders = tools(root)
        results = []
        for case in plan["runs"]:
            for folder in covered.values():
                empty_folder(folder)
            shutil.rmtree("/etc/sysctl.d", ignore_errors=True)
            if not case.get("no_sysctl_d"):
                os.mkdir("/etc/sysctl.d")
            with open("/etc/sysctl.conf", "w") as f:
                f.write(case["conf"])
            for path, text in case["files"].items():
                with open(path, "w") as f:
                    f.write(text)
            proc = f"/proc/sys/net/ipv4/{case['key']}"
            with open(proc, "w") as f:
                f.write(case["start"])
            if case.get("ro"):
                bind("/proc/sys", "/proc/sys")
                subprocess.run(["mount", "-o", "remount,bind,ro", "/proc/sys"], check=True)
            env = {"PATH": case_path(folders, case), "HOME": root, "LC_ALL": "C"}
            try:
                seen = {"first": run_lines(root, case, [case["line"]], env)}
            finally:
                if case.get("ro"):
                    unmount("/proc/sys")
            seen["value"] = open(proc).read().split()
            seen["folder"] = os.path.isdir("/etc/sysctl.d")
            names = sorted(os.listdir("/etc/sysctl.d")) if seen["folder"] else []
            seen["written"] = {name: open(os.path.join("/etc/sysctl.d", name)).read() for name in names
                               if os.path.join("/etc/sysctl.d", name) not in case["files"]}
            seen["stray"] = [name for name in os.listdir("/etc") if "\r" in name]
            # A second time is the start at the maximum; where nothing was
            # written, the files at boot are the start's.
            if seen["written"]:
                seen["system"] = run(["/usr/sbin/sysctl", "--system"], {"PATH": SYSTEM_PATH})
                seen["boot_value"] = open(proc).read().split()
            results.append(seen)
        with open(out_file, "w") as f:
            json.dump(results, f)
    finally:
        unmount(*covered, "/etc", layer)
        shutil.rmtree(root)


# The window is the buffer times 78/256, what a 1,500-byte frame in a page
# of 4 KiB leaves (tcp_win_from_space); the sender needs twice the window.
LINUX_RATIO = 78


def linux_target(key, least, window):
    """The maximum a line must leave, 0 where the least default reaches the
    window: for tcp_rmem the least buffer whose window at the ratio is the
    window (at most 2^31 - 1), for tcp_wmem twice the window."""
    if key == "tcp_wmem":
        return 2 * window if window > least // 2 else 0
    if window <= least * LINUX_RATIO >> 8:
        return 0
    return min(-(-window * 256 // LINUX_RATIO), 2**31 - 1)


# Where a line is run, besides pasted as root: each from below the maximum
# and from the kernel's default (4096 131072 6291456 for tcp_rmem).
COMMENTS = ("# net.ipv4.tcp_rmem = 4096 131072 4096\n; net.ipv4.tcp_wmem = 4096 16384 4096\n"
            "#net.ipv4.tcp_rmem=4096 131072 4096\n  # -net.ipv4.tcp_wmem = 4096\n")
LINUX_SITUATIONS = SITUATIONS + [
    ("a user without sudo, in a script with set -e", {"user": "plain", "how": "sh -e"}),
    ("no /etc/sysctl.d", {"no_sysctl_d": True}),
    ("a read-only /proc/sys", {"ro": True}),
    ("a read-only /proc/sys, with sudo", {"ro": True, "user": "sudo"}),
    ("files that name the key in comments only", {"files": {f"{VENDOR}/70-comments.conf": COMMENTS,
                                                            "/etc/sysctl.d/80-comments.conf": COMMENTS}}),
]
LINUX_DEFAULTS = {"tcp_rmem": "4096 131072 6291456", "tcp_wmem": "4096 16384 4194304"}


def linux_runs(advice):
    """Every line from below, at and above its maximum, and with another
    sysctl file that sets the key lower, read before or after the line's, in
    every shell; and in each situation above."""
    runs = []
    for fragment, (window, texts) in advice.items():
        for key, element, least, default in (("tcp_rmem", "linux-command", 87380, "4096 131072"),
                                             ("tcp_wmem", "linux-wmem", 65536, "4096 16384")):
            line = texts.get(element)
            target = linux_target(key, least, window)
            needed = target > 0
            if not check((line is not None) == needed,
                         f"{fragment}: {element} {'missing' if needed else 'given'} for a window of {window}"):
                continue
            if line is None:
                continue
            lower = target // 2 if target <= 6291456 else 6291456
            setting = f"net.ipv4.{key} = {default} {lower}\n"
            # (start, /etc/sysctl.conf, other files, the files the line names)
            starts = [(f"4097 87381 {target - 1}", "", {}, []), (f"{default} {target}", "", {}, []),
                      (f"{default} {min(target + 4096, 2**31 - 1)}", "", {}, []),
                      (LINUX_DEFAULTS[key], "", {}, []),
                      (f"{default} {lower}", setting, {}, ["/etc/sysctl.conf"]),
                      (f"{default} {lower}", "", {f"{VENDOR}/99-lower.conf": setting}, [f"{VENDOR}/99-lower.conf"]),
                      (f"{default} {lower}", "", {f"{VENDOR}/50-lower.conf": f"-net/ipv4/{key}={default} {lower}\n"},
                       [f"{VENDOR}/50-lower.conf"])]
            if fragment not in EVERY_START:
                starts = starts[:1] + starts[3:5]
            base = {"fragment": fragment, "key": key, "target": target, "line": line}
            for start, conf, files, named in starts:
                for shell in SHELLS:
                    runs.append({**base, "start": start, "conf": conf, "files": files, "named": named,
                                 "shell": shell})
            for number, (situation, change) in enumerate(LINUX_SITUATIONS):
                for start in (f"4097 87381 {target - 1}", LINUX_DEFAULTS[key]):
                    runs.append({**base, "start": start, "conf": "", "files": {}, "named": [],
                                 "shell": SHELLS[(number + len(runs)) % len(SHELLS)], "situation": situation,
                                 **change})
    return runs


def linux_check(case, seen):
    key, target = case["key"], case["target"]
    name = f"{case['fragment']} {key} from {case['start']!r}" + (
        " with " + ", ".join(case["files"]) if case["files"] else " with /etc/sysctl.conf" if case["conf"] else "") \
        + f" in {case['shell']}" + (f", {case['situation']}" if "situation" in case else "")
    start = case["start"].split()
    value = seen["value"]
    out = seen["first"]["out"] + seen["first"]["err"]
    own = f"60-okmiar-{key[4:]}.conf"
    check(value[:2] == start[:2], f"{name}: first values {value[:2]} became other than {start[:2]}")
    check(int(value[2]) >= int(start[2]), f"{name}: maximum lowered to {value[2]}")
    words = said(case["fragment"])
    check("cannot read" not in out and "nie można odczytać" not in out, f"{name}: {out!r}")
    check(not seen["stray"], f"{name}: made {seen['stray']} in /etc")
    refused = case.get("user") in ("plain", "refused") or case.get("ro")
    if int(start[2]) >= target:
        check(value == start, f"{name}: changed to {value}")
        check(seen["first"]["rc"] == 0 and words["nothing"] in out,
              f"{name}: exit {seen['first']['rc']}, does not say nothing changes: {out!r}")
        check(not seen["written"], f"{name}: wrote {list(seen['written'])}")
        expected_named = set()
    elif refused:
        check(value == start, f"{name}: changed to {value}, though it cannot")
        check(seen["first"]["rc"] != 0 and words["not"] in out,
              f"{name}: exit {seen['first']['rc']}, does not say it changed nothing: {out!r}")
        check(not seen["written"] and seen["folder"] != bool(case.get("no_sysctl_d")),
              f"{name}: wrote {list(seen['written'])}")
        expected_named = set()
    else:
        check(int(value[2]) == target and words["nothing"] not in out,
              f"{name}: maximum {value[2]}, not {target}: {out!r}")
        check(seen["first"]["rc"] == 0, f"{name}: exit {seen['first']['rc']}: {out!r}")
        check(seen["written"] == {own: f"net.ipv4.{key} = {' '.join(start[:2])} {target}\n"},
              f"{name}: files written {seen['written']}")
        expected_named = set(case["named"])
    # A script with set -e goes on after a line that did what it says, and
    # stops after one that changed nothing and said why.
    if case.get("how", "paste") != "paste":
        check((AFTER in out) == (seen["first"]["rc"] == 0), f"{name}: exit {seen['first']['rc']}: {out!r}")
    named = re.findall(rf"^(\S+): {words['also'].format(key=key)}\r?$", out, re.M)
    # Each file once, by its own path, however many links lead to it
    # (where /lib is /usr/lib, a file there is found by both).
    check(sorted(named) == sorted({os.path.realpath(path) for path in expected_named}),
          f"{name}: names {named}, not {sorted(expected_named)}: {out!r}")
    if "system" not in seen:
        return
    check(seen["system"]["rc"] == 0, f"{name}: sysctl --system: {seen['system']['err']!r}")
    boot = seen["boot_value"]
    check(boot == value or named, f"{name}: after sysctl --system {boot}, and no file named that overrides it")


def linux(advice):
    unshare, reason = namespace_prefix("net", "mount")
    if not unshare:
        return reason
    runs = linux_runs(advice)
    for case, seen in zip(runs, in_namespaces(unshare, "--linux-inner", runs)):
        linux_check(case, seen)
    print(f"linux: {len(runs)} runs in {', '.join(SHELLS)}: {situations(runs)}")
    return None


# --- macOS and FreeBSD: the models ---------------------------------------------

def eight_ninths(limit):
    return limit * 2048 // 2304


# Each xnu generation: its ceilings of kern.ipc.maxsockbuf by memory tier,
# the two maxima's defaults under 4 GB and from it, and whether a buffer
# holds only 8/9 of maxsockbuf (before xnu-10063).
MAC_GENERATIONS = {
    "since xnu-10063": ([4 * MIB, 6 * MIB, 8 * MIB, 16 * MIB, 32 * MIB], 2 * MIB, 4 * MIB, False),
    "xnu-7195 to 10063": ([4 * MIB, 6 * MIB, 8 * MIB, 16 * MIB, 32 * MIB], 2 * MIB, 4 * MIB, True),
    "before xnu-7195": ([4 * MIB, 4 * MIB, 6 * MIB, 8 * MIB, 8 * MIB], 2 * MIB, 2 * MIB, True),
}
# Macs alike in their ceilings and defaults, whatever their rooms.
MAC_KINDS = [("since macOS 11", ("since xnu-10063", "xnu-7195 to 10063")),
             ("macOS 10.14 or 10.15", ("before xnu-7195",))]
MAC_MEMORY_GB = [0, 4, 8, 16, 32]
MAC_NAMES = ["kern.ipc.maxsockbuf", "net.inet.tcp.autorcvbufmax", "net.inet.tcp.autosndbufmax"]


def mac_ceiling(tier, generation):
    return MAC_GENERATIONS[generation][0][tier]


def mac_defaults(tier, generation):
    _, under_4_gb, from_4_gb, _ = MAC_GENERATIONS[generation]
    maximum = under_4_gb if tier == 0 else from_4_gb
    return {"kern.ipc.maxsockbuf": min(8 * MIB, mac_ceiling(tier, generation)),
            "net.inet.tcp.autorcvbufmax": maximum, "net.inet.tcp.autosndbufmax": maximum}


def mac_room(maxsockbuf, generation):
    return eight_ninths(maxsockbuf) if MAC_GENERATIONS[generation][3] else maxsockbuf


def mac_reaches(state, window, generation):
    """Whether autotuning grows a receive buffer to the window. Before
    xnu-10063 a step above the room is refused and growth stops short of it,
    so autorcvbufmax itself must fit; since, the size is clamped to the room."""
    rcv, sock = state["net.inet.tcp.autorcvbufmax"], state["kern.ipc.maxsockbuf"]
    if MAC_GENERATIONS[generation][3]:
        return window <= rcv <= mac_room(sock, generation)
    return min(rcv, sock) >= window


def mac_holds(tier, window, generation):
    return mac_room(mac_ceiling(tier, generation), generation) >= window


FREEBSD_DEFAULTS = {"kern.ipc.maxsockbuf": 2 * MIB, "net.inet.tcp.recvbuf_max": 2 * MIB,
                    "net.inet.tcp.sendbuf_max": 2 * MIB, "net.inet.tcp.recvspace": 64 << 10}


def freebsd_reach(state):
    """Growth from recvspace by half of itself at a time, up to recvbuf_max;
    a step above 8/9 of maxsockbuf is refused and ends autosizing."""
    size, top = state["net.inet.tcp.recvspace"], state["net.inet.tcp.recvbuf_max"]
    room = eight_ninths(state["kern.ipc.maxsockbuf"])
    while size < top:
        step = min(size + size // 2, top)
        if step > room:
            break
        size = step
    return size


# --- macOS and FreeBSD: running -------------------------------------------------

BSD_SHELLS = ["zsh", "bash", "dash", "tcsh", "fish", "ksh"]


def bsd_inner(plan_file, out_file):
    """In a mount namespace with an /etc of its own: each run's lines in
    order, from its starting state, then once more."""
    with open(plan_file) as f:
        plan = json.load(f)
    root = work_folder()
    stand_in = os.path.join(root, "stand-in")
    os.mkdir(stand_in)
    shutil.copy(os.path.join(HERE, "sysctl"), stand_in)
    layer = private_etc(root, f"{stand_in}:{SYSTEM_PATH}", 'Defaults env_keep += "SYSCTL_STATE SYSCTL_SYSTEM"\n')
    try:
        folders = tools(root)
        results = []
        for number, case in enumerate(plan["runs"]):
            state = os.path.join(root, f"state{number}")
            os.mkdir(state)
            for name, value in case["start"].items():
                with open(os.path.join(state, name), "w") as f:
                    f.write(f"{value}\n")
            with open(os.path.join(state, ".log"), "w"):
                pass
            if "ceiling" in case:
                with open(os.path.join(state, ".ceiling"), "w") as f:
                    f.write(f"{case['ceiling']}\n")
            for path in ("/etc/sysctl.conf", "/etc/sysctl.conf.local"):
                with open(path, "w") as f:
                    f.write(case.get("files", {}).get(path, ""))
            env = {"PATH": case_path(folders, case, f"{stand_in}:"), "HOME": root, "LC_ALL": "C",
                   "SYSCTL_STATE": state, "SYSCTL_SYSTEM": case["system"]}
            # The lines pasted one after another, and once more where they
            # changed something.
            seen = {}
            for rerun in ("first", "again"):
                if rerun == "again" and not seen["first_log"]:
                    break
                seen[rerun] = [run_lines(root, case, case["lines"], env)] if case["lines"] else []
                seen[f"{rerun}_log"] = open(os.path.join(state, ".log")).read().splitlines()
                seen[f"{rerun}_conf"] = open("/etc/sysctl.conf").read()
            seen["state"] = {name: int(open(os.path.join(state, name)).read()) for name in case["start"]}
            seen["stray"] = [name for name in os.listdir("/etc") if "\r" in name]
            results.append(seen)
        with open(out_file, "w") as f:
            json.dump(results, f)
    finally:
        unmount("/etc", layer)
        shutil.rmtree(root)


def bsd_run(system, runs):
    unshare, reason = namespace_prefix("mount")
    if not unshare:
        return reason
    return in_namespaces(unshare, "--bsd-inner", [{**case, "system": system} for case in runs])


def writes(log):
    return [(name, int(old), int(new)) for name, old, new in (entry.split() for entry in log)]


def bsd_common_checks(name, case, seen, refused_ok, holds=True):
    for step in seen["first"] + seen.get("again", []):
        err = step["err"]
        allowed = refused_ok and re.fullmatch(r"(sysctl: kern\.ipc\.maxsockbuf=\d+: Result too large\n)+", err)
        check(not err or allowed or case.get("user") == "refused", f"{name}: {err!r}")
    for key, old, new in writes(seen["first_log"]):
        check(new >= old, f"{name}: {key} lowered from {old} to {new}")
    if "again" in seen:
        check(seen["again_log"] == seen["first_log"] and seen["again_conf"] == seen["first_conf"],
              f"{name}: a second time changes more: {seen['again_log'][len(seen['first_log']):]}")
    check(not seen["stray"], f"{name}: made {seen['stray']} in /etc")
    out = "".join(step["out"] for step in seen["first"])
    rc = seen["first"][0]["rc"] if seen["first"] else 0
    words = said(case["fragment"])
    told = out.count(words["nothing"]) + out.count(words["not"])
    if case.get("user") in ("plain", "refused"):
        check(not seen["first_log"] and told == len(case["lines"]),
              f"{name}: without root, changed {seen['first_log']} or said nothing of it: {out!r}")
    if case["start_name"] == "raised" and holds and case.get("user") not in ("plain", "refused"):
        check(rc == 0 and out.count(words["nothing"]) == len(case["lines"]),
              f"{name}: exit {rc}, does not say nothing changes: {out!r}")
    if case.get("how", "paste") != "paste":
        check((AFTER in out) == (rc == 0), f"{name}: exit {rc}: {out!r}")


# Where the lines are run, besides pasted as root (SITUATIONS): from the
# defaults of a machine that holds the window, and from raised values.
def bsd_situations(runs, base, starts):
    if not base["lines"]:
        return
    for number, (situation, change) in enumerate(SITUATIONS):
        for start_name, start in starts:
            runs.append({**base, "start_name": start_name, "start": start, "situation": situation,
                         "shell": BSD_SHELLS[(number + len(runs)) % len(BSD_SHELLS)], **change})


def page_tiers(texts):
    """The least memory in GB that holds the window in each generation, as
    the page says it (None: none; 0: every Mac)."""
    tiers = texts.get("macos-tiers") or ""
    if "No Mac can hold" in (texts.get("macos-text") or ""):
        return (None,) * len(MAC_GENERATIONS)
    which = r"(every Mac|no Mac|a Mac with at least (?:\d+)\xa0GB of memory)"
    match = re.match(rf"This window fits on {which} since macOS 14\.4 \(xnu-10063\), on {which} in macOS 11 to 14\.3 "
                     rf"\(xnu-7195 to xnu-10002\) and on {which} in macOS 10\.14 and 10\.15 ", tiers)
    if match:
        return tuple(0 if m == "every Mac" else None if m == "no Mac" else int(re.search(r"\d+", m)[0])
                     for m in match.groups())
    check(tiers == "", f"unread macos-tiers: {tiers!r}")
    return (0,) * len(MAC_GENERATIONS)


def least_tier_gb(window, generation):
    holding = [MAC_MEMORY_GB[t] for t in range(len(MAC_MEMORY_GB)) if mac_holds(t, window, generation)]
    return holding[0] if holding else None


def macos(advice):
    runs = []
    for number, (fragment, (window, texts)) in enumerate(advice.items()):
        lines = [texts[i] for i in ("macos-sockbuf", "macos-rcvbuf", "macos-sndbuf") if texts.get(i)]
        expected = tuple(least_tier_gb(window, generation) for generation in MAC_GENERATIONS)
        if not fragment.endswith("&lang=pl"):
            check(page_tiers(texts) == expected,
                  f"{fragment}: the page says Macs from {page_tiers(texts)} GB hold {window}, the model {expected}")
        for kind, (kind_name, generations) in enumerate(MAC_KINDS):
            for tier in range(len(MAC_MEMORY_GB)):
                ceiling = mac_ceiling(tier, generations[0])
                raised = {n: ceiling if n == "kern.ipc.maxsockbuf" else 64 * MIB for n in MAC_NAMES}
                every = fragment in EVERY_START
                starts = [("defaults", mac_defaults(tier, generations[0]))] + [("raised", raised)] * (every and tier in (0, 4))
                shells = BSD_SHELLS if every else [BSD_SHELLS[(number + tier + kind) % len(BSD_SHELLS)]]
                for start_name, start in starts:
                    for shell in shells:
                        runs.append({"fragment": fragment, "window": window, "tier": tier, "kind": kind,
                                     "start_name": start_name, "start": start, "lines": lines, "shell": shell,
                                     "ceiling": ceiling})
        top = len(MAC_MEMORY_GB) - 1
        ceiling = mac_ceiling(top, "since xnu-10063")
        raised = {n: ceiling if n == "kern.ipc.maxsockbuf" else 64 * MIB for n in MAC_NAMES}
        bsd_situations(runs, {"fragment": fragment, "window": window, "tier": top, "kind": 0, "lines": lines,
                              "ceiling": ceiling},
                       [("defaults", mac_defaults(top, "since xnu-10063")), ("raised", raised)])
    seen_all = bsd_run("macos", runs)
    if isinstance(seen_all, str):
        return seen_all
    changed = {}
    for case, seen in zip(runs, seen_all):
        window, tier = case["window"], case["tier"]
        kind_name, generations = MAC_KINDS[case["kind"]]
        name = (f"{case['fragment']} ({window}) on a Mac of {MAC_MEMORY_GB[tier]} GB {kind_name} "
                f"from {case['start_name']} in {case['shell']}") + (f", {case['situation']}" if "situation" in case else "")
        holds = mac_holds(tier, window, generations[0])
        bsd_common_checks(name, case, seen, refused_ok=not holds, holds=holds)
        if case.get("user") in ("plain", "refused"):
            continue
        # Where this Mac holds the window, every line does its part and
        # exits 0, whatever the first value it asks for.
        if holds and seen["first"]:
            check(seen["first"][0]["rc"] == 0, f"{name}: exit {seen['first'][0]['rc']}: {seen['first'][0]}")
        state = seen["state"]
        for i, line in enumerate(case["lines"]):
            if any(entry.split()[0] == re.search(r"-w (\S+)=", line)[1] for entry in seen["first_log"]):
                changed[case["fragment"], i] = True
        if case["start_name"] == "raised":
            check(not seen["first_log"], f"{name}: wrote {seen['first_log']}")
            # Growth clamped to the room reaches what the Mac holds; before
            # xnu-10063 a maximum above the room stops growth short.
            if "since xnu-10063" in generations:
                check(mac_reaches(state, window, "since xnu-10063") == mac_holds(tier, window, "since xnu-10063"),
                      f"{name}: {state}")
            continue
        for generation in generations:
            if mac_holds(tier, window, generation):
                check(mac_reaches(state, window, generation), f"{name}, {generation}: {state} does not reach the window")
                check(state["net.inet.tcp.autosndbufmax"] >= window, f"{name}, {generation}: sender {state}")
    for fragment, (window, texts) in advice.items():
        for i, line in enumerate(l for l in (texts.get(j) for j in ("macos-sockbuf", "macos-rcvbuf", "macos-sndbuf")) if l):
            check(changed.get((fragment, i)), f"{fragment}: {line!r} changes nothing on any Mac")
    print(f"macos: {len(runs)} runs in {', '.join(BSD_SHELLS)}: {situations(runs)}")
    return None


def freebsd(advice):
    runs = []
    for fragment, (window, texts) in advice.items():
        lines = [texts[i] for i in ("freebsd-sockbuf", "freebsd-recvbuf", "freebsd-sndbuf") if texts.get(i)]
        raised = {n: (v if n == "net.inet.tcp.recvspace" else 2**31 - 1) for n, v in FREEBSD_DEFAULTS.items()}
        for start_name, start in (("defaults", FREEBSD_DEFAULTS), ("raised", raised)):
            for shell in BSD_SHELLS:
                runs.append({"fragment": fragment, "window": window, "start_name": start_name,
                             "start": start, "lines": lines, "shell": shell})
        keys = [re.search(r"sysctl (\S+)=", line)[1] for line in lines]
        local = "# kern.ipc.maxsockbuf=1\n" + "".join(f"{key}={2 * MIB}\n" for key in keys[1:])
        base = {"fragment": fragment, "window": window, "lines": lines}
        bsd_situations(runs, base, (("defaults", FREEBSD_DEFAULTS), ("raised", raised)))
        for situation, files in (("an /etc/sysctl.conf without a last newline", {"/etc/sysctl.conf": "kern.maxfiles=9000"}),
                                 ("an /etc/sysctl.conf.local that sets all but the first key", {"/etc/sysctl.conf.local": local}),
                                 ("an /etc/sysctl.conf.local with comments only",
                                  {"/etc/sysctl.conf.local": "# kern.ipc.maxsockbuf=1\n#net.inet.tcp.recvbuf_max=1\n"})):
            runs.append({**base, "start_name": "defaults", "start": FREEBSD_DEFAULTS, "situation": situation,
                         "files": files, "shell": BSD_SHELLS[len(runs) % len(BSD_SHELLS)]})
    seen_all = bsd_run("freebsd", runs)
    if isinstance(seen_all, str):
        return seen_all
    for case, seen in zip(runs, seen_all):
        window = case["window"]
        name = f"{case['fragment']} ({window}) on FreeBSD from {case['start_name']} in {case['shell']}" \
            + (f", {case['situation']}" if "situation" in case else "")
        bsd_common_checks(name, case, seen, refused_ok=False)
        if case.get("user") in ("plain", "refused"):
            continue
        if seen["first"]:
            check(seen["first"][0]["rc"] == 0, f"{name}: exit {seen['first'][0]['rc']}: {seen['first'][0]}")
        state = seen["state"]
        check(freebsd_reach(state) >= window, f"{name}: {state} grows to {freebsd_reach(state)}")
        check(min(state["net.inet.tcp.sendbuf_max"], eight_ninths(state["kern.ipc.maxsockbuf"])) >= window,
              f"{name}: sender {state}")
        written = writes(seen["first_log"])
        files = case.get("files", {})
        before = files.get("/etc/sysctl.conf", "")
        conf = before + "\n" * (written != [] and before != "" and not before.endswith("\n")) \
            + "".join(f"{key}={new}\n" for key, _, new in written)
        check(seen["first_conf"] == conf, f"{name}: /etc/sysctl.conf {seen['first_conf']!r}, set {written}")
        # At boot /etc/rc.d/sysctl applies the file's lines in order, then
        # /etc/sysctl.conf.local's, whose keys each line names.
        boot = dict(case["start"])
        for line in seen["first_conf"].splitlines():
            key, value = line.split("=")
            if key in boot:
                boot[key] = int(value)
        check(boot == state, f"{name}: at boot {boot}, now {state}")
        local = re.findall(r"^(\S+)=", files.get("/etc/sysctl.conf.local", ""), re.M)
        out = "".join(step["out"] for step in seen["first"])
        named = re.findall(rf"^/etc/sysctl\.conf\.local: {said(case['fragment'])['local']}\r?$", out, re.M)
        check(sorted(named) == sorted(key for key, _, _ in written if key in local),
              f"{name}: names {named} in /etc/sysctl.conf.local: {out!r}")
        if case["start_name"] == "raised":
            check(not written, f"{name}: wrote {written}")
        else:
            check(len(written) == len(case["lines"]), f"{name}: {len(case['lines'])} lines, {written} set")
    print(f"freebsd: {len(runs)} runs in {', '.join(BSD_SHELLS)}: {situations(runs)}")
    return None


def main():
    if len(sys.argv) == 4 and sys.argv[1] in ("--linux-inner", "--bsd-inner"):
        (linux_inner if sys.argv[1] == "--linux-inner" else bsd_inner)(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "read":
        return read_page(*sys.argv[2:])
    if len(sys.argv) != 3 or sys.argv[1] not in ALL:
        sys.exit(f"usage: commands_test.py read PAGE MODULE COMMANDS.json | commands_test.py {'|'.join(ALL)} COMMANDS.json")
    system, commands = sys.argv[1], sys.argv[2]
    reason = None
    if not os.path.exists(commands):
        reason = f"{commands} was not written (the page was not read)"
    else:
        reason = missing_tools()
    if reason:
        print(f"skipped: {reason}")
        return SKIP
    with open(commands) as f:
        advice = {fragment: tuple(entry) for fragment, entry in json.load(f).items()}
    advice = {key: advice[key] for fragment, _, systems in CASES if system in systems
              for key in [fragment] + [f"{fragment}&lang=pl"] * (fragment == POLISH[system])}
    reason = {"linux": linux, "macos": macos, "freebsd": freebsd}[system](advice)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    if reason:
        print(f"skipped: {reason}")
        return SKIP
    return 0


def read_page(page, module, commands):
    """The commands of every case from the commands module, with the words
    of the page beside them, for the tests of each system, in English and,
    for each system's case of POLISH, in Polish; the window and every command the
    page shows must be the module's, and the window the case's."""
    reason = chromium_missing() or (None if shutil.which("node") else "node is not installed")
    if reason:
        print(f"skipped: {reason}")
        return SKIP
    cases = [(fragment, window, "en") for fragment, window, _ in CASES] \
        + [(fragment, window, "pl") for fragment, window, _ in CASES if fragment in POLISH.values()]
    lines = {}
    for language in ("en", "pl"):
        fragments = [fragment for fragment, _, lang in cases if lang == language]
        lines[language] = json.loads(subprocess.run(["node", os.path.join(HERE, "commands.mjs"), module, language,
                                                     *fragments], check=True, capture_output=True, text=True).stdout)
    shown = page_advice(page, [fragment + ("&lang=pl" if language == "pl" else "") for fragment, _, language in cases])
    advice = {}
    for fragment, window, language in cases:
        key = fragment + ("&lang=pl" if language == "pl" else "")
        shown_window, texts = shown[key]
        module_window, module_lines = lines[language][fragment]
        check(module_window == window, f"{key}: the module's window is {module_window}, not {window}")
        check(shown_window == window, f"{key}: the page's window is {shown_window}, not {window}")
        for id, line in module_lines.items():
            check(texts.get(id) == (line or None),
                  f"{key}: the page shows {id} as {texts.get(id)!r}, the commands module gives {line!r}")
            texts[id] = line or None
        advice[key] = (window, texts)
    if failures:
        return 1
    with open(f"{commands}.new", "w") as f:
        json.dump(advice, f, ensure_ascii=False, indent=1)
    os.replace(f"{commands}.new", commands)
    print(f"{len(advice)} cases read from web/commands.js, and shown so by {page}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
