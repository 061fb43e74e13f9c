"""The page's Content-Security-Policy, in headless chromium or in WebKitGTK
(under an X display such as xvfb-run's): the page's tests' states with no
violation of it, and what the page's own context is refused. A loopback
HTTP server counts what reaches it, and a copy of the page without the
policy (open.html) shows that each request and each injected script
would have gone through: the test sees what it checks.

Usage: /usr/bin/python3 policy_test.py [--engine chromium|webkit] okmiar.html
Exits with 77, which CTest reports as skipped, as page_test.py does.
"""
import argparse
import base64
import hashlib
import http.server
import os
import re
import sys
import tempfile
import threading
from urllib.parse import quote

import page_test  # exits with 77 where python3-selenium is missing
from page_test import SKIPPED, check

import browsers

POLICY = re.compile(r'<meta http-equiv="Content-Security-Policy" content="([^"]*)">\n')

# Records each violation in the document, from before the page's own
# blocks: the copy of the page that the states are opened in has it first,
# its hash added to the policy, which is otherwise the page's.
LISTENER = ("window.okmiarSeen=[];addEventListener('securitypolicyviolation',"
            "(e)=>okmiarSeen.push(e.violatedDirective+' '+e.blockedURI))")


def source_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def inline_hashes(page, tag):
    return [source_hash(m) for m in re.findall(f"<{tag}>(.*?)</{tag}>", page, re.S)]


def check_policy(page):
    """The policy as the page has it: first in the head, so that it governs
    every block and address after it, and allowing the page's own blocks and
    nothing else."""
    found = POLICY.search(page)
    head = page[:page.index("</head>")]
    check("the policy comes before any block or address of the head", found and all(
        found.start() < head.find(tag) or head.find(tag) < 0 for tag in ("<style", "<script", "<link", "<base")))
    directives = {d.split()[0]: sorted(d.split()[1:]) for d in found.group(1).split("; ")} if found else None
    wanted = {
        "default-src": ["'none'"],
        "script-src": sorted(inline_hashes(page, "script") + ["'wasm-unsafe-eval'"]),
        "style-src": sorted(inline_hashes(page, "style")),
        "img-src": ["data:"],
        "form-action": ["'none'"],
        "base-uri": ["'none'"],
    }
    check("the policy allows the page's own script and style by their hashes, data: images, the module's compile,"
          " and nothing else", directives == wanted, f"{directives}\n    expected {wanted}")


class Counter(http.server.BaseHTTPRequestHandler):
    """Answers anything, as a server that takes whatever it is sent would."""
    seen = []

    def answer(self):
        self.seen.append(self.path)
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = answer

    def log_message(self, *arguments):
        pass


# What a script in the page's context could send a paste with: name,
# the directive that refuses it, and the script (it resolves when the
# attempt is over; "to" is the address, unique to the case).
REQUESTS = [
    ("fetch", "connect-src", "fetch(to, { method: 'POST', body: 'paste' }).catch(() => {})"),
    ("XMLHttpRequest", "connect-src", """new Promise((over) => { const x = new XMLHttpRequest();
       x.onloadend = over; x.open('POST', to); x.send('paste'); })"""),
    ("WebSocket", "connect-src", """new Promise((over) => { try { const w = new WebSocket(to.replace('http', 'ws'));
       w.onerror = w.onclose = over; } catch (error) { over(); } })"""),
    ("navigator.sendBeacon", "connect-src", "navigator.sendBeacon(to, 'paste')"),
    ("an <img>", "img-src", """new Promise((over) => { const i = new Image();
       i.onload = i.onerror = over; i.src = to + '?paste'; })"""),
    ("a frame", "frame-src", """new Promise((over) => { const f = document.createElement('iframe');
       f.onload = over; setTimeout(over, 2000); f.src = to; document.body.append(f); })"""),
    ("a form", "form-action", """new Promise((over) => { const f = document.createElement('form');
       f.method = 'post'; f.action = to; f.target = 'okmiar-sink'; document.body.append(f);
       const sink = document.createElement('iframe'); sink.name = 'okmiar-sink'; document.body.append(sink);
       f.submit(); setTimeout(over, 2000); })"""),
    ("a script from an address", "script-src", """new Promise((over) => { const s = document.createElement('script');
       s.onload = s.onerror = over; s.src = to; document.head.append(s); })"""),
    ("a style sheet from an address", "style-src", """new Promise((over) => { const l = document.createElement('link');
       l.rel = 'stylesheet'; l.onload = l.onerror = over; l.href = to; document.head.append(l); })"""),
]

