"""The page's weight and how soon it shows its first window: the page is
loaded from disk in headless chromium again and again, and the time at which
the window's digits first appear is compared with the page's load event.

Usage: /usr/bin/python3 bench/page_bench.py build/web/okmiar.html [LOADS]
"""
import os
import shutil
import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# Before any of the page's own scripts: note when #rwin first holds text.
WATCH = """
new MutationObserver((changes, observer) => {
  const rwin = document.getElementById('rwin');
  if (rwin && rwin.textContent !== '') {
    window.firstWindow = performance.now();
    observer.disconnect();
  }
}).observe(document, { childList: true, subtree: true, characterData: true });
"""

TIMES = """
const done = () => window.firstWindow !== undefined && performance.getEntriesByType('navigation')[0].loadEventEnd > 0;
while (!done())
  await new Promise((resolve) => setTimeout(resolve, 5));
return [window.firstWindow, performance.getEntriesByType('navigation')[0].loadEventStart];
"""


def main():
    page = os.path.abspath(sys.argv[1])
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    with tempfile.TemporaryDirectory() as profile:
        for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                         "--no-first-run", "--disable-background-networking",
                         "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        try:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
            after_load, after_start = [], []
            for _ in range(loads):
                driver.get("file://" + page)
                first_window, load_event = driver.execute_script(TIMES)
                after_load.append(first_window - load_event)
                after_start.append(first_window)
        finally:
            driver.quit()
    print(f"page weight: {os.path.getsize(page)} bytes")
    print(f"first window after the load event, over {loads} loads: median {statistics.median(after_load):.1f} ms, "
          f"worst {max(after_load):.1f} ms")
    print(f"first window after the navigation started: median {statistics.median(after_start):.1f} ms")


main()
