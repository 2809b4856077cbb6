#!/usr/bin/python3
"""usage: tests/trace_page.py [--part PART] [--models DIR] TRACE STORESTEP TABLEWALK

Runs TRACE --html FILE and TRACE --svg DIR on the Debug builds STORESTEP and
TABLEWALK, on a hostile C program built here with cc -g -O0, and TRACE
--html on a loop of 1000 rows that prints 1 MB, opens the pages in headless
Chromium and checks them against the traces written by hand beside this
file and the programs' rows worked out by hand here: stepping by key,
button, slider and address, the marks of the source, the pictures, the
output, the end, the legend, predict mode (storestep's guesses marked
right, wrong and missed), the page's size, its layout at 800 pixels,
and its panes at 1280x800 and 800x600: the code, the picture and the
output each in its own within the window, following the step.
--part storestep, tablewalk or hostile checks that program's page alone,
main all three (the default), loop the loop's page, heap the pages of two
programs of tests/programs that allocate (arrows between a list's blocks, a
ghost cell past a block, the words of memcheck's errors at their steps),
grid grid.c's page (an array of arrays as a grid under its row and column
indices, a pointer into it, a string's terminator and the cells after it),
and the default part the rest, so that ctest runs them side by side.
--part storestep.GROUP or tablewalk.GROUP checks one group of that page's:
sections (each row's section, the legend and the pictures), keys (the
keys, buttons, slider and address), play, predict (predict mode) or
screens (the panes at 1280x800 and 800x600, and 800 pixels wide).
--models DIR keeps each recorded run in DIR and replays it while the
tracer's code but its renderers is as it was (tests/recorded.py).
Prints "ok   WHAT" or "FAIL WHAT" for each check and exits 1 if any failed.
Needs chromium, chromium-driver and python3-selenium.
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOP = HERE.parent
sys.path.insert(0, str(TOP / "trace"))
sys.dont_write_bytecode = True  # leave no cache in the tree
import model  # noqa: E402
SVG_NS = "{http://www.w3.org/2000/svg}"

# The order the rows ran in, by hand from the programs: a call's rows come
# before the row of the line that made it, as that row is taken after the
# line, call included, has run.
STORESTEP_ORDER = ["1", "2", "3", "4.1", "4.2", "4.3", "4.4", "4", "5", "6"]
TABLEWALK_ORDER = ["1", "2", "3", "4", "5", "6.1", "6.2", "6"] + \
    [str(i) for i in range(7, 17)]

# main's cells while its callee runs, by hand from the programs.
STORESTEP_CALLER = {"main/xy[0]": "10", "main/xy[1]": "4"}
TABLEWALK_CALLER = {"main/tab[0]": "3", "main/tab[1]": "-3",
                    "main/tab[2]": "5", "main/tab[3]": "2",
                    "main/tab[4]": "9", "main/tab[5]": "8",
                    "main/wsk": "2", "main/b": "5", "main/c": "7"}

# A value wider than the window, 200 characters.
NOTE = ("a note wider than any window: " + "x" * 200)[:200]
HOSTILE_SOURCE = r'''#include <stdio.h>

int main(void)
{
    char s[40] = "<b>x</b>";
    printf("<img src=x onerror=alert(1)>\n");
    fprintf(stderr, "</script><script>window.pwned=1</script>\n");
    char note[] = "%s";
    return s[0] == '<' && note[0] == 'a' ? 0 : 1;
}
''' % NOTE
IMG = "<img src=x onerror=alert(1)>"
SCRIPT = "</script><script>window.pwned=1</script>"
BOLD = "<b>x</b>"
# Its rows by hand: one a line of main, lines 5 to 10.
HOSTILE_ORDER = ["1", "2", "3", "4", "5", "6"]
HOSTILE_OUTPUT = {"1": "", "2": IMG + "\n", "3": IMG + "\n" + SCRIPT + "\n",
                  "4": IMG + "\n" + SCRIPT + "\n",
                  "5": IMG + "\n" + SCRIPT + "\n",
                  "6": IMG + "\n" + SCRIPT + "\n"}

# A program's checks in groups, PART.GROUP each alone: the sections and
# pictures, the keys and buttons, play, predict mode, the screens.
GROUPS = ("sections", "keys", "play", "predict", "screens")

failures = 0


def report(ok, what, detail=""):
    global failures
    if ok:
        print("ok   " + what)
    else:
        failures += 1
        print("FAIL " + what + (": " + detail if detail else ""))
    sys.stdout.flush()
    if not ok and os.environ.get("TESTS_FAIL_FAST"):
        sys.exit(1)  # the mutant runner's kill; the rest only costs time
    return ok


def same(what, got, want):
    return report(got == want, what, "got %r, want %r" % (got, want))


def guarded(what, function, *args):
    """Runs a group of checks; an exception in one is a failure, not the
    end of the run."""
    try:
        return function(*args)
    except Exception as error:  # noqa: BLE001 - reported and counted
        report(False, what, "%s: %s" % (type(error).__name__, error))
        return None


# --- the hand-written traces ---------------------------------------------

def md_cells(line):
    cells = re.findall(r"(?:\\\||[^|])+", line.strip().strip("|"))
    return [c.strip().replace("\\|", "|") for c in cells]


def unquote(cell):
    if len(cell) >= 2 and cell[0] == cell[-1] == "`":
        return cell[1:-1]
    return cell


def read_trace(path):
    """Rows by step, locals' types, array accesses and how the run ended,
    of a Markdown trace."""
    rows, types, accesses, end = {}, {}, [], None
    kind = fn = header = None
    for line in Path(path).read_text().splitlines():
        if kind == "end" and line.strip():
            end = line.strip()
        if line.startswith("#"):
            kind = fn = header = None
            if line == "## End":
                kind = "end"
            for pattern, name in ((r"## Locals of (\S+)$", "locals"),
                                  (r"## Steps of (\S+)$", "steps"),
                                  (r"### Step \S+: `([\w:~]+)\(", "steps")):
                m = re.match(pattern, line)
                if m:
                    kind, fn = name, m.group(1)
            if line.startswith("## Accesses"):
                kind = "accesses"
            continue
        if kind in (None, "end") or not line.startswith("|"):
            continue
        cells = md_cells(line)
        if header is None:
            header = cells
            continue
        if all(re.fullmatch(r":?-+:?", c) for c in cells):
            continue
        values = [unquote(c) for c in cells]
        if kind == "locals":
            types[(fn, values[0])] = values[1]
        elif kind == "steps":
            rows[values[0]] = {"fn": fn, "header": header, "cells": values,
                               "line": values[1],
                               "values": dict(zip(header[3:], values[3:]))}
        else:
            accesses.append(dict(zip(header, values)))
    return {"rows": rows, "types": types, "accesses": accesses, "end": end}


def elements(value):
    """The elements of an array value such as {3, -3, 5}, or None."""
    if not (value.startswith("{") and value.endswith("}")):
        return None
    inner = value[1:-1]
    if re.search(r"[{}\"']", inner):
        return None  # nested or quoted: not split here
    return [v.strip() for v in inner.split(",")]


def expected_cells(trace, step):
    """data-cell -> data-value for the locals of the step's own function."""
    row = trace["rows"][step]
    fn, want = row["fn"], {}
    for name, value in row["values"].items():
        if value == "-" or trace["types"].get((fn, name), "").endswith("&"):
            continue  # undeclared, or a reference: no cell to expect
        items = elements(value)
        if items is None:
            want[model.cell_id(fn, name)] = value
        else:
            for i, v in enumerate(items):
                want[model.cell_id(fn, "%s[%d]" % (name, i))] = v
    return want


# --- the browser ----------------------------------------------------------

# Dialogs are counted, not shown, so that none can block the run.
DIALOG_HOOK = """
window.__dialogs = 0;
for (const f of ['alert', 'confirm', 'prompt'])
  window[f] = function () { window.__dialogs += 1; };
// A browser older than the page's unpacking, when asked for.
if (location.search === '?without-unpacking')
  delete window.DecompressionStream;
"""

# An arrow's head, in its picture's units: past the path's end, along its
# last direction, by how far the marker reaches beyond its reference point;
# and whether the marker it names is in its own picture, as one in a hidden
# section draws nowhere.  A cell's box in the same units, and the room
# between its text and the inner side of its border.
GEOMETRY_JS = """
function tipOf(p) {
  const out = {tip: null, own: false};
  try {
    const len = p.getTotalLength();
    const e = p.getPointAtLength(len), b = p.getPointAtLength(len - 1);
    const ref = /url\\(#([^)]+)\\)/.exec(p.getAttribute('marker-end') || '');
    const m = ref && document.getElementById(ref[1]);
    let reach = 0;
    if (m) {
      out.own = m.closest('svg') === p.closest('svg');
      const vb = m.viewBox.baseVal;
      reach = (vb.x + vb.width - m.refX.baseVal.value) *
        m.markerWidth.baseVal.value *
        parseFloat(p.getAttribute('stroke-width')) / vb.width;
    }
    const dx = e.x - b.x, dy = e.y - b.y, n = Math.hypot(dx, dy) || 1;
    out.tip = [e.x + dx / n * reach, e.y + dy / n * reach];
  } catch (err) {}
  return out;
}
function userBox(g) {
  const r = g && g.querySelector('rect');
  if (!r) return null;
  const x = r.x.baseVal.value, y = r.y.baseVal.value;
  return [x, y, x + r.width.baseVal.value, y + r.height.baseVal.value];
}
function padding(g) {
  const r = g.querySelector('rect'), t = g.querySelector('text');
  if (!r || !t || !t.textContent) return null;
  const b = t.getBBox(), half = parseFloat(r.getAttribute('stroke-width')) / 2;
  const x = r.x.baseVal.value, w = r.width.baseVal.value;
  return [b.x - (x + half), (x + w - half) - (b.x + b.width)];
}
"""

# What each arrow passes through, other than the cells it starts and ends
# at and those holding them or held in them: cells and boxes' titles, by
# points every 3 units along it, 2 units inside their edges.
CROSSINGS_JS = """
function crossings(svg) {
  const out = [];
  const cells = Array.from(svg.querySelectorAll('g.cell')).map(g => {
    const r = g.querySelector('rect');
    return {id: g.dataset.cell, x: +r.getAttribute('x'),
            y: +r.getAttribute('y'), w: +r.getAttribute('width'),
            h: +r.getAttribute('height')};
  });
  const titles = Array.from(svg.querySelectorAll('g.frame > text')).map(t => {
    const b = t.getBBox();
    return {id: 'title ' + t.textContent, x: b.x, y: b.y, w: b.width,
            h: b.height};
  });
  const held = (a, b) => a === b || a.startsWith(b + '.') ||
    a.startsWith(b + '[');
  for (const p of svg.querySelectorAll('path.arrow')) {
    const from = p.dataset.from, to = p.dataset.to, hit = new Set();
    const n = p.getTotalLength();
    for (let s = 6; s < n - 6; s += 3) {
      const q = p.getPointAtLength(s);
      for (const c of cells.concat(titles))
        if (!held(c.id, from) && !held(c.id, to) && !held(from, c.id) &&
            !held(to, c.id) && q.x > c.x + 2 && q.x < c.x + c.w - 2 &&
            q.y > c.y + 2 && q.y < c.y + c.h - 2) hit.add(c.id);
    }
    if (hit.size) out.push(from + ' -> ' + to + ' through ' +
                           Array.from(hit).join(', '));
  }
  return out;
}
"""

