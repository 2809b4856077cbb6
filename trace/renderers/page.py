"""One self-contained page with every step of a run: the source with the
line that ran, the line that runs next and the callers' lines marked, the
picture, the step's row of the trace and the output so far, stepped through
with the keys, two buttons and a slider, the step in the address.

Each piece of data is in the page once: the source and the output once,
each step with its lines and how much output it had written in data-
attributes, which the script reads to move the marks and show the output.
Nothing of the program goes into the script: its source, values, names and
output are escaped into the page's HTML and SVG, where they are only text.
The page fetches nothing, so it opens offline from disk.

The first step is written out; every other step's contents are deflated
together, as one step's picture is mostly the one before's, and each is
unpacked by the script into its section when it is first shown."""
import base64
import re
import zlib
from html import escape

import model
from . import ending, findings, markdown, picture, predict, reach, rows, \
    texts
from .page_script import SCRIPT
from .page_style import STYLE as PAGE_STYLE

STYLE = PAGE_STYLE + predict.STYLE


PLAY = ('<button id="play" type="button" aria-pressed="false">&#9654; play'
        '</button><label>speed <select id="speed">'
        '<option value="2000">a step in 2 s</option>'
        '<option value="1000" selected>a step a second</option>'
        '<option value="400">2.5 steps a second</option>'
        '<option value="150">fast</option><option value="50">very fast'
        '</option></select></label>')

ZOOM = ('<span class="zoom"><button id="zoom-out" type="button" '
        'aria-label="picture smaller (-)" title="picture smaller (-)">'
        '&minus;</button><output id="zoom">100%</output><button '
        'id="zoom-in" type="button" aria-label="picture larger (+)" '
        'title="picture larger (+)">+</button></span>')



def text(data):
    """Text for the page that the HTML parser keeps character for
    character: it would turn a carriage return into a line feed and drop a
    NUL, which would put the output's character counts off."""
    return escape(data, quote=False).replace("\r", "&#13;").replace(
        "\0", "&#0;")


def attribute(data):
    return escape(data, quote=True).replace("\r", "&#13;").replace(
        "\0", "&#0;")


MARKER = re.compile(r'<marker id="([^"]+)"')


def own_markers(svg, k):
    """A picture with its markers under ids of its own: an id names the
    first element that has it, and a marker in a hidden section draws
    nowhere.  The program's text can hold neither "<marker" nor a quote
    and "/>" after a reference, as its "<" and ">" are escaped."""
    for name in sorted(set(MARKER.findall(svg))):
        mine = "%s-%d" % (name, k)
        svg = svg.replace('<marker id="%s"' % name, '<marker id="%s"' % mine)
        svg = re.sub(r'(="url\(#)%s(\)"\s*/?>)' % re.escape(name),
                     lambda m: m.group(1) + mine + m.group(2), svg)
    return svg


def packed(parts):
    """The steps' contents after the first, deflated and in base64 inside
    a data block, which no browser runs; a NUL, which the contents escape,
    parts them."""
    if not parts:
        return ""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    data = deflate.compress("\0".join(parts).encode()) + deflate.flush()
    return '<script type="application/octet-stream" id="packed">%s</script>' \
        % base64.b64encode(data).decode()


def row_table(model, call, row, lines):
    function = model["functions"][call["function"]]
    names = [c["name"] for c in function["columns"]]
    # The step is in the heading, numbered as the slider counts.
    head = "".join("<th>%s</th>" % text(h) for h in texts.own_columns(
        ["line", "code"], names) + names)
    code = lines[row["line"] - 1].strip() \
        if 0 < row["line"] <= len(lines) else ""
    cells = [str(row["line"]), code] + [
        "-" if v.get("absent") else texts.text(v) for v in row["values"]]
    return head, cells


def written_by_step(run, steps):
    """The output, and how many of its characters had been written at each
    step.  An entry shows from its step's row on; one written when no row
    was running (step None) before main's first row if output with a step
    follows it, else after main's last.  As entries come in the order they
    were written, one shows no later than any written after it."""
    entries = run["output"]
    if not steps:  # all of it, with no step to show it at
        return "".join(e["data"] for e in entries), []
    place = {step: k for k, step in enumerate(steps)}
    last = len(steps) - 1
    stepped = [k for k, e in enumerate(entries) if e["step"] is not None]
    at = [place.get(e["step"], last) if e["step"] is not None
          else 0 if stepped and k < stepped[-1] else last
          for k, e in enumerate(entries)]
    for k in range(len(at) - 2, -1, -1):
        at[k] = min(at[k], at[k + 1])
    counts = [0] * len(steps)
    for k, entry in zip(at, entries):
        counts[k] += len(entry["data"])
    for k in range(1, len(counts)):
        counts[k] += counts[k - 1]
    return "".join(e["data"] for e in entries), counts


