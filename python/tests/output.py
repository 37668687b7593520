# print and qorv.log reach the log unchanged; a failing callback is logged and the
# ticks go on; periodic callbacks come at most every 0.25 s, frame callbacks every tick.
import time

import harness
import qorv

c = harness.Checks()
print("x1", end="")
print("y1")
qorv.log("a")
qorv.log("b\n")
qorv.log("")

state = {"periodic": 0, "frame": 0, "raised": 0, "start": time.monotonic()}


def raising():
    state["raised"] += 1
    if state["raised"] == 1:
        1 / 0


def periodic():
    state["periodic"] += 1


def frame():
    state["frame"] += 1
    if state["raised"] >= 1:
        qorv.callbacks.onSceneChanged = None
    elapsed = time.monotonic() - state["start"]
    # Wait for the event the checks need (the failing callback's second run), not
    # for an amount of time: a loaded machine can take seconds per tick. The
    # deadline only bounds a run in which it never comes.
    if state["raised"] < 2 and elapsed < 120.0:
        return
    try:
        c.true("periodic calls", 0 < state["periodic"] <= elapsed / 0.25 + 1, repr(state))
        c.true("frame calls", state["frame"] >= state["periodic"], repr(state))
        c.true("the failing callback ran again", state["raised"] >= 2, repr(state))
    finally:
        harness.finish(c)


try:
    c.raises("not callable", TypeError, "Callback function must be a Callable Object",
             lambda: setattr(qorv.callbacks, "onFrameUpdate", 5))
    c.raises("delete", TypeError, "Callback function must be a Callable Object",
             lambda: delattr(qorv.callbacks, "onFrameUpdate"))
    qorv.callbacks.onFrameUpdate = None
    c.eq("cleared", qorv.callbacks.onFrameUpdate, None)
    qorv.callbacks.onPeriodicUpdate = periodic
    c.true("same object back", qorv.callbacks.onPeriodicUpdate is periodic, "")
    qorv.callbacks.onFrameUpdate = frame
    # A second frame callable that fails every time it runs.
    qorv.callbacks.onRegainFocus = None
    qorv.callbacks.onSceneLoaded = None
except BaseException:
    import traceback
    c.failures.append(traceback.format_exc())
    harness.finish(c)

# The failing callable rides on the periodic tick through a wrapper.
_periodic = periodic


def periodic_and_raise():
    _periodic()
    raising()


qorv.callbacks.onPeriodicUpdate = periodic_and_raise