EXTRACT_JS = GEOMETRY_JS + CROSSINGS_JS + """
const sec = arguments[0];
const box = el => { if (!el) return null;
  const r = el.getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom]; };
const out = {step: sec.getAttribute('data-step'), html: sec.innerHTML,
             shown: sec.getClientRects().length > 0};
const h2 = sec.querySelector('h2');
out.heading = h2 ? h2.textContent : null;
const ended = sec.querySelector('p.ended');
out.ended = ended ? ended.textContent : null;
out.errors = Array.from(sec.querySelectorAll('p.error')).map(
  p => p.textContent);
const table = sec.querySelector('table.row');
out.table = table ? Array.from(table.rows).map(tr => Array.from(tr.cells).map(
  c => [c.tagName.toLowerCase(), c.textContent])) : null;
const src = document.querySelector('pre.source');
const glyphs = s => getComputedStyle(s, '::after').content;
out.source = src ? Array.from(src.querySelectorAll('span.line')).map(s =>
  [s.getAttribute('data-line'), s.textContent,
   ['ran', 'next', 'caller'].filter(k => s.classList.contains(k)),
   glyphs(s), s.scrollWidth, s.clientWidth]) : null;
out.sources = document.querySelectorAll('pre.source').length;
const o = document.querySelectorAll('pre.output');
out.outputs = o.length;
out.output = o.length ? o[0].textContent : null;
out.tags = Array.from(document.querySelectorAll(
  'section b, section img, section script, section iframe, ' +
  'pre b, pre img, pre script, pre iframe')).map(e => e.tagName);
const svg = sec.querySelector('div.picture > svg');
out.svg = !!svg;
if (svg) {
  out.svgtext = svg.textContent;
  out.frames = Array.from(svg.querySelectorAll('g.frame')).map(g => ({
    fn: g.getAttribute('data-function'), line: g.getAttribute('data-line'),
    frame: g.getAttribute('data-frame'), cls: Array.from(g.classList),
    box: !!g.querySelector('rect.frame-box')}));
  out.cells = Array.from(svg.querySelectorAll('g.cell')).map(g => ({
    id: g.getAttribute('data-cell'), value: g.getAttribute('data-value'),
    cls: Array.from(g.classList), rect: box(g.querySelector('rect')),
    ubox: userBox(g), pad: padding(g),
    text: Array.from(g.querySelectorAll('text')).map(t => t.textContent)
      .join('')}));
  out.arrows = Array.from(svg.querySelectorAll('path.arrow')).map(p => {
    const t = tipOf(p);
    return {from: p.getAttribute('data-from'), to: p.getAttribute('data-to'),
            tip: t.tip, own: t.own};
  });
  out.crossed = crossings(svg);
  out.cursors = Array.from(svg.querySelectorAll('g.cursor')).map(g => ({
    name: g.getAttribute('data-name'), of: g.getAttribute('data-of'),
    index: g.getAttribute('data-index'), box: box(g)}));
  out.indices = Array.from(svg.querySelectorAll(
    'text.row-index, text.column-index')).map(t => ({
    kind: t.getAttribute('class'), of: t.getAttribute('data-of'),
    index: t.getAttribute('data-index'), box: box(t)}));
  out.refs = Array.from(svg.querySelectorAll('g.reference')).map(g => ({
    on: g.getAttribute('data-on'), names: g.getAttribute('data-names'),
    text: (g.querySelector('text') || {}).textContent,
    box: box(g.querySelector('rect'))}));
}
return out;
"""

STATE_JS = """
const s = Array.from(document.querySelectorAll('section.step'));
const open = [], shown = [];
s.forEach((e, i) => { if (!e.hasAttribute('hidden')) open.push(i);
                      if (e.getClientRects().length > 0) shown.push(i); });
const pos = document.getElementById('position');
return {open: open, shown: shown, pos: pos ? pos.textContent.trim() : null,
        html: open.length === 1 ? s[open[0]].innerHTML : null,
        hash: location.hash};
"""

SLIDER_JS = """
const s = document.getElementById('slider');
s.value = String(arguments[0]);
s.dispatchEvent(new Event('input', {bubbles: true}));
s.dispatchEvent(new Event('change', {bubbles: true}));
"""

BLUR_JS = """
if (document.activeElement && document.activeElement !== document.body)
  document.activeElement.blur();
"""

# Whatever would make the page load something: elements that fetch, and
# url(...) or href other than a fragment of the page itself.
FETCHERS_JS = """
const bad = [];
const say = e => bad.push(e.outerHTML.slice(0, 100));
document.querySelectorAll('link, img, iframe, frame, object, embed, audio, ' +
    'video, source, track, image, script[src], [src]').forEach(say);
const far = /url\\(\\s*['"]?(?!#)|@import/i;
for (const e of document.querySelectorAll('*')) {
  for (const a of e.attributes) {
    const local = a.name === 'href' || a.name === 'xlink:href';
    if ((local && e.localName !== 'a' && !a.value.startsWith('#')) ||
        far.test(a.value)) say(e);
  }
}
document.querySelectorAll('style').forEach(st => {
  if (far.test(st.textContent))
    bad.push('style: ' + st.textContent.slice(0, 100)); });
return {bad: bad,
        fetched: performance.getEntriesByType('resource').map(r => r.name)};
"""

ARROWS_JS = GEOMETRY_JS + """
const out = [];
for (const p of document.querySelectorAll('path.arrow')) {
  const to = Array.from(document.querySelectorAll('g.cell')).find(
    g => g.getAttribute('data-cell') === p.getAttribute('data-to'));
  const t = tipOf(p);
  out.push({from: p.getAttribute('data-from'), to: p.getAttribute('data-to'),
            tip: t.tip, own: t.own, ubox: userBox(to)});
}
return out;
"""


def start_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--disable-dev-shm-usage",
                "--window-size=1600,1200"):
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    # The DevTools log sees file:// loads, which resource timing leaves out.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL",
                                                 "performance": "ALL"})
    options.set_capability("unhandledPromptBehavior", "ignore")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"),
                              options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                           {"source": DIALOG_HOOK})
    return driver


def press(driver, key):
    from selenium.webdriver.common.action_chains import ActionChains
    driver.execute_script(BLUR_JS)  # keys go to the document, not a control
    ActionChains(driver).send_keys(key).perform()


def requests(driver):
    """URLs the browser asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def load(driver, url):
    """The page at url once its steps are unpacked: the controls that move
    between them are off until then."""
    driver.get(url)
    deadline = time.time() + 5
    while driver.execute_script(
            "const s = document.getElementById('slider');"
            "return Boolean(s && s.disabled);"):
        if time.time() > deadline:
            raise AssertionError("the page's steps never unpacked")
        time.sleep(0.01)


def open_page(driver, path):
    requests(driver)  # only this page's own loads count
    load(driver, Path(path).resolve().as_uri())
    time.sleep(0.3)  # an injected image fails, and fires, after load


def no_dialog(driver):
    from selenium.common.exceptions import NoAlertPresentException
    try:
        driver.switch_to.alert
        return False
    except NoAlertPresentException:
        return True


def console_errors(driver):
    return [e["message"] for e in driver.get_log("browser")
            if e.get("level") == "SEVERE"]


def read_sections(driver):
    """Every section's contents, with the source's marks and the output,
    each measured while the page's own slider shows it."""
    steps = driver.execute_script(
        "return Array.from(document.querySelectorAll('section.step'))"
        ".map(s => s.getAttribute('data-step'));")
    found = {}
    for k, step in enumerate(steps):
        if step in found:
            continue
        driver.execute_script(SLIDER_JS, k)
        section = driver.execute_script(
            "return document.querySelectorAll('section.step')[arguments[0]];",
            k)
        found[step] = driver.execute_script(EXTRACT_JS, section)
    return steps, found


# --- the picture ----------------------------------------------------------

def cell(d, ident):
    for c in d.get("cells") or []:
        if c["id"] == ident:
            return c
    return None


def classes(d, ident):
    c = cell(d, ident)
    return set(c["cls"]) if c else set()


def arrows_from(d, ident):
    return [a for a in d.get("arrows") or [] if a["from"] == ident]


def inside(point, rect, slack=0.5):
    if not point or not rect:
        return False
    x, y = point
    return rect[0] - slack <= x <= rect[2] + slack and \
        rect[1] - slack <= y <= rect[3] + slack


def on_edge(point, box, slack=1.5):
    """On the box's outline, within slack: neither short of it, inside
    the cell, nor past it."""
    if not inside(point, box, slack):
        return False
    x, y = point
    return min(abs(x - box[0]), abs(x - box[2]), abs(y - box[1]),
               abs(y - box[3])) <= slack


def on_lower_edge(point, box, slack=1.5):
    """On the middle of the box's lower edge, clear of its corners."""
    return bool(point and box) and abs(point[1] - box[3]) <= slack and \
        box[0] + 4 < point[0] < box[2] - 4


def on_right_edge(point, box, slack=1.5):
    return bool(point and box) and abs(point[0] - box[2]) <= slack and \
        box[1] + 4 < point[1] < box[3] - 4


def pointer_target(ident, value, ids):
    """The cell a pointer's text names, when the picture holds it."""
    if not value or not value.startswith("&"):
        return None
    text = value[1:]
    if "::" in text:
        owner, path = text.rsplit("::", 1)  # "main::b", "::counter"
        want = model.cell_id(owner or model.GLOBALS, path)
        return want if want in ids else None
    own = model.cell_id(model.cell_frame(ident), text)
    if own in ids:
        return own
    others = [i for i in ids if i.rpartition("/")[2] == text]
    return others[0] if len(others) == 1 else None


def arrow_problems(cells, arrows, geometry=True):
    """What breaks the rule: a pointer to a cell of the picture has exactly
    one arrow, to that cell, ending inside it; no other arrow."""
    ids = {c["id"] for c in cells}
    problems = []
    for c in cells:
        target = pointer_target(c["id"], c["value"], ids)
        mine = [a for a in arrows if a["from"] == c["id"]]
        if target is None:
            continue
        if len(mine) != 1:
            problems.append("%s = %s: %d arrows" % (c["id"], c["value"],
                                                     len(mine)))
        elif mine[0]["to"] != target:
            problems.append("%s = %s: arrow to %s" % (c["id"], c["value"],
                                                      mine[0]["to"]))
        elif geometry:
            to = [t for t in cells if t["id"] == target][0]
            if not on_edge(mine[0]["tip"], to["ubox"]):
                problems.append("%s: arrow's head ends at %s, not on the "
                                "edge of %s %s" % (c["id"], mine[0]["tip"],
                                                   target, to["ubox"]))
            elif not mine[0]["own"]:
                problems.append("%s: arrow's head drawn by a marker of "
                                "another picture" % c["id"])
    values = {c["id"]: c["value"] or "" for c in cells}
    for a in arrows:
        if a["from"] not in values or a["to"] not in ids:
            problems.append("arrow %s -> %s: no such cell" % (a["from"],
                                                              a["to"]))
        elif not values[a["from"]].startswith("&"):
            problems.append("arrow from %s = %s, not a pointer" % (
                a["from"], values[a["from"]]))
    return problems


GLYPHS = {"ran": "\u25cf", "next": "\u2192", "caller": "\u25cb"}


def marked_lines(src):
    """{kind: [line]} of the source's marks, and the lines whose glyphs do
    not say their marks, for a reader who cannot tell the colours."""
    found = {kind: [n for n, _, kinds, *_ in src if kind in kinds]
             for kind in GLYPHS}
    wrong = [n for n, _, kinds, glyphs, *_ in src
             if any((GLYPHS[k] in (glyphs or "")) != (k in kinds)
                    for k in GLYPHS)]
    return found, wrong


def check_marks(what, d, ran, next_line, callers):
    found, wrong = marked_lines(d["source"] or [])
    same(what + ": the lines marked ran, next and caller", found,
         {"ran": [ran], "next": [next_line] if next_line else [],
          "caller": callers})
    same(what + ": each mark's glyph on its line, none elsewhere", wrong, [])


