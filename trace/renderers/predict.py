"""Predict mode of the page: before a step forward the learner marks the
cells they expect the step to write, and Check shows the step with each
guess marked right or wrong and each write not guessed marked missed.
Its button, its question, its legend, its style and its script; the count
of right guesses lives in the page's script alone."""
from xml.sax.saxutils import escape

import model
from . import picture

ASK = ("What will the next step change? Click the cells you expect it to "
       "write, then press Enter or Check.")

# The marks, each with a glyph of its own, so that no colour is needed.
MARKS = [("guessed", "?", "a cell you guessed the next step writes"),
         ("right", "\u2713", "right: guessed, and the step wrote it"),
         ("wrong", "\u2717", "wrong: guessed, but the step did not write "
          "it"),
         ("missed", "!", "missed: the step wrote it, not guessed")]

BUTTON = ('<button id="predict" type="button" aria-pressed="false">'
          'predict (p)</button><output id="score" hidden></output>')

# A cell the step brings into the picture cannot be clicked before it.
FRESH = "and a cell not drawn yet"

QUIZ = ('<div id="quiz" hidden><p id="ask">%s</p><label><input '
        'type="checkbox" id="fresh"> %s</label><button id="check" '
        'type="button">Check</button></div><p id="verdict" role="status" '
        'hidden></p>' % (escape(ASK), escape(FRESH)))


def glyph(kind, x, y, w):
    """The mark's glyph in a cell's top right corner, as the script draws
    it."""
    sign = {k: g for k, g, _ in MARKS}[kind]
    return ('<text class="p-glyph" x="%d" y="%d" text-anchor="end" '
            'font-size="16" font-weight="bold">%s</text>'
            % (x + w - 3, y + 15, sign))


def legend():
    """The marks of predict mode, shown in the legend while it is on."""
    items = []
    for kind, _, said in MARKS:
        d = picture.Drawing()
        w = 56
        d.cell("legend/p-" + kind, 2, 2, w, model.text("7"), ["p-" + kind])
        d.parts.insert(len(d.parts) - 1, glyph(kind, 2, 2, w))
        items.append('<li data-key="p-%s">%s%s</li>' % (
            kind, picture.sample(d, kind, w + 4, picture.CELL_H + 4),
            escape(said)))
    return ('<ul class="predict-legend" id="predict-legend" aria-label='
            '"legend of predict mode" hidden>%s</ul>' % "".join(items))


STYLE = """
#predict[aria-pressed="true"] { font-weight: bold;
                                outline: 2px solid #1a4f8b; }
#quiz { display: flex; flex-wrap: wrap; gap: 0.3em 0.8em; align-items: center;
        border-left: 6px double #1a4f8b; padding: 0.2em 0.6em; margin: 0; }
#quiz[hidden], #verdict[hidden], .predict-legend[hidden] { display: none; }
#ask { margin: 0; flex: 1 1 20em; overflow-wrap: anywhere; }
#verdict { border-left: 6px solid #444; padding: 0.3em 0.6em;
           overflow-wrap: anywhere; margin: 0; }
.predict-legend { display: flex; flex-wrap: wrap; gap: 0.3em 1.5em;
                  padding: 0 0.6em 0.6em; margin: 0; list-style: none;
                  font-size: 0.9em; }
.predict-legend li { display: flex; align-items: center; gap: 0.4em; }
.predict-legend svg { height: 1.6em; width: auto; }
.asking g.cell[tabindex] { cursor: pointer; }
g.cell:focus { outline: none; }
g.cell:focus > rect { stroke: #000; stroke-width: 5; }
g.cell.p-guessed > rect { stroke: #1a4f8b; stroke-width: 5;
                          stroke-dasharray: 2 3; }
g.cell.p-right > rect { stroke: #1b7a1b; stroke-width: 5;
                        stroke-dasharray: none; }
g.cell.p-wrong > rect { stroke: #b3261e; stroke-width: 5;
                        stroke-dasharray: 10 4; }
g.cell.p-missed > rect { stroke: #8a4b00; stroke-width: 5;
                         stroke-dasharray: 10 3 2 3; }
"""

