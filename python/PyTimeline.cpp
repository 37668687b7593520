// qorv.Timeline: every member works on the timeline of the scene the editor holds at
// the moment of the call; the object itself holds nothing.
#include "python/PyUtils.h"

#include "anim/Animation.h"
#include "anim/Timeline.h"
#include "anim/ui/TimelineEditor.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <cstdint>

namespace qorv {

namespace {

// Gives scripts access to the current scene's timeline: frame, range, speed, time, frame rate and
// playback. Each getter, setter and method fetches the timeline anew through pyTimelineOfScene, so
// a Python object kept across a scene change acts on the new scene, and a call with no scene
// raises RuntimeError. Integer setters ignore values out of range, while setTime and resample
// raise ValueError. Resample, play and pause go through the timeline window if one exists and
// otherwise act on the timeline or scene directly.
struct PyTimelineObject {
    PyObject_HEAD
};

// The current scene's timeline, or null with RuntimeError set.
Timeline* pyTimelineOfScene()
{
    // The editor, its scene and the scene's timeline are tested in turn. A non-null result
    // therefore also tells callers that Editor::Main and its scene can be used without another
    // test.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->timeline) {
        PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
        return nullptr;
    }
    // The scene keeps ownership; the plain pointer is meant for the current call and should not be
    // stored.
    return scene->timeline.get();
}

PyObject* pyTimelineCurrentFrame(PyObject*, void*)
{
    // On null the error is already set, so returning nullptr is enough to raise it; the other
    // getters follow the same pattern.
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->currentFrame) : nullptr;
}

PyObject* pyTimelineTotalFrames(PyObject*, void*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->totalFrames) : nullptr;
}

PyObject* pyTimelineSelectionStart(PyObject*, void*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->selectedStart) : nullptr;
}

PyObject* pyTimelineSelectionEnd(PyObject*, void*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->selectedEnd) : nullptr;
}

PyObject* pyTimelinePlaybackSpeed(PyObject*, void*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->speed) : nullptr;
}

// A frame value written by a script: an integer; values outside a setter's rule are ignored.
bool pyTimelineFrameArgument(PyObject* value, Timeline** timeline, int64_t* frame)
{
    *timeline = pyTimelineOfScene();
    // The timeline is fetched before the value is converted, so without a scene the script gets
    // the RuntimeError whatever it assigned. When this returns false the setters return -1.
    return *timeline && PyUtils::fromPyObject(value, frame);
}

int pyTimelineSetCurrentFrame(PyObject*, PyObject* value, void*)
{
    Timeline* timeline = nullptr;
    int64_t frame = 0;
    if (!pyTimelineFrameArgument(value, &timeline, &frame))
        return -1;
    // The end is inclusive: with 100 total frames, 100 is accepted and 101 ignored. Testing the
    // 64-bit value first keeps -1 from becoming a huge frame number in the cast.
    if (frame < 0 || frame > int64_t(timeline->totalFrames))
        return 0;
    timeline->setCurrentFrame(uint32_t(frame));
    // Moving the frame does not by itself pose the objects here, so the animation states are
    // refreshed to show the new frame at once. setTime leaves this to the next update.
    Animation::refreshAnimationStatesForAll(Editor::Main->getScene());
    return 0;
}

int pyTimelineSetTotalFrames(PyObject*, PyObject* value, void*)
{
    Timeline* timeline = nullptr;
    int64_t count = 0;
    if (!pyTimelineFrameArgument(value, &timeline, &count))
        return -1;
    // The upper bound protects the cast: 4294967296 would otherwise be cut to 0 frames. Zero and
    // negative counts are ignored too.
    if (count > 0 && count <= int64_t(UINT32_MAX))
        timeline->setTotalFrames(uint32_t(count), true);
    return 0;
}

int pyTimelineSetSelectionStart(PyObject*, PyObject* value, void*)
{
    Timeline* timeline = nullptr;
    int64_t frame = 0;
    if (!pyTimelineFrameArgument(value, &timeline, &frame))
        return -1;
    // Unlike currentFrame, the end is exclusive: with 100 total frames the last start accepted is
    // 99. The start is not compared with the selection's end here.
    if (frame >= 0 && frame < int64_t(timeline->totalFrames))
        timeline->setSelectedStartFrameIndex(uint32_t(frame));
    return 0;
}

