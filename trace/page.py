"""One self-contained page with every step of a run: the source with the
line marked, the picture, the step's row of the trace and the output so far,
stepped through with the arrow keys, two buttons and a slider.

Nothing of the program goes into the script: its source, values, names and
output are escaped into the page's HTML and SVG, where they are only text.
The page fetches nothing, so it opens offline from disk."""
from html import escape

import markdown

STYLE = """
body { font-family: sans-serif; margin: 1em; color: #111; }
nav { display: flex; gap: 1em; align-items: center; margin-bottom: 1em; }
nav button { font-size: 1.2em; }
#slider { flex: 1; }
.layout { display: grid; grid-template-columns: minmax(20em, 1fr) 2fr;
          gap: 1em; align-items: start; }
pre { background: #f6f6f6; padding: 0.5em; overflow: auto; margin: 0; }
.line { display: block; white-space: pre; }
.line::before { content: attr(data-line); display: inline-block;
                width: 3em; color: #666; }
.line.current { background: #ffe9b3; font-weight: bold; }
table.row { border-collapse: collapse; margin: 0.5em 0; }
table.row th, table.row td { border: 1px solid #999; padding: 0.2em 0.5em;
                             font-family: monospace; }
.picture svg { max-width: 100%; height: auto; }
"""

SCRIPT = """
const steps = Array.from(document.querySelectorAll("section.step"));
const slider = document.getElementById("slider");
const position = document.getElementById("position");
let current = 0;
function show(k) {
  current = Math.max(0, Math.min(steps.length - 1, k));
  steps.forEach((s, i) => { s.hidden = i !== current; });
  slider.value = String(current);
  position.textContent = (current + 1) + " / " + steps.length;
}
document.getElementById("prev").addEventListener("click", () => show(current - 1));
document.getElementById("next").addEventListener("click", () => show(current + 1));
slider.addEventListener("input", () => show(Number(slider.value)));
document.addEventListener("keydown", (e) => {
  if (e.key === "ArrowRight") { show(current + 1); e.preventDefault(); }
  if (e.key === "ArrowLeft") { show(current - 1); e.preventDefault(); }
});
show(0);
"""


def row_table(model, call, row, lines):
    function = model["functions"][call["function"]]
    names = [c["name"] for c in function["columns"]]
    head = "".join("<th>%s</th>" % escape(h)
                   for h in ["step", "line", "code"] + names)
    code = lines[row["line"] - 1].strip() \
        if 0 < row["line"] <= len(lines) else ""
    cells = [row["step"], str(row["line"]), code] + [
        "-" if v.get("absent") else markdown.text(v) for v in row["values"]]
    return head, cells


def page(model, name, lines, drawn):
    """The page's HTML; drawn is picture.render_all's list."""
    out = ["<!DOCTYPE html>", '<html lang="en">', "<head>",
           '<meta charset="utf-8">',
           # Nothing may be fetched, and no script but the page's own runs.
           '<meta http-equiv="Content-Security-Policy" content="'
           "default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'; img-src data:\">",
           "<title>%s</title>" % escape(name), "<style>%s</style>" % STYLE,
           "</head>", "<body>", "<h1>%s</h1>" % escape(name),
           '<nav><button id="prev" type="button">&larr; back</button>'
           '<input id="slider" type="range" min="0" max="%d" value="0" '
           'aria-label="step">'
           '<button id="next" type="button">next &rarr;</button>'
           '<output id="position"></output></nav>' % (len(drawn) - 1)]
    written = ""
    outputs = {}
    for o in model["output"]:
        outputs.setdefault(o["step"], []).append(o["data"])
    for step, index, row, frames, svg in drawn:
        call = model["calls"][index]
        written += "".join(outputs.get(step, []))
        head, cells = row_table(model, call, row, lines)
        source = "".join(
            '<span class="line%s" data-line="%d">%s</span>'
            % (" current" if n == row["line"] else "", n, escape(text))
            for n, text in enumerate(lines, 1))
        out += ['<section class="step" data-step="%s"%s>'
                % (escape(step, quote=True), "" if step == drawn[0][0]
                   else " hidden"),
                "<h2>Step %s: %s, line %d</h2>" % (
                    escape(step), escape(call["function"]), row["line"]),
                '<div class="layout"><pre class="source">%s</pre><div>'
                % source,
                '<table class="row"><tr>%s</tr><tr>%s</tr></table>' % (
                    head, "".join("<td>%s</td>" % escape(c) for c in cells)),
                '<div class="picture">%s</div>' % svg,
                "<h3>Output so far</h3>",
                '<pre class="output">%s</pre>' % escape(written),
                "</div></div></section>"]
    out += ["<script>%s</script>" % SCRIPT, "</body>", "</html>", ""]
    return "\n".join(out)