def check_sections(name, trace, order, source, steps, pages, caller):
    """What every section of a page must show, from the hand-written trace."""
    same("%s: sections in the order the rows ran" % name, steps, order)
    same("%s: the hand-written rows are the rows expected here" % name,
         sorted(trace["rows"]), sorted(order))
    reads = {}
    for a in trace["accesses"]:
        if a["access"] == "read":
            reads.setdefault(a["step"], set()).add("main/" + a["element"])
    for i, step in enumerate(order):
        d = pages.get(step)
        row = trace["rows"].get(step)
        if d is None or row is None:
            report(False, "%s %s: a section" % (name, step), "none")
            continue
        what = "%s %s" % (name, step)
        table = d["table"] or []
        report(len(table) == 2 and all(t == "th" for t, _ in table[0]) and
               all(t == "td" for t, _ in table[1]),
               what + ": table.row has a th row and a td row", repr(table))
        if len(table) == 2:
            # The trace's row less its step, which the heading numbers.
            same(what + ": row headers", [c for _, c in table[0]],
                 row["header"][1:])
            same(what + ": row values", [c for _, c in table[1]],
                 row["cells"][1:])
        report(d["shown"], what + ": shown by the slider")
        src = d["source"] or []
        same(what + ": the source once, one span.line a line, numbered",
             (d["sources"], [(n, t.rstrip("\n")) for n, t, *_ in src]),
             (1, [(str(k + 1), t) for k, t in enumerate(source)]))
        # The next row's line, in whatever frame; the lines of the calls
        # the step is in.
        parts = step.split(".")
        check_marks(what, d, row["line"], trace["rows"][order[i + 1]]["line"]
                    if i + 1 < len(order) else None,
                    sorted({trace["rows"][".".join(parts[:j])]["line"]
                            for j in range(1, len(parts))}, key=int))
        same(what + ": no source line wider than its box at 1600 pixels",
             [n for n, _, _, _, sw, cw in src if sw > cw], [])
        # Numbered as the slider counts, a call's depth that of its label.
        same(what + ": heading", d["heading"], "Step %d: %s%s, after line %s"
             % (i + 1, row["fn"], ", depth %d" % len(parts)
                if len(parts) > 1 else "", row["line"]))
        same(what + ": how the run ended, on the last step only", d["ended"],
             "The run ended after this step. " + trace["end"]
             if i == len(order) - 1 else None)
        same(what + ": the output once, empty (it writes nothing)",
             (d["outputs"], d["output"]), (1, ""))
        report(d["svg"], what + ": div.picture > svg")
        if not d["svg"]:
            continue
        depth = step.count(".") + 1
        want_frames = [("main", trace["rows"][step.split(".")[0]]["line"]
                        if depth > 1 else row["line"])]
        if depth > 1:
            want_frames.append((row["fn"], row["line"]))
        same(what + ": frames and their lines",
             sorted((f["fn"], f["line"]) for f in d["frames"]),
             sorted(want_frames))
        report(all(f["box"] for f in d["frames"]),
               what + ": every frame has a rect.frame-box")
        ids = [c["id"] for c in d["cells"]]
        report(len(ids) == len(set(ids)), what + ": data-cell unique",
               repr(sorted(i for i in ids if ids.count(i) > 1)))
        want = expected_cells(trace, step)
        if depth > 1:
            want.update(caller)
        got = {k: (cell(d, k) or {}).get("value") for k in want}
        same(what + ": cell values", got, want)
        report(all(c["rect"] and c["text"] is not None
                   for c in d["cells"]),
               what + ": every cell has a rect and a text")
        tight = [(c["id"], c["pad"]) for c in d["cells"]
                 if c["pad"] and min(c["pad"]) < 4]
        same(what + ": every value's text 4 px clear of its border", tight,
             [])
        problems = arrow_problems(d["cells"], d["arrows"])
        report(not problems, what + ": one arrow a pointer, to its target",
               "; ".join(problems))
        same(what + ": no arrow through a cell or a title", d["crossed"], [])
        read = {c["id"] for c in d["cells"] if "read" in c["cls"] and
                re.search(r"\[-?\d+\]$", c["id"])}
        same(what + ": array elements with class read", read,
             reads.get(step, set()))
        if i > 0 and "." not in step and \
                not any(s.startswith(step + ".") for s in order):
            # A row of main after a row of main: its own cells say it all.
            before = expected_cells(trace, order[i - 1])
            now = expected_cells(trace, step)
            changed = {k for k in now if k in before and now[k] != before[k]}
            kept = {k for k in now if k in before and now[k] == before[k]}
            marked = {c["id"] for c in d["cells"] if "changed" in c["cls"]}
            same(what + ": class changed on the cells that changed",
                 (changed - marked, kept & marked), (set(), set()))


def section_picture(d):
    return ({c["id"]: (c["value"], frozenset(c["cls"])) for c in d["cells"]},
            sorted((a["from"], a["to"]) for a in d["arrows"]))


# --- one program's page -------------------------------------------------

def check_offline(driver, what):
    found = driver.execute_script(FETCHERS_JS)
    report(not found["bad"], what + ": nothing in it that loads a resource",
           "; ".join(found["bad"]))
    same(what + ": it fetched nothing (performance API)", found["fetched"],
         [])
    def page_of(u):  # the page, at any step, with any query
        return u.partition("#")[0].partition("?")[0]
    loads = [u for u in requests(driver) if page_of(u) !=
             page_of(driver.current_url) and not u.startswith("data:")]
    same(what + ": it fetched nothing (DevTools network log)", loads, [])


def fresh(driver, url):
    """The page loaded anew, not moved to another fragment of itself."""
    driver.get("about:blank")
    load(driver, url)


