"""The page, opened from disk with nothing beside it in headless chromium
(through chromedriver) or in WebKitGTK (through WebKitWebDriver, under an X
display such as xvfb-run's), in Polish and in English: the reference table
and the bad inputs typed into the fields, every figure and command of the
result read whole at the edges of what TCP can carry, the rates, the
fragment, axe-core in every state, a phone's width, generated hard cases
against the native program, and screenshots.

Usage: /usr/bin/python3 page_test.py [--engine chromium|webkit] okmiar.html CASES_PROGRAM SCREENSHOT_STEM
Writes SCREENSHOT_STEM.png (Polish) and SCREENSHOT_STEM-en.png, and in
chromium a phone's SCREENSHOT_STEM-phone.png and -phone-en.png, with the
rates' chart further down in -phone-chart.png and -phone-en-chart.png. Exits with
77, which CTest reports as skipped, when the engine's browser or driver or
python3-selenium is missing or the driver does not start, and, when all
else passes, when axe-core is missing.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from urllib.parse import quote

SKIPPED = 77

try:
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.common.by import By

    import advice
    import browsers
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIPPED)

NBSP = "\u00a0"
FIELDS = ("mss", "bandwidth", "latency")
GENERATED = 3000

passed = failed = 0


def check(name, condition, detail=""):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok: {name}")
    else:
        failed += 1
        print(f"FAIL: {name}" + (f"\n    {detail}" if detail else ""))


def pl(text):
    """Polish digit grouping, written with _ in the tables: a no-break space."""
    return text.replace("_", NBSP)


def en(text):
    return text.replace("_", ",")


def units(text):
    """A number and its unit, as the page writes them: with a no-break space."""
    return re.sub(r"(\d) (B|MiB|GB|kbit/s|Mbit/s|Gbit/s)(?![\w/])", "\\1" + NBSP + "\\2", text) if text else text


def open_page(driver, page, fragment):
    browsers.open_page(driver, f"file://{page}#{fragment}")


def type_into(driver, field, text):
    browsers.type_over(driver.find_element(By.ID, field), text)


# WebKitGTK's driver types slowly. There, where what a test checks is what
# the page makes of a text rather than how the engine takes keys, an ASCII
# text is put in the field with its input event, as typing would; any other
# text is still typed.
FILL_ASCII = False

FILL = """
const input = document.getElementById(arguments[0]);
input.value = arguments[1];
input.dispatchEvent(new Event('input', { bubbles: true }));
"""


def enter(driver, field, text):
    if FILL_ASCII and text.isascii():
        driver.execute_script(FILL, field, text)
    else:
        type_into(driver, field, text)


def type_all(driver, values):
    for field, text in zip(FIELDS, values):
        enter(driver, field, text)


TEXTS = """
return Object.fromEntries(arguments[0].map((id) => {
  const node = document.getElementById(id);
  return [id, node.closest('[hidden]') ? null : node.textContent];
}));
"""


def texts(driver, ids):
    return driver.execute_script(TEXTS, list(ids))


# The reference table in kbit/s: MSS, bandwidth, latency and the window, or
# the field that is refused.
REFERENCE = [
    ("1460", "1000", "100", "20440"),
    ("1460", "8192", "50", "78840"),
    ("1452", "20480", "30", "119064"),
    ("1500", "2048", "40", "18000"),
    ("1200", "1000", "100", "19200"),
    ("1280", "1000", "100", "20480"),
    ("960", "1000", "100", "19200"),
    ("1500", "10000", "100", "192000"),
    ("1200", "1000", "75", "16800"),
    ("1200", "20000", "15", "57600"),
    ("1200", "250000", "0.3", "16800"),
    ("1460", "1.5", "0.1", "2920"),
    ("1460", "1000", "0", "latency"),
    ("1460", "0", "100", "bandwidth"),
    ("-1460", "1000", "100", "mss"),
    ("-1280", "1000", "100", "mss"),
    ("1460", "1000", "-100", "latency"),
]


def digits(text):
    return "".join(c for c in text if c.isdigit())


def check_reference(driver, page):
    open_page(driver, page, "lang=en")
    for mss, bandwidth, latency, expected in REFERENCE:
        type_all(driver, (mss, bandwidth, latency))
        shown = texts(driver, ["rwin", "stale"] + [f"{f}-message" for f in FIELDS])
        name = f"{mss}, {bandwidth}, {latency}"
        if expected in FIELDS:
            check(f"{name}: refused at the {expected} field, the result marked out of date",
                  shown[f"{expected}-message"] != "" and shown["stale"] != "", shown)
        else:
            check(f"{name}: window {expected}", digits(shown["rwin"]) == expected and not shown["stale"], shown)


# What each field says, whole, for each verdict: field, text typed, the
# Polish message and the English one.
MESSAGES = [
    ("mss", "", "Wpisz MSS w bajtach, np. 1460.", "Enter the MSS in bytes, e.g. 1460."),
    ("mss", "abc", "MSS to jedna liczba całkowita, np. 1460.", "The MSS is one whole number, e.g. 1460."),
    ("mss", "0x5DC", "MSS to jedna liczba całkowita, np. 1460.", "The MSS is one whole number, e.g. 1460."),
    ("mss", "1460.5", "Podaj MSS jako liczbę całkowitą.", "Enter the MSS as a whole number."),
    ("mss", "1e3", "Wpisz MSS bez wykładnika: 1000.", "Enter the MSS without an exponent: 1000."),
    ("mss", "1460E3", "Wpisz MSS bez wykładnika: 1460000.", "Enter the MSS without an exponent: 1460000."),
    ("mss", "1e9", "Wpisz MSS bez wykładnika: 1000000000.", "Enter the MSS without an exponent: 1000000000."),
    ("mss", "1461e0", "Wpisz MSS bez wykładnika: 1461.", "Enter the MSS without an exponent: 1461."),
    # An exponent whose plain number the field refuses gets that number's verdict.
    ("mss", "-1e3", "MSS musi być większy od zera.", "The MSS must be greater than zero."),
    ("mss", "0e5", "MSS musi być większy od zera.", "The MSS must be greater than zero."),
    ("mss", "3e9", "Za duża liczba: MSS ma najwyżej 2_147_483_647.", "Too large: the MSS is at most 2,147,483,647."),
    # Grouping in the page's language is taken (None: no message), in the other's is not.
    ("mss", "1 460", None, "Enter the number without spaces, grouping or invisible characters: 1460."),
    ("mss", "1,460", "Podaj MSS jako liczbę całkowitą.", None),
    ("mss", "1460\u00a0", "Wpisz liczbę bez spacji i znaków niewidocznych: 1460.",
     "Enter the number without spaces, grouping or invisible characters: 1460."),
    ("mss", "\u200b1460", "Wpisz liczbę bez spacji i znaków niewidocznych: 1460.",
     "Enter the number without spaces, grouping or invisible characters: 1460."),
    ("mss", "99999999999", "Za duża liczba: MSS ma najwyżej 2_147_483_647.", "Too large: the MSS is at most 2,147,483,647."),
    ("mss", "0", "MSS musi być większy od zera.", "The MSS must be greater than zero."),
    # Each field's example is one it takes sensibly.
    ("bandwidth", "", "Wpisz przepustowość, np. 100 albo 2,5 Gbit/s.", "Enter the bandwidth, e.g. 100 or 2.5 Gbit/s."),
    ("bandwidth", "inf", "Wpisz jedną liczbę, np. 100 albo 2,5 Gbit/s.", "Enter one number, e.g. 100 or 2.5 Gbit/s."),
    ("bandwidth", "0x10", "Wpisz jedną liczbę, np. 100 albo 2,5 Gbit/s.", "Enter one number, e.g. 100 or 2.5 Gbit/s."),
    # A unit is read; one that is none is named with those that are.
    ("bandwidth", "100 Mbit/s", None, None),
    ("bandwidth", "2,5 G", None, None),
    ("bandwidth", "100 Tbit/s", "Nieznana jednostka „Tbit/s”: wpisz bit/s, kbit/s, Mbit/s albo Gbit/s (także bps, k, M, G).",
     "Unknown unit “Tbit/s”: enter bit/s, kbit/s, Mbit/s or Gbit/s (or bps, k, M, G)."),
    ("bandwidth", "100 MB/s", "„MB/s” to bajty: wpisz bity na sekundę, np. 800 Mbit/s zamiast 100_MB/s.",
     "“MB/s” counts bytes: enter bits per second, e.g. 800 Mbit/s for 100\u00a0MB/s."),
    ("latency", "", "Wpisz czas obiegu w ms, np. 20 albo 0,5.", "Enter the round trip in ms, e.g. 20 or 0.5."),
    ("latency", "20 ms", None, None),
    ("latency", "20 s", "Nieznana jednostka „s”: opóźnienie podaje się w ms, np. 20_ms.",
     "Unknown unit “s”: the latency is in ms, e.g. 20\u00a0ms."),
    ("bandwidth", "1\u202f000", None, "Enter the number without spaces, grouping or invisible characters: 1000."),
    ("bandwidth", "1\u2009000", "Wpisz liczbę bez spacji i znaków niewidocznych: 1000.",
     "Enter the number without spaces, grouping or invisible characters: 1000."),
    ("bandwidth", "1e39", "Za duża liczba: program przyjmuje najwyżej ok. 3,4 × 10³⁸.",
     "Too large: the program takes at most about 3.4 × 10³⁸."),
    ("bandwidth", "1e-50", "Za mała liczba: program odczyta ją jako 0.", "Too small: the program reads it as 0."),
    ("bandwidth", "0", "Wartość musi być większa od zera.", "The value must be greater than zero."),
    ("latency", "nan", "Wpisz jedną liczbę milisekund, np. 20 albo 0,5.", "Enter one number of milliseconds, e.g. 20 or 0.5."),
    ("latency", "1 2", "Wpisz jedną liczbę milisekund, np. 20 albo 0,5.", "Enter one number of milliseconds, e.g. 20 or 0.5."),
    ("latency", "- 100", "Wpisz jedną liczbę milisekund, np. 20 albo 0,5.", "Enter one number of milliseconds, e.g. 20 or 0.5."),
    ("latency", "0." + "0" * 9990 + "1", "Za mała liczba: program odczyta ją jako 0.", "Too small: the program reads it as 0."),
    ("latency", "-100", "Wartość musi być większa od zera.", "The value must be greater than zero."),
    ("rate-window", "abc", "Okno to liczba całkowita bajtów, np. 65535.", "The window is a whole number of bytes, e.g. 65535."),
    ("rate-window", "2000000000", "Okno TCP ma najwyżej 1_073_725_440 B.", "A TCP window is at most 1,073,725,440 B."),
    ("rate-window", "1073725440", None, None),
    ("rate-window", "1073725441", "Okno TCP ma najwyżej 1_073_725_440 B.", "A TCP window is at most 1,073,725,440 B."),
    ("rate-window", "0", "Okno musi być większe od zera.", "The window must be greater than zero."),
    ("loss", "150", "Straty nie mogą przekroczyć 100_%.", "Loss cannot exceed 100%."),
    ("loss", "1%", None, None),
    ("loss", "0,5 %", None, None),
    ("loss", "150 %", "Straty nie mogą przekroczyć 100_%.", "Loss cannot exceed 100%."),
    ("loss", "1 ms", "Nieznana jednostka „ms”: straty podaje się w %, np. 0,5_%.", "Unknown unit “ms”: the loss is in %, e.g. 0.5%."),
    # 0 is no loss, as the empty field is; a loss too small for the
    # program's float is a loss all the same: the page reads it as typed.
    ("loss", "0", None, None),
    ("loss", "-1", "Straty nie mogą być ujemne.", "Loss cannot be negative."),
    ("loss", "1e-50", None, None),
    ("loss", "100", None, None),
    ("loss", "100.1", "Straty nie mogą przekroczyć 100_%.", "Loss cannot exceed 100%."),
    ("loss", "", None, None),
    ("loss", "x", "Wpisz jedną wartość w procentach, np. 0,5 albo 1_%.", "Enter one percentage, e.g. 0.5 or 1%."),
    ("target", "0", "Przepływność musi być większa od zera.", "The throughput must be greater than zero."),
    ("target", "1e-50", "Przepływność musi być większa od zera.", "The throughput must be greater than zero."),
    ("target", "x", "Wpisz jedną liczbę, np. 10 albo 2,5 Mbit/s.", "Enter one number, e.g. 10 or 2.5 Mbit/s."),
    ("target", "10 Mbit/s", None, None),
    ("target", "10 MB/s", "„MB/s” to bajty: wpisz bity na sekundę, np. 800 Mbit/s zamiast 100_MB/s.",
     "“MB/s” counts bytes: enter bits per second, e.g. 800 Mbit/s for 100\u00a0MB/s."),
    ("target", "0.001", None, None),
    ("file", "-5", "Plik musi mieć więcej niż 0 MB.", "The file must be larger than 0 MB."),
    ("file", "100", None, None),
    ("file", "4,7 GiB", None, None),
    ("file", "x", "Wpisz jeden rozmiar, np. 700 albo 4,7_GiB.", "Enter one size, e.g. 700 or 4.7\u00a0GiB."),
    ("file", "1 M", "Nieznana jednostka „M”: rozmiar pliku podaje się w B, kB, MB, GB, TB, KiB, MiB, GiB albo TiB.",
     "Unknown unit “M”: enter the file's size in B, kB, MB, GB, TB, KiB, MiB, GiB or TiB."),
    ("file", "", None, None),
]


def check_messages(driver, page, language):
    open_page(driver, page, f"lang={language}")
    for field, typed, polish, english in MESSAGES:
        enter(driver, field, typed)
        shown = driver.execute_script(
            "return [document.getElementById(arguments[0] + '-message').textContent,"
            " document.getElementById(arguments[0]).getAttribute('aria-invalid')]", field)
        expected = units((pl(polish) if polish else polish) if language == "pl" else english)
        wanted = [expected, "true"] if expected else ["", "false"]
        check(f"{language}: {field} {typed[:20]!r}: the whole message", shown == wanted,
              f"{shown}, expected {wanted!r}")
        # A unit typed set the unit's list: the console's unit sets it back.
        enter(driver, field, {"mss": "1460", "bandwidth": "1000 kbit/s", "latency": "100"}.get(field, ""))
    state = texts(driver, ["rwin", "stale", "mss-message", "loss-message"])
    check(f"{language}: corrected fields bring the window back",
          digits(state["rwin"]) == "20440" and not state["stale"] and not state["mss-message"], state)


# Every output of the result at the edges of what TCP carries, as whole
# texts: MSS, bandwidth and latency in kbit/s, then the Polish texts; None
# is a block that is not shown.
OUTPUTS = ["rwin", "window-note", "segments", "bdp", "scale"]
ROWS = [
    # Up to 65535: no scaling.
    (("1460", "1000", "100"), {
        "rwin": "20_440 B", "window-note": "", "segments": "14 × 1460 B", "bdp": "12_800 B",
        "scale": "niepotrzebne (okno do 65_535 B)"}),
    # A shift count of 1.
    (("1460", "8192", "50"), {
        "rwin": "78_840 B", "window-note": "", "segments": "54 × 1460 B", "bdp": "52_429 B",
        "scale": "przesunięcie 1, mnożnik 2: 65_535 × 2 = 131_070 B"}),
    # A shift count of 14.
    (("1460", "5000000", "1000"), {
        "rwin": "960_002_560 B", "window-note": "", "segments": "657_536 × 1460 B", "bdp": "640_000_000 B",
        "scale": "przesunięcie 14, mnożnik 16_384: 65_535 × 16_384 = 1_073_725_440 B"}),
    # Beyond any shift count: the commands are for the largest window.
    (("1460", "10000000", "1000"), {
        "usable": "1_073_725_440 B", "rwin": "1_920_002_200 B",
        "window-label": "Okno do ustawienia:",
        "window-note": "Żaden stos TCP nie użyje więcej niż 65_535 × 2¹⁴ = 1_073_725_440 B:"
                       " dla tego okna są polecenia.",
        "segments": "1_315_070 × 1460 B = 1_920_002_200 B", "bdp": "1_280_000_000 B",
        "scale": "żadne przesunięcie nie wystarczy (najwyżej 14)"}),
    # Saturated at the 32-bit limit, which is not a window.
    (("1460", "100000000", "1000"), {
        "usable": "1_073_725_440 B", "rwin": "2_147_483_647 B",
        "window-note": "2_147_483_647 to granica 32-bitowej liczby w programie, a nie okno, które jest jeszcze"
                       " większe. Ustaw największe okno TCP: dla niego są polecenia.",
        "segments": "13_150_686 × 1460 B = 19_200_001_560 B", "bdp": "12_800_000_000 B",
        "scale": "żadne przesunięcie nie wystarczy (najwyżej 14)"}),
    # Products of under a byte, and of a few, in figures a person reads.
    (("1460", "1.5", "0.1"), {"rwin": "2920 B", "bdp": "mniej niż 1 B"}),
    (("1460", "10", "1"), {"bdp": "1,28 B"}),
    (("1460", "10", "10"), {"bdp": "12,8 B"}),
    # The exact product of the typed values, where single precision is
    # off: 1, 25 and 100 Gbit/s in kbit/s.
    (("1460", "976562.5", "333.3"), {"bdp": "41_662_500 B"}),
    (("1460", "24414062.5", "100"), {"bdp": "312_500_000 B"}),
    (("1460", "97656250", "300"), {"bdp": "3_750_000_000 B"}),
    # More segments than 32 bits hold.
    (("1", "1e30", "1e30"), {"rwin": "2_147_483_647 B", "segments": "ponad 2_147_483_647"}),
    # Saturated by a huge MSS: the count is 2 all the same.
    (("2147483647", "1000", "100"), {"rwin": "2_147_483_647 B", "segments": "2 × 2_147_483_647 B = 4_294_967_294 B",
                                          "bdp": "12_800 B"}),
]

# The English texts of two rows.
ROWS_EN = [
    (("1460", "1000", "100"), {
        "rwin": "20_440 B", "segments": "14 × 1_460 B", "bdp": "12_800 B",
        "scale": "not needed (window up to 65_535 B)"}),
    (("1460", "8192", "50"), {"scale": "shift count 1, scale factor 2: 65_535 × 2 = 131_070 B"}),
    (("1460", "10000000", "1000"), {
        "window-label": "Window to set:", "usable": "1_073_725_440 B", "rwin": "1_920_002_200 B",
        "window-note": "No TCP stack can use more than 65_535 × 2¹⁴ = 1_073_725_440 B: the commands are"
                       " for that window.",
        "scale": "none is enough (shift count at most 14)"}),
]


def check_rows(driver, page):
    for language, rows, group in (("pl", ROWS, pl), ("en", ROWS_EN, en)):
        open_page(driver, page, f"lang={language}")
        for values, expected in rows:
            type_all(driver, values)
            shown = texts(driver, expected)
            wanted = {k: units(group(v)) if v else v for k, v in expected.items()}
            wrong = {k: (shown[k], v) for k, v in wanted.items() if shown[k] != v}
            check(f"{language}: {', '.join(values)}: every figure and command", not wrong,
                  f"shown, expected: {wrong}")


# What the page tells a user to run, whole, in both languages, in every
# state of each system's advice: Windows' level (the window under normal's
# limit, only the margin above it, the product above it), Linux with and
# without a command, macOS (nothing, under 4 GB only, a raise, tiers that
# cannot hold the window, beyond every Mac), FreeBSD (nothing, maxsockbuf
# alone, every setting). The texts are in advice_expected.json, read and
# checked by hand: regenerate it with
#   advice.py build/web/okmiar.html FRAGMENT... (each with &lang=pl and &lang=en)
# only after reading what changed.
ADVICE_FRAGMENTS = [
    "mss=1460&bw=1000&unit=kbit&rtt=100",      # 20,440 B: nothing anywhere
    "mss=1460&bw=100&unit=mbit&rtt=20",        # 376,680 B: Linux only
    "mss=1460&bw=1000&unit=kbit&rtt=150",      # 29,200 B: Linux's receiver only, its sender allows it
    "mss=1460&bw=1&unit=gbit&rtt=80",          # 15,000,040 B: macOS from 16 GB, 32 GB before xnu-10063, none before xnu-7195
    "mss=1460&bw=1&unit=gbit&rtt=100",         # 18,752,240 B: only the margin above normal
    "mss=1460&bw=1&unit=gbit&rtt=200",         # 37,500,000 B: experimental, beyond every Mac
    "mss=1460&bw=10000000&unit=kbit&rtt=1000",  # beyond TCP: the largest window
    "mss=1000&bw=1000&unit=kbit&rtt=8850",     # 1,700,000 B: FreeBSD's maxsockbuf alone
    "mss=1000&bw=1000&unit=kbit&rtt=15625",    # 3,000,000 B: macOS under 4 GB and before xnu-7195
    "mss=1000&bw=1000&unit=kbit&rtt=19800",    # 3,802,000 B: under 4 GB only since xnu-10063, from 8 GB before xnu-7195
    "mss=1000&bw=1000&unit=kbit&rtt=26042",    # 5,002,000 B: macOS from 4 GB
]
ADVICE_EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "advice_expected.json")


def check_advice(driver, page):
    with open(ADVICE_EXPECTED, encoding="utf-8") as file:
        expected = json.load(file)
    for language in ("pl", "en"):
        for fragment in ADVICE_FRAGMENTS:
            key = f"{fragment}&lang={language}"
            shown = advice.advice(driver, page, key)
            wanted = expected[key]
            wrong = {k: (shown.get(k), v) for k, v in wanted.items() if shown.get(k) != v}
            extra = sorted(set(shown) - set(wanted))
            check(f"{language}: {fragment}: every command and the words around it, whole", not wrong and not extra,
                  f"shown, expected: {wrong}; not expected: {extra}")


# The Windows level on both sides of normal's limit, 16,776,960 B: for the
# window (a count of 2 segments makes it twice the MSS) and for the
# bandwidth-delay product (131070 kbit/s for one second is the limit).
LEVEL_EDGES = [
    ("mss=8388480&bw=1&unit=kbit&rtt=1", None),
    ("mss=8388481&bw=1&unit=kbit&rtt=1", None),
    ("mss=1460&bw=131070&unit=kbit&rtt=1000", None),
    ("mss=1460&bw=131071&unit=kbit&rtt=1000", "netsh interface tcp set global autotuninglevel=experimental"),
]


def check_level_edges(driver, page):
    for fragment, command in LEVEL_EDGES:
        open_page(driver, page, f"{fragment}&lang=en")
        shown = texts(driver, ["netsh-set"])["netsh-set"]
        check(f"{fragment}: the Windows level", shown == command, f"{shown}, expected {command}")


# Beside a figure beyond 3/32 of loss, in each language.
BPL = " — ale powyżej 9,38\u00a0% strat żaden nadawca nie działa według równań: przy mniej niż 4 segmentach w drodze szybką retransmisję zastępują przekroczenia czasu (RFC 5681, 3.2)"
BEN = " — but beyond 9.38% of loss no real sender follows the equations: with under 4 segments in flight, timeouts replace fast retransmit (RFC 5681, 3.2)"

# Rates worked out by hand. The link after headers: an MSS of 1460 B less
# the 12 of time stamps is 1448 B of data in 1448 + 52 + 38 = 1538 B on
# Ethernet, so 10^9 bit/s carries 10^9 x 1448 / 1538 = 941,482,445 bit/s
# of it (without time stamps 1460 / 1538, without Ethernet 1448 / 1500,
# without both 1460 / 1500); 65535 B x 8 / 0.1 s = 5,242,800 bit/s. Reno,
# RFC 5348 with s = 1448 B and R = 0.1 s: 11584 / (0.1 sqrt(2p/3) +
# 1.2 sqrt(3p/8) p (1 + 32p^2)) = 14,174,687 bit/s at 0.01 %, 4,446,341 at
# 0.1 %, 1,301,252 at 1 %, 205,050 at 10 %, 0 at 100 %. CUBIC as Linux
# runs it (web/rates.js, checked against the link bench in rates_test.mjs):
# 27,037,100 bit/s at 0.01 %, above RFC 9438's own 1.0538 x 0.1^0.75 /
# 10^-3 = 187.39 segments a round trip, 21,708,443 bit/s. BBR at 1 %:
# 0.85 x 0.99 and 0.99 of the link, 792,257,477 and 932,067,620 bit/s; at
# 5 % CUBIC's 616,375 to 0.95 of the link; at 30 % CUBIC's alone, 275,664.
RATES = [
    ("mss=1460&bw=1&unit=gbit&rtt=100&win=65535&lang=en", {
        "bandwidth-note": "in the console: 976562.5", "rwin": "18,752,240 B",
        "link-rate": "0.941 Gbit/s", "window-rate": "0.00524 Gbit/s", "loss-rate": "no limit",
        "limit": "The window limits the throughput."}),
    ("mss=1460&bw=1000&unit=mbit&rtt=100&win=65535&lang=en", {
        "bandwidth-note": "in the console: 976562.5", "window-rate": "5.24 Mbit/s", "link-rate": "941 Mbit/s"}),
    ("mss=1460&bw=1000&unit=mbit&rtt=100&loss=1&lang=pl", {
        "loss-rate-label": "Straty (CUBIC)", "loss-rate": "1,49 Mbit/s", "window-rate": "1500 Mbit/s",
        "limit": "Wąskim gardłem są straty pakietów."}),
    ("mss=1460&bw=1000&unit=kbit&rtt=100&lang=pl", {
        "link-rate": "941 kbit/s", "window-rate": "1597 kbit/s", "limit": "Wąskim gardłem jest łącze."}),
    # The headers counted.
    ("mss=1460&bw=1&unit=gbit&rtt=100&ts=0&eth=0&lang=en", {"link-rate": "0.973 Gbit/s",
     "headers-note": "Counted: IPv4 (20 B, RFC 791) and TCP (20 B, RFC 9293)."
                     " Each segment carries 1,460 B of data in 1,500 B on the link."}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&ts=1&eth=0&lang=pl", {"link-rate": "0,965 Gbit/s",
     "headers-note": "Liczone: IPv4 (20 B, RFC 791) i TCP (20 B, RFC 9293), znaczniki czasu (12 B, RFC 7323; zajmują miejsce"
                     " danych w MSS). Segment niesie 1448 B danych na 1500 B w łączu."}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&ts=0&eth=1&lang=en", {"link-rate": "0.949 Gbit/s",
     "headers-note": "Counted: IPv4 (20 B, RFC 791) and TCP (20 B, RFC 9293), Ethernet framing (38 B, IEEE 802.3:"
                     " preamble, SFD, MAC header, FCS and the gap between frames). Each segment carries 1,460 B of data in 1,538 B on the link."}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&lang=pl", {
     "headers-note": "Liczone: IPv4 (20 B, RFC 791) i TCP (20 B, RFC 9293), znaczniki czasu (12 B, RFC 7323; zajmują"
                     " miejsce danych w MSS),"
                     " ramka Ethernetu (38 B, IEEE 802.3: preambuła, SFD, nagłówek MAC, FCS i przerwa między ramkami)."
                     " Segment niesie 1448 B danych na 1538 B w łączu."}),
    # Reno's equation at any loss, in kbit/s of 1024 bits.
    ("mss=1460&bw=1000000&unit=kbit&rtt=100&loss=0,1&cc=reno&lang=pl", {"loss-rate": "4342 kbit/s",
                                                                          "loss-rate-label": "Straty (Reno)"}),
    ("mss=1460&bw=1000000&unit=kbit&rtt=100&loss=1&cc=reno&lang=en", {"loss-rate": "1,271 kbit/s",
                                                                        "loss-rate-label": "Loss (Reno)"}),
    # Beyond 3/32 the equations describe no sender, and at 100 % nothing
    # arrives.
    ("mss=1460&bw=1000000&unit=kbit&rtt=100&loss=9.375&cc=reno&lang=en", {"loss-rate": "217 kbit/s"}),
    ("mss=1460&bw=1000000&unit=kbit&rtt=100&loss=10&cc=reno&lang=en", {"loss-rate": "200 kbit/s" + BEN}),
    ("mss=1460&bw=1000000&unit=kbit&rtt=100&loss=100&cc=reno&lang=pl", {"loss-rate": "0 kbit/s" + BPL,
                                                                          "limit": "Wąskim gardłem są straty pakietów."}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&cc=reno&lang=pl", {"loss-rate": "0,0142 Gbit/s"}),
    # CUBIC as Linux runs it, above RFC 9438's 0.0217 and 0.00445 Gbit/s.
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&lang=en", {"loss-rate": "0.027 Gbit/s",
                                                            "loss-rate-label": "Loss (CUBIC)"}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.1&cc=cubic&lang=en", {"loss-rate": "0.00556 Gbit/s"}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=100&cc=cubic&lang=en", {"loss-rate": "0 Gbit/s" + BEN}),
    # BBR's band, within its thresholds and beyond them.
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=1&cc=bbr&lang=en", {
        "loss-rate-label": "Loss (BBR)", "loss-rate": "0.792 Gbit/s to 0.932 Gbit/s",
        "reach-rate": "0.792 Gbit/s to 0.932 Gbit/s", "limit": "Packet loss limits the throughput."}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=5&cc=bbr&lang=pl", {"loss-rate": "0,000616 Gbit/s do 0,894 Gbit/s",
                                                                "loss-rate-label": "Straty (BBR)"}),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=30&cc=bbr&lang=en", {"loss-rate": "0.000276 Gbit/s" + BEN}),
    # The loss a target bears: 10 Mbit/s from Linux's CUBIC at 0.0401 %
    # (RFC 9438's own window: 0.0281 %); for BBR at 17 Mbit/s, 0.9028 of
    # the link: none for v3, 1 - 0.9028 for v1; 15 Mbit/s, both thresholds;
    # a rate reached beyond where the equations describe a sender.
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=10&lang=pl", {"bearable": "do 0,0401_%", "target-label":
                                                              "Docelowa przepływność (Mbit/s)"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=10&lang=en", {"bearable": "up to 0.0401%", "target-label":
                                                              "Target throughput (Mbit/s)"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=17&cc=bbr&lang=pl", {"bearable": "do 0_% (BBRv3) albo do 9,72_% (BBRv1)"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=15&cc=bbr&lang=en", {"bearable": "up to 2% (BBRv3) or up to 20% (BBRv1)"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=19&lang=en", {
        "bearable": "none: after headers the link carries at most 18.8 Mbit/s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=19&lang=pl", {
        "bearable": "żadne: łącze daje po nagłówkach najwyżej 18,8 Mbit/s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&win=30000&target=10&lang=pl", {
        "bearable": "żadne: okno pozwala na najwyżej 2,4 Mbit/s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&win=30000&target=10&lang=en", {
        "bearable": "none: the window allows at most 2.4 Mbit/s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=0,0001&cc=reno&lang=pl", {"bearable": "ponad 9,38_%, a powyżej równania strat nie opisują rzeczywistego nadawcy"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=0.0001&cc=reno&lang=en", {"bearable": "more than 9.38%, beyond which the loss equations describe no real sender"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&lang=en", {"bearable": None, "file-time": None}),
    # A file's time at the rate reached: 8 x 10^8 bits at 5,557,389 bit/s
    # is 143.9 s; at the link's 18,829,649 bit/s 1 MB takes 0.425 s, 1 GB
    # 424.9 s, 10 GB 4248.6 s and 1 TB 424,862 s; for BBR at 1 %, 100 MB
    # takes 42.9 to 50.5 s.
    ("mss=1460&bw=20&unit=mbit&rtt=100&loss=0.1&file=100&lang=pl", {"file-time": "2\u00a0min 24\u00a0s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1&lang=pl", {"file-time": "0,425\u00a0s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1000&lang=en", {"file-time": "7\u00a0min 5\u00a0s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=10000&lang=en", {"file-time": "1\u00a0h 10\u00a0min"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1000000&lang=pl", {"file-time": "4\u00a0d 22\u00a0h"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&loss=1&cc=bbr&file=100&lang=pl", {"file-time": "42,9\u00a0s do 50,5\u00a0s"}),
    ("mss=1460&bw=20&unit=mbit&rtt=100&loss=1&cc=bbr&file=100&lang=en", {"file-time": "42.9\u00a0s to 50.5\u00a0s"}),
    # Units whatever their case; an unknown one is said.
    ("mss=1460&bw=100&unit=Mbit&rtt=100&lang=en", {"bandwidth-note": "in the console: 97656.25", "unit-message": ""}),
    ("mss=1460&bw=100&unit=GBIT&rtt=100&lang=pl", {"bandwidth-note": "w konsoli: 97656250", "unit-message": ""}),
    ("mss=1460&bw=100&unit=mbps&rtt=100&lang=pl", {
        "bandwidth-note": "kilobit to 1024 bity", "unit-message": "Nieznana jednostka w odnośniku: „mbps”. Przyjęto kbit/s."}),
    ("mss=1460&bw=100&unit=mbps&rtt=100&lang=en", {"unit-message": "Unknown unit in the link: “mbps”. Using kbit/s."}),
    ("mss=1460&bw=2,5&unit=kbit&rtt=100&lang=pl", {"bandwidth-note": "w konsoli: 2.5", "rwin": "2920 B"}),
    ("mss=1460&bw=1,000&unit=kbit&rtt=100&lang=pl", {"bandwidth-note": "w konsoli: 1.000"}),
    ("mss=70000&bw=1000&unit=kbit&rtt=100&lang=en", {
        "mss-message": "", "rwin": "140,000 B",
        "mss-note": "TCP's MSS option has 16 bits: an MSS above 65,535 is never announced."}),
    # The 16-bit MSS option: a warning above it, whole, in both languages.
    ("mss=65535&bw=1000&unit=kbit&rtt=100&lang=pl", {"mss-note": "", "mss-message": ""}),
    ("mss=65536&bw=1000&unit=kbit&rtt=100&lang=pl", {
        "mss-note": "Opcja MSS w TCP ma 16 bitów: MSS ponad 65_535 nie zostanie ogłoszony."}),
    ("mss=65536&bw=1000&unit=kbit&rtt=100&lang=en", {
        "mss-note": "TCP's MSS option has 16 bits: an MSS above 65,535 is never announced."}),
    # White space around a number is no text of the console's: the unit's note stays.
    ("mss=1460&bw=%20100&unit=kbit&rtt=100&lang=pl", {"bandwidth-note": "kilobit to 1024 bity"}),
    # Grouped as the page's language writes numbers: what the console needs.
    ("mss=1460&bw=1,000&unit=kbit&rtt=100&lang=en", {"bandwidth-note": "in the console: 1000", "rwin": "20,440 B"}),
    ("mss=1%20460&bw=1%20000&unit=kbit&rtt=100&lang=pl", {
        "mss-console": "w konsoli: 1460", "bandwidth-note": "w konsoli: 1000", "rwin": "20_440 B"}),
    ("mss=1460&bw=1%C2%A0000&unit=kbit&rtt=100&lang=pl", {"bandwidth-note": "w konsoli: 1000", "rwin": "20_440 B"}),
    ("mss=1460&bw=1%E2%80%AF000,5&unit=kbit&rtt=100&lang=pl", {"bandwidth-note": "w konsoli: 1000.5"}),
    ("mss=1460&bw=1,000&unit=mbit&rtt=100&lang=en", {"bandwidth-note": "in the console: 976562.5"}),
]


def check_rates(driver, page):
    for fragment, expected in RATES:
        open_page(driver, page, fragment)
        shown = texts(driver, expected)
        wanted = {k: units(pl(v)) if v is not None else None for k, v in expected.items()}
        check(f"#{fragment}: rates and notes", shown == wanted, f"shown {shown}, expected {wanted}")
    open_page(driver, page, "lang=en")
    driver.find_element(By.ID, "unscaled").click()
    try:
        browsers.wait_for(driver, "65535 in the rates' window after a click on the unscaled button",
                          "return document.getElementById('rate-window').value === '65535'")
        check("one click puts in 65535", True)
    except TimeoutException as timeout:
        check("one click puts in 65535", False, timeout.msg)


# Every output of the rates, for the fragment's round trip.
RATE_OUTPUTS = ["link-rate", "window-rate", "loss-rate", "reach-rate", "limit", "bearable", "file-time",
                "headers-note", "cc-note", "chart-text"]

CHOOSE = """
const node = document.getElementById(arguments[0]);
node.value = arguments[1];
node.dispatchEvent(new Event('input', { bubbles: true }));
"""


def check_fragment(driver, page):
    open_page(driver, page, "lang=pl")
    entries = driver.execute_script("return history.length")
    type_all(driver, ("1200", "250000", "0,3"))
    type_into(driver, "loss", "0,5")
    fragment = driver.execute_script("return location.hash")
    check("the fragment keeps the inputs",
          fragment == "#mss=1200&bw=250000&unit=kbit&rtt=0%2C3&loss=0%2C5&cc=cubic&ts=1&eth=1&lang=pl", fragment)
    check("the fragment is replaced, not added to the history",
          driver.execute_script("return history.length") == entries, driver.execute_script("return history.length"))
    # Every field, each away from where the page starts it.
    driver.execute_script(CHOOSE, "unit", "mbit")
    driver.execute_script(CHOOSE, "cc", "bbr")
    driver.find_element(By.ID, "ethernet").click()
    driver.find_element(By.ID, "timestamps").click()
    browsers.wait_for(driver, "both boxes cleared by a click each",
                      "return !document.getElementById('ethernet').checked"
                      " && !document.getElementById('timestamps').checked")
    for field, typed in (("rate-window", "30000"), ("target", "0,5"), ("file", "12")):
        type_into(driver, field, typed)
    fragment = driver.execute_script("return location.hash")
    check("the fragment keeps every field", fragment == "#mss=1200&bw=250000&unit=mbit&rtt=0%2C3&win=30000&loss=0%2C5"
          "&cc=bbr&ts=0&eth=0&target=0%2C5&file=12&lang=pl", fragment)
    before = texts(driver, OUTPUTS + RATE_OUTPUTS)
    driver.switch_to.new_window("tab")
    open_page(driver, page, fragment[1:])
    after = texts(driver, OUTPUTS + RATE_OUTPUTS)
    check("the link opened anew shows the same page", after == before and digits(after["rwin"]) == "14064000"
          and after["bearable"], f"{before} / {after}")
    # A link that names fewer fields, opened in the same tab: every field it
    # does not name is as the page starts it, and stays out of the fragment.
    driver.execute_script("location.hash = arguments[0]", "mss=1460&bw=1000&rtt=100&lang=en")
    browsers.wait_for(driver, "the page in English after the fragment changed",
                      "return document.documentElement.lang === 'en'")
    shown = driver.execute_script(
        "return [['rate-window', 'loss', 'target', 'file', 'unit', 'cc'].map((id) => document.getElementById(id).value),"
        " ['timestamps', 'ethernet'].map((id) => document.getElementById(id).checked), location.hash]")
    check("a link sets the fields it names and empties the others", shown == [
        ["", "", "", "", "kbit", "cubic"], [True, True], "#mss=1460&bw=1000&unit=kbit&rtt=100&cc=cubic&ts=1&eth=1&lang=en"],
        shown)
    driver.close()
    driver.switch_to.window(driver.window_handles[0])

    hostile = "&".join([
        "mss=" + quote("<img src=x onerror=window.owned=1>"), "bw=" + "9" * 10000, "unit=constructor",
        "rtt=" + quote('"><script>window.owned=1</script>'), "lang=__proto__", "evil=1", "__proto__=x",
    ])
    open_page(driver, page, hostile)
    state = driver.execute_script(
        "return [window.owned === undefined, document.querySelectorAll('img, main script').length,"
        " document.getElementById('unit').value, document.documentElement.lang,"
        " document.getElementById('mss-message').textContent, document.getElementById('bandwidth-message').textContent]")
    check("a hostile fragment gets the usual messages and breaks nothing",
          state[:4] == [True, 0, "kbit", "en"] and state[4] and state[5], state)


def language_only(texts_file):
    """For each language, the phrases of the other language's texts (16
    characters or more between figures and markup) that none of its own
    texts holds."""
    with open(texts_file, encoding="utf-8") as f:
        tables = json.load(f)
    def phrases(value):
        if isinstance(value, dict):
            return {p for v in value.values() for p in phrases(v)}
        if isinstance(value, list):
            return {p for v in value for p in phrases(v)}
        return {part.strip() for part in re.split(r"\{\d\}|<[^>]*>|&[a-z]+;", value) if len(part.strip()) >= 16}
    own = {language: phrases(tables[language]) for language in ("pl", "en")}
    whole = {language: json.dumps(tables[language], ensure_ascii=False) for language in ("pl", "en")}
    return {language: {p for p in own[other] if p not in whole[language]}
            for language, other in (("pl", "en"), ("en", "pl"))}


def check_language_leaks(driver, page):
    """Every state of the tables above, in both languages: no text of the
    other language shows."""
    foreign = language_only(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../web/texts.json"))
    states = sorted({re.sub(r"&?lang=\w+", "", fragment) for fragment, _ in RATES}
                    | {re.sub(r"&?lang=\w+", "", row[0]) for row in CHARTS})
    for language in ("pl", "en"):
        leaks = []
        for state in states:
            open_page(driver, page, f"{state}&lang={language}")
            shown = driver.execute_script("return document.body.innerText + ' ' + document.getElementById('chart').textContent")
            leaks += [(state, phrase) for phrase in foreign[language] if phrase in shown]
        check(f"{language}: in {len(states)} states, no text of the other language", not leaks, leaks[:5])


def check_languages(driver, page):
    open_page(driver, page, "")
    check("an English browser gets the page in English", driver.execute_script(
        "return document.documentElement.lang") == "en")
    if browsers.has_cdp(driver):
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "Object.defineProperty(navigator, 'languages', { get: () => ['pl-PL', 'pl', 'en'] });"})
        open_page(driver, page, "")
        shown = driver.execute_script("return [document.documentElement.lang, document.title,"
                                      " document.querySelector('label[for=mss]').textContent]")
        check("a Polish browser gets the page in Polish",
              shown == ["pl", "OKMIAR: jakie okno odbioru TCP (RWIN) ustawić", "MSS (bajty)"], shown)
    open_page(driver, page, "lang=pl")
    driver.find_element(By.CSS_SELECTOR, "[data-language=en]").click()
    browsers.wait_for(driver, "the page in English after a click on the switch",
                      "return document.documentElement.lang === 'en'")
    shown = driver.execute_script("return [document.documentElement.lang, location.hash.endsWith('lang=en'),"
                                  " document.getElementById('stale').textContent,"
                                  " document.querySelector('[data-text=apply_heading]').textContent,"
                                  " [...document.querySelectorAll('.copy')].every((b) => b.textContent === 'Copy')]")
    check("the switch turns the whole page to English", shown == ["en", True, "", "How to set the window", True], shown)


# The tools that a part of the test needed and did not find: the rest
# runs, and the test fails if any of it fails, else is skipped, not passed.
missing = set()


def axe_state(driver, name):
    reason = browsers.axe_missing()
    if reason:
        missing.add(reason)
        print(f"skipped: axe-core, {name}: {reason}")
        return
    violations = browsers.axe(driver)
    check(f"axe-core: no violations, {name}", not violations, json.dumps(violations, ensure_ascii=False)[:2000])


def check_accessibility(driver, page):
    states = {
        "valid": "mss=1460&bw=1000&rtt=100",
        "errors": "mss=1e3&bw=1%C2%A0000&rtt=-1&loss=200",
        "beyond any factor": "mss=1460&bw=10000000&rtt=1000",
    }
    widths = [(760, 1120), (390, 844)] if browsers.has_cdp(driver) else [(760, 1120)]
    for scheme in ("light", "dark"):
        if not browsers.color_scheme(driver, scheme):
            print(f"skipped: axe-core in the {scheme} scheme (this engine shows it only when started so)")
            continue
        for width, height in widths:
            driver.set_window_size(width, height)
            for language in ("pl", "en"):
                for state, fragment in states.items():
                    open_page(driver, page, f"{fragment}&lang={language}")
                    axe_state(driver, f"{scheme}, {width} px, {language}, {state}")
    browsers.color_scheme(driver, "light")
    driver.set_window_size(760, 1120)
    check("the messages are polite live regions, in the accessibility tree while empty", driver.execute_script(
        "return [...document.querySelectorAll('.message')].every((m) => m.getAttribute('aria-live') === 'polite'"
        " && getComputedStyle(m).display !== 'none') && !document.querySelector('[role=alert]')"))
    check("bandwidth and latency get a decimal keypad", driver.execute_script(
        "return ['bandwidth', 'latency', 'loss'].every((f) => document.getElementById(f).inputMode === 'decimal')"))


# Layout shifts as CLS counts them: not those right after the user's input.
LAYOUT_SHIFTS = """
window.shifts = 0;
window.countShifts = (entries) => entries.forEach((e) => (window.shifts += e.hadRecentInput ? 0 : e.value));
window.shiftObserver = new PerformanceObserver((list) => countShifts(list.getEntries()));
shiftObserver.observe({ type: 'layout-shift', buffered: true });
"""

# Where the headline window, the fields and the messages are, in CSS pixels.
GEOMETRY = """
const box = (node) => { const b = node.getBoundingClientRect(); return [b.top, b.bottom]; };
return { height: innerHeight, window: box(document.querySelector('.beyond') ? document.getElementById('usable') : document.getElementById('rwin')),
         inputs: ['mss', 'bandwidth', 'latency'].map((id) => box(document.getElementById(id))),
         scroll: document.documentElement.scrollTop };
