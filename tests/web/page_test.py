"""The page, opened from disk with nothing beside it in headless chromium
(through chromedriver) or in WebKitGTK (through WebKitWebDriver, under an X
display such as xvfb-run's): the reference table and the bad inputs typed
into the fields, generated hard cases against the native program, and a
screenshot.

Usage: /usr/bin/python3 page_test.py [--engine chromium|webkit] okmiar.html CASES_PROGRAM SCREENSHOT
Exits with 77, which CTest reports as skipped, when the engine's browser or
driver or python3-selenium is missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

try:
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.wait import WebDriverWait

    import browsers
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIPPED)

# MSS, bandwidth, latency and the window, or the field that is refused.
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
    # The page computes only with values above 0.
    ("1460", "1000", "0", "latency"),
    ("1460", "0", "100", "bandwidth"),
    ("-1460", "1000", "100", "mss"),
    ("-1280", "1000", "100", "mss"),
    ("1460", "1000", "-100", "latency"),
]

# A field, what is typed into it (the others keep 1460, 1000 and 100), and
# a word its message must contain, if any.
BAD_INPUTS = [
    ("mss", "", "MSS"),
    ("mss", "abc", "całkowita"),
    ("mss", "1460.5", "całkowita"),
    ("mss", "0x5DC", "całkowita"),
    ("mss", "0", "zera"),
    ("mss", "-1460", "zera"),
    ("mss", "99999999999", "duża"),
    ("bandwidth", "", "pasmo"),
    ("bandwidth", "abc", "liczbę"),
    ("bandwidth", "2,5", "kropką"),
    ("bandwidth", "0x10", "liczbę"),
    ("bandwidth", "inf", "liczbę"),
    ("bandwidth", "0", "zera"),
    ("bandwidth", "1e39", "duża"),
    ("latency", "", "opóźnienie"),
    ("latency", "2,5", "kropką"),
    ("latency", "inf", "liczbę"),
    ("latency", "nan", "liczbę"),
    ("latency", "1 2", "liczbę"),
    ("latency", "-100", "zera"),
]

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


def text_of(driver, element_id):
    return driver.execute_script(f"return document.getElementById('{element_id}').textContent")


# Select all, then type over it; an empty text is a backspace.
def type_into(driver, field, text):
    browsers.type_over(driver.find_element(By.ID, field), text)


def type_all(driver, values):
    for field, text in zip(FIELDS, values):
        type_into(driver, field, text)


# The window, each field's message, and the fields marked invalid.
STATE = """
const fields = ['mss', 'bandwidth', 'latency'];
return [document.getElementById('rwin').textContent,
        Object.fromEntries(fields.map((f) => [f, document.getElementById(f + '-message').textContent])),
        fields.filter((f) => document.getElementById(f).getAttribute('aria-invalid') === 'true')];
"""


def state(driver):
    return driver.execute_script(STATE)


def check_page(driver):
    check("the window for the prefilled values at load", text_of(driver, "rwin") == "20440",
          text_of(driver, "rwin"))
    check("no resource is loaded from anywhere",
          driver.execute_script("return performance.getEntriesByType('resource').length") == 0)
    check("the icon is inside the page",
          driver.execute_script("return document.querySelector('link[rel=icon]').href.startsWith('data:image/svg+xml')"))
    check("every field has a label", driver.execute_script(
        "return [...document.querySelectorAll('input')].every((i) => i.labels.length === 1)"))
    check("each field's message is its own alert", driver.execute_script(
        "return ['mss', 'bandwidth', 'latency'].every((f) =>"
        " document.getElementById(f).getAttribute('aria-describedby').includes(f + '-message')"
        " && document.getElementById(f + '-message').getAttribute('role') === 'alert')"))


def check_reference(driver):
    for mss, bandwidth, latency, expected in REFERENCE:
        type_all(driver, (mss, bandwidth, latency))
        name = f"{mss}, {bandwidth}, {latency}"
        rwin, shown, _ = state(driver)
        if expected in FIELDS:
            check(f"{name}: refused at the {expected} field", rwin == "" and shown[expected] != "",
                  f"window {rwin!r}, messages {shown}")
        else:
            check(f"{name}: window {expected}", rwin == expected and not any(shown.values()),
                  f"window {rwin!r}, messages {shown}")


def check_bad_inputs(driver):
    for field, text, word in BAD_INPUTS:
        values = dict(zip(FIELDS, ("1460", "1000", "100")), **{field: text})
        type_all(driver, [values[f] for f in FIELDS])
        rwin, shown, invalid = state(driver)
        others_quiet = all(shown[f] == "" for f in FIELDS if f != field)
        check(f"{field} {text!r} is refused with a message", rwin == "" and word in shown[field]
              and others_quiet and invalid == [field], f"window {rwin!r}, messages {shown}")
    type_all(driver, ("1460", "1000", "100"))
    rwin, shown, invalid = state(driver)
    check("a corrected field brings the window back", rwin == "20440" and not any(shown.values()) and not invalid)


# Sets all three fields as a user would leave them, one input event each,
# and collects the window after each case: many cases in one round trip.
RUN_CASES = """
const windows = [];
for (const values of arguments[0]) {
  ['mss', 'bandwidth', 'latency'].forEach((field, i) => {
    const input = document.getElementById(field);
    input.value = values[i];
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  windows.push(document.getElementById('rwin').textContent);
}
return windows;
"""


def check_generated(driver, cases_program):
    run = subprocess.run([cases_program, str(GENERATED), "valid"], capture_output=True, text=True, check=True)
    cases = [line.split("\t") for line in run.stdout.splitlines()]
    windows = driver.execute_script(RUN_CASES, [case[:3] for case in cases])
    wrong = [(case[:3], window, case[9]) for case, window in zip(cases, windows) if window != case[9]]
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
        shown = WebDriverWait(driver, 10).until(lambda d: text_of(d, "rwin"))
    except TimeoutException:
        shown = ""
    check("the window shows where the module must be compiled in the background", shown == "20440", shown)


def check_phone(driver):
    driver.set_window_size(390, 844)
    check("no sideways scrolling on a phone's width", driver.execute_script(
        "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"))


def check_console(driver):
    errors = browsers.console_errors(driver)
    if errors is None:
        print("skipped: no errors in the console (this driver cannot read the console)")
        return
    check("no errors in the console", not errors, "; ".join(errors))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=browsers.ENGINES, default="chromium")
    parser.add_argument("page")
    parser.add_argument("cases_program")
    parser.add_argument("screenshot")
    arguments = parser.parse_args()
    page, cases_program, screenshot = arguments.page, arguments.cases_program, arguments.screenshot
    reason = browsers.missing(arguments.engine)
    if reason:
        print(f"skipped: {reason}")
        return SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        alone = os.path.join(folder, "okmiar.html")
        shutil.copyfile(page, alone)
        driver = browsers.start(arguments.engine, os.path.join(folder, "profile"), 760, 1120)
        try:
            browsers.load(driver, "file://" + alone)
            check_page(driver)
            browsers.screenshot(driver, screenshot)
            check_reference(driver)
            check_bad_inputs(driver)
            check_generated(driver, cases_program)
            check_phone(driver)
            check_slow_compile(driver, alone)
            check_console(driver)
        finally:
            driver.quit()
    print(f"page: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


sys.exit(main())
