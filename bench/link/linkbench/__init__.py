"""The link bench's code (bench/link/run), one module per concern, in layers:
ss (reading `ss -tmi`) under link (the namespaces, the emulator, the
processes and their cleanup), report (summaries and tables) and figures
(the page's own figures) on those, and the three studies, buffers, loss
and capture, on top. The command, bench/link/run, sets
sys.dont_write_bytecode before it imports any of them."""