"""


def check_fold(driver, page):
    """On a phone, the window shows without scrolling, with the default values
    and with a message under a field; the fields sit close together."""
    for width, height in ((390, 844), (375, 667)):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
        for language in ("pl", "en"):
            for state, fragment in (("the defaults", "mss=1460&bw=1000&rtt=100"), ("a message", "mss=1460&bw=1000&rtt=x"),
                                    ("beyond TCP's limit", "mss=1460&bw=10000000&rtt=1000")):
                open_page(driver, page, f"{fragment}&lang={language}")
                where = driver.execute_script(GEOMETRY)
                top, bottom = where["window"]
                check(f"{width} x {height}, {language}, {state}: the window in view without scrolling",
                      0 <= top and bottom <= where["height"] and where["scroll"] == 0, where)
                if state == "the defaults":
                    gaps = [below[0] - above[1] for above, below in zip(where["inputs"], where["inputs"][1:])]
                    check(f"{width} x {height}, {language}: stacked fields at most 44 px apart",
                          all(0 <= gap <= 44 for gap in gaps), gaps)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


# Every command block, whole: nothing beyond its box, no sideways scrolling.
COMMAND_BOXES = """
return [...document.querySelectorAll('.command:not([hidden]) pre')].map((pre) => {
  const code = pre.querySelector('code'), box = pre.getBoundingClientRect(), button = pre.nextElementSibling.getBoundingClientRect();
  return { id: code.id, cut: pre.scrollWidth > pre.clientWidth || box.right > document.documentElement.clientWidth
           || button.right > document.documentElement.clientWidth,
           scrolls: ['auto', 'scroll'].includes(getComputedStyle(pre).overflowX), lines: code.textContent.split('\\n').length };
});
"""


def check_command_wrapping(driver, page):
    if not browsers.has_cdp(driver):
        print("skipped: commands at 320 px (this engine's window is never narrower than 447 px)")
    for width in (320, 1280) if browsers.has_cdp(driver) else (1280,):
        driver.set_window_size(width, 900)
        for fragment in ("mss=1460&bw=1&unit=gbit&rtt=100", "mss=1460&bw=10000000&rtt=1000"):
            open_page(driver, page, f"{fragment}&lang=pl")
            blocks = driver.execute_script(COMMAND_BOXES)
            bad = [b for b in blocks if b["cut"] or b["scrolls"] or b["lines"] != 1]
            check(f"{width} px, {fragment}: every command wraps whole, copied as one line", blocks and not bad, bad)
    driver.set_window_size(760, 1120)


# The clipboard, kept by the page's test: what each copy button writes.
CAPTURE_CLIPBOARD = """
window.copiedTexts = [];
Object.defineProperty(navigator, 'clipboard', { configurable: true,
  value: { writeText: async (text) => { window.copiedTexts.push(text); } } });
