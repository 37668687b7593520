#pragma once

// The embedded interpreter (Debian's CPython 3.11). A process-wide half starts the
// interpreter once at boot with the module qorv built in; each instance is one
// sub-interpreter (one per plug-in, one for the console) with its own qorv module
// object, callbacks object and table of live scene-object wrappers.
//
// The interpreter lock is held only while Python runs: every entry point swaps its
// instance's thread state in and releases the lock on return, so threads a script
// starts can run between ticks. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct _object;
typedef struct _object PyObject;
struct _ts;
typedef struct _ts PyThreadState;

namespace qorv {

class PluginSystem;
struct PySceneObjectWrapper;
struct PyCallbacksObject;
class AutoWindow;
class PyCallback;

class PythonInstance {
public:
    // ---- Process-wide ----

    // One-time start of the interpreter: arguments become sys.argv (empty: Python's
    // default), modulePath is appended to the search path. A second call only clears
    // the shared store. False (logged) when the interpreter did not start.
    static bool init(const std::vector<std::string>& arguments, const std::string& modulePath);
    static bool isInitialized();
    static const std::vector<std::string>& getArguments();
    static const std::string& getModulePath();
    // "Python " + the first word of the interpreter's version.
    static const char* PythonVersion;
    // The per-user package folder ("<user folder>/site-packages"); empty when unknown.
    static const std::string& getSitePackages();

    // What qorv.quit() calls: the application's fast quit (set by the shell at boot).
    static void setQuitFunction(std::function<void(int32_t)> function);
    static void quitProgram(int32_t status);
    // Headless runs install requirements only when "-allow-pip" was given.
    static void setPipAllowed(bool allowed);
    static bool getPipAllowed();

    // The instance whose thread state was swapped in last; null before any start and
    // after that instance stopped.
    static PythonInstance* getActive();

    // The store shared by every instance: marshal-serialised values, so no Python
    // object crosses interpreters. Set and get raise TypeError for values marshal
    // cannot write (false / null returned with the error set).
    static bool setStoreItem(const char* key, PyObject* value);
    static PyObject* getStoreItem(const char* key);

    // ---- One instance ----

    PythonInstance(PluginSystem* owner, const char* path);
    ~PythonInstance();
    PythonInstance(const PythonInstance&) = delete;
    PythonInstance& operator=(const PythonInstance&) = delete;

    // Creates the sub-interpreter when needed and runs the plug-in file (after its
    // requirements). Logs and returns when the interpreter never started.
    void start();
    // Ends the sub-interpreter: onShutdownPlugin runs, the callbacks are released,
    // then the interpreter ends. While busy the stop waits for the run to return;
    // while threads of the script are alive the instance stays stopping and
    // retryStop() (each tick) tries again. Never aborts or hangs.
    void stop();
    bool retryStop();
    bool isRunning() const { return mThreadState != nullptr; }
    // Interpreters of removed instances whose threads still ran: each call ends those
    // whose threads have ended; returns how many are left.
    static size_t retryAbandoned();
    bool isStopping() const { return mStopping; }
    bool isActive() const { return this == sActive; }
    const std::string& getPath() const { return mPath; }
    PluginSystem* getOwner() const { return mOwner; }

    // Runs a Python file in this instance's __main__, its path naming it in tracebacks.
    // False (logged) when it cannot be run or read; an uncaught exception prints its
    // traceback to the log. Either marks the instance failed.
    bool runFile(const char* path);
    bool runString(const char* text);
    // Calls a callable without arguments; its exception is logged, an error pending
    // before the call is kept.
    bool runCallable(PyObject* callable);

    // Installs requirements.txt beside the plug-in into the per-user package folder.
    void updateRequirements();