def legend():
    """What the marks of the source and of the pictures mean, drawn as the
    page and the pictures draw them."""
    items = ['<span class="sample ran">\u25cf ran</span> the line that just '
             'ran',
             '<span class="sample next">\u2192 next</span> the line that '
             'runs next',
             '<span class="sample caller">\u25cb caller</span> where a '
             'caller made the call that runs',
             '<span class="sample erred">error</span> a line where memcheck '
             'found a memory error (E and Shift+E go to the next and the one '
             'before)']
    shown = [("changed", model.text("7"), ["changed"], "changed by the step"),
             ("read", model.text("5"), ["read"], "read by the step"),
             ("indeterminate", model.indeterminate(), [],
              "indeterminate: never written"),
             ("dangling", model.pointer("&b[0]", dangling=True), [],
              "dangling: into a freed block"),
             ("ghost", None, [], "past the end: where a cursor points "
              "outside its array")]
    for name, value, marks, said in shown:
        d = picture.Drawing()
        w = picture.value_width(value) if value else 56
        d.cell("legend/" + name, 2, 2, w, value, marks, ghost=value is None)
        items.append(picture.sample(d, name, w + 4, picture.CELL_H + 4) +
                     said)
    blocks = [("freed", True, False, "a freed block, its outline dashed"),
              ("leaked", False, True, "a block never freed, at the end")]
    for name, freed, leaked, said in blocks:
        d = picture.Drawing()
        picture.frame_box(d, 2, 2, 56, picture.CELL_H, freed, leaked)
        items.append(picture.sample(d, name, 60, picture.CELL_H + 4) + said)
    d = picture.Drawing()
    rows.draw_value(d, "legend/chars", 2, 20, {
        "text": '"ab"', "string": 2, "elements": [model.text("'a'"),
                                                  model.text("'b'")]},
        {"legend/chars[0]": ["changed"], "legend/chars[1]": ["read"]})
    right = max(x + w for x, _, w, _ in d.cells.values())
    items.append(picture.sample(d, "chars", right + 2, picture.CELL_H + 22) +
                 "in a string's text, a character the step wrote (a bar "
                 "under it) and one it read (dashed)")
    d = picture.Drawing()
    rows.draw_cursor(d, "legend/cursor", ("i", 2, None), (2, 56), 2)
    items.append(picture.sample(d, "cursor", 60, 18 + rows.SMALL) +
                 "a cursor: where an index variable points in its array")
    # Out of the way until asked for, by its button or the key "?"; the
    # marks of predict mode shown in it while that is on.
    return '<details id="legend"><summary>legend (?)</summary><div>' \
        '<ul class="legend" aria-label="legend">%s</ul>%s</div></details>' % (
            "".join('<li data-key="%s">%s</li>' % (key, item)
                    for key, item in zip(
                        ["ran", "next", "caller", "erred"] +
                        [c[0] for c in shown] + [b[0] for b in blocks] +
                        ["chars", "cursor"], items)),
            predict.legend())


def errors_of(run, step):
    """What memcheck found while the step's row ran, one sentence each."""
    return ['<p class="error" data-line="%s"><strong>Memory error:'
            '</strong> step %s, line %s: %s.</p>'
            % (error["line"] or "", text(step), error["line"] or "-",
               text(findings.error_text(error, run.get("blocks", []),
                                        lambda name: name)))
            for error in run.get("errors", []) if error["step"] == step]


def depths(model):
    """Each call's depth, main's 1, by the row that made it; None where no
    row of the trace made it (under --function, the calls from main)."""
    call_of = {row["step"]: k for k, call in enumerate(model["calls"])
               for row in call["rows"]}
    depth = []
    for k, call in enumerate(model["calls"]):
        made_in = call_of.get(call["step"])
        up = depth[made_in] if made_in is not None and made_in < k else None
        depth.append(1 if k == 0 else up + 1 if up else None)
    return depth


def heading(k, call, depth, row, label):
    """The step as the slider counts it, with where it is; the trace's
    label of it in its title."""
    return '<h2 title="step %s of the trace">Step %d: %s%s, after line ' \
        '%d</h2>' % (text(label), k + 1, text(call["function"]),
                     ", depth %d" % depth if depth and depth > 1 else "",
                     row["line"])


def lost_of(lost, step):
    """The blocks whose last pointer the step lost, one sentence each, as
    the trace says them; lost, reach.lost_rows's list."""
    return ['<p class="lost"><strong>Lost:</strong> %s.</p>'
            % text(findings.lost_text(block, lambda name: name))
            for row, block in lost if row["step"] == step]


def returned_of(call, row):
    """What a call gave back, at the step that ends it, as the calls table
    of the trace has it."""
    if call["step"] is None or not call["returned"] or \
            row["step"] != call["rows"][-1]["step"]:
        return []
    result = "" if call["result"] is None else \
        " <code>%s</code>" % text(texts.text(call["result"]))
    return ['<p class="returned"><code>%s</code> returned%s.</p>'
            % (text(markdown.call_text(call)), result)]


def error_steps(run, steps):
    """The slider's marks at the steps with a memory error, and the
    buttons and the list of them: E and Shift+E go there too."""
    at = [k for k, step in enumerate(steps)
          if any(e["step"] == step for e in run.get("errors", []))]
    if not at:
        return "", ""
    return (' list="errors"', '<button id="prev-error" type="button">&larr; '
            'error</button><button id="next-error" type="button">error '
            '&rarr;</button><datalist id="errors">%s</datalist>'
            % "".join('<option value="%d"></option>' % k for k in at))