"""


# Where each shown copy button is on the page, in CSS pixels.
COPY_BOXES = """
return [...document.querySelectorAll('.command:not([hidden]) .copy')].map((b) => {
  const box = b.getBoundingClientRect();
  return [box.left + scrollX, box.top + scrollY, box.width, box.height];
});
"""

REG = "reg add HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters /v "


def check_copy_buttons(driver, page):
    for language, name, expected in (
            ("en", "Copy the netsh (experimental) command", "netsh interface tcp set global autotuninglevel=experimental"),
            ("pl", "Kopiuj polecenie reg Tcp1323Opts",
             REG + "Tcp1323Opts /t REG_DWORD /d 3 /f")):
        open_page(driver, page, f"mss=1460&bw=1&unit=gbit&rtt=200&lang={language}")
        driver.execute_script(CAPTURE_CLIPBOARD)
        buttons = driver.find_elements(By.CSS_SELECTOR, ".command:not([hidden]) .copy")
        names = [b.get_attribute("aria-label") for b in buttons]
        check(f"{language}: each copy button has a name of its own", len(set(names)) == len(names) and name in names,
              names)
        copied, wrong, moved = [], [], []
        boxes = driver.execute_script(COPY_BOXES)
        for button in buttons:
            driver.execute_script("arguments[0].scrollIntoView({ block: 'center' })", button)
            label = button.get_attribute("aria-label")
            before = driver.execute_script("return window.copiedTexts.length")
            button.click()
            code = driver.execute_script("return arguments[0].previousElementSibling.textContent", button)
            try:
                # The click's own copy; by then the button says "copied"
                # (for 1.5 s), which must move nothing.
                text = browsers.wait_for(driver, f"a new text in the clipboard after a click on {label!r}",
                                         "return window.copiedTexts.length > arguments[0]"
                                         " && [window.copiedTexts.at(-1)]", before)[0]
            except TimeoutException as timeout:
                copied.append(None)
                wrong.append((label, timeout.msg, code))
                break
            copied.append(text)
            if text != code:
                wrong.append((label, text, code))
            now = driver.execute_script(COPY_BOXES)
            if now != boxes:
                moved.append((label, [(b, n) for b, n in zip(boxes, now) if b != n][:3]))
        check(f"{language}: each copy button copies its own command", not wrong, wrong)
        check(f"{language}: a copy moves no command on the page", not moved, moved)
        check(f"{language}: {name!r} copies {expected!r}", copied[names.index(name)] == expected,
              copied[names.index(name)])
        status = driver.execute_script(
            "const s = document.getElementById('copied'); return [s.textContent, s.getAttribute('aria-live')]")
        check(f"{language}: the copy is announced politely", status == [
            "Copied" if language == "en" else "Skopiowano", "polite"], status)


# A unit typed into a field: the fragment's text (each typed unit also as a
# text in the unit's list) and the outputs it gives, or the same outputs as
# the fragment beside it. The bandwidth's list follows the unit typed.
UNITS = [
    ("mss=1460&bw=100%20Mbit/s&unit=kbit&rtt=100&lang=en", {"unit": "mbit", "bandwidth-note": "in the console: 97656.25"}),
    ("mss=1460&bw=100M&unit=gbit&rtt=100&lang=en", {"unit": "mbit", "bandwidth-note": "in the console: 97656.25"}),
    ("mss=1460&bw=2,5%C2%A0Gbit/s&unit=kbit&rtt=100&lang=pl", {"unit": "gbit", "bandwidth-note": "w konsoli: 2441406.25"}),
    ("mss=1460&bw=2.5G&rtt=100&lang=en", {"unit": "gbit", "bandwidth-note": "in the console: 2441406.25"}),
    ("mss=1460&bw=800%20kbit/s&unit=gbit&rtt=100&lang=en", {"unit": "kbit", "bandwidth-note": "in the console: 800"}),
    # bit/s, which the list lacks, leaves it.
    ("mss=1460&bw=1024000%20bps&unit=mbit&rtt=100&lang=en", {"unit": "mbit", "bandwidth-note": "in the console: 1000",
                                                            "rwin": "20,440 B"}),
    ("mss=1460&bw=1000&rtt=20%20ms&lang=en", {"latency-note": "in the console: 20", "latency-message": ""}),
]
SAME_AS = [
    ("mss=1460&bw=100%20Mbit/s&unit=kbit&rtt=100", "mss=1460&bw=100&unit=mbit&rtt=100"),
    ("mss=1460&bw=1000&unit=mbit&rtt=100&loss=1%25", "mss=1460&bw=1000&unit=mbit&rtt=100&loss=1"),
    ("mss=1460&bw=1000&unit=mbit&rtt=100&loss=0,5%C2%A0%25", "mss=1460&bw=1000&unit=mbit&rtt=100&loss=0,5"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&target=0.01%20Gbit/s", "mss=1460&bw=20&unit=mbit&rtt=100&target=10"),
    ("mss=1460&bw=20000&unit=kbit&rtt=100&target=10%20Mbit/s", "mss=1460&bw=20000&unit=kbit&rtt=100&target=9765.625"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1%20GB", "mss=1460&bw=20&unit=mbit&rtt=100&file=1000"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=700%20MB", "mss=1460&bw=20&unit=mbit&rtt=100&file=700"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=4.7%20GiB", "mss=1460&bw=20&unit=mbit&rtt=100&file=5046.5865728"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1%20KiB", "mss=1460&bw=20&unit=mbit&rtt=100&file=0.001024"),
    ("mss=1460&bw=20&unit=mbit&rtt=100&file=1%20TB", "mss=1460&bw=20&unit=mbit&rtt=100&file=1000000"),
]


def check_units(driver, page):
    for fragment, expected in UNITS:
        open_page(driver, page, fragment)
        shown = texts(driver, [k for k in expected if k != "unit"])
        if "unit" in expected:
            shown["unit"] = driver.execute_script("return document.getElementById('unit').value")
        wanted = {k: units(v) for k, v in expected.items()}
        check(f"#{fragment}: the unit typed is read", shown == wanted, f"shown {shown}, expected {wanted}")
    outputs = OUTPUTS + RATE_OUTPUTS + ["target-label"]
    for language in ("pl", "en"):
        for typed, plain in SAME_AS:
            open_page(driver, page, f"{plain}&lang={language}")
            wanted = texts(driver, outputs)
            open_page(driver, page, f"{typed}&lang={language}")
            shown = texts(driver, outputs)
            messages = driver.execute_script("return [...document.querySelectorAll('.message')].map((m) => m.textContent).join('')")
            check(f"{language}: #{typed} gives what #{plain} does", shown == wanted and not messages,
                  f"{messages!r}: {shown} / {wanted}")


# A link that names only some fields: the console's three it leaves out
# open with their starting values, the optional ones stay empty.
def check_fragment_defaults(driver, page):
    for fragment, values, window in (("bw=100&unit=mbit&rtt=20&lang=en", ["1460", "100", "20"], "376,680 B"),
                                      ("mss=1200&lang=pl", ["1200", "1000", "100"], "19_200 B")):
        open_page(driver, page, fragment)
        shown = driver.execute_script(
            "return [['mss', 'bandwidth', 'latency', 'rate-window', 'loss', 'target', 'file'].map((id) =>"
            " document.getElementById(id).value), document.getElementById('rwin').textContent,"
            " document.getElementById('stale').textContent]")
        wanted = [values + ["", "", "", ""], units(pl(window)), ""]
        check(f"#{fragment}: the console's fields it leaves out as the page opens them", shown == wanted,
              f"{shown}, expected {wanted}")


# Figures far beyond any link in powers of ten, in each language's decimal.
BIG_FIGURES = [
    ("mss=1460&bw=1e20&unit=kbit&rtt=100&lang=pl", {"bdp": "1,28 × 10²¹\u00a0B", "link-rate": "9,41 × 10¹⁹\u00a0kbit/s"}),
    ("mss=1460&bw=1e20&unit=kbit&rtt=100&lang=en", {"bdp": "1.28 × 10²¹\u00a0B", "link-rate": "9.41 × 10¹⁹\u00a0kbit/s"}),
    # 12 digits are still written out.
    ("mss=1460&bw=7812500&unit=kbit&rtt=1000&lang=en", {"bdp": "1,000,000,000 B"}),
]


def check_big_figures(driver, page):
    for fragment, expected in BIG_FIGURES:
        open_page(driver, page, fragment)
        shown = texts(driver, expected)
        wanted = {k: units(v) for k, v in expected.items()}
        check(f"#{fragment}: figures a person can read", shown == wanted, f"shown {shown}, expected {wanted}")


# Polish puts a no-break space before %, English none, wherever a
# percentage shows: the rates, the loss's messages, the check.
def check_percent_typography(driver, page):
    for language, pattern in (("pl", r"\d\u00a0%"), ("en", r"\d%")):
        wrong = r"\d%" if language == "pl" else r"\d[ \u00a0]%"
        open_page(driver, page, f"mss=1460&bw=20&unit=mbit&rtt=100&loss=1&target=10&cc=bbr&lang={language}")
        shown = driver.execute_script("return document.body.innerText")
        check(f"{language}: one way to write a percentage", re.search(pattern, shown) and not re.search(wrong, shown),
              re.findall(r".{20}\d[ \u00a0]?%", shown)[:5])


# On a desktop the three labels of the link's fields line up, in either
# language, whichever note wraps below its label.
def check_label_alignment(driver, page):
    for width in (760, 1000):
        driver.set_window_size(width, 1120)
        for language in ("pl", "en"):
            open_page(driver, page, f"lang={language}")
            tops = driver.execute_script(
                "return ['mss', 'bandwidth', 'latency'].map((id) => document.querySelector(`label[for=${id}]`).getBoundingClientRect().top)")
            check(f"{language} at {width} px: the labels of the three fields in one line", max(tops) - min(tops) < 1, tops)
    driver.set_window_size(760, 1120)


# While a field of the link is wrong, the rates' notes of its figures are
# out of date with the window; a wrong field of the rates leaves them.
STALE_NOTES = """
return ['rate-window-note', 'headers-note', 'cc-note'].map((id) =>
  getComputedStyle(document.getElementById(id)).textDecorationLine.includes('line-through'));