int pyTimelineSetSelectionEnd(PyObject*, PyObject* value, void*)
{
    Timeline* timeline = nullptr;
    int64_t frame = 0;
    if (!pyTimelineFrameArgument(value, &timeline, &frame))
        return -1;
    // The same range as for the start, again with no comparison between the two ends here.
    if (frame >= 0 && frame < int64_t(timeline->totalFrames))
        timeline->setSelectedEndFrameIndex(uint32_t(frame));
    return 0;
}

int pyTimelineSetPlaybackSpeed(PyObject*, PyObject* value, void*)
{
    Timeline* timeline = pyTimelineOfScene();
    float speed = 0.0f;
    if (!timeline || !PyUtils::fromPyObject(value, &speed))
        return -1;
    timeline->speed = speed;
    // The speed is written straight to the field and not through a setter, so the changed flag is
    // raised by hand. No range is imposed, as negative speeds are allowed.
    timeline->changed = true;
    return 0;
}

PyObject* pyTimelineGetTime(PyObject*, PyObject*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->currentTime()) : nullptr;
}

PyObject* pyTimelineSetTime(PyObject*, PyObject* args)
{
    Timeline* timeline = pyTimelineOfScene();
    if (!timeline)
        return nullptr;
    double seconds = 0.0;
    if (!PyArg_ParseTuple(args, "d", &seconds)) {
        // The parser's own TypeError is dropped so that a bad argument raises ValueError, like a
        // time out of range.
        PyErr_Clear();
        return PyUtils::raise(PyExc_ValueError, "invalid parameter");
    }
    // Written as a negated comparison so that NaN is refused as well, since comparisons with NaN
    // are false. Zero passes.
    if (!(seconds >= 0.0))
        return PyUtils::raise(PyExc_ValueError, "supplied time must be > 0");
    // Compared in double, before the narrowing to float below; a time equal to the length is
    // accepted.
    if (seconds > double(timeline->length))
        return PyUtils::raise(PyExc_ValueError, "time must be set less than the sequence length");
    // The objects follow at the next animation update.
    timeline->setCurrentFrame(timeline->getClosestFrameIndexAtTime(float(seconds), false));
    Py_RETURN_NONE;
}

PyObject* pyTimelineGetFrameRate(PyObject*, PyObject*)
{
    Timeline* timeline = pyTimelineOfScene();
    return timeline ? PyUtils::toPyObject(timeline->fps) : nullptr;
}

// The frame rate changes with every key frame moved to keep its time: through the
// timeline window when there is one (its range and controls follow), else on the scene.
// Keys that come to share a frame are all kept (a script is asked nothing).
PyObject* pyTimelineResample(PyObject*, PyObject* args)
{
    Timeline* timeline = pyTimelineOfScene();
    if (!timeline)
        return nullptr;
    double fps = 0.0;
    if (!PyArg_ParseTuple(args, "d", &fps)) {
        PyErr_Clear();
        return PyUtils::raise(PyExc_ValueError, "invalid parameter");
    }
    // The negated test also refuses NaN, and the upper limit refuses infinity. Both matter because
    // the rate becomes a factor applied to key times.
    if (!(fps > 0.0) || fps > 1000000.0)
        return PyUtils::raise(PyExc_ValueError, "supplied frame rate must be > 0");
    if (TimelineEditor* window = Editor::Main->getWindow<TimelineEditor>("timeline")) {
        // The window does the whole change, so setFPS and the stretching below must not run as
        // well, or the keys would move twice.
        window->resample(float(fps), false);
    } else if (float(fps) != timeline->fps) {
        // The old rate must be read before setFPS replaces it. Going from 24 to 30 gives a factor
        // of 1.25, so a key at frame 24 moves to frame 30 and stays at one second. An unchanged
        // rate skips the work.
        const float old = timeline->fps;
        timeline->setFPS(float(fps));
        TimelineEditor::stretchKeyFrameTimes(*Editor::Main->getScene(), float(fps) / old, false);
    }
    Py_RETURN_NONE;
}

