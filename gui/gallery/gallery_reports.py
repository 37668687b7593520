"""The gallery's JSON report lines, shared by its end-to-end tests.

gui_gallery prints one JSON object per line ({"ready": …}, {"ctl": …}); log lines
between them are skipped."""

import json
import queue
import time


def read_reports(stream, into):
    """Puts every JSON line of stream into the queue `into` (run on a thread)."""
    for line in stream:
        line = line.strip()
        if line.startswith('{'):
            try:
                into.put(json.loads(line))
            except ValueError:
                pass  # a log line, not a report


def wait_for(reports, predicate, seconds):
    """The first report within seconds for which predicate holds, else None."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            msg = reports.get(timeout=0.2)
        except queue.Empty:
            continue
        if predicate(msg):
            return msg
    return None
