"""The screenshot of "Check a connection" for the README: the page in
headless chromium, in English, with the fields of the transfer that a real
capture (tests/ss/own/rwnd-cubic-sender.txt, iperf3 held back by the
receiver's window) was made in, pasted; the section from its heading to
the last connection's verdict and the line of the idle ones.

Usage: /usr/bin/python3 check_screenshot.py okmiar.html OUT.png
Exits with 77 where chromium, its driver or python3-selenium is missing.
"""
import os
import sys
import tempfile

import page_test  # exits with 77 where python3-selenium is missing

import browsers


def main():
    page, out = sys.argv[1:3]
    reason = browsers.missing("chromium")
    if reason:
        print(f"skipped: {reason}")
        return page_test.SKIPPED
    with tempfile.TemporaryDirectory() as folder:
        driver = browsers.start("chromium", os.path.join(folder, "profile"), 760, 1120)
        try:
            browsers.open_page(driver, f"file://{os.path.abspath(page)}#mss=1460&bw=50&unit=mbit&rtt=20&lang=en")
            page_test.paste(driver, page_test.capture("rwnd-cubic-sender.txt"))
            # From the section's heading down to the end of the connections.
            top, bottom = driver.execute_script(
                "const box = document.getElementById('check-heading').getBoundingClientRect();"
                " const last = document.getElementById('ss-connections').getBoundingClientRect();"
                " return [box.top + scrollY - 12, last.bottom + scrollY + 12]")
            # A viewport of the section's height: the window itself stops at
            # the headless screen's.
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 760, "height": int(bottom - top), "deviceScaleFactor": 1, "mobile": False})
            driver.execute_script("scrollTo(0, arguments[0])", top)
            browsers.screenshot(driver, out)
            print(f"ok: {out}")
        finally:
            driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