PyObject* pyTimelinePlay(PyObject*, PyObject*)
{
    Timeline* timeline = pyTimelineOfScene();
    if (!timeline)
        return nullptr;
    // Through the timeline window when there is one, so its play button follows.
    if (TimelineEditor* window = Editor::Main->getWindow<TimelineEditor>("timeline"))
        window->play();
    else
        timeline->playSequence(true);
    Py_RETURN_NONE;
}

PyObject* pyTimelinePause(PyObject*, PyObject*)
{
    Timeline* timeline = pyTimelineOfScene();
    if (!timeline)
        return nullptr;
    // Takes the same route as play, so that a window which started playback is also the one to
    // stop it.
    if (TimelineEditor* window = Editor::Main->getWindow<TimelineEditor>("timeline"))
        window->pause();
    else
        timeline->stopPlayback();
    Py_RETURN_NONE;
}

// Set as tp_new, so calling the type from a script raises TypeError.
PyObject* pyTimelineRefuseNew(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_TypeError, "Timeline cannot be instantiated.");
}

// Every attribute has a setter, so none is read-only; the row of nulls ends the table.
PyGetSetDef sPyTimelineGetSet[] = {
    {"currentFrame", &pyTimelineCurrentFrame, &pyTimelineSetCurrentFrame,
     "currentFrame: int\n\nThe current frame; a frame from 0 to totalFrames poses the scene at once.", nullptr},
    {"totalFrames", &pyTimelineTotalFrames, &pyTimelineSetTotalFrames,
     "totalFrames: int\n\nThe number of frames; the length in seconds follows.", nullptr},
    {"selectionStart", &pyTimelineSelectionStart, &pyTimelineSetSelectionStart,
     "selectionStart: int\n\nThe first frame of the selected range.", nullptr},
    {"selectionEnd", &pyTimelineSelectionEnd, &pyTimelineSetSelectionEnd,
     "selectionEnd: int\n\nThe last frame of the selected range.", nullptr},
    {"playbackSpeed", &pyTimelinePlaybackSpeed, &pyTimelineSetPlaybackSpeed,
     "playbackSpeed: float\n\nThe playback speed factor; negative plays backwards.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The METH flags must fit the functions: with METH_NOARGS the second parameter carries no
// arguments, while the METH_VARARGS functions unpack it as a tuple.
PyMethodDef sPyTimelineMethods[] = {
    {"getTime", &pyTimelineGetTime, METH_NOARGS, "getTime() -> float\n\nThe current time in seconds."},
    {"setTime", &pyTimelineSetTime, METH_VARARGS,
     "setTime(time: float)\n\nMoves to the frame nearest the time, from 0 to the sequence length."},
    {"getFrameRate", &pyTimelineGetFrameRate, METH_NOARGS, "getFrameRate() -> int\n\nFrames per second."},
    {"resample", &pyTimelineResample, METH_VARARGS,
     "resample(frameRate: int)\n\nChanges the frames per second (above 0, at most 1000000), every key frame moved "
     "to keep its time."},
    {"play", &pyTimelinePlay, METH_NOARGS, "play()\n\nStarts playback."},
    {"pause", &pyTimelinePause, METH_NOARGS, "pause()\n\nStops playback."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makePyTimelineType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.Timeline";
    type.tp_basicsize = sizeof(PyTimelineObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = "Animation Timeline";
    type.tp_alloc = &PyUtils::objectAlloc<PyTimelineObject>;
    type.tp_dealloc = &PyUtils::objectDealloc<PyTimelineObject>;
    type.tp_repr = &PyUtils::repr;
    type.tp_getset = sPyTimelineGetSet;
    type.tp_methods = sPyTimelineMethods;
    type.tp_new = &pyTimelineRefuseNew;
    return type;
}

}  // namespace

// Kept outside the unnamed namespace so that other source files can refer to the type.
PyTypeObject PyTimelineType = makePyTimelineType();

}  // namespace qorv
