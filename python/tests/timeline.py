# The scene's timeline from a script.
import harness
import qorv


def attributes(c):
    t = qorv.getTimeline()
    c.eq("type", type(t), qorv.Timeline)
    c.eq("docstring", qorv.Timeline.__doc__, "Animation Timeline")
    c.raises("not constructed", TypeError, "Timeline cannot be instantiated.", qorv.Timeline)
    c.eq("defaults", [t.currentFrame, t.totalFrames, t.selectionStart, t.selectionEnd, t.playbackSpeed],
         [0, 300, 0, 299, 1.0])
    c.eq("frame rate", t.getFrameRate(), 30.0)
    c.eq("frame rate type", type(t.getFrameRate()), float)

    # Frames from 0 to the frame count are taken, others ignored.
    for frame, want in [(300, 300), (301, 300), (-1, 300), (15, 15)]:
        t.currentFrame = frame
        c.eq("current frame after " + str(frame), t.currentFrame, want)
    c.eq("time of frame 15", round(t.getTime(), 6), 0.5)

    t.totalFrames = 0
    c.eq("zero frames ignored", t.totalFrames, 300)
    t.selectionEnd = 200
    t.selectionStart = 300
    c.eq("start at the frame count ignored", t.selectionStart, 0)
    t.selectionStart = 200
    c.eq("start at the end refused", t.selectionStart, 0)
    t.selectionStart = 10
    c.eq("range", [t.selectionStart, t.selectionEnd], [10, 200])
    t.totalFrames = 100
    c.eq("range follows the frame count", [t.totalFrames, t.selectionStart, t.selectionEnd], [100, 10, 99])
    t.playbackSpeed = -0.5
    c.eq("speed", t.playbackSpeed, -0.5)

    # Two objects, one timeline.
    other = qorv.getTimeline()
    other.currentFrame = 7
    c.eq("shared", t.currentFrame, 7)


def times(c):
    t = qorv.getTimeline()
    t.totalFrames = 300
    length = 10.0
    t.setTime(0.25)
    c.eq("half frame rounds down", t.currentFrame, 7)
    t.setTime(0)
    c.eq("time 0", t.currentFrame, 0)
    t.setTime(length)
    c.eq("the length selects the frame count", t.currentFrame, 300)
    c.raises("past the length", ValueError, "time must be set less than the sequence length",
             lambda: t.setTime(length + 0.001))
    c.raises("negative", ValueError, "supplied time must be > 0", lambda: t.setTime(-1))
    c.raises("not a number", ValueError, "invalid parameter", lambda: t.setTime("x"))
    t.play()
    t.pause()
    c.true("stopped", t.currentFrame <= 300)


def resampling(c):
    t = qorv.getTimeline()
    c.raises("resample to 0", ValueError, "supplied frame rate must be > 0", lambda: t.resample(0))
    c.raises("resample past a million", ValueError, "supplied frame rate must be > 0", lambda: t.resample(2000000))
    c.raises("resample to text", ValueError, "invalid parameter", lambda: t.resample("x"))
    # Keys at frames 0 and 30 (1 s at 30 frames per second) keep their seconds: at 24
    # frames per second the second key is at frame 24.
    moved = [o for o in qorv.getAllObjects() if hasattr(o, "position") and hasattr(o, "setKeyframe")][0]
    t.totalFrames = 300
    t.currentFrame = 0
    moved.position = [0.0, 0.0, 0.0]
    moved.setKeyframe("linear")
    t.currentFrame = 30
    moved.position = [10.0, 0.0, 0.0]
    moved.setKeyframe("linear")
    t.resample(24)
    c.eq("resampled rate", t.getFrameRate(), 24.0)
    for frame, x in [(24, 10.0), (12, 5.0)]:
        t.currentFrame = frame
        c.eq("keyed x at frame %d of 24" % frame, round(moved.position[0], 4), x)
    t.resample(24.5)
    c.eq("a fractional rate", t.getFrameRate(), 24.5)
    t.resample(30)
    t.currentFrame = 30
    c.eq("back at 30 frames per second", [t.getFrameRate(), round(moved.position[0], 4)], [30.0, 10.0])


def main(c):
    attributes(c)
    times(c)
    resampling(c)


harness.run(main)