"""


def check_stale_notes(driver, page):
    open_page(driver, page, "mss=1460&bw=1000&rtt=100&lang=en")
    for field, typed, struck in (("latency", "x", True), ("latency", "100", False), ("loss", "x", False),
                                 ("loss", "", False), ("mss", "", True)):
        type_into(driver, field, typed)
        shown = driver.execute_script(STALE_NOTES)
        check(f"{field} {typed!r}: the rates' notes out of date just with the link", shown == [struck] * 3, shown)


def check_stale(driver, page):
    open_page(driver, page, "mss=1460&bw=1000&rtt=100&loss=1&lang=pl")
    before = texts(driver, ["link-rate", "window-rate", "loss-rate", "limit"])
    for field, typed in (("loss", "x"), ("rate-window", "abc")):
        type_into(driver, field, typed)
        shown = driver.execute_script(
            "return [document.getElementById('rates-stale').textContent, document.getElementById('rates').className]")
        after = texts(driver, before)
        check(f"a wrong {field} field marks the rates out of date, in words",
              shown == ["Popraw zaznaczone pole: przepływności dotyczą ostatnich poprawnych wartości.", "stale"]
              and after == before, [shown, after, before])
        type_into(driver, field, "1" if field == "loss" else "")
    check("corrected, the rates are current again", texts(driver, ["rates-stale"])["rates-stale"] == "")
    enabled = "return [...document.querySelectorAll('#apply .copy')].map((b) => !b.disabled)"
    check("the copy buttons are on while the commands are current", all(driver.execute_script(enabled)))
    type_into(driver, "loss", "")
    check("an empty loss field gives no message and is not marked invalid", driver.execute_script(
        "return [document.getElementById('loss-message').textContent, document.getElementById('loss')"
        ".getAttribute('aria-invalid')]") == ["", "false"])
    type_into(driver, "latency", "x")
    check("a wrong field of the link turns off every copy button of its stale commands",
          not any(driver.execute_script(enabled)))
    check("the stale text, whole", texts(driver, ["stale"])["stale"]
          == "Popraw zaznaczone pole: wynik dotyczy ostatnich poprawnych wartości.")
    open_page(driver, page, "mss=1460&bw=1000&rtt=100&lang=en")
    type_into(driver, "latency", "x")
    check("the stale text in English, whole", texts(driver, ["stale"])["stale"]
          == "Correct the marked field: the result is for the last valid values.")
    open_page(driver, page, "mss=x&bw=1000&rtt=100&lang=pl")
    check("the waiting text in Polish, whole", texts(driver, ["stale"])["stale"]
          == "Wynik pojawi się, gdy wszystkie trzy pola będą poprawne.")
    open_page(driver, page, "mss=x&bw=1000&rtt=100&lang=en")
    shown = driver.execute_script(
        "return [document.getElementById('stale').textContent, document.getElementById('result').className,"
        " getComputedStyle(document.querySelector('#result dl')).textDecorationLine,"
        " getComputedStyle(document.querySelector('#result dl')).visibility]")
    check("a link opened with a wrong field waits, with nothing struck through",
          shown == ["The result shows once all three fields are valid.", "waiting", "none", "hidden"], shown)


# How out of date each part looks, both ways: whether the result's and the
# rates' figures are struck through, the chart drawn in the muted colour,
# and the copy buttons of the commands on.
LOOK = """
const struck = (selector) => getComputedStyle(document.querySelector(selector)).textDecorationLine.includes('line-through');
return { result: struck('#result dl') && struck('#result .window'), rates: struck('#rates dl'),
         chart: struck('#chart-text') && getComputedStyle(document.querySelector('#chart .reach')).stroke
                === getComputedStyle(document.querySelector('#loss-note')).color,
         copy: [...document.querySelectorAll('#apply .copy')].every((b) => !b.disabled) };
