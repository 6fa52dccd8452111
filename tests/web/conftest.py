"""What the browser tests share: the site served on a local port, one
headless Chromium per test module, and a way to run the module's calls in a
page.

Needs the site (web/build.sh, or PPMCODECS_WEB_SITE), the native programs
(PPMCODECS_BIN_DIR, default build/bin), Debian's chromium and
chromium-driver, and python3-selenium; the tests skip with a message without
them.
"""

import http.server
import os
import pathlib
import shutil
import tempfile
import threading

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"
SITE = pathlib.Path(os.environ.get("PPMCODECS_WEB_SITE", ROOT / "build-web" / "site"))
BIN = pathlib.Path(os.environ.get("PPMCODECS_BIN_DIR", ROOT / "build" / "bin"))
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"

# A page with nothing on it, served beside the site's, from which the tests
# import the module as any user of it would.
BLANK_PAGE = "/module-test.html"


def require_browser():
    pytest.importorskip("selenium", reason="python3-selenium is not installed")
    for needed, what in [
        (SITE / "index.html", "the site (run web/build.sh)"),
        (BIN / "cmenc", "the native programs (PPMCODECS_BIN_DIR)"),
        (pathlib.Path(CHROMIUM), "chromium"),
        (pathlib.Path(DRIVER), "chromium-driver"),
    ]:
        if not needed.exists():
            pytest.skip(f"{what} not found: {needed}")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    # Modules and WebAssembly need their proper types, whatever the system's table says.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
    }

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=str(SITE), **kwargs)

    def do_GET(self):
        if self.path != BLANK_PAGE:
            return super().do_GET()
        body = b"<!doctype html><meta charset=utf-8><title>module test</title>\n"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def site_root():
    require_browser()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), QuietHandler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}"
    server.shutdown()


@pytest.fixture(scope="module")
def site_url(site_root):
    return f"{site_root}/index.html"


@pytest.fixture(scope="module")
def browser():
    require_browser()
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="ppmcodecs-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in (
        "--headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync"
    ).split():
        options.add_argument(flag)
    options.add_argument(f"--user-data-dir={profile}")
    options.add_argument("--window-size=1280,1800")
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_script_timeout(600)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture
def page(browser, site_url):
    browser.get(site_url)
    return browser


@pytest.fixture
def module_page(browser, site_root):
    """A blank page of the site's origin; run() calls the module in it."""
    browser.get(site_root + BLANK_PAGE)
    return browser


# Bytes cross between Python and the page as base64 text: fromBase64(text)
# and toBase64(bytes) are there for the bodies run() runs.
HELPERS = """
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
};
"""


def run(driver, body, *args):
    """Runs body, the text of an async function of (m, args), with m the
    module; returns its result, or raises with the error it threw."""
    result = driver.execute_async_script(
        HELPERS + "const done = arguments[arguments.length - 1];"
        "const args = [...arguments].slice(0, -1);"
        "import('./ppmcodecs/ppmcodecs.js')"
        f".then(m => (async (m, args) => {{ {body} }})(m, args))"
        ".then(value => done({ value }), error => done({ error: `${error.name}: ${error.message}` }));",
        *args,
    )
    if "error" in result:
        raise AssertionError(f"in the page: {result['error']}")
    return result.get("value")
