"""The model of a run drawn for a reader: the trace in Markdown, each
step's scene as SVG, and the page to step through.  Needs no gdb."""