"""

# Field and text typed, then which parts look out of date; the link's
# fields mark everything, the rates' own fields only the rates and chart.
STALE_LOOKS = [
    ("latency", "100", {"result": False, "rates": False, "chart": False, "copy": True}),
    ("latency", "x", {"result": True, "rates": True, "chart": True, "copy": False}),
    ("latency", "100", {"result": False, "rates": False, "chart": False, "copy": True}),
    ("loss", "200", {"result": False, "rates": True, "chart": True, "copy": True}),
    ("loss", "1", {"result": False, "rates": False, "chart": False, "copy": True}),
    ("rate-window", "0", {"result": False, "rates": True, "chart": True, "copy": True}),
    ("rate-window", "30000", {"result": False, "rates": False, "chart": False, "copy": True}),
    ("mss", "", {"result": True, "rates": True, "chart": True, "copy": False}),
    ("mss", "1460", {"result": False, "rates": False, "chart": False, "copy": True}),
]


def after_frame(driver, script, *arguments):
    """The script's value once the page has drawn its next frames: the
    chart is drawn once a frame."""
    driver.set_script_timeout(120)
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1], args = [...arguments].slice(0, -1);"
        f" requestAnimationFrame(() => requestAnimationFrame(() => done((function () {{ {script} }}).apply(null, args))));",
        *arguments)


def check_stale_look(driver, page):
    open_page(driver, page, "mss=1460&bw=1000&rtt=100&lang=en")
    for field, typed, expected in STALE_LOOKS:
        type_into(driver, field, typed)
        shown = after_frame(driver, LOOK)
        check(f"{field} {typed!r}: out of date just where a field is wrong", shown == expected,
              f"{shown}, expected {expected}")


# The chart as drawn: the plot's frame, the decades of the rate axis with
# their labels, each line's points and each mark's place and label.
CHART = """
const svg = document.getElementById('chart');
const points = (node) => node ? [...node.getAttribute('d').matchAll(/(-?[\\d.]+) (-?[\\d.]+)/g)].map((m) => [+m[1], +m[2]]) : null;
const paths = [...svg.querySelectorAll('path.grid')].map((p) => p.getAttribute('d'));
return {
  frame: paths.find((d) => /V.*H/.test(d)),
  decades: paths.filter((d) => /^M[\\d.]+ [\\d.]+H[\\d.]+$/.test(d)).map((d) => +d.split(/[ H]/)[1]),
  decadeLabels: [...svg.querySelectorAll('text[text-anchor=end]')].map((t) => t.textContent),
  lines: Object.fromEntries(['by-link', 'by-window', 'by-loss', 'reach'].map((c) => [c, points(svg.querySelector('.' + c))])),
  marks: [...svg.querySelectorAll('path.mark')].map((p) => points(p)[0][0]),
  labels: [...svg.querySelectorAll('.label')].map((t) => t.textContent),
  text: document.getElementById('chart-text').textContent,
  name: [svg.getAttribute('role'), svg.getAttribute('aria-label'), svg.getAttribute('aria-describedby')],
  drawn: svg.childElementCount,
};
"""

SUPERSCRIPTS = str.maketrans("⁰¹²³⁴⁵⁶⁷⁸⁹⁻", "0123456789-")
LARGEST = 1073725440


def decade_value(label, language):
    """A label of the rate axis as a number: 10⁻⁵, 0,001 or 1,000."""
    if label.startswith("10") and label[2:3] in tuple("⁰¹²³⁴⁵⁶⁷⁸⁹⁻"):
        return 10.0 ** int(label[2:].translate(SUPERSCRIPTS))
    return float(label.replace(NBSP, "").replace(",", "." if language == "pl" else ""))


def chart_scales(chart, language):
    """The chart's axes as functions: window in bytes to x, rate in the
    bandwidth's unit to y, from the frame and the labelled decades."""
    import math
    left, top, bottom, right = (float(v) for v in re.findall(r"[\d.]+", chart["frame"]))
    (y0, y1) = chart["decades"][0], chart["decades"][-1]
    (v0, v1) = (math.log10(decade_value(t, language)) for t in (chart["decadeLabels"][0], chart["decadeLabels"][len(chart["decades"]) - 1]))
    x = lambda bytes_: left + (right - left) * math.log(bytes_ / 1024) / math.log(LARGEST / 1024)
    y = lambda rate: y0 + (y1 - y0) * (math.log10(rate) - v0) / (v1 - v0)
    return x, y


def along(line, at):
    """The y of a straight line (its first and last points) at x."""
    (x0, y0), (x1, y1) = line[0], line[-1]
    return y0 + (y1 - y0) * (at - x0) / (x1 - x0)


# Fragment; the link's limit after headers and the band one connection
# reaches (low and high, the same but for BBR), in the bandwidth's unit;
# the loss's line and CUBIC's other term, or None; the window where the
# reach meets its cap (None where that is off the chart); the console's
# window and the window the rates use, in bytes, with the rate it allows;
# the rate axis's first and last decades; the marks and the text, whole (_
# groups digits as the language does). Worked out by hand as in RATES:
# 1 Gbit/s carries 0.941482 Gbit/s of data, 1000 kbit/s 941.482 kbit/s; a
# window of 1 KiB allows 81,920 bit/s each 100 ms.
def same_figures(shown, wanted):
    """The same text, its figures within 0.1 % of each other: Linux's CUBIC
    is a simulation of many losses, and JavaScript leaves Math.log and
    Math.cbrt to each engine's own rounding, which moves the figure by a
    few parts in 10,000 (337,780 B in WebKit, 337,940 in chromium)."""
    number = r"\d[\d,.\u00a0]*\d|\d"
    if re.sub(number, "#", shown) != re.sub(number, "#", wanted):
        return False
    # Each figure as its digits alone, with the same count of them.
    digits = lambda n: re.sub(r"\D", "", n)
    return all(len(digits(a)) == len(digits(b)) and abs(int(digits(a)) - int(digits(b))) <= 1e-3 * int(digits(b))
               for a, b in zip(re.findall(number, shown), re.findall(number, wanted)))


CHARTS = [
    ("mss=1460&bw=1&unit=gbit&rtt=100&win=30000&lang=pl", 0.941482, (0.941482, 0.941482), (None, None), 11768531,
     (18752240, 30000, 0.0024), (-5, 0),
     ["bez skalowania: 65_535 B", "iloczyn: 12_500_000 B", "RWIN: 18_752_240 B", "wpisane okno: 30_000 B"],
     "Od 11_768_531 B wzwyż łącze ogranicza przepływność do 0,941 Gbit/s; poniżej ogranicza ją okno."),
    ("mss=1460&bw=1000&unit=kbit&rtt=100&lang=en", 941.482, (941.482, 941.482), (None, None), 12051,
     (20440, 20440, 20440 * 80 / 1024), (1, 3),
     ["unscaled: 65_535 B", "BDP: 12_800 B", "RWIN: 20_440 B"],
     "From 12_051 B on, the link limits the throughput to 941 kbit/s; below it, the window does."),
    # Linux's CUBIC caps below the link at 0.01 %, Reno's figure below it;
    # Reno alone; BBR's band.
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&lang=en", 0.941482, (0.0270371, 0.0270371), (0.0270371, 0.0141747),
     337940, (18752240, 18752240, 1.5001792), (-5, 0),
     ["unscaled: 65_535 B", "BDP: 12_500_000 B", "RWIN: 18_752_240 B"],
     "From 337_940 B on, packet loss limits the throughput to 0.027 Gbit/s; below it, the window does."),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&cc=reno&lang=pl", 0.941482, (0.0141747, 0.0141747), (0.0141747, None),
     177184, (18752240, 18752240, 1.5001792), (-5, 0),
     ["bez skalowania: 65_535 B", "iloczyn: 12_500_000 B", "RWIN: 18_752_240 B"],
     "Od 177_184 B wzwyż straty pakietów ograniczają przepływność do 0,0142 Gbit/s; poniżej ogranicza ją okno."),
    ("mss=1460&bw=1&unit=gbit&rtt=100&loss=1&cc=bbr&lang=en", 0.941482, (0.792257, 0.932068), (None, None),
     9903218, (18752240, 18752240, 1.5001792), (-5, 0),
     ["unscaled: 65_535 B", "BDP: 12_500_000 B", "RWIN: 18_752_240 B"],
     "From 9_903_218 B on, BBR reaches 0.792 Gbit/s to 0.932 Gbit/s; below it, the window does."),
    # Beyond TCP's largest window the window limits everywhere; the product is off the chart.
    ("mss=1460&bw=10000000&unit=kbit&rtt=1000&lang=pl", 9414824, (9414824, 9414824), (None, None), None,
     (LARGEST, LARGEST, 8388480), (0, 7),
     ["bez skalowania: 65_535 B", "RWIN: 1_073_725_440 B"],
     "Przy każdym oknie TCP przepływność ogranicza okno: do 8_388_480 kbit/s przy 1_073_725_440 B."),
    # The link caps below the least window of the chart: no window under it is named.
    ("mss=1460&bw=1000&unit=kbit&rtt=1&lang=en", 941.482, (941.482, 941.482), (None, None), None,
     (2920, 2920, 2920 * 8000 / 1024), (2, 3),
     ["unscaled: 65_535 B", "RWIN: 2_920 B"],
     "At every window from 1\u00a0KiB on, the link limits the throughput to 941 kbit/s."),
    # A loss of 10^-22 stretches no axis: the link's decade is the top.
    ("mss=1460&bw=1000&unit=kbit&rtt=100&loss=1e-20&lang=pl", 941.482, (941.482, 941.482), (None, None), 12051,
     (20440, 20440, 20440 * 80 / 1024), (1, 3),
     ["bez skalowania: 65_535 B", "iloczyn: 12_800 B", "RWIN: 20_440 B"],
     "Od 12_051 B wzwyż łącze ogranicza przepływność do 941 kbit/s; poniżej ogranicza ją okno."),
]

CHART_MORE = """
const svg = document.getElementById('chart');
const points = (node) => node ? [...node.getAttribute('d').matchAll(/(-?[\\d.]+) (-?[\\d.]+)/g)].map((m) => [+m[1], +m[2]]) : null;
return { term: points(svg.querySelector('.by-term')), band: points(svg.querySelector('.band')) };
"""


def check_chart(driver, page):
    import math
    for fragment, link, (low, high), (loss, term), turn, (rwin, window, window_rate), (first, last), labels, text in CHARTS:
        language = fragment[-2:]
        group = pl if language == "pl" else en
        open_page(driver, page, fragment)
        chart = after_frame(driver, CHART)
        more = after_frame(driver, CHART_MORE)
        x, y = chart_scales(chart, language)
        lines = chart["lines"]
        near = lambda a, b, by=0.6: a is not None and abs(a - b) <= by
        wrong = []
        if not near(lines["by-link"][0][1], y(link)):
            wrong.append(("the link's line", lines["by-link"][0][1], y(link)))
        if not near(lines["reach"][-1][1], y(min(low, window_rate * LARGEST / window))):
            wrong.append(("the reach at the largest window", lines["reach"][-1], y(min(low, window_rate * LARGEST / window))))
        if turn is not None and (len(lines["reach"]) != 3 or not near(lines["reach"][1][0], x(turn))
                                 or not near(lines["reach"][1][1], y(low))):
            wrong.append(("the reach turns where the window meets its cap", lines["reach"], x(turn), y(low)))
        if turn is None and len(lines["reach"]) != 2:
            wrong.append(("the reach has no turn on the chart", lines["reach"]))
        if not near(along(lines["by-window"], x(window)), y(window_rate), 1):
            wrong.append(("the window's line at the rates' window", along(lines["by-window"], x(window)), y(window_rate)))
        # Each mark at the window its label names.
        for label, at in zip(chart["labels"], chart["marks"]):
            if not near(at, x(int(digits(label.split(":")[1])))):
                wrong.append(("a mark at its window", label, at))
        for name, line, rate in (("the loss's line", lines["by-loss"], loss), ("CUBIC's other term", more["term"], term)):
            if (line is None) != (rate is None) or (rate is not None and not near(line[0][1], y(rate))):
                wrong.append((name, line, rate and y(rate)))
        if (more["band"] is None) != (low == high) or (more["band"] and not near(min(p[1] for p in more["band"]), y(high))):
            wrong.append(("BBR's band up to its high end", more["band"], y(high)))
        # The rate axis: its foot at the first decade, its top label the last;
        # every tick written alike.
        bottom = float(re.findall(r"[\d.]+", chart["frame"])[2])
        ticks = chart["decadeLabels"][:len(chart["decades"])]
        powers = [label.startswith("10") and label[2:3] in tuple("⁰¹²³⁴⁵⁶⁷⁸⁹⁻") for label in ticks]
        if not near(y(10.0 ** first), bottom) or not near(math.log10(decade_value(chart["decadeLabels"][0], language)), last, 1e-9) \
                or len(set(powers)) != 1:
            wrong.append(("the rate axis", bottom, y(10.0 ** first), chart["decadeLabels"]))
        expected = [units(group(label)) for label in labels]
        if chart["labels"] != expected or not same_figures(chart["text"], units(group(text))):
            wrong.append(("the marks' labels and the text", chart["labels"], chart["text"]))
        check(f"#{fragment}: the chart's lines, marks, axis and text", not wrong, wrong)
    for language, name in (("pl", "Przepływność a okno odbioru, skale logarytmiczne"),
                           ("en", "Throughput against the receive window, logarithmic scales")):
        open_page(driver, page, f"lang={language}")
        shown = after_frame(driver, CHART)["name"]
        check(f"{language}: the chart is an image named in the page's language, described by its text",
              shown == ["img", name, "chart-text"], shown)
    open_page(driver, page, "mss=1460&bw=1&unit=gbit&rtt=100&lang=en")
    before = after_frame(driver, CHART)
    enter(driver, "latency", "50")
    after = after_frame(driver, CHART)
    check("the chart is drawn again as a field changes", after["lines"]["reach"] != before["lines"]["reach"]
          and after["labels"][1] == "BDP: 6,250,000\u00a0B" and after["text"].startswith("From 5,884,265\u00a0B on,"),
          [before["labels"], after["labels"], after["text"]])
    open_page(driver, page, "mss=x&bw=1000&rtt=100&lang=pl")
    shown = after_frame(driver, CHART)
    check("nothing is drawn while there is no window", shown["drawn"] == 0 and shown["text"] == "", shown)


