"""The page's style: a screen, not a document.  The code, the step (its
row and picture) and the output each in a pane of its own that scrolls on
its own, the three filling the window together at any size; above them
the title and the ending on one line, and the controls.  The legend shows
over the panes, on demand."""

STYLE = """
html, body { height: 100%; }
body { font-family: sans-serif; margin: 0; padding: 0.4em 0.6em;
       box-sizing: border-box; color: #111; overflow: hidden;
       display: flex; flex-direction: column; gap: 0.4em; }
header { display: flex; align-items: baseline; gap: 1em; min-width: 0; }
h1 { font-size: 1.1em; margin: 0; flex: 0 1 auto; max-width: 40%;
     white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
/* One line; the whole of it in its title, or wrapped when clicked. */
.ending { flex: 1 1 0; min-width: 0; margin: 0; padding: 0.1em 0.5em;
          border: 2px solid #444; cursor: pointer; white-space: nowrap;
          overflow: hidden; text-overflow: ellipsis; }
.ending.open { white-space: normal; overflow-wrap: anywhere; }
h2 { font-size: 1em; margin: 0 0 0.3em; overflow-wrap: anywhere; }
.error { border-left: 6px solid #b3261e; padding: 0.3em 0.6em;
         background: #fdeceb; overflow-wrap: anywhere; }
p.lost { border-left: 6px solid #8a5a00; padding: 0.3em 0.6em;
         background: #fdf3e1; overflow-wrap: anywhere; }
nav { display: flex; flex-wrap: wrap; gap: 0.3em 0.6em; align-items: center; }
nav button { font-size: 1em; }
.zoom { display: inline-flex; align-items: center; gap: 0.2em; }
#zoom { min-width: 3.2em; text-align: center; }
#slider { flex: 1 1 6em; min-width: 4em; }
.legend { display: flex; flex-wrap: wrap; gap: 0.3em 1.5em; padding: 0.6em;
          margin: 0; list-style: none; font-size: 0.9em; }
.legend li { display: flex; align-items: center; gap: 0.4em; }
.legend svg { height: 1.6em; width: auto; }
#legend summary { cursor: pointer; font-size: 1em; padding: 0.1em 0.5em;
                  border: 1px solid #767676; border-radius: 3px;
                  background: #efefef; list-style: none; }
/* Over the panes, so that showing it moves none of them. */
#legend > div { position: fixed; z-index: 1; top: 5em; right: 1em; left: 1em;
               max-height: calc(100vh - 6em); overflow: auto;
               background: #fff; border: 2px solid #444;
               box-shadow: 0 2px 8px #0006; }
.sample { font-family: "DejaVu Sans Mono", monospace; padding: 0 0.3em; }
/* The code as wide as its longest line, up to half the panes. */
.layout { flex: 1 1 0; min-height: 0; display: grid; gap: 0.5em;
          grid-template-columns: fit-content(50%) minmax(0, 1fr);
          grid-template-rows: minmax(0, 1fr) auto; }
pre { background: #f6f6f6; padding: 0.5em; margin: 0; }
.source { min-width: 0; min-height: 0; box-sizing: border-box;
          overflow: auto; font: 14px/1.45 "DejaVu Sans Mono", monospace; }
.steps { min-width: 0; min-height: 0; overflow: auto; }
.line { display: block; position: relative; white-space: pre; }
.line::before { content: attr(data-line); display: inline-block;
                width: 3ch; margin-right: 5ch; text-align: right;
                color: #666; font-weight: normal; font-style: normal; }
/* The marks as glyphs too, so that no colour is needed to tell them. */
.line::after { content: var(--ran, " ") var(--next, " ") var(--caller, " ");
               position: absolute; left: 4ch; top: 0; white-space: pre; }
.ran { background: #ffe9b3; font-weight: bold; --ran: "\\25CF"; }
.next { outline: 2px dashed #1a4f8b; outline-offset: -2px; --next: "\\2192"; }
.caller { background: #e8e8e8; font-style: italic; --caller: "\\25CB"; }
.erred { text-decoration: underline wavy #b00000; }
.rowbox { overflow-x: auto; max-width: 100%; margin: 0.3em 0; }
table.row { border-collapse: collapse; }
table.row th, table.row td { border: 1px solid #999; padding: 0.2em 0.5em;
                             font-family: monospace; text-align: left;
                             white-space: pre-wrap; overflow-wrap: anywhere; }
table.row th { white-space: pre; overflow-wrap: normal; }
/* At its own size, at least 11 px text: a pane narrower scrolls. */
.picture svg { max-width: none; height: auto; }
.outpane { grid-column: 1 / -1; min-height: 0; max-height: 25vh;
           display: flex; flex-direction: column; }
.outpane h3 { font-size: 0.9em; margin: 0 0 0.2em; }
.output { flex: 1 1 auto; min-height: 1.5em; white-space: pre-wrap;
          overflow-wrap: anywhere; overflow: auto; }
"""
