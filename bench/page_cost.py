#!/usr/bin/env python3
"""usage: bench/page_cost.py [--unpacked]

The page's size and load time on two long runs (bench/pages/): a bubble
sort of 24 ints and a sieve over a 20,001-char global, each capped at the
default 1000 rows.  Prints each page's bytes and, in headless Chromium,
the seconds from the start of its load to the controls on (every step
unpacked), the median of five loads.  --unpacked also writes every step
out whole, as the page did before it packed them, for the comparison.
Needs Debian's python3-selenium and chromium-driver (run it with
/usr/bin/python3)."""
import base64
import re
import statistics
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
PAGES = TOP / "bench" / "pages"
SHELL = re.compile(r'(<section class="step"[^>]*?)( hidden)?>\n(</section>)')


def unpacked(html):
    """The page with every step written out, shown by the same script: its
    data block emptied, which leaves the controls on."""
    found = re.search(r'<script type="application/octet-stream" '
                      r'id="packed">([^<]*)</script>', html)
    parts = iter(zlib.decompress(base64.b64decode(found.group(1)), -15)
                 .decode().split("\0"))
    html = SHELL.sub(lambda m: m.group(1) + (m.group(2) or "") + ">" +
                     next(parts) + m.group(3), html)
    return html.replace(found.group(0), "").replace(" disabled", "")


def load_time(driver, path):
    times = []
    for _ in range(5):
        driver.get("about:blank")
        driver.get(path.as_uri())
        while driver.execute_script(
                "return document.getElementById('slider').disabled;"):
            time.sleep(0.002)
        times.append(driver.execute_script("return performance.now();")
                     / 1000)
    return statistics.median(times)


def main():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--window-size=1280,800"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                              options=options)
    with tempfile.TemporaryDirectory() as tmp:
        print("%-8s %12s %8s" % ("page", "bytes", "load s"))
        for source in sorted(PAGES.glob("*.c")):
            html = Path(tmp) / (source.stem + ".html")
            subprocess.run([str(TOP / "trace" / "trace"), "--html", str(html),
                            "-o", "/dev/null", str(source)], check=True,
                           stderr=subprocess.DEVNULL)
            pages = [(source.stem, html)]
            if "--unpacked" in sys.argv[1:]:
                whole = html.with_name(source.stem + "-unpacked.html")
                whole.write_text(unpacked(html.read_text()))
                pages.append((source.stem + "*", whole))
            for name, path in pages:
                print("%-8s %12d %8.2f" % (name, path.stat().st_size,
                                           load_time(driver, path)))
    driver.quit()
    print("* every step written out whole")


if __name__ == "__main__":
    main()
