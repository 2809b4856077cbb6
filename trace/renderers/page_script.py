"""The page's script: the steps shown in turn, by key, button, slider,
play and address, and each pane following the step."""
from .predict import SCRIPT as PREDICT

SCRIPT = """
"use strict";
const steps = Array.from(document.querySelectorAll("section.step"));
const slider = document.getElementById("slider");
const position = document.getElementById("position");
const pane = document.getElementById("source");
const stepsPane = document.getElementById("steps");
const output = document.getElementById("output");
const written = output.textContent;
const lines = new Map();
for (const l of pane.querySelectorAll(".line")) lines.set(l.dataset.line, l);
let marked = Array.from(pane.querySelectorAll(".ran, .next, .caller"));
let current = 0;  // the section the page opens with
function mark(line, kind) {
  const l = lines.get(line);
  if (l) { l.classList.add(kind); marked.push(l); }
  return l;
}
// Within its pane only: the page itself never scrolls.
function intoView(l, box) {
  if (!l) return;
  const r = l.getBoundingClientRect(), p = box.getBoundingClientRect();
  const top = p.top + box.clientTop, bottom = top + box.clientHeight;
  if (r.top < top || r.height > box.clientHeight) box.scrollTop -= top - r.top;
  else if (r.bottom > bottom) box.scrollTop += r.bottom - bottom;
}
// What the step changed, else what it read, kept in view in its pane.
function touched(k) {
  const all = Array.from(
    steps[k].querySelectorAll("g.cell.changed, g.cell.read"));
  const changed = all.filter(g => g.classList.contains("changed"));
  const some = changed.length ? changed : all;
  if (!some.length) return null;
  const rs = some.map(g => g.getBoundingClientRect());
  const t = Math.min(...rs.map(r => r.top));
  const b = Math.max(...rs.map(r => r.bottom));
  return {getBoundingClientRect: () => ({top: t, bottom: b, height: b - t})};
}
// The steps after the first come deflated in one block, unpacked once the
// page is shown; each section is filled the first time it is shown.
const packed = document.getElementById("packed");
let parts = packed ? null : [];
let cannot = "";  // said in place of the position if they cannot be
function filled(k) {
  const s = steps[k];
  if (k > 0 && s.childElementCount === 0) s.innerHTML = parts[k - 1];
  return s;
}
async function unpack() {
  const bytes = Uint8Array.from(atob(packed.textContent), c => c.charCodeAt(0));
  const text = new Blob([bytes]).stream().pipeThrough(
    new DecompressionStream("deflate-raw"));
  parts = (await new Response(text).text()).split("\\0");
}
// Zoom: each picture at its own size times this, never so small that its
// text (14 px at most 610 wide) falls below 11 px.
const ZOOMS = [0.8, 1, 1.25, 1.5, 2, 3];
let zoom = 1;
function zoomed(k) {
  const svg = steps[k].querySelector(".picture svg");
  if (svg) svg.style.width = zoom === 1 ? "" :
    Number(svg.getAttribute("width")) * zoom + "px";
}
function setZoom(by) {
  const i = Math.max(0, Math.min(ZOOMS.length - 1, ZOOMS.indexOf(zoom) + by));
  zoom = ZOOMS[i];
  document.getElementById("zoom").textContent = Math.round(zoom * 100) + "%";
  document.getElementById("zoom-out").disabled = i === 0;
  document.getElementById("zoom-in").disabled = i === ZOOMS.length - 1;
  zoomed(current);
}
document.getElementById("zoom-out").addEventListener("click", () => setZoom(-1));
document.getElementById("zoom-in").addEventListener("click", () => setZoom(1));
function show(k) {
  if (!steps.length) return;
  k = Math.max(0, Math.min(steps.length - 1, k));
  if (parts === null) k = 0;  // not unpacked yet
  endQuiz();
  steps[current].hidden = true;
  filled(k).hidden = false;
  current = k;
  zoomed(k);
  const s = steps[k].dataset;
  for (const l of marked) l.classList.remove("ran", "next", "caller");
  marked = [];
  for (const n of (s.callers || "").split(" ")) if (n) mark(n, "caller");
  if (s.next) mark(s.next, "next");
  intoView(mark(s.ran, "ran"), pane);
  intoView(touched(k), stepsPane);
  output.textContent = written.slice(0, Number(s.written));
  output.scrollTop = output.scrollHeight;
  slider.value = String(k);
  position.textContent = cannot || (k + 1) + " / " + steps.length;
  if (parts !== null) try { history.replaceState(
    null, "", "#" + (predicting ? "predict&" : "") + "step=" + s.step); } catch (e) {}
}
function fromHash() {
  // #step=LABEL, #predict, #predict&step=LABEL
  const m = /^#(predict(?:&|$))?(?:step=(.*))?$/.exec(location.hash);
  setPredict(Boolean(m && m[1]));
  let want = null;
  try { want = m && m[2] ? decodeURIComponent(m[2]) : null; } catch (e) {}
  const k = steps.findIndex(s => s.dataset.step === want);
  return k < 0 ? 0 : k;
}
// The steps with a memory error, to go to the next or the one before.
const erred = steps.flatMap((s, k) => "erred" in s.dataset ? [k] : []);
function toError(ahead) {
  const k = ahead ? erred.find(e => e > current)
                  : erred.filter(e => e < current).pop();
  if (k !== undefined) show(k);
}
for (const [id, ahead] of [["prev-error", false], ["next-error", true]]) {
  const b = document.getElementById(id);
  if (b) b.addEventListener("click", () => toError(ahead));
}
// Play: a step at the speed chosen, until the last, where it stops; in
// predict mode each step asks first, and play waits for the guess.
const play = document.getElementById("play");
const speed = document.getElementById("speed");
let playing = null;
function pause() {
  clearInterval(playing);
  playing = null;
  play.textContent = "\u25B6 play";
  play.setAttribute("aria-pressed", "false");
}
function start() {
  if (current >= steps.length - 1) show(0);
  playing = setInterval(() => {
    if (asking) return;
    if (current >= steps.length - 1) pause(); else forward();
  }, Number(speed.value));
  play.textContent = "\u275A\u275A pause";
  play.setAttribute("aria-pressed", "true");
}
play.addEventListener("click", () => playing === null ? start() : pause());
speed.addEventListener("change", () => { if (playing !== null) { pause(); start(); } });
document.getElementById("prev").addEventListener("click", () => show(current - 1));
document.getElementById("next").addEventListener("click", forward);
slider.addEventListener("input", () => show(Number(slider.value)));
// The legend, and the banner's whole text, shown on demand.
const legend = document.getElementById("legend");
const banner = document.getElementById("ending");
banner.addEventListener("click", () => banner.classList.toggle("open"));
// Just under its button, however the controls wrapped, within the window.
legend.addEventListener("toggle", () => {
  const list = legend.querySelector("div");
  const top = legend.getBoundingClientRect().bottom + 4;
  list.style.top = top + "px";
  list.style.maxHeight = Math.max(innerHeight - top - 8, 48) + "px";
});
document.addEventListener("keydown", (e) => {
  if (e.altKey || e.ctrlKey || e.metaKey) return;
  if (e.key === "?" || (e.key === "Escape" && legend.open)) {
    legend.open = e.key === "?" && !legend.open;
    e.preventDefault();
    return;
  }
  if (e.key === "p") {
    predictButton.click();
    e.preventDefault();
    return;
  }
  if (e.key === "Enter" && asking &&
      !(e.target.closest && e.target.closest("button, summary"))) {
    check();
    e.preventDefault();
    return;
  }
  if (e.key === "+" || e.key === "=" || e.key === "-") {
    setZoom(e.key === "-" ? -1 : 1);
    e.preventDefault();
    return;
  }
  if (e.key === "e" || e.key === "E") {
    toError(e.key === "e");
    e.preventDefault();
    return;
  }
  if (e.key === "ArrowRight") { forward(); e.preventDefault(); return; }
  const to = {ArrowLeft: current - 1, Home: 0,
              End: steps.length - 1}[e.key];
  if (to === undefined) return;
  show(to);
  e.preventDefault();  // nor the slider's own step, nor a scroll
});
""" + PREDICT + """
window.addEventListener("hashchange", () => show(fromHash()));
show(fromHash());
// The controls wait for the steps they move to.
if (parts === null) unpack().then(() => {
  for (const id of ["slider", "prev", "next", "play"])
    document.getElementById(id).disabled = false;
  show(fromHash());
}, () => {
  cannot = "only step 1: this browser cannot unpack the others";
  position.textContent = cannot;
});
"""