    bool hasCallbacksOrWindows() const;
    // Its file has run and only its windows keep it running: no callback is set.
    bool heldOnlyByWindows() const { return !mBusy && !mWindows.empty() && !hasCallbacks(); }
    bool hasCallbacks() const;
    // An uncaught exception escaped the instance's file, or its file could not be read,
    // since it last started: a headless run ends with status 1. (A failing callback is
    // logged and the ticks go on.)
    bool hasFailed() const { return mFailed; }

    void sceneLoaded();
    void sceneChanged();
    void regainFocus();
    void periodicUpdate();
    void frameUpdate();

    void registerPyObject(PySceneObjectWrapper* wrapper);
    void deregisterPyObject(PySceneObjectWrapper* wrapper);

    // ---- Script windows ----
    // Adds the window to this instance's set, registers it with the editor under
    // "py_" + its title and shows it.
    void registerWindow(AutoWindow* window);
    // Takes the window's frame away through the editor, releases the Python object the
    // window holds and forgets it; an owned instance left with nothing to do stops.
    // A window this instance does not hold is left alone.
    void deregisterWindow(AutoWindow* window);
    // Whether one of this instance's windows has the id "py_" + title.
    bool hasWindow(const std::string& title) const;
    size_t getWindowCount() const { return mWindows.size(); }
    // Each window with the id "py_" + the title it was registered under (the editor's
    // id differs only when another plug-in's window already took that one).
    const std::unordered_map<AutoWindow*, std::string>& getWindows() const { return mWindows; }

    // The event callables of controls this instance made: the stop clears them all
    // while the interpreter still exists, so a control that outlives it runs nothing.
    void registerControlCallback(PyCallback* callback);
    void deregisterControlCallback(PyCallback* callback);
    // Types this instance made at run time, by full name: kept until the stop, which
    // drops them while the interpreter still exists. Null when not made yet.
    PyObject* findRuntimeType(const std::string& name) const;
    // Takes over one reference.
    void keepRuntimeType(const std::string& name, PyObject* type);
    size_t getRuntimeTypeCount() const { return mRuntimeTypes.size(); }

    // Drops one reference under this instance's interpreter, from inside a run or from
    // outside any (a control destroyed with its frame). Does nothing once the
    // interpreter has ended.
    void releaseObject(PyObject* object);

    // Only for the qorv module: the callbacks object of this instance.
    PyCallbacksObject* getCallbacks() const { return mCallbacks; }

private:
    // Takes the interpreter lock with `state` current (nested inside a run: swaps under
    // the lock already held); returns what releaseLock restores.
    static PyThreadState* acquireLock(PyThreadState* state);
    static void releaseLock(PyThreadState* previous);
    // False, with the error of the kind of run that could not happen, while not running.
    bool beginRun(const char* what, const char* detail);
    // The stop a run asked for, or the stop of an owned instance left with nothing to do.
    void endRun();
    void runSimpleString(const char* text);
    // Ends the interpreter once no thread of it is alive; called with the lock held,
    // returns with it handed back to `previous`.
    bool finishStopLocked(PyThreadState* previous);
    static bool endInterpreterLocked(PyThreadState* state, PyThreadState* previous, bool& logged,
                                     const std::string& name);
    void fireCallback(int32_t slot);

    static PythonInstance* sActive;
    static std::vector<PyThreadState*> sAbandoned;

    PyThreadState* mThreadState = nullptr;
    PyObject* mModule = nullptr;
    PyCallbacksObject* mCallbacks = nullptr;
    std::string mPath;
    bool mBusy = false;
    bool mStopRequested = false;
    bool mStopping = false;
    bool mStopLogged = false;
    bool mFailed = false;
    PluginSystem* mOwner = nullptr;
    std::unordered_set<PySceneObjectWrapper*> mSceneObjects;
    std::unordered_map<AutoWindow*, std::string> mWindows;
    std::unordered_set<PyCallback*> mControlCallbacks;
    std::unordered_map<std::string, PyObject*> mRuntimeTypes;
    // Frames and callables of script windows go while the interpreter still exists.
    void releaseWindowsLocked();
};

}  // namespace qorv