def check_navigation(driver, name, url, order, hashed):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    n = len(order)

    def state():
        return driver.execute_script(STATE_JS)

    def at(st, k):
        return st["open"] == [k] and st["shown"] == [k] and \
            st["pos"] == "%d / %d" % (k + 1, n) and \
            st["hash"] == "#step=" + order[k]

    load(driver, url)
    st = state()
    count = driver.execute_script(
        "return document.querySelectorAll('section.step').length;")
    same(name + ": one section a row", count, n)
    report(at(st, 0), name + ": at load only the first section is shown, "
           "position 1 / %d, #step=%s" % (n, order[0]),
           repr({k: st[k] for k in ("open", "shown", "pos", "hash")}))
    bad, html = [], []
    for k in range(n):
        if k:
            press(driver, Keys.ARROW_RIGHT)
        st = state()
        html.append(st["html"])
        if not at(st, k):
            bad.append("%d: %r %r %r %r" % (k, st["open"], st["shown"],
                                            st["pos"], st["hash"]))
    report(not bad, name + ": ArrowRight K times shows section K+1, "
           "position K+1 / %d, its step in the address" % n,
           "; ".join(bad[:4]))
    press(driver, Keys.ARROW_RIGHT)
    report(at(state(), n - 1), name + ": ArrowRight stops at the last")
    bad = []
    for k in range(n - 2, -1, -1):
        press(driver, Keys.ARROW_LEFT)
        st = state()
        if not at(st, k):
            bad.append("%d: %r %r" % (k, st["open"], st["pos"]))
        elif st["html"] != html[k]:
            bad.append("%d: contents differ" % k)
    report(not bad, name + ": ArrowLeft goes back to the previous section, "
           "contents identical", "; ".join(bad[:4]))
    press(driver, Keys.ARROW_LEFT)
    report(at(state(), 0), name + ": ArrowLeft stops at the first")

    load(driver, url)
    for _ in range(n - 1):
        press(driver, Keys.ARROW_RIGHT)
    report(at(state(), n - 1), name + ": %d quick ArrowRight presses "
           "reach the last" % (n - 1))

    load(driver, url)
    nxt, prv = driver.find_element(By.ID, "next"), \
        driver.find_element(By.ID, "prev")
    seen = []
    for button in (nxt, nxt, prv, prv, prv):
        button.click()
        st = state()
        seen.append((st["open"], st["pos"]))
    want = [([k], "%d / %d" % (k + 1, n)) for k in (1, 2, 1, 0, 0)]
    same(name + ": #next, #next, #prev, #prev, #prev", seen, want)
    for _ in range(n + 1):
        nxt.click()
    report(at(state(), n - 1), name + ": #next stops at the last")

    slider = driver.find_element(By.ID, "slider")
    same(name + ": slider type, min and max",
         (slider.get_attribute("type"), slider.get_attribute("min"),
          slider.get_attribute("max")), ("range", "0", str(n - 1)))
    bad = []
    for k in (n - 1, 2, 0, n // 2):
        driver.execute_script(SLIDER_JS, k)
        if not at(state(), k):
            bad.append(str(k))
    report(not bad, name + ": slider set to an index shows that section",
           "wrong at " + ", ".join(bad))
    press(driver, Keys.ARROW_RIGHT)
    report(at(state(), n // 2 + 1), name + ": ArrowRight after the slider "
           "goes on from its section")
    slider.click()
    k = int(slider.get_attribute("value"))
    slider.send_keys(Keys.ARROW_RIGHT)
    report(at(state(), min(k + 1, n - 1)), name + ": ArrowRight on the "
           "slider moves it, and the step, by one")
    slider.send_keys(Keys.ARROW_LEFT)
    report(at(state(), min(k + 1, n - 1) - 1), name + ": ArrowLeft on the "
           "slider moves it, and the step, back by one")
    slider.send_keys(Keys.END)
    end_ok = at(state(), n - 1)
    slider.send_keys(Keys.HOME)
    report(end_ok and at(state(), 0), name + ": slider moved by the "
           "keyboard (End, Home)")

    driver.execute_script(SLIDER_JS, n // 2)
    press(driver, Keys.END)
    end_ok = at(state(), n - 1)
    press(driver, Keys.HOME)
    report(end_ok and at(state(), 0), name + ": End shows the last step, "
           "Home the first")

    # The step in the address, on a page loaded afresh.
    step, ran = hashed
    k = order.index(step)
    fresh(driver, url + "#step=" + step)
    st = state()
    line = driver.execute_script(
        "return Array.from(document.querySelectorAll('pre.source .ran'))"
        ".map(e => e.getAttribute('data-line'));")
    report(at(st, k) and line == [ran], name + ": opened with #step=%s, "
           "shows that step, line %s marked ran" % (step, ran),
           repr((st["pos"], st["hash"], line)))
    fresh(driver, url + "#step=99.9")
    st = state()
    report(at(st, 0), name + ": opened with an unknown #step=99.9, shows "
           "the first", repr((st["pos"], st["hash"])))
    driver.execute_script("location.hash = '#step=' + arguments[0];", step)
    time.sleep(0.1)
    report(at(state(), k), name + ": the address changed to #step=%s "
           "shows that step" % step)

    # A browser that cannot unpack the steps keeps to the first, says so,
    # and leaves the address as it was asked for.
    driver.get(url + "?without-unpacking#step=" + step)
    time.sleep(0.2)
    press(driver, Keys.ARROW_RIGHT)
    st = state()
    same(name + ": unable to unpack, the first step stays, said", (
        st["open"], st["pos"], st["hash"], driver.execute_script(
            "return document.getElementById('slider').disabled;")),
         ([0], "only step 1: this browser cannot unpack the others",
          "#step=" + step, True))


ZOOM_JS = """
const s = Array.from(document.querySelectorAll('section.step'));
const k = s.findIndex(e => !e.hidden);
const svg = s[k].querySelector('.picture svg');
return {k: k, scale: svg.getBoundingClientRect().width /
                     Number(svg.getAttribute('width')),
        said: document.getElementById('zoom').textContent,
        out: document.getElementById('zoom-out').disabled,
        in: document.getElementById('zoom-in').disabled};
"""


def check_zoom(driver, name, url):
    """+ and - make the picture larger and smaller, for every step after,
    never so small that its text falls below 11 px, nor past 3 times."""
    from selenium.webdriver.common.keys import Keys

    def state():
        z = driver.execute_script(ZOOM_JS)
        return z["k"], round(z["scale"], 2), z["said"], z["out"], z["in"]
    load(driver, url)
    same(name + ": the picture at its own size at first", state(),
         (0, 1.0, "100%", False, False))
    press(driver, "+")
    press(driver, Keys.ARROW_RIGHT)
    same(name + ": + and a step on, the next picture larger too", state(),
         (1, 1.25, "125%", False, False))
    for _ in range(3):
        press(driver, "-")
    smallest = driver.execute_script(SMALLEST_JS)
    same(name + ": - three times, no smaller than 80%, its text 11 px or "
         "more", (state(), smallest >= 11), ((1, 0.8, "80%", True, False),
                                              True))
    for _ in range(5):
        driver.find_element("id", "zoom-in").click()
    press(driver, "+")
    same(name + ": the button + five times and the key once more, no "
         "larger than 3 times", state(), (1, 3.0, "300%", False, True))


LEGEND_JS = """
const attrs = g => {
  const r = g && g.querySelector('rect'), t = g && g.querySelector('text');
  return {cls: g ? Array.from(g.classList) : null,
          rect: r ? ['fill', 'stroke', 'stroke-width', 'stroke-dasharray']
            .map(a => r.getAttribute(a)) : null,
          text: t ? [t.textContent, t.getAttribute('fill'),
                     t.getAttribute('font-style')] : null};
};
const items = Array.from(document.querySelectorAll('ul.legend li')).map(li =>
  Object.assign(attrs(li.querySelector('g.cell')), {
    key: li.getAttribute('data-key'),
    sample: Array.from(li.querySelectorAll('.sample'))
      .map(s => Array.from(s.classList))}));
const pictures = {};
for (const k of ['changed', 'read', 'ghost'])
  pictures[k] = attrs(document.querySelector(
    'section div.picture g.cell.' + k)).rect;
const banner = document.getElementById('ending');
return {items: items, pictures: pictures,
        banner: banner ? banner.textContent : null};
"""

LEGEND = ["ran", "next", "caller", "erred", "changed", "read",
          "indeterminate", "dangling", "ghost", "freed", "leaked", "chars",
          "cursor"]


def check_legend(driver, name):
    found = driver.execute_script(LEGEND_JS)
    items = {i["key"]: i for i in found["items"]}
    same(name + ": a legend of the marks", [i["key"] for i in found["items"]],
         LEGEND)
    for key in LEGEND[:4]:
        same("%s: legend %s, a sample of the source's mark" % (name, key),
             [key in c for c in (items.get(key) or {}).get("sample", [])],
             [True])
    for key in ("changed", "read", "ghost", "dangling"):
        report(key in ((items.get(key) or {}).get("cls") or []),
               "%s: legend %s, a cell of class %s" % (name, key, key))
    same(name + ": legend indeterminate, a cell showing ?",
         ((items.get("indeterminate") or {}).get("text") or [None])[0], "?")
    for key, rect in found["pictures"].items():
        if rect is not None:  # as the pictures draw it
            same("%s: legend %s drawn as in the pictures" % (name, key),
                 (items.get(key) or {}).get("rect"), rect)
    return found["banner"]


PLAY_JS = """
const s = Array.from(document.querySelectorAll('section.step'));
return [s.findIndex(e => !e.hidden),
        document.getElementById('play').getAttribute('aria-pressed')];
"""


def check_play(driver, name, url, n):
    """Play steps on by itself at the speed chosen, pause holds the step,
    and at the last step it stops; played from there, it starts over."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select

    def until(ok, seconds=5):
        began = time.monotonic()
        while time.monotonic() - began < seconds:
            got = driver.execute_script(PLAY_JS)
            if ok(got):
                return got
            time.sleep(0.05)
        return driver.execute_script(PLAY_JS)

    load(driver, url)
    speed = Select(driver.find_element(By.ID, "speed"))
    speed.select_by_value("150")
    play = driver.find_element(By.ID, "play")
    play.click()
    got = until(lambda g: g[0] >= 1)
    report(got == [got[0], "true"] and got[0] >= 1,
           name + ": play steps on by itself", repr(got))
    play.click()
    held = driver.execute_script(PLAY_JS)
    time.sleep(0.3)
    same(name + ": pause holds the step", driver.execute_script(PLAY_JS),
         [held[0], "false"])
    speed.select_by_value("50")
    play.click()
    same(name + ": play stops at the last step",
         until(lambda g: g[1] == "false", 5 + 0.05 * n), [n - 1, "false"])
    play.click()
    got = until(lambda g: g[0] < n - 1)
    report(got[0] < n - 1, name + ": played from the last, it starts over",
           repr(got))
    play.click()


def check_page(driver, name, html_path, trace, order, source, caller,
               extra, hashed, groups=GROUPS):
    url = Path(html_path).resolve().as_uri()
    pages = {}
    if "sections" in groups:
        open_page(driver, html_path)
        check_offline(driver, name + " page")
        steps, pages = read_sections(driver)
        # Every section filled now, to find each mark the legend names.
        banner = check_legend(driver, name)
        same(name + ": the banner says how the run ended", banner,
             "How the run ended: " + trace["end"])
        check_sections(name, trace, order, source, steps, pages, caller)
        guarded(name + ": hand checks", extra, pages)
    if not {"keys", "play"} & groups:
        return pages
    if "keys" in groups:
        guarded(name + ": navigation", check_navigation, driver, name, url,
                order, hashed)
        guarded(name + ": zoom", check_zoom, driver, name, url)
    if "play" in groups:
        guarded(name + ": play", check_play, driver, name, url, len(order))
    check_offline(driver, name + " page after stepping")
    report(no_dialog(driver) and
           driver.execute_script("return window.__dialogs;") == 0,
           name + ": no dialog opened")
    errors = console_errors(driver)
    report(not errors, name + ": no errors in the console", "; ".join(errors))
    return pages


# --- hand checks ----------------------------------------------------------

def step_checks(name, pages, step):
    d = pages.get(step)
    if d is None:
        report(False, "%s %s: a section" % (name, step), "none")
    return d


def storestep_checks(pages):
    n = "storestep"
    d = step_checks(n, pages, "4.1")
    if d:
        same(n + " 4.1: row line and code",
             [c for _, c in d["table"][1][:2]], ["5", "*a = 10;"])
        same(n + " 4.1: frames", sorted(f["fn"] for f in d["frames"]),
             ["funkcja", "main"])
        same(n + " 4.1: main/xy[0] is 10",
             (cell(d, "main/xy[0]") or {}).get("value"), "10")
        report("changed" in classes(d, "main/xy[0]"),
               n + " 4.1: main/xy[0] has class changed")
        report("changed" not in classes(d, "main/xy[1]"),
               n + " 4.1: main/xy[1] has no class changed")
        same(n + " 4.1: funkcja/a's arrow",
             [a["to"] for a in arrows_from(d, "funkcja/a")], ["main/xy[0]"])
    d = step_checks(n, pages, "4.2")
    if d:
        same(n + " 4.2: row line and code",
             [c for _, c in d["table"][1][:2]], ["6", "++a;"])
        a = arrows_from(d, "funkcja/a")
        same(n + " 4.2: funkcja/a's arrow", [x["to"] for x in a],
             ["main/xy[1]"])
        tip = a[0]["tip"] if a else None
        report(on_lower_edge(tip, (cell(d, "main/xy[1]") or {}).get("ubox")),
               n + " 4.2: funkcja/a's arrow's head ends on main/xy[1]'s "
               "lower edge", "tip %s" % tip)
        report(tip is not None and
               not inside(tip, (cell(d, "main/xy[0]") or {}).get("ubox"), 0),
               n + " 4.2: funkcja/a's arrow ends outside main/xy[0]")
        report(bool(a) and a[0]["own"],
               n + " 4.2: the arrow's head drawn by its own picture's marker")
        report("changed" in classes(d, "funkcja/a"),
               n + " 4.2: funkcja/a has class changed")
        # ++a ran; return *a runs next; main's line 17 made the call.
        check_marks(n + " 4.2", d, "6", "7", ["17"])
        report("changed" not in classes(d, "main/xy[0]"),
               n + " 4.2: main/xy[0] has no class changed")
    d = step_checks(n, pages, "4.3")
    if d:
        same(n + " 4.3: row line and code",
             [c for _, c in d["table"][1][:2]], ["7", "return *a;"])
        report("read" in classes(d, "main/xy[1]"),
               n + " 4.3: main/xy[1] has class read")
        report("read" not in classes(d, "main/xy[0]"),
               n + " 4.3: main/xy[0] has no class read")
        same(n + " 4.3: no cell changed", sorted(
            c["id"] for c in d["cells"] if "changed" in c["cls"]), [])
    d = step_checks(n, pages, "4")
    if d:
        same(n + " 4: back in main, frames", [f["fn"] for f in d["frames"]],
             ["main"])
        same(n + " 4: no funkcja cell", [c["id"] for c in d["cells"]
                                         if c["id"].startswith("funkcja/")],
             [])
        same(n + " 4: main/c is 4.0", (cell(d, "main/c") or {}).get("value"),
             "4.0")
    arrows = [a for s in pages.values() for a in s.get("arrows") or []
              if a["from"] in ("main/x", "main/y")]
    same(n + ": no arrow for the references x and y", arrows, [])
    reference_checks(n, pages)
    same(n + ": no cursor, no ghost cell",
         [s for s, d in pages.items() if d.get("cursors") or any(
             "ghost" in c["cls"] for c in d.get("cells") or [])], [])


def reference_checks(n, pages):
    """x and y as tags under xy[0] and xy[1] once declared, not cells."""
    declared = {"1": [], "2": [("main/xy[0]", "x")]}
    for step, d in pages.items():
        want = declared.get(step, [("main/xy[0]", "x"), ("main/xy[1]", "y")])
        tag_checks("%s %s" % (n, step), d, want)
        same("%s %s: no cell for x or y" % (n, step), [
            c["id"] for c in d["cells"] if c["id"] in ("main/x", "main/y")],
            [])


def tag_checks(what, d, want):
    """Each reference's name (on, names) in a tag right under the cell it
    names, within the cell's width; no other tag."""
    same(what + ": reference tags", sorted((r["on"], r["names"])
                                           for r in d.get("refs") or []),
         sorted(want))
    for r in d.get("refs") or []:
        target = (cell(d, r["on"]) or {}).get("rect")
        box = r["box"]
        report(target is not None and box is not None and
               target[0] - 0.5 <= box[0] and box[2] <= target[2] + 0.5 and
               target[3] <= box[1] <= target[3] + 8 and
               r["text"] == r["names"],
               "%s: %s's tag right under %s" % (what, r["names"], r["on"]),
               "tag %s, cell %s, text %r" % (box, target, r["text"]))


def grid_checks(what, d, name, rows, columns):
    """A grid's cells: row i right of row index i, column j under column
    index j, the rows one under another; no cell for a row as a whole."""
    index = {(i["kind"], int(i["index"])): i["box"]
             for i in d.get("indices") or [] if i["of"] == name}
    same(what + ": row and column indices", sorted(index), sorted(
        [("row-index", i) for i in range(rows)] +
        [("column-index", j) for j in range(columns)]))
    for i in range(rows):
        for j in range(columns):
            c = cell(d, "%s[%d][%d]" % (name, i, j))
            rect = c and c["rect"]
            row, column = index.get(("row-index", i)), \
                index.get(("column-index", j))
            ok = bool(rect and row and column) and \
                row[2] <= rect[0] + 0.5 and \
                rect[1] <= (row[1] + row[3]) / 2 <= rect[3] and \
                rect[0] <= (column[0] + column[2]) / 2 <= rect[2] and \
                column[3] <= rect[1] + 0.5
            if ok and i:
                above = cell(d, "%s[%d][%d]" % (name, i - 1, j))["rect"]
                ok = abs(above[0] - rect[0]) < 0.5 and above[3] <= rect[1]
            report(ok, "%s: %s[%d][%d] in row %d under column %d" % (
                what, name, i, j, i, j), "cell %s, row %s, column %s" % (
                rect, row, column))
    same(what + ": no cell for a row", [c["id"] for c in d["cells"] if
                                        re.fullmatch(re.escape(name) +
                                                     r"\[\d+\]", c["id"])],
         [])


def check_grid(driver, html_path):
    """grid.c: m, an int [2][3], as a grid, p's arrow into m[1][2]; w, a
    char [6], as "he", its terminator and the cells after it."""
    open_page(driver, html_path)
    _, sections = read_sections(driver)
    for step in ("1", "3", "6"):
        d = sections.get(step)
        if not report(d is not None, "grid: step %s shown" % step):
            continue
        grid_checks("grid " + step, d, "main/m", 2, 3)
        same("grid %s: arrows" % step, arrow_problems(d["cells"],
                                                       d["arrows"]), [])
    d = sections.get("6")
    if d:
        a = arrows_from(d, "main/p")
        same("grid 6: p's arrow", [x["to"] for x in a], ["main/m[1][2]"])
        report(bool(a) and on_edge(a[0]["tip"], (cell(d, "main/m[1][2]")
                                                 or {}).get("ubox")),
               "grid 6: p's arrowhead on the edge of m[1][2]",
               a[0]["tip"] if a else "no arrow")
        same("grid 6: w's cells", [(c["id"], c["value"]) for c in d["cells"]
                                   if c["id"].startswith("main/w")],
             [("main/w", '"he"'), ("main/w[2]", "'\\0'"),
              ("main/w[3]", "'l'"), ("main/w[4]", "'o'"),
              ("main/w[5]", "'\\0'")])
        same("grid 6: the terminator", [c["id"] for c in d["cells"]
                                        if "terminator" in c["cls"]],
             ["main/w[2]"])


def cursor_checks(what, d, index):
    """The cursor wsk under main/tab[index], ghosts out to it if outside."""
    cur = [c for c in d["cursors"] if c["name"] == "wsk"]
    if index is None:
        same(what + ": no cursor wsk before its declaration", cur, [])
        return
    if not same(what + ": one cursor wsk of main/tab at %d" % index,
                [(c["of"], c["index"]) for c in cur],
                [("main/tab", str(index))]):
        return
    ghosts = sorted(c["id"] for c in d["cells"] if "ghost" in c["cls"])
    want = sorted("main/tab[%d]" % i for i in
                  list(range(index, 0)) + list(range(6, index + 1)))
    same(what + ": ghost cells", ghosts, want)
    target = cell(d, "main/tab[%d]" % index)
    if not report(target is not None and target["rect"] is not None,
                  what + ": cell main/tab[%d]" % index):
        return
    box, rect = cur[0]["box"], target["rect"]
    middle = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    report(rect[0] <= middle[0] <= rect[2] and middle[1] > rect[3],
           what + ": cursor centred under main/tab[%d]" % index,
           "cursor %s, cell %s" % (box, rect))


def tablewalk_checks(pages, trace):
    n = "tablewalk"
    for step, d in pages.items():
        main_step = step.split(".")[0]
        wsk = trace["rows"].get(main_step, {}).get("values", {}).get("wsk")
        if "." in step:
            wsk = TABLEWALK_CALLER["main/wsk"]
        guarded("%s %s: cursor" % (n, step), cursor_checks,
                "%s %s" % (n, step), d,
                None if wsk in (None, "-") else int(wsk))
    d = step_checks(n, pages, "2")
    if d:
        same(n + " 2: row line and code",
             [c for _, c in d["table"][1][:2]], ["14", "int wsk = -2;"])
        same(n + " 2: cursor wsk at -2",
             [c["index"] for c in d["cursors"] if c["name"] == "wsk"], ["-2"])
        same(n + " 2: ghost cells main/tab[-1] and main/tab[-2]",
             [("ghost" in classes(d, g)) for g in
              ("main/tab[-1]", "main/tab[-2]")], [True, True])
        xs = [cell(d, "main/tab[%d]" % i) for i in (-2, -1, 0)]
        if all(x and x["rect"] for x in xs):
            report(xs[0]["rect"][2] <= xs[1]["rect"][0] + 0.5 and
                   xs[1]["rect"][2] <= xs[2]["rect"][0] + 0.5,
                   n + " 2: ghosts left of tab[0], tab[-2] outermost",
                   repr([x["rect"] for x in xs]))
    d = step_checks(n, pages, "6.1")
    if d:
        same(n + " 6.1: row line and code",
             [c for _, c in d["table"][1][:2]],
             ["6", "return *a > *b ? *a : *b;"])
        same(n + " 6.1: row values of a and b",
             [c for _, c in d["table"][1][2:]], ["&main::b", "&c"])
        same(n + " 6.1: frames", sorted(f["fn"] for f in d["frames"]),
             ["foo", "main"])
        for ptr, target in (("foo/a", "main/b"), ("foo/b", "main/c")):
            a = arrows_from(d, ptr)
            same("%s 6.1: %s's arrow" % (n, ptr), [x["to"] for x in a],
                 [target])
            # A scalar's name is left of it: the arrow comes from the right.
            report(bool(a) and on_right_edge(
                a[0]["tip"], (cell(d, target) or {}).get("ubox")),
                "%s 6.1: %s's arrow's head ends on %s's right edge"
                % (n, ptr, target), repr(a))
        same(n + " 6.1: cursor wsk at 2",
             [c["index"] for c in d["cursors"] if c["name"] == "wsk"], ["2"])
        # foo's return ran, its closing brace runs next, called at line 18.
        check_marks(n + " 6.1", d, "6", "7", ["18"])
    d = step_checks(n, pages, "6.2")
    if d:
        # Back in main next: its line 18 is the caller's and the next.
        check_marks(n + " 6.2", d, "7", "18", ["18"])
    d = step_checks(n, pages, "16")
    if d:
        check_marks(n + " 16, the last", d, "28", None, [])
    d = step_checks(n, pages, "4")
    if d:
        same(n + " 4: row line and code",
             [c for _, c in d["table"][1][:2]], ["16", "int b = tab[wsk];"])
        report("read" in classes(d, "main/tab[2]"),
               n + " 4: main/tab[2] has class read")
    d = step_checks(n, pages, "3")
    if d:
        report("changed" in classes(d, "main/wsk"),
               n + " 3: main/wsk (-2 to 2) has class changed")


# --- the --svg files ------------------------------------------------------

def svg_cells(root):
    cells, arrows = [], []
    for el in root.iter():
        tag = el.tag.rsplit("}", 1)[-1]
        cls = (el.get("class") or "").split()
        if tag == "g" and "cell" in cls:
            text = "".join("".join(t.itertext()) for t in el.iter()
                           if t.tag.rsplit("}", 1)[-1] == "text")
            cells.append({"id": el.get("data-cell"),
                          "value": el.get("data-value"), "cls": cls,
                          "text": text, "rect": None})
        if tag == "path" and "arrow" in cls:
            arrows.append({"from": el.get("data-from"),
                           "to": el.get("data-to"), "tip": None})
    return cells, arrows


def check_svg_dir(driver, name, directory, order, pages):
    files = sorted(p.name for p in Path(directory).glob("*"))
    same(name + " --svg: one STEP.svg a row", files,
         sorted(s + ".svg" for s in order))
    broken, rules, differ, far, ends = [], [], [], [], []
    parsed = {}
    for step in order:
        path = Path(directory) / (step + ".svg")
        if not path.exists():
            continue
        text = path.read_text(errors="replace")
        try:
            root = ET.fromstring(text)
        except ET.ParseError as error:
            broken.append("%s: %s" % (path.name, error))
            continue
        if root.tag != SVG_NS + "svg":
            broken.append("%s: root %s" % (path.name, root.tag))
        if re.search(r"(?:href|src)\s*=\s*[\"'](?!#)|url\(\s*['\"]?(?!#)",
                     text):
            far.append(path.name)
        cells, arrows = svg_cells(root)
        parsed[step] = (root, cells)
        problems = arrow_problems(cells, arrows, geometry=False)
        if problems:
            rules.append("%s: %s" % (step, "; ".join(problems)))
        if step in pages and pages[step].get("svg"):
            mine = ({c["id"]: (c["value"], frozenset(c["cls"]))
                     for c in cells},
                    sorted((a["from"], a["to"]) for a in arrows))
            if mine != section_picture(pages[step]):
                differ.append(step)
        requests(driver)
        driver.get(path.resolve().as_uri())
        if [u for u in requests(driver) if u != driver.current_url and
                not u.startswith("data:")]:
            far.append(path.name + " (loaded)")
        for a in driver.execute_script(ARROWS_JS):
            if not on_edge(a["tip"], a["ubox"]) or not a["own"]:
                ends.append("%s: %s -> %s ends at %s, cell %s%s" % (
                    step, a["from"], a["to"], a["tip"], a["ubox"],
                    "" if a["own"] else ", not its own marker"))
    report(not broken, name + " --svg: every file is well-formed SVG",
           "; ".join(broken))
    report(not rules, name + " --svg: one arrow from every pointer whose "
           "target is in the picture", " | ".join(rules[:3]))
    report(not differ, name + " --svg: cells and arrows as on the page",
           "differ at " + ", ".join(differ))
    report(not ends, name + " --svg: every arrow's head ends on its "
           "target's edge", " | ".join(ends[:3]))
    report(not far, name + " --svg: nothing that loads a resource",
           ", ".join(far))
    return parsed


# --- the hostile program --------------------------------------------------

def literal_picture(cells):
    """s as one cell, or as one cell a char, shows <b>x</b> as text."""
    whole = [c for c in cells if c["id"] == "main/s"]
    if whole:
        return whole[0]["value"] == '"%s"' % BOLD and BOLD in whole[0]["text"]
    chars = [next((c for c in cells if c["id"] == "main/s[%d]" % i), None)
             for i in range(len(BOLD))]
    return all(c and c["value"] == "'%s'" % ch and ch in c["text"]
               for c, ch in zip(chars, BOLD))


def check_hostile(driver, html_path, svg_dir):
    from selenium.webdriver.common.keys import Keys
    n = "hostile"
    open_page(driver, html_path)
    report(no_dialog(driver) and
           driver.execute_script("return window.__dialogs;") == 0,
           n + ": no alert at load")
    same(n + ": window.pwned at load",
         driver.execute_script("return typeof window.pwned;"), "undefined")
    count = driver.execute_script(
        "return document.querySelectorAll('section.step').length;")
    for _ in range(count):
        press(driver, Keys.ARROW_RIGHT)
    time.sleep(0.3)
    report(no_dialog(driver) and
           driver.execute_script("return window.__dialogs;") == 0,
           n + ": no alert after stepping through")
    same(n + ": window.pwned after stepping through",
         driver.execute_script("return typeof window.pwned;"), "undefined")
    same(n + ": no img, b or iframe element and no script in a section",
         driver.execute_script(
             "return Array.from(document.querySelectorAll("
             "'img, b, iframe, section script')).map(e => e.outerHTML);"), [])
    check_offline(driver, n + " page")
    steps, pages = read_sections(driver)
    same(n + ": sections", steps, HOSTILE_ORDER)
    lines = HOSTILE_SOURCE.splitlines()
    for step, want in HOSTILE_OUTPUT.items():
        d = pages.get(step)
        if d is None:
            report(False, "%s %s: a section" % (n, step), "none")
            continue
        same("%s %s: output as written" % (n, step), d["output"], want)
        same("%s %s: no element from the text" % (n, step), d["tags"], [])
    d = pages.get("1")
    if d:
        same(n + " 1: row", [c for _, c in (d["table"] or [[], []])[1]],
             ["5", 'char s[40] = "%s";' % BOLD, '"%s"' % BOLD, "-"])
        report(d["svg"] and literal_picture(d["cells"]),
               n + " 1: the picture shows s as <b>x</b>",
               repr([(c["id"], c["value"], c["text"])
                     for c in d.get("cells") or []][:10]))
    d = pages.get("2")
    if d:
        same(n + " 2: code", (d["table"] or [[], []])[1][1:2],
             [["td", 'printf("%s\\n");' % IMG]])
        same(n + " 2: source lines 6 and 7",
             [t.rstrip("\n") for _, t, *_ in (d["source"] or [])[5:7]],
             lines[5:7])
    for step in ("4", "5"):  # note written, then as it was
        d = pages.get(step) or {}
        note = cell(d, "main/note") or {}
        same("%s %s: note's value" % (n, step), note.get("value"),
             '"%s"' % NOTE)
        report(note.get("pad") is not None and min(note["pad"]) >= 4,
               "%s %s: note's 200 characters 4 px clear of its border"
               % (n, step), repr(note.get("pad")))
    errors = console_errors(driver)
    report(not errors, n + ": no errors in the console", "; ".join(errors))
    files = sorted(p.name for p in Path(svg_dir).glob("*.svg"))
    same(n + " --svg: files", files, [s + ".svg" for s in HOSTILE_ORDER])
    broken, bad = [], []
    for name in files:
        try:
            root = ET.fromstring((Path(svg_dir) / name).read_text())
        except ET.ParseError as error:
            broken.append("%s: %s" % (name, error))
            continue
        tags = {el.tag.rsplit("}", 1)[-1] for el in root.iter()}
        if tags & {"b", "img", "script", "iframe", "foreignObject"}:
            bad.append(name)
        elif name == "1.svg" and not literal_picture(svg_cells(root)[0]):
            bad.append("1.svg: s not shown as <b>x</b>")
    report(not broken, n + " --svg: every file is well-formed", "; ".join(
        broken))
    report(not bad, n + " --svg: text kept as text", ", ".join(bad))


# --- a narrow window ------------------------------------------------------

NARROW_JS = """
const pane = document.querySelector('pre.source');
const ran = pane.querySelector('.ran');
const p = pane.getBoundingClientRect();
const top = p.top + pane.clientTop, bottom = top + pane.clientHeight;
const r = ran ? ran.getBoundingClientRect() : null;
const sec = Array.from(document.querySelectorAll('section.step'))
  .find(s => !s.hidden);
const table = sec && sec.querySelector('table.row');
const doc = document.documentElement;
return {page: [doc.scrollWidth, doc.clientWidth, window.innerWidth],
        lines: Array.from(pane.querySelectorAll('span.line')).map(l =>
          [l.getAttribute('data-line'), l.scrollWidth, l.clientWidth]),
        pane: [pane.scrollWidth, pane.clientWidth, pane.offsetWidth,
               pane.parentElement.clientWidth],
        tall: pane.scrollHeight > pane.clientHeight,
        ran: r ? r.top >= top - 0.5 && r.bottom <= bottom + 0.5 : null,
        table: table ? [table.scrollWidth, table.parentElement.clientWidth]
          : null,
        heads: table ? Array.from(table.querySelectorAll('th')).filter(th => {
          const r = document.createRange();
          r.selectNodeContents(th);
          return r.getClientRects().length > 1;
        }).map(th => th.textContent) : []};
"""


def check_narrow(driver, name, url, ks, tall=False):
    """At 800 pixels wide: nothing wider than the window, no source line cut
    while the code pane has room (a line is cut only when the pane takes
    half the width of the panes, and then it scrolls sideways), the row
    table within its box, and the line that ran in view in the pane, at
    the steps ks."""
    load(driver, url)
    over, cut, rows, hidden, heads, scrolls = [], [], [], [], [], False
    for k in ks:
        driver.execute_script(SLIDER_JS, k)
        got = driver.execute_script(NARROW_JS)
        sw, cw, inner = got["page"]
        if sw > cw or sw > inner:
            over.append("%d: %d > %d" % (k, sw, cw))
        clipped = [n for n, lsw, lcw in got["lines"] if lsw > lcw]
        psw, pcw, pw, room = got["pane"]
        if clipped and (psw <= pcw or pw < room / 2 - 10):
            cut.append("%d: lines %s, pane %s" % (k, clipped, got["pane"]))
        if got["table"] and got["table"][0] > got["table"][1]:
            rows.append("%d: %s" % (k, got["table"]))
        if not got["ran"]:
            hidden.append(str(k))
        heads += ["%d: %s" % (k, h) for h in got["heads"]]
        scrolls = scrolls or got["tall"]
    report(not over, name + " at 800 pixels: nothing wider than the window",
           "; ".join(over[:3]))
    report(not cut, name + " at 800 pixels: no source line cut while the "
           "code pane has room", "; ".join(cut[:3]))
    report(not rows, name + " at 800 pixels: the row's values wrap within "
           "its box", "; ".join(rows[:3]))
    report(not heads, name + " at 800 pixels: no table header wraps",
           "; ".join(heads[:3]))
    report(not hidden and (scrolls or not tall), name + " at 800 pixels: "
           "the line that ran in view in the pane%s" % (
               ", which scrolls" if tall else ""),
           "out of view at " + ", ".join(hidden[:5]))


# --- a screen of panes ----------------------------------------------------

# The code pane is the source's, the picture pane the scrolling box that
# holds the shown step's picture, the output pane the output's: each
# measured as the window shows it, with whether it scrolls on its own.
SCREEN_JS = """
const box = e => { const r = e.getBoundingClientRect();
                   return [r.left, r.top, r.right, r.bottom]; };
const scrolls = e => ['auto', 'scroll'].includes(getComputedStyle(e).overflowY);
const sec = Array.from(document.querySelectorAll('section.step'))
  .find(s => !s.hidden);
let pic = sec && sec.querySelector('svg');
while (pic && pic.parentElement && !(scrolls(pic) && pic.tagName !== 'svg'))
  pic = pic.parentElement;
const code = document.querySelector('pre.source');
const out = document.getElementById('output');
const ran = code.querySelector('.ran');
const inner = e => { const r = e.getBoundingClientRect();
  return [r.left + e.clientLeft, r.top + e.clientTop,
          r.left + e.clientLeft + e.clientWidth,
          r.top + e.clientTop + e.clientHeight]; };
const touched = sec ? Array.from(sec.querySelectorAll('g.cell.changed'))
  .map(box) : [];
const banner = document.getElementById('ending');
const range = document.createRange();
range.selectNodeContents(banner);
const tops = new Set(Array.from(range.getClientRects())
  .filter(r => r.width > 0).map(r => Math.round(r.top)));
const doc = document.documentElement;
return {window: [0, 0, doc.clientWidth, doc.clientHeight],
        page: [doc.scrollWidth, doc.scrollHeight],
        panes: {code: box(code), picture: pic ? box(pic) : null,
                output: box(out)},
        scroll: [scrolls(code), pic ? scrolls(pic) : false, scrolls(out)],
        codeView: inner(code), pictureView: pic ? inner(pic) : null,
        ran: ran ? box(ran) : null,
        end: [out.scrollTop + out.clientHeight, out.scrollHeight],
        touched: touched, bannerLines: tops.size,
        banner: [banner.textContent, banner.title, box(banner)]};
"""


def within(inner, outer, slack=0.5):
    return inner is not None and outer is not None and \
        inner[0] >= outer[0] - slack and inner[1] >= outer[1] - slack and \
        inner[2] <= outer[2] + slack and inner[3] <= outer[3] + slack


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and \
        min(a[3], b[3]) - max(a[1], b[1]) > 0.5


def screen_problems(got, k, last):
    """What is wrong with the screen at step k: a pane out of the window,
    panes over each other, one that does not scroll, the line that ran out
    of its pane's view, the output's end out of view at the last step,
    what the step changed out of the picture pane's view where it fits,
    the banner more than one line."""
    bad = []
    panes = got["panes"]
    for name, rect in panes.items():
        if not within(rect, got["window"]):
            bad.append("%d: %s pane %s outside the window %s"
                       % (k, name, rect, got["window"]))
    names = sorted(n for n in panes if panes[n])
    bad += ["%d: %s and %s panes overlap" % (k, a, b) for i, a in
            enumerate(names) for b in names[i + 1:]
            if overlap(panes[a], panes[b])]
    if not all(got["scroll"]):
        bad.append("%d: a pane that does not scroll on its own %s"
                   % (k, got["scroll"]))
    if got["page"][0] > got["window"][2] or got["page"][1] > got["window"][3]:
        bad.append("%d: the page %s larger than the window" % (k, got["page"]))
    ran, view = got["ran"], got["codeView"]
    if not (ran and view[1] - 0.5 <= ran[1] and ran[3] <= view[3] + 0.5
            and view[0] - 0.5 <= ran[0] <= view[2]):
        bad.append("%d: the line that ran %s out of the code pane's view %s"
                   % (k, ran, view))
    if k == last and got["end"][0] < got["end"][1] - 1:
        bad.append("%d: the output's end out of view %s" % (k, got["end"]))
    pic, touched = got["pictureView"], got["touched"]
    if pic and touched:
        top = min(r[1] for r in touched)
        bottom = max(r[3] for r in touched)
        if bottom - top <= pic[3] - pic[1] and not (
                pic[1] - 0.5 <= top and bottom <= pic[3] + 0.5):
            bad.append("%d: what the step changed %s out of the picture "
                       "pane's view %s" % (k, [top, bottom], pic))
    text, title, rect = got["banner"]
    if got["bannerLines"] != 1 or title != text or \
            not within(rect, got["window"]):
        bad.append("%d: the banner %d lines, title %r, at %s"
                   % (k, got["bannerLines"], title, rect))
    return bad


# The smallest text of the step's picture as drawn, in pixels: a picture
# wider than its pane scrolls in it, never shrunk below legible.
SMALLEST_JS = """
const sizes = [];
for (const svg of document.querySelectorAll('.picture svg')) {
  const r = svg.getBoundingClientRect(), vb = svg.viewBox.baseVal;
  if (r.width === 0 || !vb || vb.width === 0) continue;
  for (const t of svg.querySelectorAll('text'))
    sizes.push(parseFloat(getComputedStyle(t).fontSize) * r.width / vb.width);
}
return sizes.length ? Math.min(...sizes) : null;
"""


def check_screen(driver, name, url, count, size, ks=None):
    """At every step, forward and back, or at the steps ks, the panes of
    the screen as screen_problems has them, and no text of the picture
    drawn below 11 pixels."""
    load(driver, url)
    bad = []
    for k in ks or list(range(count)) + list(range(count - 2, -1, -1)):
        driver.execute_script(SLIDER_JS, k)
        bad += screen_problems(driver.execute_script(SCREEN_JS), k,
                               count - 1)
        smallest = driver.execute_script(SMALLEST_JS)
        if smallest is not None and smallest < 11:
            bad.append("step %d: the picture's text drawn at %.1f px"
                       % (k, smallest))
    report(not bad, "%s at %s: the code, the picture and the output in "
           "panes of their own within the window, the line that ran, what "
           "the step changed and the output's end in view, the banner one "
           "line" % (name, size), "; ".join(bad[:4]))


LEGEND_SHOWN_JS = """
const l = document.querySelector('ul.legend');
const r = l.getBoundingClientRect(), doc = document.documentElement;
const toggles = Array.from(document.querySelectorAll('button, summary'))
  .filter(b => /legend/i.test(b.textContent));
return {shown: l.getClientRects().length > 0 && r.width > 0 && r.height > 0
          && r.left >= 0 && r.top >= 0 && r.right <= doc.clientWidth
          && r.bottom <= doc.clientHeight,
        toggles: toggles.map(b => b.textContent)};
"""


def check_legend_toggle(driver, name, url):
    """The legend hidden on opening, shown and hidden again by the one
    control that names it and the key "?", which its text tells; Escape
    hides it too.  The step stays where it was."""
    from selenium.webdriver.common.keys import Keys
    load(driver, url)

    def shown():
        return driver.execute_script(LEGEND_SHOWN_JS)["shown"]
    toggles = driver.execute_script(LEGEND_SHOWN_JS)["toggles"]
    report(len(toggles) == 1 and "?" in toggles[0], name + ": one control "
           "for the legend, its text naming the key ?", repr(toggles))
    seen = [shown()]
    if len(toggles) == 1:
        from selenium.webdriver.common.by import By
        button = [b for b in driver.find_elements(By.CSS_SELECTOR,
                                                  "button, summary")
                  if "legend" in b.text.lower()][0]
        button.click()
        seen.append(shown())
        button.click()
        seen.append(shown())
    press(driver, "?")
    seen.append(shown())
    press(driver, "?")
    seen.append(shown())
    press(driver, "?")
    press(driver, Keys.ESCAPE)
    seen.append(shown())
    same(name + ": the legend hidden, shown by its control, hidden by it, "
         "shown by ?, hidden by ?, shown by ? and hidden by Escape", seen,
         [False, True, False, True, False, False])
    same(name + ": the legend's keys leave the step where it was",
         driver.execute_script(STATE_JS)["pos"].split(" / ")[0], "1")


# --- predict mode ---------------------------------------------------------

PREDICT_JS = """
const s = Array.from(document.querySelectorAll('section.step'));
const k = s.findIndex(e => !e.hidden);
const seen = e => e && e.getClientRects().length > 0;
const marks = {};
for (const g of document.querySelectorAll('section.step g.cell'))
  for (const c of g.classList)
    if (c.startsWith('p-')) (marks[g.dataset.cell + ' ' + c.slice(2)] =
      Array.from(g.querySelectorAll('text.p-glyph')).map(t => t.textContent)
      .join(''));
const r = document.getElementById('verdict').getBoundingClientRect();
return {k: k, hash: location.hash, marks: marks,
        asking: seen(document.getElementById('quiz')),
        ask: document.getElementById('ask').textContent,
        verdict: seen(document.getElementById('verdict')) ?
          document.getElementById('verdict').textContent : null,
        score: seen(document.getElementById('score')) ?
          document.getElementById('score').textContent : null,
        legend: seen(document.getElementById('predict-legend')) ||
          document.getElementById('predict-legend').hidden === false,
        pressed: document.getElementById('predict')
          .getAttribute('aria-pressed'),
        right: r.right, width: document.documentElement.clientWidth};
"""


def predict_cell(driver, ident):
    from selenium.webdriver.common.by import By
    shown = [s for s in driver.find_elements(By.CSS_SELECTOR, "section.step")
             if s.is_displayed()]
    return shown[0].find_element(
        By.CSS_SELECTOR, 'g.cell[data-cell="%s"]' % ident)


def check_predict(driver, html_path):
    """storestep's page with #predict: 1 to 2 guessed right (no cell, x is
    a reference), 3 to 4.1 wrong (xy[1] guessed, xy[0] written), 4.1 to
    4.2 right by keys (funkcja/a); the slider and the step back ask
    nothing and clear the marks; p turns it off and the page steps as
    before.  The cells each step writes by hand from storestep/main.cpp."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    n = "storestep predict"
    url = Path(html_path).resolve().as_uri()
    driver.set_window_size(800, 600)  # legible on a narrow screen
    load(driver, url + "#predict&step=1")

    def state():
        return driver.execute_script(PREDICT_JS)
    st = state()
    same(n + ": on by the address, step 1, no question yet, 0 of 0",
         (st["k"], st["asking"], st["score"], st["pressed"], st["legend"]),
         (0, False, "0 of 0 right", "true", True))
    press(driver, Keys.ARROW_RIGHT)
    st = state()
    same(n + ": ArrowRight asks, the picture of step 1 stays",
         (st["k"], st["asking"], st["ask"]), (0, True, (
             "What will the next step change? Click the cells you expect it "
             "to write, then press Enter or Check.")))
    g = predict_cell(driver, "main/xy[0]")
    ActionChains(driver).click(g).perform()
    same(n + ": a click marks a guess, with its glyph", state()["marks"],
         {"main/xy[0] guessed": "?"})
    ActionChains(driver).click(g).perform()
    same(n + ": a second click takes it back", state()["marks"], {})
    press(driver, Keys.ENTER)
    st = state()
    same(n + ": Enter shows step 2, right: no cell",
         (st["k"], st["marks"], st["verdict"], st["score"], st["hash"]),
         (1, {}, "Right: the step wrote no cell.", "1 of 1 right",
          "#predict&step=2"))
    driver.execute_script(SLIDER_JS, 2)
    st = state()
    same(n + ": the slider asks nothing and clears the verdict",
         (st["k"], st["asking"], st["verdict"]), (2, False, None))
    predict_later(driver, n)
    predict_fresh_and_play(driver, n)


def predict_fresh_and_play(driver, n):
    """The box for a cell the step brings into the picture, main/c at 4.4
    to 4 (the call's result stored): ticked, right; left, missed; ticked
    where the only cell that comes is not written (3 to 4.1), extra.  Then
    play, which asks at each step and waits for the guess."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select

    def state():
        return driver.execute_script(PREDICT_JS)

    def guess(k, box, cells=()):
        driver.execute_script(SLIDER_JS, k)
        press(driver, Keys.ARROW_RIGHT)
        for c in cells:
            ActionChains(driver).click(predict_cell(driver, c)).perform()
        if box:
            driver.find_element("id", "fresh").click()
        press(driver, Keys.ENTER)
        st = state()
        return st["k"], st["marks"], st["verdict"], st["score"]
    press(driver, "p")
    same(n + ": at 4.4, main/c guessed by the box, right", guess(6, True), (
        7, {"main/c right": "\u2713"}, "Right: the step wrote main/c.",
        "3 of 4 right"))
    same(n + ": at 4.4, the box left, main/c missed", guess(6, False), (
        7, {"main/c missed": "!"}, "Not right. The step wrote main/c. "
        "Missed, written but not guessed: main/c.", "3 of 5 right"))
    # funkcja/a comes into the picture at 4.1, but is not written there.
    same(n + ": at 3, the box ticked and main/xy[0], extra",
         guess(2, True, ["main/xy[0]"]), (
             3, {"main/xy[0] right": "\u2713"}, "Not right. The step wrote "
             "main/xy[0]. Extra, guessed but not written: a cell not drawn "
             "before.", "3 of 6 right"))
    driver.execute_script(SLIDER_JS, 1)
    Select(driver.find_element("id", "speed")).select_by_value("50")
    driver.find_element("id", "play").click()
    time.sleep(0.4)
    st = state()
    same(n + ": play asks at step 2 and waits", (st["k"], st["asking"]),
         (1, True))
    press(driver, Keys.ENTER)
    time.sleep(0.4)
    st = state()
    same(n + ": checked, play goes on to ask at step 3 and waits",
         (st["k"], st["asking"], driver.find_element("id", "play")
          .get_attribute("aria-pressed")), (2, True, "true"))
    driver.find_element("id", "play").click()


def predict_later(driver, n):
    """From step 3 on: a wrong guess, the step back, a right one by
    keys, and predict mode turned off."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys

    def state():
        return driver.execute_script(PREDICT_JS)
    press(driver, Keys.ARROW_RIGHT)
    ActionChains(driver).click(predict_cell(driver, "main/xy[1]")).perform()
    driver.find_element("id", "check").click()
    st = state()
    same(n + ": Check at 3 shows 4.1, xy[1] wrong, xy[0] missed",
         (st["k"], st["marks"], st["score"]),
         (3, {"main/xy[1] wrong": "\u2717", "main/xy[0] missed": "!"},
          "1 of 2 right"))
    same(n + ": the words of a wrong guess", st["verdict"],
         "Not right. The step wrote main/xy[0]. Missed, written but not "
         "guessed: main/xy[0]. Extra, guessed but not written: main/xy[1].")
    press(driver, Keys.ARROW_LEFT)
    st = state()
    same(n + ": ArrowLeft steps back, asks nothing, no mark left",
         (st["k"], st["asking"], st["marks"], st["verdict"]),
         (2, False, {}, None))
    driver.execute_script(SLIDER_JS, 3)
    press(driver, Keys.ARROW_RIGHT)
    driver.execute_script("arguments[0].focus();",
                          predict_cell(driver, "funkcja/a"))
    ActionChains(driver).send_keys(" ").perform()
    press(driver, Keys.ENTER)
    st = state()
    same(n + ": by keys at 4.1, 4.2 right: funkcja/a",
         (st["k"], st["marks"], st["verdict"], st["score"]),
         (4, {"funkcja/a right": "\u2713"}, "Right: the step wrote "
          "funkcja/a.", "2 of 3 right"))
    report(0 < st["right"] <= st["width"] <= 800, n + ": at "
           "800 pixels the verdict within the window",
           "%s > %s" % (st["right"], st["width"]))
    if os.environ.get("PREDICT_SHOT"):
        driver.save_screenshot(os.environ["PREDICT_SHOT"])
    press(driver, "p")
    press(driver, Keys.ARROW_RIGHT)
    st = state()
    same(n + ": p turns it off; ArrowRight then shows 4.3 as before",
         (st["k"], st["asking"], st["score"], st["pressed"], st["hash"],
          st["marks"], st["legend"]),
         (5, False, None, "false", "#step=4.3", {}, False))


# --- a long run -----------------------------------------------------------

# Its fifth line wider than any window.
LOOP_SOURCE = r'''#include <stdio.h>

int main(void)
{
    fwrite("\n\r\n\0\n", 1, 5, stdout); /* %s */
    for (int i = 0; i < 1000; i++)
        printf("%%01023d\n", i);
    return 0;
}
''' % ("wider than any window " * 8)
LOOP_STEPS = 1000
LOOP_START = "\n\r\n\ufffd\n"  # a NUL shows as U+FFFD


def loop_written(step):
    """What the loop program has written after a step, by hand: row 1, line
    5, writes 5 characters; then lines 6 and 7 in turn, row 2k + 3 printing
    the k-th 1024-character line; past the cap, at the last step, the
    program runs on and prints the rest, 1000 lines in all."""
    return 5 + 1024 * (1000 if step == LOOP_STEPS else (step - 1) // 2)


OUTPUT_JS = """
const o = document.getElementById('output').textContent;
const pos = document.getElementById('position');
const ended = Array.from(document.querySelectorAll('section.step'))
  .filter(s => !s.hidden).map(s => s.querySelector('p.ended'));
return {length: o.length, start: o.slice(0, 5), end: o.slice(-1024),
        pos: pos.textContent, hash: location.hash,
        ran: Array.from(document.querySelectorAll('pre.source .ran'))
          .map(e => e.getAttribute('data-line')),
        next: Array.from(document.querySelectorAll('pre.source .next'))
          .map(e => e.getAttribute('data-line')),
        ended: ended.length === 1 && ended[0] ? ended[0].textContent : null,
        banner: document.getElementById('ending').textContent};
"""


def check_loop(driver, html_path):
    from selenium.webdriver.common.keys import Keys
    n = "loop"
    size = Path(html_path).stat().st_size
    # The output once, and the steps about what they change: 300 bytes a
    # step, where each whole picture is 4 KB.
    report(size < (1 << 20) + 300 * LOOP_STEPS, n + ": the page of %d steps "
           "and 1 MB of output within 1 MB and 300 bytes a step (%d bytes)"
           % (LOOP_STEPS, size))
    url = Path(html_path).resolve().as_uri()
    fresh(driver, url + "#step=501")

    def state(what, step, ran, nxt):
        got = driver.execute_script(OUTPUT_JS)
        line = "%01023d\n" % (999 if step == LOOP_STEPS else (step - 3) // 2) \
            if step >= 3 else None
        same("%s: step %d of %d, ran %s, next %s" % (what, step, LOOP_STEPS,
                                                    ran, nxt),
             (got["pos"], got["hash"], got["ran"], got["next"]),
             ("%d / %d" % (step, LOOP_STEPS), "#step=%d" % step, [ran],
              [nxt] if nxt else []))
        same("%s: the output so far, %d characters" % (what,
                                                       loop_written(step)),
             (got["length"], got["start"], got["end"][-1024:] if line
              else None), (loop_written(step), LOOP_START, line))
        return got
    state(n + " opened with #step=501", 501, "7", "6")
    press(driver, Keys.ARROW_RIGHT)
    state(n + " ArrowRight", 502, "6", "7")
    press(driver, Keys.ARROW_RIGHT)
    state(n + " ArrowRight again", 503, "7", "6")
    press(driver, Keys.END)
    got = state(n + " End", LOOP_STEPS, "6", None)
    said = ("Stopped after %d rows; the program then ran on untraced to its "
            "end: main returned 0; exit status 0. The step cap stopped its "
            "rows; --steps raises it." % LOOP_STEPS)
    same(n + ": how the run ended, on the last step and in the banner",
         (got["ended"], got["banner"]),
         ("The run ended after this step. " + said,
          "How the run ended: " + said))
    press(driver, Keys.HOME)
    got = driver.execute_script(OUTPUT_JS)
    same(n + " Home: step 1, its 5 characters",
         (got["pos"], got["length"], got["start"]),
         ("1 / %d" % LOOP_STEPS, 5, LOOP_START))


# --- running the tracer -------------------------------------------------


def built_in(models, work):
    """Where the programs are built: beside the models, if kept, for their
    paths to be the same from one run to the next."""
    if not models:
        return work
    where = models / "programs"
    where.mkdir(parents=True, exist_ok=True)
    return where


def run(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True,
                              timeout=600)
    except (OSError, subprocess.TimeoutExpired) as error:
        return False, str(error)
    return done.returncode == 0, (done.stderr.strip() or
                                  "exit status %d" % done.returncode)


# --- the heap ----------------------------------------------------------

def union(rects):
    return [min(r[0] for r in rects), min(r[1] for r in rects),
            max(r[2] for r in rects), max(r[3] for r in rects)]


def block_row(d, name):
    """The box round a heap block's cells."""
    prefix = model.cell_id(model.HEAP, name)
    rects = [c["ubox"] for c in d["cells"] if c["id"].startswith(
        (prefix + ".", prefix + "[")) and "ghost" not in c["cls"]]
    return union(rects) if rects else None


def check_list(driver, html_path):
    """list.c after step 16, head = n: main's head points at the third
    node, each node's next at the node before it, the first's at null."""
    open_page(driver, html_path)
    _, sections = read_sections(driver)
    d = sections.get("16")
    if not report(d is not None, "list: step 16 shown"):
        return
    heap = [f for f in d["frames"] if f["frame"] == model.HEAP]
    same("list 16: a box a block", len(heap), 3)
    for source, target in (("main/head", "heap9#3"),
                           ("[heap]/heap9#3.next", "heap9#2"),
                           ("[heap]/heap9#2.next", "heap9#1")):
        found = arrows_from(d, source)
        row = block_row(d, target)
        same("list 16: one arrow from %s" % source, len(found), 1)
        if found:
            report(inside(found[0]["tip"], row, 2),
                   "list 16: the arrow from %s ends on %s's cells"
                   % (source, target),
                   "tip %r, cells %r" % (found[0]["tip"], row))
    same("list 16: no arrow from the first node's null",
         arrows_from(d, "[heap]/heap9#1.next"), [])
    same("list 16: no memory error", d["errors"], [])
    same("list: no arrow through a cell or a title, at any step",
         [(step, x) for step, e in sections.items()
          for x in e.get("crossed") or []], [])
    check_blocks_stay(sections)


def check_blocks_stay(sections):
    """From a step to the next with the same cells drawn and the same
    arrows between blocks, only values changed (a cursor walking the list,
    a pointer left dangling and its text the wider), each block where it
    was."""
    heap = model.cell_id(model.HEAP, "")

    def shape(d):
        names = sorted({c["id"][len(heap):].split(".")[0].split("[")[0]
                        for c in d["cells"] if c["id"].startswith(heap)})
        links = sorted((a["from"], a["to"]) for a in d["arrows"]
                       if a["from"].startswith(heap))
        return names, links, sorted(c["id"] for c in d["cells"])
    steps = list(sections)  # in the page's order
    moved, kept = [], 0
    for before, after in zip(steps, steps[1:]):
        a, b = sections[before], sections[after]
        if shape(a) != shape(b) or not shape(a)[0]:
            continue
        kept += 1
        for name in shape(a)[0]:
            # Where it starts: a value's text may widen its cells.
            if block_row(a, name)[:2] != block_row(b, name)[:2]:
                moved.append("%s at %s to %s" % (name, before, after))
    report(kept >= 5 and not moved, "list: with only values changed, %d "
           "steps, every block where it was" % kept,
           "; ".join(moved[:4]))


def check_past_end(driver, html_path):
    """past_end.c: a[3] read at step 9, line 8, just past the 12 bytes that
    line 5 allocated, and a[-1] written at step 10, line 9."""
    open_page(driver, html_path)
    _, sections = read_sections(driver)
    words = {"9": "Memory error: step 9, line 8: read of 4 bytes just past "
                  "the end of heap5#1 (12 bytes, allocated at line 5).",
             "10": "Memory error: step 10, line 9: write of 4 bytes 4 bytes "
                   "before the start of heap5#1 (12 bytes, allocated at "
                   "line 5)."}
    for step, d in sections.items():
        same("past_end %s: its memory errors" % step, d["errors"],
             [words[step]] if step in words else [])
    d = sections.get("9")
    if not report(d is not None, "past_end: step 9 shown"):
        return
    ghost = cell(d, "[heap]/heap5#1[3]")
    row = block_row(d, "heap5#1")
    if report(ghost is not None and {"ghost", "past"} <= set(ghost["cls"]),
              "past_end 9: a ghost cell where a[3] was read"):
        report(row is not None and ghost["ubox"][0] >= row[2] - 1,
               "past_end 9: the ghost cell right of the block's cells",
               "ghost %r, cells %r" % (ghost["ubox"], row))
    same("past_end 9: no ghost cell but that one",
         [c["id"] for c in d["cells"] if "past" in c["cls"]],
         ["[heap]/heap5#1[3]"])
    check_error_keys(driver, html_path)


SHOWN_STEP_JS = """
return document.querySelector('section.step:not([hidden])').dataset.step;
"""


def check_error_keys(driver, html_path):
    """E and Shift+E, and the buttons, go to the next memory error's step
    and the one before, from wherever the reader is; errors at 9 and 10."""
    from selenium.webdriver.common.by import By
    open_page(driver, html_path)
    got = []
    for key in ["e", "e", "e", "E", "E"]:
        press(driver, key)
        got.append(driver.execute_script(SHOWN_STEP_JS))
    same("past_end: E and Shift+E between the errors' steps", got,
         ["9", "10", "10", "9", "9"])
    driver.find_element(By.ID, "next-error").click()
    got = [driver.execute_script(SHOWN_STEP_JS)]
    driver.find_element(By.ID, "prev-error").click()
    got.append(driver.execute_script(SHOWN_STEP_JS))
    same("past_end: the error buttons", got, ["10", "9"])


def heap_part(tracer, work, built_in, driver_wanted,
              names=("list", "past_end")):
    """Traces list.c and past_end.c, or grid.c, with --html and checks
    their pages."""
    pages = {}
    for name in names:
        program = built_in / name
        built, why = run(["cc", "-g", "-O0", "-o", str(program),
                          str(HERE / "programs" / (name + ".c"))])
        ok, why = run(tracer + ["--html", str(work / (name + ".html")),
                                str(program)]) if built else (False, why)
        if report(ok, "%s: trace --html runs" % name, why):
            pages[name] = work / (name + ".html")
    if not pages:
        return
    driver = driver_wanted()
    try:
        if "list" in pages:
            guarded("list", check_list, driver, pages["list"])
        if "past_end" in pages:
            guarded("past_end", check_past_end, driver, pages["past_end"])
        if "grid" in pages:
            guarded("grid", check_grid, driver, pages["grid"])
    finally:
        driver.quit()


def main():
    args = sys.argv[1:]
    part, models = "main", None
    if args[:1] == ["--part"] and len(args) > 1:
        part, args = args[1], args[2:]
    if args[:1] == ["--models"] and len(args) > 1:
        models, args = Path(args[1]), args[2:]
    part, _, group = part.partition(".")
    groups = {group} if group else set(GROUPS)
    if len(args) != 3 or part not in ("main", "storestep", "tablewalk",
                                      "hostile", "loop", "heap", "grid") \
            or not groups <= set(GROUPS):
        sys.stderr.write(__doc__)
        return 2
    tracer, storestep, tablewalk = args
    # With --models, a run whose recording is as before is replayed, and
    # the programs built here are built where the next run builds them.
    tracer = [str(HERE / "recorded.py"), str(models), tracer] if models \
        else [tracer]
    if part in ("heap", "grid"):
        with tempfile.TemporaryDirectory(prefix="trace_page.") as work:
            try:
                heap_part(tracer, Path(work), built_in(models, work),
                          start_browser,
                          ("grid",) if part == "grid" else
                          ("list", "past_end"))
            except Exception as error:  # noqa: BLE001 - reported
                report(False, "headless Chromium starts", str(error))
        print("%d check(s) failed" % failures if failures
              else "all checks passed")
        return 1 if failures else 0
    with tempfile.TemporaryDirectory(prefix="trace_page.") as work:
        work = Path(work)
        where = built_in(models, work)
        hostile = where / "hostile"
        built = False
        if part in ("main", "hostile"):
            (where / "hostile.c").write_text(HOSTILE_SOURCE)
            built, why = run(["cc", "-g", "-O0", "-o", str(hostile),
                              str(where / "hostile.c")])
            report(built, "hostile: builds with cc -g -O0", why)
        loop = where / "loop"
        looped = False
        if part == "loop":
            (where / "loop.c").write_text(LOOP_SOURCE)
            looped, why = run(["cc", "-g", "-O0", "-o", str(loop),
                               str(where / "loop.c")])
            report(looped, "loop: builds with cc -g -O0", why)
        programs = {"storestep": storestep, "tablewalk": tablewalk}
        if built:
            programs["hostile"] = str(hostile)
        if part != "main":  # one program's page alone, or the loop's
            programs = {k: v for k, v in programs.items() if k == part}
        jobs = {}
        pool = concurrent.futures.ThreadPoolExecutor(7)
        if looped:  # the longest, first, and checked last
            jobs["loop", "html"] = pool.submit(run, tracer + [
                "--steps", str(LOOP_STEPS), "--timeout", "600",
                "--html", str(work / "loop.html"), str(loop)])
        # One run draws both: a renderer's fault shows in either.
        for name, program in programs.items():
            (work / (name + ".svg")).mkdir()
            jobs[name, "html"] = pool.submit(run, tracer + [
                "--html", str(work / (name + ".html")),
                "--svg", str(work / (name + ".svg")), program])
        ran = {}

        def done(name, kind):
            ok, why = jobs[name, kind].result()
            ok = ok and (work / (name + ".html")).is_file()
            ran[name, kind] = report(ok, "%s: trace --html runs" % name, why)
            if name != "loop":
                ran[name, "svg"] = ran[name, kind]
        for name, kind in jobs:
            if name != "loop":
                done(name, kind)
        try:
            driver = start_browser()
        except Exception as error:  # noqa: BLE001 - nothing more to check
            report(False, "headless Chromium starts", str(error))
            pool.shutdown(cancel_futures=True)
            return 1
        try:
            traces = {n: read_trace(HERE / (n + ".trace.md"))
                      for n in ("storestep", "tablewalk")}
            sources = {n: (TOP / n / "main.cpp").read_text().splitlines()
                       for n in ("storestep", "tablewalk")}
            setup = {
                "storestep": (STORESTEP_ORDER, STORESTEP_CALLER,
                              storestep_checks),
                "tablewalk": (TABLEWALK_ORDER, TABLEWALK_CALLER,
                              lambda p: tablewalk_checks(
                                  p, traces["tablewalk"])),
            }
            hashed = {"storestep": ("4.2", "6"), "tablewalk": ("6.1", "6")}
            for name, (order, caller, extra) in setup.items():
                if (name, "html") not in ran:
                    continue
                pages = {}
                if ran[name, "html"]:
                    pages = guarded(name + " page", check_page, driver, name,
                                    work / (name + ".html"), traces[name],
                                    order, sources[name], caller,
                                    extra, hashed[name], groups) or {}
                if name == "storestep" and ran[name, "html"] and \
                        "predict" in groups:
                    guarded(name + ": predict", check_predict, driver,
                            work / (name + ".html"))
                    driver.set_window_size(1600, 1200)  # as it was
                if ran[name, "svg"] and "sections" in groups:
                    guarded(name + " --svg", check_svg_dir, driver, name,
                            work / (name + ".svg"), order, pages)
            if built and ran.get(("hostile", "html")) and \
                    ran.get(("hostile", "svg")):
                guarded("hostile", check_hostile, driver,
                        work / "hostile.html", work / "hostile.svg")
            narrow = {"storestep": (len(STORESTEP_ORDER), False),
                      "tablewalk": (len(TABLEWALK_ORDER), True),
                      "hostile": (len(HOSTILE_ORDER), False)}
            # A teacher's screens; at 800x600 tablewalk's source scrolls.
            for w, h in ((1280, 800), (800, 600)) if "screens" in groups \
                    else ():
                driver.set_window_size(w, h)
                for name in ("storestep", "tablewalk"):
                    if ran.get((name, "html")):
                        url = (work / (name + ".html")).as_uri()
                        guarded("%s at %dx%d" % (name, w, h), check_screen,
                                driver, name, url, narrow[name][0],
                                "%dx%d" % (w, h))
                        if w == 1280:
                            guarded(name + ": the legend", check_legend_toggle,
                                    driver, name, url)
            for name, (count, tall) in narrow.items():
                if ran.get((name, "html")) and "screens" in groups:
                    guarded(name + " at 800 pixels", check_narrow, driver,
                            name, (work / (name + ".html")).as_uri(),
                            list(range(count)) +
                            list(range(count - 2, -1, -1)), tall)
            if looped:
                done("loop", "html")
            if looped and ran["loop", "html"]:
                guarded("loop", check_loop, driver, work / "loop.html")
                guarded("loop at 800 pixels", check_narrow, driver, "loop",
                        (work / "loop.html").as_uri(), [0, 1, 2, 500])
                guarded("loop at 800x600", check_screen, driver, "loop",
                        (work / "loop.html").as_uri(), LOOP_STEPS, "800x600",
                        [0, 1, 2, 500, LOOP_STEPS - 1])
        finally:
            driver.quit()
            pool.shutdown()
    print("%d check(s) failed" % failures if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