ATTEMPT = """
const [to, done] = [arguments[0], arguments[arguments.length - 1]];
Promise.resolve((() => { %s })()).then(() => setTimeout(() => done(okmiarSeen), 300));
"""


def check_requests(driver, folder, port):
    for copy, policy in (("listened.html", True), ("open.html", False)):
        browsers.load(driver, f"file://{folder}/{copy}")
        driver.set_script_timeout(30)
        for case, (name, directive, script) in enumerate(REQUESTS):
            path = f"/{copy}/{case}"
            seen = driver.execute_async_script(ATTEMPT % f"return {script};", f"http://127.0.0.1:{port}{path}")
            reached = any(sent.startswith(path) for sent in Counter.seen)
            if policy:
                check(f"{driver.okmiar_engine}: {name} from the page is refused ({directive})",
                      not reached and any(v.startswith(directive) and "127.0.0.1" in v for v in seen),
                      f"reached the server: {reached}; violations: {seen}")
            else:
                check(f"{driver.okmiar_engine}: without the policy, {name} reaches the server (the fixture sees it)",
                      reached, Counter.seen)


# Markup and code that a fault of the page could let into its document:
# none of it runs under the policy, and each is refused by the directive
# named. Each adds one to window.okmiarRan where it runs. (Not eval:
# chromium's driver runs its scripts exempt from the policy, an eval in
# them too.)
RAN = "window.okmiarRan = (window.okmiarRan || 0) + 1"
INJECTED = [
    ("an event handler in markup", "script-src-attr",
     f"""document.body.insertAdjacentHTML('beforeend', '<img src="data:," onerror="{RAN}">')"""),
    ("a script element made by script", "script-src-elem",
     f"const s = document.createElement('script'); s.textContent = '{RAN}'; document.body.append(s)"),
    ("a javascript: link", "script-src-elem",
     f"const a = document.createElement('a'); a.href = 'javascript:{RAN}'; document.body.append(a); a.click()"),
    ("a style attribute in markup", "style-src-attr",
     "document.body.insertAdjacentHTML('beforeend', '<p id=\"okmiar-styled\" style=\"display: none\">x</p>');"
     " if (getComputedStyle(document.getElementById('okmiar-styled')).display === 'none') "
     + RAN),
]


def check_injected(driver, folder):
    for copy, policy in (("listened.html", True), ("open.html", False)):
        for name, directive, script in INJECTED:
            browsers.load(driver, f"file://{folder}/{copy}")
            driver.set_script_timeout(30)
            seen = driver.execute_async_script(ATTEMPT % script, "")
            ran = driver.execute_script("return window.okmiarRan || 0")
            if policy:
                # An engine may name the directive the policy writes
                # (script-src) for the one that applies (script-src-attr).
                base = directive.removesuffix("-attr").removesuffix("-elem")
                check(f"{driver.okmiar_engine}: {name} put in the page does not run ({directive})",
                      ran == 0 and any(v.split()[0] in (directive, base) for v in seen),
                      f"ran {ran}; violations: {seen}")
            else:
                check(f"{driver.okmiar_engine}: without the policy, {name} runs (the fixture sees it)", ran == 1, ran)


HOSTILE_PASTE = ("ESTAB 0 0 <img src=x onerror=window.okmiarRan=1>:1 <script>window.okmiarRan=1</script>:2\n"
                 "\t mss:1448 rtt:1/1 bytes_acked:9 <style>body{display:none}</style>\n")