# Each colour the chart and its key draw with, against the page's
# background: WCAG AA, 4.5:1 for text and 3:1 for lines.
CHART_COLOURS = """
const colours = [];
for (const node of document.querySelectorAll('#chart path, #chart text'))
  colours.push([node.tagName + '.' + node.getAttribute('class'), getComputedStyle(node)[node.tagName === 'text' ? 'fill' : 'stroke'],
                node.tagName === 'text' ? 4.5 : 3]);
for (const node of document.querySelectorAll('#rates dt'))
  colours.push(['key ' + node.className, getComputedStyle(node, '::before').borderTopColor, 3]);
colours.push(['caption', getComputedStyle(document.getElementById('chart-text')).color, 4.5]);
return [getComputedStyle(document.body).backgroundColor, colours];
"""


def luminance(colour):
    channels = [int(v) / 255 for v in re.findall(r"[\d.]+", colour)[:3]]
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


# Where the chart's texts could meet: marks close together, at either end,
# a typed window among them, the least and the largest rates.
CHART_LAYOUTS = (
    "mss=1460&bw=1000&unit=kbit&rtt=100&win=30000",
    "mss=1460&bw=1&unit=gbit&rtt=100&win=1073725440",
    "mss=1460&bw=1&unit=gbit&rtt=100&win=1024&loss=0.01",
    "mss=1460&bw=1000&unit=kbit&rtt=0.01&loss=100&win=1024",
    "mss=1460&bw=10000000&unit=mbit&rtt=1000&win=65536",
)

# Every text of the chart that overlaps another, or a piece of a mark's
# line, or lies beyond the chart; the rotated unit at least 2 px from the
# ticks.
LABEL_CLASHES = """
const svg = document.getElementById('chart'), box = svg.getBoundingClientRect();
const scale = box.width / svg.viewBox.baseVal.width;
const texts = [...svg.querySelectorAll('text')].map((t) => [t.textContent, t.getBoundingClientRect(), t.hasAttribute('transform') ? 2 : 0]);
const pieces = [...svg.querySelectorAll('path.mark')].flatMap((p) =>
  [...p.getAttribute('d').matchAll(/M([\\d.]+) ([\\d.]+)V([\\d.]+)/g)].map((m) =>
    [box.left + scale * m[1], box.top + scale * m[2], box.top + scale * m[3]]));
const clashes = [];
texts.forEach(([text, b, gap], i) => {
  if (b.left < box.left - 0.5 || b.right > box.right + 0.5 || b.top < box.top - 0.5)
    clashes.push(['beyond the chart', text]);
  texts.slice(i + 1).forEach(([other, c, more]) => {
    const g = Math.max(gap, more);
    if (b.left < c.right + g && c.left < b.right + g && b.top < c.bottom + g && c.top < b.bottom + g)
      clashes.push([text, other]);
  });
  for (const [x, top, bottom] of pieces)
    if (x > b.left - 1 && x < b.right + 1 && top < b.bottom && bottom > b.top)
      clashes.push([text, 'a mark line at ' + Math.round(x - box.left)]);
});
return [document.documentElement.scrollWidth <= document.documentElement.clientWidth, clashes];
"""


def check_chart_layout(driver, page):
    for scheme in ("light", "dark"):
        if not browsers.color_scheme(driver, scheme):
            print(f"skipped: the chart's contrast in the {scheme} scheme (this engine shows it only when started so)")
            continue
        for fragment in ("mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&win=30000", "mss=1460&bw=1000&rtt=x&loss=1"):
            open_page(driver, page, f"{fragment}&lang=en")
            back, colours = after_frame(driver, CHART_COLOURS)
            faint = [(what, colour, round(contrast(colour, back), 2)) for what, colour, least in colours
                     if contrast(colour, back) < least]
            check(f"{scheme}, {fragment}: every colour of the chart passes WCAG AA", colours and not faint, faint)
    if browsers.has_cdp(driver):
        # Printed from a dark screen, on white paper.
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "media": "print", "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        open_page(driver, page, "mss=1460&bw=1&unit=gbit&rtt=100&loss=0.01&win=30000&lang=en")
        _, colours = after_frame(driver, CHART_COLOURS)
        faint = [(what, colour) for what, colour, least in colours if contrast(colour, "rgb(255, 255, 255)") < least]
        check("printed, every colour of the chart passes WCAG AA on white paper", colours and not faint, faint)
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
    else:
        print("skipped: the chart printed (this driver cannot show the page as printed)")
    browsers.color_scheme(driver, "light")
    if not browsers.has_cdp(driver):
        print("skipped: the chart at 320 and 375 px (this engine's window is never narrower than 447 px)")
    for width in (320, 375, 1280) if browsers.has_cdp(driver) else (760,):
        driver.set_window_size(width, 900)
        for fragment in CHART_LAYOUTS:
            for language in ("pl", "en"):
                open_page(driver, page, f"{fragment}&lang={language}")
                out = after_frame(driver, LABEL_CLASHES)
                check(f"{width} px, {language}, {fragment}: the chart's texts stay within the page and clear each other"
                      " and every mark's line", out == [True, []], out)
    driver.set_window_size(760, 1120)


# The marks as drawn, with each label's place, row and length, and the
# chart's width: what the test lays out again itself.
MARKS = """
const svg = document.getElementById('chart');
const frame = [...svg.querySelectorAll('path.grid')].map((p) => p.getAttribute('d')).find((d) => /V.*H/.test(d));
return {
  frame, width: svg.viewBox.baseVal.width,
  lines: [...svg.querySelectorAll('path.mark')].map((p) => [+p.dataset.row, p.getAttribute('d')]),
  labels: [...svg.querySelectorAll('.label')].map((t) => [+t.dataset.row, t.textContent, +t.getAttribute('x'), +t.getAttribute('y'),
                                                          t.getComputedTextLength()]),
};
"""

# Windows at the edges the chart draws a mark from, 1 KiB to TCP's largest,
# and just beyond them: (fragment, the typed window's mark drawn).
MARK_EDGES = [
    ("mss=1460&bw=1000&unit=kbit&rtt=100&win=1024", True),
    ("mss=1460&bw=1000&unit=kbit&rtt=100&win=1023", False),
    ("mss=1460&bw=10000000&unit=kbit&rtt=1000&win=1073725440", True),
]


def crossings(placed, width):
    """A layout's faults: a label beyond the chart counts 100, each line of a
    row above that runs through a label (or within 2 px of it) one."""
    return sum(100 * (left < 0 or right > width) for _, _, left, right in placed) + sum(
        1 for row, _, left, right in placed for above, x, _, _ in placed if above < row and left - 2 <= x <= right + 2)


def fewest_crossings(marks, width):
    """The fewest faults of any layout: every order of the rows, each label
    beside its line on the right, on the left or centred over it."""
    import itertools
    places = (lambda x, n: x + 3, lambda x, n: x - 3 - n, lambda x, n: max(0, min(width - n, x - n / 2)))
    best = None
    for order in itertools.permutations(range(len(marks))):
        for choice in itertools.product(places, repeat=len(marks)):
            placed = [(row, marks[i][0], place(marks[i][0], marks[i][1]), place(marks[i][0], marks[i][1]) + marks[i][1])
                      for row, (i, place) in enumerate(zip(order, choice))]
            faults = crossings(placed, width)
            best = faults if best is None else min(best, faults)
    return best


def breaks(d):
    """A mark's line: where it starts below its label, and each break in
    it, from and to."""
    steps = [float(a or b) for a, b in re.findall(r"M[\d.]+ ([\d.]+)|V([\d.]+)", d)]
    return steps[0], [(steps[i], steps[i + 1]) for i in range(1, len(steps) - 1, 2)]


def check_chart_marks(driver, page):
    import math
    # Each mark where the test's own scale puts its window, and only the
    # windows within the chart's.
    for fragment, typed in MARK_EDGES:
        open_page(driver, page, f"{fragment}&lang=en")
        shown = after_frame(driver, MARKS)
        left, _, _, right = (float(v) for v in re.findall(r"[\d.]+", shown["frame"]))
        window = int(fragment.rsplit("win=", 1)[1])
        named = {label.split(":")[0]: int(digits(label.split(":")[1])) for _, label, *_ in shown["labels"]}
        xs = {row: float(re.match(r"M([\d.]+)", d)[1]) for row, d in shown["lines"]}
        wrong = [(name, bytes_, xs.get(row)) for (row, name, *_), bytes_ in zip(shown["labels"], named.values())
                 if not abs(xs.get(row, -1) - (left + (right - left) * math.log(bytes_ / 1024) / math.log(LARGEST / 1024))) <= 0.1]
        check(f"#{fragment}: the typed window's mark {'drawn' if typed else 'left out'}, every mark at its window",
              (named.get("typed window") == window) == typed and all(1024 <= b <= LARGEST for b in named.values()) and not wrong,
              [named, wrong])
    if not browsers.has_cdp(driver):
        print("skipped: the marks' labels in narrow charts (this engine's window is never narrower than 447 px)")
        return
    # In narrow charts, the labels as the test lays them out: a row each,
    # each beside its line or centred over it, with no more faults than
    # the fewest of any layout, and each line broken just where it would
    # run through a label below its own.
    for width in (320, 375):
        driver.set_window_size(width, 900)
        # (Four marks within a few pixels: no layout clears every line.)
        for fragment in CHART_LAYOUTS + ("mss=1460&bw=1&unit=gbit&rtt=100&win=16777216",
                                         "mss=1460&bw=5000&unit=kbit&rtt=100&win=70000"):
            for language in ("pl", "en"):
                open_page(driver, page, f"{fragment}&lang={language}")
                shown = after_frame(driver, MARKS)
                xs = {row: float(re.match(r"M([\d.]+)", d)[1]) for row, d in shown["lines"]}
                rows = [round((y - 14) / 18) for _, _, _, y, _ in shown["labels"]]
                placed = [(place, xs[row], x, x + n) for (row, _, x, _, n), place in zip(shown["labels"], rows)]
                beside = all(any(abs(x - at) <= 0.11 for at in (line + 3, line - 3 - (right - x),
                                                              max(0, min(shown["width"] - (right - x), line - (right - x) / 2))))
                             for _, line, x, right in placed)
                broken = all(breaks(d) == (18 * place + 20, [(18 * below, 18 * below + 20) for below, _, x, right in sorted(placed)
                                                             if below > place and x - 2 <= xs[row] <= right + 2])
                             for (row, d), (place, *_) in zip(shown["lines"], placed))
                faults, fewest = crossings(placed, shown["width"]), fewest_crossings([(x, right - left) for _, x, left, right in placed],
                                                                                   shown["width"])
                check(f"{width} px, {language}, {fragment}: the marks' labels a row each, beside their lines, with the fewest"
                      " crossings, the lines broken around them",
                      sorted(rows) == list(range(len(rows))) and beside and broken and faults == fewest,
                      [rows, placed, faults, fewest, shown["lines"]])
    driver.set_window_size(760, 1120)

# The MSS's common values, offered by the field, and the note on them.
MSS_HELP = {
    "pl": ([["1460", "Ethernet z IPv4 (MTU 1500)"], ["1440", "Ethernet z IPv6"], ["1452", "PPPoE (MTU 1492)"],
            ["8960", "ramki jumbo (MTU 9000)"]],
           "Typowy MSS: Ethernet z IPv4 (MTU 1500): 1460; Ethernet z IPv6: 1440; PPPoE (MTU 1492): 1452; ramki jumbo"
           " (MTU 9000): 8960. Znaczniki czasu TCP zajmują 12 B każdego segmentu w systemach, które ich używają."),
    "en": ([["1460", "Ethernet with IPv4 (MTU 1500)"], ["1440", "Ethernet with IPv6"], ["1452", "PPPoE (MTU 1492)"],
            ["8960", "jumbo frames (MTU 9000)"]],
           "Common MSS values: Ethernet with IPv4 (MTU 1500): 1,460; Ethernet with IPv6: 1,440; PPPoE (MTU 1492):"
           " 1,452; jumbo frames (MTU 9000): 8,960. TCP time stamps take 12 B of each segment on systems that use them."),
}


def check_mss_help(driver, page):
    for language, (options, note) in MSS_HELP.items():
        open_page(driver, page, f"lang={language}")
        shown = driver.execute_script(
            "const mss = document.getElementById('mss');"
            "return [[...mss.list.options].map((o) => [o.value, o.label]), document.getElementById('mss-help').textContent,"
            " mss.getAttribute('aria-describedby').split(' ').includes('mss-help')]")
        check(f"{language}: the MSS field offers the common values, and the note names them", shown == [options, units(note), True],
              shown)


# Every live region's text, counted each time it is written.
WATCH_LIVE = """
window.liveWrites = 0;
const observer = window.liveObserver = new MutationObserver((changes) => (window.liveWrites += changes.length));
for (const node of document.querySelectorAll('[aria-live]'))
  observer.observe(node, { childList: true, characterData: true, subtree: true });
"""