def marks_of(row, next_row):
    """The lines a step marks: the one that ran, the one that runs next,
    and the callers'."""
    callers = [str(c[2]) for c in row.get("callers", []) if c[2]]
    return (str(row["line"]), str(next_row["line"]) if next_row else "",
            callers)


def source_pane(lines, marks, erred=()):
    """The source once, with the first step's marks, for a reader without
    the script, and the lines where a memory error happened."""
    ran, next_line, callers = marks
    out = []
    for n, line in enumerate(lines, 1):
        kinds = [kind for kind, on in (("ran", str(n) == ran),
                                       ("next", str(n) == next_line),
                                       ("caller", str(n) in callers),
                                       ("erred", n in erred)) if on]
        out.append('<span class="%s" data-line="%d">%s</span>'
                   % (" ".join(["line"] + kinds), n, text(line)))
    return '<pre class="source" id="source">%s</pre>' % "".join(out)


def top(name, said, count, erred):
    """The head, and above the panes the title and the ending on one line
    and the controls, the legend among them, those that move between
    steps off until the script has unpacked them."""
    wait = " disabled" if count > 1 else ""
    return ["<!DOCTYPE html>", '<html lang="en">', "<head>",
            '<meta charset="utf-8">',
            # Nothing may be fetched, and no script but the page's own runs.
            '<meta http-equiv="Content-Security-Policy" content="'
            "default-src 'none'; style-src 'unsafe-inline'; "
            "script-src 'unsafe-inline'; img-src data:\">",
            '<meta name="viewport" content="width=device-width">',
            "<title>%s</title>" % text(name), "<style>%s</style>" % STYLE,
            "</head>", "<body>", "<header><h1>%s</h1>" % text(name),
            '<p class="ending" id="ending" title="How the run ended: %s">'
            '<strong>How the run ended:</strong> %s</p></header>'
            % (attribute(said), text(said)),
            '<nav><button id="prev" type="button"%s>&larr; back</button>'
            '<input id="slider" type="range" min="0" max="%d" value="0" '
            'aria-label="step"%s%s>'
            '<button id="next" type="button"%s>next &rarr;</button>'
            '<output id="position">%s</output>%s%s%s</nav>'
            % (wait, max(count - 1, 0), erred[0], wait, wait,
               "1 / %d" % count if count else "", erred[1],
               PLAY.replace('type="button"', 'type="button"' + wait, 1) +
               ZOOM + predict.BUTTON, legend()), predict.QUIZ]


def page(model, name, lines, drawn):
    """The page's HTML; drawn is picture.render_all's list."""
    steps = [step for step, _, _, _, _ in drawn]
    said = ending.banner(model["end"])
    output, counts = written_by_step(model, steps)
    lost = reach.lost_rows(model)
    depth = depths(model)
    out = top(name, said, len(drawn), error_steps(model, steps))
    rows = [row for _, _, row, _, _ in drawn]
    marks = [marks_of(row, rows[k + 1] if k + 1 < len(rows) else None)
             for k, row in enumerate(rows)]
    out += ['<main class="layout">',
            source_pane(lines, marks[0] if marks else ("", "", []),
                        {e["line"] for e in model.get("errors", [])}),
            '<div class="steps" id="steps">']
    if not drawn:
        out.append("<p>No line of the program ran.</p>")
    parts = []
    for k, (step, index, row, _, svg) in enumerate(drawn):
        call = model["calls"][index]
        head, cells = row_table(model, call, row, lines)
        ran, next_line, callers = marks[k]
        erred = errors_of(model, step)
        inside = [heading(k, call, depth[index], row, step)]
        inside += erred + lost_of(lost, step) + returned_of(call, row)
        if k == len(drawn) - 1:
            inside.append('<p class="ended">The run ended after this step. '
                          '%s</p>' % text(said))
        inside += ['<div class="rowbox"><table class="row"><tr>%s</tr>'
                   '<tr>%s</tr></table></div>' % (
                       head, "".join("<td>%s</td>" % text(c) for c in cells)),
                   '<div class="picture">%s</div>' % own_markers(svg, k)]
        out.append('<section class="step" data-step="%s" data-ran="%s" '
                   'data-next="%s" data-callers="%s" data-written="%d"%s%s>'
                   % (attribute(step), ran, next_line, " ".join(callers),
                      counts[k], " data-erred" if erred else "",
                      "" if k == 0 else " hidden"))
        if k == 0:
            out += inside
        else:
            parts.append("\n".join(inside))
        out.append("</section>")
    # The line break after <pre> is the parser's to drop, not the output's.
    out += ['</div><div class="outpane" id="outpane"><h3>Output so far</h3>'
            '<pre class="output" id="output">',
            text(output) + "</pre></div></main>", packed(parts),
            "<script>%s</script>" % SCRIPT, "</body>", "</html>", ""]
    return "\n".join(out)
