"""The browsers the page is tested in, started the same way for every test:
Debian's chromium through chromedriver, headless, and Debian's WebKitGTK
(its MiniBrowser driven by WebKitWebDriver), which needs an X display, such
as xvfb-run's. Also axe-core's accessibility check and the colour scheme.

    reason = browsers.missing(engine)     # None, or why it cannot start here
    reason = browsers.axe_missing()       # the same for axe-core
    driver = browsers.start(engine, profile_dir, width, height)

Open the page with open_page() (any page with load()) and take
screenshots with screenshot(), which wait where WebKitGTK needs it; wait
for what a click or a key brings with wait_for(). WebKitGTK's driver may
return from a click before the page has seen it, and any engine may take
seconds on a busy machine: a test reads the state it checks once that
state has come, never after a set time. What WebKitGTK's driver lacks:
CDP, the browser's log (get_log), a window narrower than 447 px (the MiniBrowser's
toolbar), and a colour scheme changed after the start (start it with
dark=True instead).

axe-core takes a transparent page for a white one: with color-scheme
"light dark" and no background of the page's own, it reports light text
in the dark scheme as too faint, though the browser draws it on a dark one.
"""
import glob
import os
import shutil

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.wait import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions

ENGINES = ("chromium", "webkit")
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")

# Chromium with nothing of its own to fetch: the tests run with no network.
CHROMIUM_FLAGS = ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync")


def minibrowser():
    found = glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser")
    return found[0] if found else None


def missing(engine):
    """Why the engine cannot run here (a sentence for "skipped: ..."), or None."""
    if engine == "chromium":
        if not shutil.which("chromium") or not shutil.which("chromedriver"):
            return "chromium or chromedriver is not installed"
    elif engine == "webkit":
        if not shutil.which("WebKitWebDriver") or not minibrowser():
            return "WebKitWebDriver or the MiniBrowser (webkit2gtk-driver) is not installed"
        if not os.environ.get("DISPLAY"):
            return "WebKitGTK needs an X display (run it under xvfb-run)"
    else:
        return f"no engine {engine!r}: there are {', '.join(ENGINES)}"
    return None


def start(engine, profile_dir, width, height, dark=False):
    """A selenium driver for the engine, its viewport width x height CSS pixels
    (where the engine allows), in the light colour scheme or, with dark=True,
    the dark one. profile_dir, for chromium, must not exist yet or be empty."""
    if engine == "chromium":
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for argument in CHROMIUM_FLAGS + (f"--window-size={width},{height}", f"--user-data-dir={profile_dir}"):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=ChromeService(shutil.which("chromedriver")), options=options)
        driver.okmiar_engine, driver.okmiar_dark = engine, False
        if dark:
            color_scheme(driver, "dark")
        return driver
    # The MiniBrowser keeps nothing in automation mode: no profile to give it.
    # (WEBKIT_DISABLE_COMPOSITING_MODE=1 is no cure for stale screenshots:
    # with it, a screenshot waits for a frame that may never come.)
    options = WebKitOptions()
    options.binary_location = minibrowser()
    options.add_argument("--automation")
    if dark:
        options.add_argument("--dark-mode")  # the only way: it cannot change later
    driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver"), options=options)
    driver.okmiar_engine, driver.okmiar_dark = engine, dark
    # The window's size includes the MiniBrowser's toolbar.
    driver.set_window_size(width, height)
    inner = driver.execute_script("return [innerWidth, innerHeight]")
    driver.set_window_size(width + width - inner[0], height + height - inner[1])
    return driver


# How long a test waits for a state before it gives up: long enough for a
# machine whose every core is busy with other work, short enough that a
# page which never gets there fails within the test's own time.
WAIT_SECONDS = 120