HOSTILE_FRAGMENT = "&".join([
    "mss=" + quote("<img src=x onerror=window.okmiarRan=1>"), "rtt=" + quote('"><script>window.okmiarRan=1</script>'),
    "bw=" + quote("<style>body{display:none}</style>"), "lang=en",
])
ADDED = """
return [window.okmiarRan || 0, document.querySelectorAll('img, main script, main style, [style], [onerror]').length,
        getComputedStyle(document.body).display, okmiarSeen];
"""


def check_hostile(driver, folder):
    page = f"{folder}/listened.html"
    page_test.open_page(driver, page, HOSTILE_FRAGMENT)
    check(f"{driver.okmiar_engine}: a hostile fragment adds nothing and runs nothing, with nothing to refuse",
          driver.execute_script(ADDED) == [0, 0, "block", []], driver.execute_script(ADDED))
    page_test.open_page(driver, page, "lang=en")
    page_test.paste(driver, HOSTILE_PASTE)
    check(f"{driver.okmiar_engine}: a hostile paste adds nothing and runs nothing, with nothing to refuse",
          driver.execute_script(ADDED) == [0, 0, "block", []], driver.execute_script(ADDED))


# The page's tests that open its states: each runs on the copy with the
# listener, as page_test.py runs it (its own checks count too), and the
# violations of every document are read before it is left.
STATES = ["check_page", "check_reference", "check_messages_pl", "check_messages_en", "check_rows", "check_advice",
          "check_level_edges", "check_rates", "check_language_leaks", "check_stale", "check_stale_look", "check_chart",
          "check_chart_layout", "check_mss_help", "check_copy_buttons", "check_live_regions", "check_command_wrapping",
          "check_fold", "check_fragment", "check_layout", "check_accessibility", "check_console", "check_languages",
          "check_slow_compile", "check_connection"]
CDP_ONLY = {"check_fold"}


def check_states(driver, page):
    seen = []

    def read():
        seen.extend(driver.execute_script("return window.okmiarSeen || []"))

    def leaving(act):
        def wrapped(*arguments):
            read()
            return act(*arguments)
        return wrapped

    driver.get, driver.close = leaving(driver.get), leaving(driver.close)
    browsers.console_errors(driver)  # read away: the refusals above are no state's
    for name in STATES:
        if name in CDP_ONLY and not browsers.has_cdp(driver):
            continue
        if name.startswith("check_messages_"):
            page_test.check_messages(driver, page, name.removeprefix("check_messages_"))
        elif name == "check_console":
            page_test.check_console(driver)
        else:
            getattr(page_test, name)(driver, page)
        read()
        check(f"{driver.okmiar_engine}: no violation of the policy in the states of {name}", not seen, seen[:10])
        seen.clear()


def serve():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counter)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=browsers.ENGINES, default="chromium")
    parser.add_argument("page")
    arguments = parser.parse_args()
    page_test.FILL_ASCII = arguments.engine == "webkit"
    reason = browsers.missing(arguments.engine)
    if reason:
        print(f"skipped: {reason}")
        return SKIPPED
    with open(arguments.page, encoding="utf-8") as file:
        text = file.read()
    check_policy(text)
    found = POLICY.search(text)
    if not found:
        return 1
    listened = text.replace(found.group(0), found.group(0).replace("script-src", f"script-src {source_hash(LISTENER)}")
                            + f"<script>{LISTENER}</script>\n")
    with tempfile.TemporaryDirectory() as folder:
        unguarded = text.replace(found.group(0), f"<script>{LISTENER}</script>\n")
        for name, content in (("listened.html", listened), ("open.html", unguarded)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write(content)
        server = serve()
        try:
            driver = browsers.start(arguments.engine, os.path.join(folder, "profile"), 760, 1120)
        except page_test.WebDriverException as error:
            server.shutdown()
            print(f"skipped: the {arguments.engine} driver did not start: {error.msg}")
            return SKIPPED
        try:
            check_requests(driver, folder, server.server_address[1])
            check_injected(driver, folder)
            check_hostile(driver, folder)
            check_states(driver, os.path.join(folder, "listened.html"))
        finally:
            driver.quit()
            server.shutdown()
    return page_test.outcome("policy")


if __name__ == "__main__":
    sys.exit(main())