def check_live_regions(driver, page):
    open_page(driver, page, "mss=70000&bw=1000&rtt=x&loss=200&lang=en")
    check("the MSS note is a polite live region", driver.execute_script(
        "return document.getElementById('mss-note').getAttribute('aria-live')") == "polite")
    driver.execute_script(WATCH_LIVE)
    driver.execute_script("document.getElementById('link').dispatchEvent(new Event('input', { bubbles: true }))")
    # Whatever the input brings is written by the next frames drawn.
    writes = after_frame(driver, "return window.liveWrites + window.liveObserver.takeRecords().length")
    check("live regions are not written again when their text stays the same", writes == 0, writes)



def check_layout(driver, page):
    open_page(driver, page, "lang=pl")
    if driver.execute_script("return PerformanceObserver.supportedEntryTypes.includes('layout-shift')"):
        driver.execute_script(LAYOUT_SHIFTS)
        for field, typed in (("mss", "-"), ("mss", "-5"), ("latency", "x"), ("latency", "100"), ("mss", "1460")):
            type_into(driver, field, typed)
        # A shift is counted as the frame with it is drawn: after the next
        # frames, with what the observer has not yet handed over.
        shifts = after_frame(driver, "countShifts(shiftObserver.takeRecords()); return window.shifts")
        check("nothing moves at load, nor but for the user's own typing (CLS 0)", shifts == 0, shifts)
    else:
        print("skipped: the layout shift count (this engine has no layout-shift entries)")
    check("inline code at the text's size", driver.execute_script(
        "const code = document.querySelector('p code'), text = code.parentElement;"
        "return getComputedStyle(code).fontSize === getComputedStyle(text).fontSize"))
    check("each command is a block of its own that wraps rather than scrolls", driver.execute_script(
        "return [...document.querySelectorAll('.command pre')].every((p) => p.querySelectorAll('code').length === 1"
        " && getComputedStyle(p).whiteSpace === 'pre-wrap' && getComputedStyle(p).overflowX === 'visible')"))
    check("notes and messages at 14 px or more", driver.execute_script(
        "return [...document.querySelectorAll('small, .message, .warning, .note')]"
        ".every((n) => parseFloat(getComputedStyle(n).fontSize) >= 14)"))
    type_into(driver, "bandwidth", "123456789012")
    check("the bandwidth field shows 12 digits", driver.execute_script(
        "const f = document.getElementById('bandwidth'); return f.scrollWidth <= f.clientWidth"))
    type_into(driver, "bandwidth", "1000")
    tops = driver.execute_script(
        "return ['mss', 'bandwidth', 'latency'].map((id) => document.getElementById(id).getBoundingClientRect().bottom)")
    check("the fields' bottoms line up in a row", max(tops) - min(tops) < 1, tops)
    check("the page has a background of its own in both schemes", driver.execute_script(
        "return getComputedStyle(document.body).backgroundColor !== 'rgba(0, 0, 0, 0)'"))
    for width in (390, 320) if browsers.has_cdp(driver) else ():
        driver.set_window_size(width, 844)
        open_page(driver, page, "mss=1460&bw=10000000&rtt=1000&lang=pl")
        check(f"no sideways scrolling of the page at {width} px", driver.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"))
    driver.set_window_size(760, 1120)


def check_page(driver, page):
    open_page(driver, page, "")
    check("no resource is loaded from anywhere",
          driver.execute_script("return performance.getEntriesByType('resource').length") == 0)
    check("the icon is inside the page",
          driver.execute_script("return document.querySelector('link[rel=icon]').href.startsWith('data:image/svg+xml')"))
    check("every field has a label", driver.execute_script(
        "return [...document.querySelectorAll('input, select')].every((i) => i.labels.length === 1"
        " || i.getAttribute('aria-label'))"))


# Sets the three fields as a user would leave them, one input event each,
# and collects the window after each case: many cases in one round trip.
RUN_CASES = """
const windows = [];
for (const values of arguments[0]) {
  ['mss', 'bandwidth', 'latency'].forEach((field, i) => {
    const input = document.getElementById(field);
    input.value = values[i];
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  windows.push(document.getElementById('rwin').textContent.replace(/\\D/g, ''));
}
return windows;
"""


def check_generated(driver, page, cases_program):
    open_page(driver, page, "lang=en")
    run = subprocess.run([cases_program, str(GENERATED), "valid"], capture_output=True, text=True, check=True)
    cases = [line.split("\t") for line in run.stdout.splitlines()]
    windows = driver.execute_script(RUN_CASES, [case[:3] for case in cases])
    wrong = [(case[:3], window, case[14]) for case, window in zip(cases, windows) if window != case[14]]
    check(f"{len(cases)} generated hard cases give the native program's window", not wrong,
          f"{run.stderr.strip()}; first: {wrong[:3]} (texts, page, native)")


# A browser that refuses to compile the module on its main thread at once.
REFUSE_SYNC_COMPILE = """
WebAssembly.Module = function () {
  throw new RangeError('WebAssembly.Compile is disallowed on the main thread');
};
"""


def check_slow_compile(driver, page):
    if not browsers.has_cdp(driver):
        print("skipped: the compile in the background (it needs CDP to refuse the compile first)")
        return
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": REFUSE_SYNC_COMPILE})
    driver.get("file://" + page)
    try:
        shown = browsers.wait_for(driver, "the window, from the module compiled in the background",
                                  "return document.getElementById('rwin').textContent")
    except TimeoutException as timeout:
        shown = timeout.msg
    check("the window shows where the module must be compiled in the background", digits(shown) == "20440", shown)


def check_console(driver):
    errors = browsers.console_errors(driver)
    if errors is None:
        print("skipped: the browser's console (this driver cannot read it)")
        return
    check("no errors in the console", not errors, "; ".join(errors))


# Check a connection: real captures of ss -tmi (tests/ss/own), pasted.
CAPTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ss", "own")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "texts.json"), encoding="utf-8") as file:
    PAGE_TEXTS = json.load(file)
CONNECTIONS = """
return [...document.querySelectorAll('#ss-connections .connection')].map((c) =>
  [...c.querySelectorAll('h3, p, code, button:not(.copy)')].map((n) => n.textContent));
"""
# The texts that tell each truth of the bench's index: the sender's
# buffer may be the program's own, and the path BBR keeps to may fill the
# link of the fields.
TRUTH_WORDS = {"receiver_window": ["check_receiver_window"], "slow_reader": ["check_slow_reader", "check_slow_reader_receiver"],
               "receiver": ["check_receiver"], "sender_buffer": ["check_sender_buffer", "check_program_send_buffer"],
               "congestion_window": ["check_congestion_window", "check_link_full"], "application": ["check_application"]}
STATE_WORDS = {"rwnd": "check_receiver_window", "sndbuf": "check_sender_buffer", "loss": "check_loss",
               "app": "check_application", "full": "check_link_full"}


def capture(name):
    with open(os.path.join(CAPTURES, name), encoding="utf-8") as file:
        return file.read()


def paste(driver, text):
    driver.execute_script(FILL, "ss-paste", text)
    return driver.execute_script(CONNECTIONS)


def starts(text, template):
    return text.startswith(template.split("{")[0])


def check_connection(driver, page):
    fields = "mss=1460&bw=50&unit=mbit&rtt=20"
    for language in ("pl", "en"):
        words = PAGE_TEXTS[language]

        def rate(figure):
            return f"{figure.replace('.', ',') if language == 'pl' else figure}{NBSP}Mbit/s"

        open_page(driver, page, f"{fields}&lang={language}")
        before = texts(driver, ["rwin", "linux-command", "stale"])
        hash_before = driver.execute_script("return location.hash")
        got = paste(driver, capture("rwnd-cubic-sender.txt"))
        quiet = texts(driver, ["ss-connections"])["ss-connections"]
        check(f"{language}: a sender's paste gives the data connection, iperf3's idle control connection in one line",
              len(got) == 1 and got[0][0] == f"198.18.0.1:39986 → 198.18.0.2:5201: {rate('14.7')}"
              and fill_prefix(words["check_idle"]) + "1): 198.18.0.1:39978 → 198.18.0.2:5201." in quiet
              and words["check_one_sample"] in quiet, got)
        data = got[0]
        expected = (f"Ograniczało je okno odbiorcy: rwnd_limited 4868{NBSP}ms, 82,5{NBSP}% czasu z danymi do wysłania "
                    f"(busy 5900{NBSP}ms)." if language == "pl" else
                    f"Held back by the receiver's window: rwnd_limited 4,868{NBSP}ms, 82.5% of the time it had data to "
                    f"send (busy 5,900{NBSP}ms).")
        check(f"{language}: the receiver's window, with its figures as ss names them", data[1] == expected, data)
        check(f"{language}: snd_wnd against W from the fields", data[2].startswith(
            fill_prefix(words["check_window"])) and "42" in data[2], data[2])
        check(f"{language}: what to change is the page's own tcp_rmem command for the fields",
              data[3] == words["check_raise_rmem"] and data[4] == before["linux-command"], data)
        check(f"{language}: the rest of the page stays as it was, and the fragment without the paste",
              texts(driver, ["rwin", "linux-command", "stale"]) == before
              and driver.execute_script("return location.hash") == hash_before)
        # Each capture gets the state it was made in; BBR at 1 % loss fills
        # the link of the fields (50 Mbit/s): loss costs it no rate.
        for name in sorted(os.listdir(CAPTURES)):
            if not name.endswith("-sender.txt"):
                continue
            got = paste(driver, capture(name))
            state = "full" if name == "loss-bbr-sender.txt" else name.split("-")[0]
            check(f"{language}: {name} reads as {state}", len(got) == 1 and starts(got[0][1], words[STATE_WORDS[state]]),
                  got)
        got = paste(driver, capture("rwnd-cubic-receiver.txt"))
        check(f"{language}: a receiver whose buffer stops short of W, with the tcp_rmem command",
              len(got) == 1 and got[0][0] == "[::ffff:198.18.0.2]:5201 → [::ffff:198.18.0.1]:39986"
              and starts(got[0][1], words["check_receiver"]) and starts(got[0][2], words["check_receiver_offer"])
              and got[0][3] == words["check_receiver_short"] and got[0][4] == before["linux-command"], got)
        got = paste(driver, capture("loss-bbr-receiver.txt"))
        check(f"{language}: a receiver whose buffer reaches W", any(words["check_receiver_enough"] in c for c in got), got)
        # Not ss output: one message, and nothing else changes.
        for text in ("hello", "ESTAB 0 0", "<b>ESTAB</b> 0 0 a:1 b:2\n\t mss:1448\n"):
            got = paste(driver, text)
            check(f"{language}: {text!r} gets the one message", got == [] and texts(driver, ["ss-message"])["ss-message"]
                  == words["check_not_ss"] and texts(driver, ["rwin", "linux-command", "stale"]) == before)
        # Markup in a paste stays text.
        got = paste(driver, "ESTAB 0 0 <img/src=x/onerror=alert(1)>:1 <b>b</b>:2\n\t mss:1448 rtt:1/1 bytes_acked:9\n")
        check(f"{language}: markup in a paste is shown as text, never made into markup",
              got and got[0][0].startswith("<img/src=x/onerror=alert(1)>:1 → <b>b</b>:2")
              and not driver.execute_script("return document.querySelector('#ss-connections img, #ss-connections b')"),
              got)
        check(f"{language}: the rules, one sentence each", driver.execute_script(
            "return [...document.querySelectorAll('#check-rules li')].map((li) => li.textContent)") == words["check_rules"])
    # Without the fields, no W from a rate the window caps; the button fills
    # MSS and minrtt as ss prints them.
    open_page(driver, page, "mss=1460&bw=&rtt=20&lang=en")
    got = paste(driver, capture("rwnd-cubic-sender.txt"))
    check("en: with a field empty, no W from the connection's own rate: the link's bandwidth asked for",
          got[0][2] == PAGE_TEXTS["en"]["check_need_bandwidth"] and len(got[0]) == 5, got[0])
    driver.execute_script("document.querySelector('#ss-connections .connection button:not(.copy)').click()")
    check("en: the button enters the connection's mss and minrtt as ss prints them, the bandwidth left to the user",
          driver.execute_script("return [document.getElementById('mss').value, document.getElementById('latency').value,"
                                " document.getElementById('bandwidth').value]") == ["1448", "19.151", ""]
          and got[0][4] == PAGE_TEXTS["en"]["check_use_note"])
    # A paste of many connections shows those that carried the most.
    many = "".join(f"ESTAB 0 5 10.0.0.1:{port} 10.0.0.2:80\n\t mss:1448 rtt:10/1 minrtt:9 bytes_acked:{port}000 "
                   f"busy:9ms unacked:10 cwnd:10 delivery_rate {port}kbps\n" for port in range(100, 130))
    got = paste(driver, many)
    check("en: of 30 connections, the 20 that carried the most, the most first",
          [c[0].split(":")[1].split(" ")[0] for c in got] == [str(p) for p in range(129, 109, -1)]
          and texts(driver, ["ss-connections"])["ss-connections"].startswith("30 connections; the 20 that carried"),
          got[:3])
    paste(driver, many.split("ESTAB")[0] + "ESTAB" + many.split("ESTAB")[1])
    check("en: one connection is 1 connection", texts(driver, ["ss-connections"])["ss-connections"].startswith(
        PAGE_TEXTS["en"]["check_count_one"]))
    # axe-core in each new state.
    for scheme in ("light", "dark"):
        if not browsers.color_scheme(driver, scheme):
            print(f"skipped: axe-core on the check in the {scheme} scheme (this engine shows it only when started so)")
            continue
        for language in ("pl", "en"):
            for state, text in (("a sender's paste", capture("sndbuf-cubic-sender.txt")),
                                ("a receiver's paste", capture("rwnd-bbr-receiver.txt")), ("not ss", "hello"),
                                *((name, text) for name, text, _, _ in PASTES[2:5])):
                open_page(driver, page, f"{fields}&lang={language}")
                paste(driver, text)
                axe_state(driver, f"{scheme}, {language}, check a connection: {state}")
    browsers.color_scheme(driver, "light")


def fill_prefix(template):
    return template.split("{")[0]


# Pastes as users make them, each with the text its connection must get:
# every state ss prints, two samples, the program's own buffers, a cut
# line. The link of the fields: 50 Mbit/s, 20 ms (W = 189,800 B).
SETTINGS = ("/proc/sys/net/ipv4/tcp_rmem:4096\t131072\t6291456\n/proc/sys/net/ipv4/tcp_wmem:4096\t16384\t4194304\n"
            "/proc/sys/net/core/rmem_max:212992\n/proc/sys/net/core/wmem_max:212992\n")
SS_HEADER = "State Recv-Q Send-Q Local Address:Port Peer Address:Port Process\n"


def ss_line(figures, state="ESTAB", queues="0 400000", ends="10.0.0.1:40000 10.0.0.2:5201"):
    return (f"{SS_HEADER}{state} {queues} {ends}\n\t skmem:(r0,rb131072,t0,tb4194304,f0,w0,o0,bl0,d0) cubic "
            f"wscale:7,7 rto:220 rtt:20.5/1.2 mss:1448 pmtu:1500 rcvmss:536 advmss:1448 cwnd:40 {figures}\n")


SENDING = "bytes_acked:{0} busy:{1}ms rwnd_limited:{2}ms({3}%) unacked:40 minrtt:19.5 snd_wnd:{4}"
RAISED = ss_line(SENDING.format(14000000, 12000, 2524, 21.0, 400000))
PASTES = [
    ("a FIN-WAIT-1 sender", ss_line(SENDING.format(9000000, 5000, 4000, 80.0, 60000), state="FIN-WAIT-1"),
     "check_receiver_window", None),
    # The window has room now: what holds it back now is the verdict.
    ("a single sample after tcp_rmem was raised", RAISED, "check_congestion_window", "check_one_sample"),
    ("a single sample whose full window holds W", ss_line(SENDING.replace("unacked:40", "unacked:152").format(
        14000000, 12000, 2524, 21.0, 220000)), "check_receiver_window_before", "check_one_sample"),
    ("two samples after tcp_rmem was raised", "1734467000.000000000\n" + ss_line(SENDING.format(2187500, 7000, 2524, 36.1, 400000))
     + "1734467005.000000000\n" + RAISED, "check_congestion_window", "check_samples"),
    ("a sender whose receiving program does not read", ss_line(SENDING.format(9000000, 5000, 4960, 99.2, 2048)),
     "check_slow_reader", None),
    ("a receiver whose program does not read", ss_line("bytes_received:9000000 minrtt:19.5", queues="69920 0").replace(
        "r0,rb131072", "r130000,rb131072"), "check_slow_reader_receiver", None),
    ("a program's own SO_SNDBUF", SETTINGS + ss_line(
        "bytes_acked:9000000 busy:5000ms sndbuf_limited:3500ms(70.0%) unacked:40 minrtt:19.5 snd_wnd:400000").replace(
        "tb4194304", "tb65536"), "check_program_send_buffer", None),
    ("a figures line cut short", ss_line("bytes_acked:9000000 busy:59"), "check_cut", None),
    ("ss -tmiO, one line", ss_line(SENDING.format(9000000, 5000, 4000, 80.0, 60000)).replace("\n\t", " "),
     "check_receiver_window", None),
    ("a receiver's ss -tni, without -m", ss_line("bytes_received:9000000 minrtt:19.5", queues="0 0").replace(
        "skmem:(r0,rb131072,t0,tb4194304,f0,w0,o0,bl0,d0) ", ""), "check_no_skmem", None),
    ("ss -tmia, with a listener", SS_HEADER + "LISTEN 0 128 0.0.0.0:5201 0.0.0.0:*\n\t cubic rto:1000 mss:536 cwnd:10\n"
     + ss_line(SENDING.format(9000000, 5000, 4000, 80.0, 60000)).removeprefix(SS_HEADER), "check_receiver_window", None),
]


def check_connection_pastes(driver, page):
    fields = "mss=1460&bw=50&unit=mbit&rtt=20"
    for language in ("pl", "en"):
        words = PAGE_TEXTS[language]
        open_page(driver, page, f"{fields}&lang={language}")
        for name, text, key, samples in PASTES:
            got = paste(driver, text)
            shown = texts(driver, ["ss-connections"])["ss-connections"]
            check(f"{language}: {name}: one connection, {key}", len(got) == 1 and starts(got[0][1], words[key])
                  and shown.startswith(words["check_count_one"])
                  and (samples is None or fill_prefix(words[samples]) in shown), [got, shown[:200]])
        # A receiver's rate only from two samples: the bytes it received
        # between them, never its rcv_space over rcv_rtt.
        receiving = ss_line("bytes_received:{0} minrtt:19.5 rcv_rtt:20.5 rcv_space:14480", queues="0 0")
        got = paste(driver, receiving.format(9000000))
        check(f"{language}: a receiver's single sample shows no rate", got and got[0][0] == "10.0.0.1:40000 → 10.0.0.2:5201",
              got)
        got = paste(driver, "1734467000.5\n" + receiving.format(9000000) + "1734467005.5\n" + receiving.format(11287500))
        check(f"{language}: a receiver's two samples show the rate between them",
              got and got[0][0] == f"10.0.0.1:40000 → 10.0.0.2:5201: {'3,66' if language == 'pl' else '3.66'}{NBSP}Mbit/s",
              got)
        # The sender's paste and then the receiver's: two samples by their
        # headers, neither connection in both, each shown on its own
        # counters and saying so.
        got = paste(driver, RAISED + receiving.format(9000000).replace("10.0.0.1:40000 10.0.0.2:5201", "10.0.0.2:5201 10.0.0.1:40000"))
        check(f"{language}: two pastes one after the other: both connections, each in one sample only",
              len(got) == 2 and all(block[1] == words["check_single"] for block in got)
              and {block[0].split(":")[0] for block in got} == {"10.0.0.1", "10.0.0.2"}, got)
    # The link of the fields, at 1024 bits to the kbit: BBR delivering
    # 45.7 Mbit/s fills 90 % of the payload of 52,000 kbit/s (45.1 Mbit/s),
    # not that of 52,700 (45.73 Mbit/s; at 1000 bits, 44.7).
    for bandwidth, key in (("52000", "check_link_full"), ("52700", "check_congestion_window")):
        open_page(driver, page, f"mss=1460&bw={bandwidth}&unit=kbit&rtt=20&lang=en")
        got = paste(driver, capture("loss-bbr-sender.txt"))
        check(f"en: BBR at 45.7 Mbit/s on {bandwidth} kbit/s: {key}", got and starts(got[0][1], PAGE_TEXTS["en"][key])
              and (key == "check_link_full" or starts(got[0][2], PAGE_TEXTS["en"]["check_bbr_loss"])), got)
    # Fields that are not the connection's link are said to be so, and give
    # no W: the fields as the page opens (1000 kbit/s, 100 ms).
    open_page(driver, page, "mss=1460&bw=1000&unit=kbit&rtt=100&lang=en")
    got = paste(driver, capture("rwnd-cubic-sender.txt"))
    check("en: fields slower than the connection and far from its minrtt are said not to fit, and give no W",
          got and starts(got[0][1], PAGE_TEXTS["en"]["check_fields_rate"])
          and starts(got[0][2], PAGE_TEXTS["en"]["check_fields_rtt"])
          and PAGE_TEXTS["en"]["check_need_bandwidth"] in got[0], got)


# The link bench's captures (tests/ss/fixtures, 20 Mbit/s and 100 ms), each
# with the truth its index.json gives: what limited it. BBR under 1 % loss
# delivered 18 Mbit/s of the 19.7 the link carries after headers: full.
def check_connection_fixtures(driver, page):
    folder = os.path.join(CAPTURES, "..", "fixtures")
    with open(os.path.join(folder, "index.json"), encoding="utf-8") as file:
        index = json.load(file)
    for language in ("pl", "en"):
        words = PAGE_TEXTS[language]
        open_page(driver, page, f"mss=1460&bw=20&unit=mbit&rtt=100&lang={language}")
        wrong = []
        # The states that iperf3 made; those of the bench's own program,
        # each with its limited_by, are the reader's native test's.
        for capture_ in (c for c in index["captures"] if "limited_by" not in c):
            with open(os.path.join(folder, capture_["file"]), encoding="utf-8") as file:
                got = paste(driver, file.read())
            if capture_["end"] == "receiver":
                right = len(got) == 1 and starts(got[0][1], words["check_receiver"]) and (
                    got[0][3] == words["check_receiver_short"]) == (capture_["state"] == "rwnd")
            else:
                state = "full" if capture_["state"] == "loss" and capture_["cc"] == "bbr" else capture_["state"]
                right = len(got) == 1 and starts(got[0][1], words[STATE_WORDS[state]])
            wrong += [] if right else [(capture_["file"], got)]
        check(f"{language}: each of the link bench's captures gets its truth", not wrong, wrong[:2])
        # The states the bench's own program made, from both ends: each
        # connection to or from its port gets the text of its truth; an
        # idle one may stand in the line of the idle ones.
        wrong = []
        checked = 0
        for capture_ in (c for c in index["captures"] if c.get("limited_by")):
            with open(os.path.join(folder, capture_["file"]), encoding="utf-8") as file:
                got = paste(driver, file.read())
            quiet = " ".join(driver.execute_script(
                "return [...document.querySelectorAll('#ss-connections > p')].map((n) => n.textContent)"))
            receiver = capture_["end"] == "receiver"
            keys = TRUTH_WORDS[capture_["limited_by"]]
            for block in got:
                local, peer = block[0].split(" \u2192 ")
                peer = peer.split(": ")[0]
                if not (local if receiver else peer).endswith(":5201"):
                    continue
                checked += 1
                if not any(starts(block[1], words[key]) for key in keys):
                    wrong.append((capture_["file"], block[:2]))
            if capture_["limited_by"] == "application" and not got:
                checked += 1
                if ":5201" not in quiet:
                    wrong.append((capture_["file"], quiet))
        check(f"{language}: each state of the bench's own program gets its truth on the page, from both ends",
              checked >= 20 and not wrong, [checked, wrong[:2]])
        # Both ends pasted together: the receiving program that does not
        # read is what holds the sender's window back, and both say so.
        for cc in ("cubic", "bbr"):
            text = ""
            for end in ("sender", "receiver"):
                with open(os.path.join(folder, f"slowreader-{cc}.{end}.txt"), encoding="utf-8") as file:
                    text += file.read()
            got = [block for block in paste(driver, text) if ":5201" in block[0]]
            check(f"{language}: both ends of a slow reader, {cc}: no setting helps at either",
                  len(got) == 2 and all(any(starts(line, words[key]) for line in block[1:3])
                                        for block, key in zip(sorted(got), ("check_slow_reader", "check_slow_reader_receiver"))),
                  got)


# English words that never appear in the Polish page's check, a list of its
# own: one taken from texts.json would leave out a sentence copied there.
ENGLISH = [" the ", " of ", " is ", " and ", " with ", " from ", " which ", " its ", " it ", "Held ", "The ", "This "]


def check_connection_language(driver, page):
    open_page(driver, page, "mss=1460&bw=50&unit=mbit&rtt=20&lang=pl")
    leaks = []
    pastes = [text for _, text, _, _ in PASTES] + [capture(name) for name in sorted(os.listdir(CAPTURES))] + ["hello"]
    for text in pastes:
        paste(driver, text)
        shown = driver.execute_script(
            "return [...document.querySelectorAll('#check :is(h2, h3, p, li, label, summary, button)')]"
            ".map((n) => n.textContent).join(' | ')")
        leaks += [(word, text[:40]) for word in ENGLISH if word in shown]
    check(f"pl: in {len(pastes)} pastes, no English word in the check", not leaks, leaks[:5])


# The paste never goes into the fragment: neither as it is pasted nor at a
# later edit of any field.
def check_paste_private(driver, page):
    open_page(driver, page, "mss=1460&bw=50&unit=mbit&rtt=20&lang=en")
    paste(driver, capture("rwnd-cubic-sender.txt"))
    kept = []
    for field, value in (("mss", "1448"), ("bandwidth", "60"), ("latency", "25"), ("rate-window", "65535"),
                         ("loss", "1"), ("target", "10"), ("file", "100")):
        enter(driver, field, value)
        fragment = driver.execute_script("return decodeURIComponent(location.hash)")
        kept += [(field, fragment)] if "198.18" in fragment or "ESTAB" in fragment or "skmem" in fragment else []
    check("a field edited after the paste keeps the paste out of the fragment", not kept, kept[:2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=browsers.ENGINES, default="chromium")
    parser.add_argument("page")
    parser.add_argument("cases_program")
    parser.add_argument("screenshot")
    arguments = parser.parse_args()
    global FILL_ASCII
    FILL_ASCII = arguments.engine == "webkit"
    reason = browsers.missing(arguments.engine)
    if reason:
        print(f"skipped: {reason}")
        return SKIPPED
    stem = arguments.screenshot.removesuffix(".png")
    with tempfile.TemporaryDirectory() as folder:
        page = os.path.join(folder, "okmiar.html")
        shutil.copyfile(arguments.page, page)
        try:
            driver = browsers.start(arguments.engine, os.path.join(folder, "profile"), 760, 1120)
        except WebDriverException as error:
            print(f"skipped: the {arguments.engine} driver did not start: {error.msg}")
            return SKIPPED
        try:
            check_page(driver, page)
            # Tall enough for the result, the rates and their chart.
            driver.set_window_size(760, 1400)
            for language, suffix in (("pl", ""), ("en", "-en")):
                open_page(driver, page, f"mss=1460&bw=1000&rtt=100&lang={language}")
                browsers.screenshot(driver, f"{stem}{suffix}.png")
            driver.set_window_size(760, 1120)
            if browsers.has_cdp(driver):
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                       {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
                for language, suffix in (("pl", "-phone"), ("en", "-phone-en")):
                    open_page(driver, page, f"mss=1460&bw=1&unit=gbit&rtt=100&lang={language}")
                    browsers.screenshot(driver, f"{stem}{suffix}.png")
                    # The rates' figures and their chart, further down.
                    driver.execute_script("document.querySelector('#rates dl').scrollIntoView()")
                    browsers.screenshot(driver, f"{stem}{suffix}-chart.png")
                driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            check_reference(driver, page)
            for language in ("pl", "en"):
                check_messages(driver, page, language)
            check_rows(driver, page)
            check_advice(driver, page)
            check_level_edges(driver, page)
            check_rates(driver, page)
            check_language_leaks(driver, page)
            check_stale(driver, page)
            check_units(driver, page)
            check_fragment_defaults(driver, page)
            check_big_figures(driver, page)
            check_percent_typography(driver, page)
            check_label_alignment(driver, page)
            check_stale_notes(driver, page)
            check_stale_look(driver, page)
            check_chart(driver, page)
            check_chart_layout(driver, page)
            check_chart_marks(driver, page)
            check_mss_help(driver, page)
            check_copy_buttons(driver, page)
            check_live_regions(driver, page)
            check_command_wrapping(driver, page)
            if browsers.has_cdp(driver):
                check_fold(driver, page)
            else:
                print("skipped: the window on a phone's screen (this engine's window is never narrower than 447 px)")
            check_fragment(driver, page)
            check_layout(driver, page)
            check_accessibility(driver, page)
            check_generated(driver, page, arguments.cases_program)
            check_console(driver)
            check_languages(driver, page)
            check_slow_compile(driver, page)
            check_connection(driver, page)
            check_connection_pastes(driver, page)
            check_connection_fixtures(driver, page)
            check_connection_language(driver, page)
            check_paste_private(driver, page)
        finally:
            driver.quit()
    return outcome("page")


def outcome(name):
    """The exit status: 1 where a check failed, else SKIPPED where a part
    missed its tool, else 0."""
    print(f"{name}: {passed} passed, {failed} failed")
    if failed == 0 and missing:
        print(f"skipped: {'; '.join(sorted(missing))}")
        return SKIPPED
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