def wait_for(driver, what, script, *arguments, seconds=WAIT_SECONDS):
    """The script's value once it is truthy, polled. After the seconds,
    raises TimeoutException naming what it waited for."""
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.05).until(
            lambda d: d.execute_script(script, *arguments))
    except TimeoutException:
        raise TimeoutException(f"waited {seconds} s for {what}") from None


def open_page(driver, url):
    """Opens the URL as a new document (a fragment alone would keep the old
    one) and waits until the page has started: its first window shown."""
    driver.get("about:blank")
    driver.get(url)
    wait_for(driver, f"the page to start at {url}",
             "return !document.documentElement.classList.contains('starting')")


def load(driver, url):
    """Opens the URL and waits for its load event: WebKitGTK's driver returns
    from get() before the page's module script has run."""
    driver.get(url)
    wait_for(driver, f"the load event of {url}", "return document.readyState === 'complete'")


def screenshot(driver, path):
    """Saves what the page shows now as a PNG. WebKitGTK's screenshot is of
    the last frame drawn, which may be from before the last change: wait
    for the next frames to be drawn first."""
    driver.set_script_timeout(60)
    driver.execute_async_script("const done = arguments[0];"
                                " requestAnimationFrame(() => requestAnimationFrame(() => done()))")
    return driver.save_screenshot(path)


def has_cdp(driver):
    """Whether the driver speaks the Chrome DevTools Protocol (execute_cdp_cmd)."""
    return driver.okmiar_engine == "chromium"


def console_errors(driver):
    """The messages of the errors in the browser's console so far, or None
    where the driver cannot read the console (WebKitGTK)."""
    if driver.okmiar_engine != "chromium":
        return None
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


# Longer texts go into a field in one insertion where the engine allows.
LONG_TEXT = 200


def type_over(element, text):
    """Selects all of the field's text and types over it; an empty text is a
    backspace. Two calls: WebKitGTK drops the keys that follow Ctrl+A in the
    same call, even after Keys.NULL. In chromium a long text goes in as one
    insertion, as an input method or a paste puts it, through the same
    editing and input event: key by key, chromedriver takes half a minute
    for ten thousand characters."""
    element.send_keys(Keys.CONTROL, "a")
    if len(text) > LONG_TEXT and has_cdp(element.parent):
        element.parent.execute_cdp_cmd("Input.insertText", {"text": text})
    else:
        element.send_keys(text or Keys.BACK_SPACE)


def color_scheme(driver, scheme):
    """Shows the page as in a system set to "dark" or "light" colours.
    Returns False where the engine cannot (WebKitGTK, but for the scheme it
    was started in), so that the caller can skip that state there."""
    if scheme not in ("dark", "light"):
        raise ValueError(f"no colour scheme {scheme!r}")
    if not has_cdp(driver):
        return (scheme == "dark") == driver.okmiar_dark
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    return True


RUN_AXE = """
const done = arguments[arguments.length - 1];
axe.run(document).then(
  (results) => done(results.violations.map((v) => ({
    id: v.id, impact: v.impact,
    nodes: v.nodes.map((n) => ({ target: n.target, summary: n.failureSummary })),
  }))),
  (error) => done(String(error)));
"""


def axe_missing():
    """Why axe-core cannot run here (a sentence for "skipped: ..."), or None."""
    if not os.path.isfile(AXE):
        return "axe-core is not in tests/web/node_modules (scripts/install-deps installs it)"
    return None


def axe(driver):
    """axe-core's violations on the page as it is now: a list of
    {"id", "impact", "nodes": [{"target", "summary"}]}, empty when it passes.
    Raises FileNotFoundError where tests/web/node_modules lacks axe-core
    (scripts/install-deps installs it)."""
    with open(AXE, encoding="utf-8") as source:
        driver.execute_script(source.read())
    driver.set_script_timeout(120)  # a loaded machine
    violations = driver.execute_async_script(RUN_AXE)
    if isinstance(violations, str):
        raise RuntimeError(f"axe-core failed: {violations}")
    return violations
