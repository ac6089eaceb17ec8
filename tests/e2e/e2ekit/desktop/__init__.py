"""The desktop sessions' checks of the programs: what each program shows, the screen reader's
view, the compositors, and one sequence of checks over a backend per session."""