# Run inside the page's script, which calls ask() on a step forward and
# endQuiz() from show(), and reads predicting for the address.
SCRIPT = """
// Predict: before a step forward, the cells the learner expects it to write.
const predictButton = document.getElementById("predict");
const quiz = document.getElementById("quiz");
const verdict = document.getElementById("verdict");
const score = document.getElementById("score");
const predictLegend = document.getElementById("predict-legend");
const fresh = document.getElementById("fresh");
const GLYPH = {guessed: "?", right: "\\u2713", wrong: "\\u2717", missed: "!"};
const KINDS = Object.keys(GLYPH).map(k => "p-" + k);
let predicting = false, asking = false, made = 0, rightGuesses = 0;
let quizzed = [];  // the cells marked or made clickable, to undo
function cellsOf(k) {
  return Array.from(steps[k].querySelectorAll("g.cell[data-cell]"));
}
function glyphOf(g, kind) {
  for (const t of g.querySelectorAll("text.p-glyph")) t.remove();
  g.classList.remove(...KINDS);
  const r = g.querySelector("rect");
  if (!kind || !r) return;
  g.classList.add("p-" + kind);
  const t = document.createElementNS("http://www.w3.org/2000/svg", "text");
  t.setAttribute("class", "p-glyph");
  const at = a => Number(r.getAttribute(a));
  t.setAttribute("x", at("x") + at("width") - 3);
  t.setAttribute("y", at("y") + 15);
  t.setAttribute("text-anchor", "end");
  t.setAttribute("font-size", "16");
  t.setAttribute("font-weight", "bold");
  t.textContent = GLYPH[kind];
  g.appendChild(t);
  quizzed.push(g);
}
function endQuiz() {
  for (const g of quizzed) {
    glyphOf(g, null);
    for (const a of ["tabindex", "role", "aria-checked", "aria-label"])
      g.removeAttribute(a);
  }
  quizzed = [];
  asking = false;
  quiz.hidden = true;
  verdict.hidden = true;
  stepsPane.classList.remove("asking");
}
function ask() {
  if (!predicting || current >= steps.length - 1) return false;
  if (asking) { check(); return true; }
  endQuiz();
  asking = true;
  fresh.checked = false;
  quiz.hidden = false;
  stepsPane.classList.add("asking");
  for (const g of cellsOf(current)) {
    g.setAttribute("tabindex", "0");
    g.setAttribute("role", "checkbox");
    g.setAttribute("aria-checked", "false");
    g.setAttribute("aria-label", g.dataset.cell);
    quizzed.push(g);
  }
  return true;
}
function toggleGuess(g) {
  const on = !g.classList.contains("p-guessed");
  glyphOf(g, on ? "guessed" : null);
  g.setAttribute("aria-checked", String(on));
}
function named(cells) { return cells.join(", "); }
function check() {
  if (!asking) return;
  const before = cellsOf(current);
  const drawn = new Set(before.map(g => g.dataset.cell));
  const guessed = before.filter(
    g => g.classList.contains("p-guessed")).map(g => g.dataset.cell);
  const guessedNew = fresh.checked;
  show(current + 1);
  const shown = cellsOf(current);
  const changed = shown.filter(g => g.classList.contains("changed"))
    .map(g => g.dataset.cell);
  // Written into cells not drawn before: right if the box said so.
  const appeared = changed.filter(c => !drawn.has(c));
  for (const g of shown) {
    const was = drawn.has(g.dataset.cell) ? guessed.includes(g.dataset.cell)
                                           : guessedNew;
    const is = changed.includes(g.dataset.cell);
    if (was && !drawn.has(g.dataset.cell) && !is) continue;
    if (was || is) glyphOf(g, was && is ? "right" : was ? "wrong" : "missed");
  }
  const missed = changed.filter(
    c => drawn.has(c) ? !guessed.includes(c) : !guessedNew);
  const extra = guessed.filter(c => !changed.includes(c));
  if (guessedNew && !appeared.length) extra.push("a cell not drawn before");
  made += 1;
  const said = [];
  if (!missed.length && !extra.length) {
    rightGuesses += 1;
    said.push("Right: the step wrote " +
              (changed.length ? named(changed) : "no cell") + ".");
  } else {
    said.push("Not right. The step wrote " +
              (changed.length ? named(changed) : "no cell") + ".");
    if (missed.length)
      said.push("Missed, written but not guessed: " + named(missed) + ".");
    if (extra.length)
      said.push("Extra, guessed but not written: " + named(extra) + ".");
  }
  verdict.textContent = said.join(" ");
  verdict.hidden = false;
  showScore();
}
function showScore() {
  score.textContent = rightGuesses + " of " + made + " right";
  score.hidden = !predicting;
}
function setPredict(on) {
  predicting = on;
  predictButton.setAttribute("aria-pressed", String(on));
  predictLegend.hidden = !on;
  showScore();
  if (!on) endQuiz();
}
// A step forward by one; in predict mode it asks first.
function forward() { if (!ask()) show(current + 1); }
predictButton.addEventListener("click", () => {
  if (playing !== null) pause();
  setPredict(!predicting);
  show(current);
});
document.getElementById("check").addEventListener("click", check);
stepsPane.addEventListener("click", (e) => {
  const g = asking && e.target.closest && e.target.closest("g.cell[tabindex]");
  if (g) toggleGuess(g);
});
stepsPane.addEventListener("keydown", (e) => {
  const g = asking && e.target.closest && e.target.closest("g.cell[tabindex]");
  if (g && e.key === " ") { toggleGuess(g); e.preventDefault(); }
});
"""
