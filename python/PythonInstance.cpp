/*
 * Runs each script in a Python interpreter of its own, under one shared lock. init starts the main
 * interpreter and leaves the lock free; start then creates an instance's interpreter and runs its
 * file. A run goes through beginRun, acquireLock, the Python call, releaseLock and endRun, and
 * endRun stops a plug-in that has nothing left to wait for. stop runs the shutdown callback and
 * drops what the instance holds, but an interpreter with live threads can't end yet, so retryStop
 * and retryAbandoned try again later.
 */
#include "python/PythonInstance.h"

#include "python/PluginSystem.h"
#include "python/PyCallbacks.h"
#include "python/PyUI.h"
#include "python/PyUtils.h"

#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/History.h"

#include <marshal.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace qorv {

PyObject* createQorvModule();  // PyModule.cpp

namespace {

std::vector<std::string> sArguments;
std::string sModulePath;
std::string sSitePackages;
std::string sVersion = "Python not available";
// Kept as bytes because a Python object belongs to the interpreter that made it; bytes outlive an
// instance and can be read by another.
std::map<std::string, std::string> sStore;  // marshal bytes per key
PyThreadState* sMainThreadState = nullptr;
std::function<void(int32_t)> sQuit;
bool sPipAllowed = true;
// How many entries into Python are on the stack: the lock is taken by the outermost
// one only; nested entries (a script that loads a scene fires other instances'
// callbacks) swap thread states under the lock already held.
int32_t sLockDepth = 0;

}  // namespace

// Makes state current and returns what releaseLock needs to undo it: null for the outermost entry,
// the interrupted state for a nested one. When A's script fires B's callback, the depth goes from
// 1 to 2 and A's state is returned; releasing brings A's state back at depth 1, and the last
// release at 0 frees the lock. Calls must pair up in reverse order.
PyThreadState* PythonInstance::acquireLock(PyThreadState* state)
{
    if (sLockDepth++ > 0)
        return PyThreadState_Swap(state);
    PyEval_RestoreThread(state);
    return nullptr;
}

void PythonInstance::releaseLock(PyThreadState* previous)
{
    if (--sLockDepth > 0)
        PyThreadState_Swap(previous);
    else
        PyEval_SaveThread();
}

namespace {

// Each interpreter has its own sys module, so this runs in every new one. Prints then reach
// qorv.log and tracebacks qorv.err; flush must exist because Python and scripts call it on these
// streams.
const char* const kRedirectSource =
    "import sys\nimport qorv\nclass _qorv_log:\n    def write(self, txt):\n        qorv.log(txt)\n"
    "    def flush(self):\n        pass\nclass _qorv_err:\n    def write(self, txt):\n        qorv.err(txt)\n"
    "    def flush(self):\n        pass\nsys.stdout = _qorv_log()\nsys.stderr = _qorv_err()\n";

// The folder of a path with its trailing "/"; empty when the path has none.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The script's path made absolute against the working folder, "." and ".." taken
// out as Python does for the scripts it runs; unchanged when there is no working folder.
std::string pythonScriptAbsolutePath(const char* path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::string(path) : absolute.lexically_normal().string();
}

// Values the store keeps: plain data only, so a value rebuilt in another interpreter
// means the same thing there.
bool isStorable(PyObject* value, int32_t depth)
{
    // The outermost value has depth 0, so 64 levels of nesting below it pass. The limit also ends
    // the walk of a list that contains itself.
    if (depth > 64)
        return false;
    if (value == Py_None || PyBool_Check(value) || PyLong_CheckExact(value) || PyFloat_CheckExact(value) ||
        PyUnicode_CheckExact(value) || PyBytes_CheckExact(value))
        return true;
    if (PyList_CheckExact(value) || PyTuple_CheckExact(value)) {
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(value);
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!isStorable(PySequence_Fast_GET_ITEM(value, i), depth + 1))
                return false;
        return true;
    }
    if (PyDict_CheckExact(value)) {
        PyObject* k = nullptr;
        PyObject* v = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(value, &pos, &k, &v))
            if (!isStorable(k, depth + 1) || !isStorable(v, depth + 1))
                return false;
        return true;
    }
    if (PyAnySet_CheckExact(value)) {
        PyObject* iterator = PyObject_GetIter(value);
        if (!iterator)
            return false;
        bool ok = true;
        // PyIter_Next returns null at the end and on an error alike, which is why the error state
        // is read after the loop. Once an item is refused, the remaining ones are just released.
        while (PyObject* item = PyIter_Next(iterator)) {
            ok = ok && isStorable(item, depth + 1);
            Py_DECREF(item);
        }
        Py_DECREF(iterator);
        return ok && !PyErr_Occurred();
    }
    return false;
}

// The exception pending now as "Type: text" (the exception is consumed).
std::string takeExceptionText()
{
    // Fetching clears the error and passes the three references to this function. Normalising
    // makes value a real exception object, since it may still be a bare argument or null. A
    // ValueError raised with the text bad id gives "ValueError: bad id".
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text;
    if (type)
        text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    if (value) {
        if (PyObject* s = PyObject_Str(value)) {
            if (const char* u = PyUnicode_AsUTF8(s))
                text += std::string(": ") + u;
            Py_DECREF(s);
        }
        PyErr_Clear();
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

}  // namespace

PythonInstance* PythonInstance::sActive = nullptr;
// Thread states of interpreters whose instance is gone but whose threads still ran; retryAbandoned
// ends them.
std::vector<PyThreadState*> PythonInstance::sAbandoned;
// Points into sVersion's buffer, so it has to be set again whenever sVersion is assigned, as init
// does. sVersion is defined above it and therefore constructed first.
const char* PythonInstance::PythonVersion = sVersion.c_str();

// ---- Process-wide ----

bool PythonInstance::init(const std::vector<std::string>& arguments, const std::string& modulePath)
{
    // Comes before the early return: a repeated call empties the store and leaves the running
    // interpreter and its settings alone.
    sStore.clear();
    if (Py_IsInitialized())
        return true;
    sArguments = arguments;
    sModulePath = modulePath;

    std::string userFolder;
    if (FileSystem::getUserDirectory(userFolder, FileSystem::AppDirectoryName)) {
        sSitePackages = userFolder + "/site-packages";
        FileSystem::createFolder(userFolder.c_str());
        FileSystem::createFolder(sSitePackages.c_str());
    }

    PyPreConfig preConfig;
    PyPreConfig_InitIsolatedConfig(&preConfig);
    // Without it an isolated interpreter speaks ASCII to files and pipes.
    preConfig.utf8_mode = 1;
    // Must precede the Py_DecodeLocale calls below, which take their encoding from this step.
    PyStatus status = Py_PreInitialize(&preConfig);
    if (PyStatus_Exception(status))
        Log::error("failed to pre-initialize python");

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    // The arguments belong to the program; Python must not read them as its own options. Scripts
    // still see them in sys.argv.
    config.parse_argv = 0;
    for (const std::string& argument : arguments) {
        wchar_t* wide = Py_DecodeLocale(argument.c_str(), nullptr);
        if (!wide)
            continue;
        PyWideStringList_Append(&config.argv, wide);
        PyWideStringList_Append(&config.orig_argv, wide);
        PyMem_RawFree(wide);
    }
    // The interpreter's own standard library (fixed when the program was configured),
    // the user's packages and "-pypath"; never the system's dist-packages.
    std::vector<std::string> searchPaths = {QORV_PYTHON_STDLIB, std::string(QORV_PYTHON_STDLIB) + "/lib-dynload"};
    if (!sSitePackages.empty())
        searchPaths.push_back(sSitePackages);
    if (!modulePath.empty())
        searchPaths.push_back(modulePath);
    // Tells Python to take this list as it stands instead of working out its own. Its order is the
    // search order, so a standard module wins over one of the same name in the user's packages.
    config.module_search_paths_set = 1;
    for (const std::string& path : searchPaths) {
        wchar_t* wide = Py_DecodeLocale(path.c_str(), nullptr);
        if (wide) {
            PyWideStringList_Append(&config.module_search_paths, wide);
            PyMem_RawFree(wide);
        }
    }
    const std::string home = std::string(FileSystem::getAppDirectory()) + "/data/python/linux";
    PyConfig_SetBytesString(&config, &config.home, home.c_str());
    PyConfig_SetBytesString(&config, &config.program_name, "lantrix");

    // Has to happen before the interpreter starts. It makes qorv a built-in module, so each
    // instance's interpreter can import it without a file.
    if (PyImport_AppendInittab("qorv", &createQorvModule) != 0)
        Log::error("can't initialize qorv module");
    status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        Log::error("failed to initialize Python%s%s", status.err_msg ? ": " : "", status.err_msg ? status.err_msg : "");
        return false;
    }
    const char* version = Py_GetVersion();
    sVersion = std::string("Python ") + std::string(version, std::strcspn(version, " "));
    PythonVersion = sVersion.c_str();
    // Script authors read from the log which Python runs their scripts.
    Log::info("Python: %s", PythonVersion);
    // The main interpreter runs nothing itself; the lock is free until an instance runs.
    sMainThreadState = PyEval_SaveThread();
    return true;
}

bool PythonInstance::isInitialized() { return Py_IsInitialized() && sMainThreadState; }
const std::vector<std::string>& PythonInstance::getArguments() { return sArguments; }
const std::string& PythonInstance::getModulePath() { return sModulePath; }
const std::string& PythonInstance::getSitePackages() { return sSitePackages; }
PythonInstance* PythonInstance::getActive() { return sActive; }
void PythonInstance::setQuitFunction(std::function<void(int32_t)> function) { sQuit = std::move(function); }
void PythonInstance::setPipAllowed(bool allowed) { sPipAllowed = allowed; }
bool PythonInstance::getPipAllowed() { return sPipAllowed; }

void PythonInstance::quitProgram(int32_t status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (sQuit)
        sQuit(status);
    else
        Log::error("PythonInstance::quitProgram - no quit function is set");
}

bool PythonInstance::setStoreItem(const char* key, PyObject* value)
{
    // None and an empty key store nothing and still count as success; getStoreItem gives None for
    // a missing key anyway.
    if (!value || value == Py_None || !key || !*key)
        return true;
    if (!isStorable(value, 0)) {
        PyErr_SetString(PyExc_TypeError,
                        "The store keeps only None, bool, int, float, str, bytes and lists, tuples, dicts and sets of them");
        return false;
    }
    PyObject* bytes = PyMarshal_WriteObjectToString(value, Py_MARSHAL_VERSION);
    if (!bytes)
        return false;
    sStore[key] = std::string(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}

PyObject* PythonInstance::getStoreItem(const char* key)
{
    if (!key || !*key)
        Py_RETURN_NONE;
    const auto found = sStore.find(key);
    if (found == sStore.end())
        Py_RETURN_NONE;
    // Builds a fresh object in the calling interpreter on each call; a script that changes it
    // doesn't change the store.
    return PyMarshal_ReadObjectFromString(found->second.data(), Py_ssize_t(found->second.size()));
}

// ---- One instance ----

PythonInstance::PythonInstance(PluginSystem* owner, const char* path) : mPath(path ? path : ""), mOwner(owner) {}

PythonInstance::~PythonInstance()
{
    // A busy instance would only note the stop request; clearing the flag makes stop act now.
    mBusy = false;
    stop();
    // A script thread that never ends keeps its interpreter; the instance lets go of
    // it rather than end the process.
    // Threads of the script still run: the interpreter ends once they have (each tick
    // retries through retryAbandoned).
    if (mThreadState) {
        Log::info("PythonInstance - %s is removed while its threads run; its interpreter ends after them",
                  mPath.c_str());
        sAbandoned.push_back(mThreadState);
        mThreadState = nullptr;
    }
    if (sActive == this)
        sActive = nullptr;
}

void PythonInstance::start()
{
    if (!isInitialized()) {
        Log::error("PythonInstance::start - Python is not running; %s was not started", mPath.c_str());
        return;
    }
    if (isRunning() || mStopping)
        return;
    mFailed = false;

    // Py_NewInterpreter needs the lock held, which entering the main thread state provides. It
    // makes the new interpreter's state current, so the Python calls below run inside it.
    PyThreadState* previous = acquireLock(sMainThreadState);
    PyThreadState* state = Py_NewInterpreter();
    if (!state) {
        Log::error("PythonInstance::start - no new interpreter for %s", mPath.c_str());
        PyThreadState_Swap(sMainThreadState);
        releaseLock(previous);
        return;
    }
    mThreadState = state;
    // Set before any Python code runs, since wrappers created by that code register with the
    // active instance.
    sActive = this;
    if (PyRun_SimpleString(kRedirectSource) != 0)
        Log::error("PythonInstance::start - output redirection failed");
    if (!mPath.empty()) {
        PyObject* path = PySys_GetObject("path");  // borrowed
        PyObject* folder = PyUnicode_FromString(folderOf(mPath).c_str());
        if (path && folder)
            PyList_Append(path, folder);
        Py_XDECREF(folder);
    }
    mModule = PyImport_ImportModule("qorv");
    if (mModule) {
        // The module attribute takes its own reference and the one from tp_alloc stays in
        // mCallbacks, so the object survives a script that rebinds qorv.callbacks.
        PyObject* callbacks = PyCallbacksType.tp_alloc(&PyCallbacksType, 0);
        if (callbacks && PyObject_SetAttrString(mModule, "callbacks", callbacks) == 0)
            mCallbacks = reinterpret_cast<PyCallbacksObject*>(callbacks);
        else
            Py_XDECREF(callbacks);
    }
    if (PyErr_Occurred())
        PyErr_Print();
    releaseLock(previous);

    if (!mPath.empty()) {
        updateRequirements();
        runFile(mPath.c_str());
    }
}

bool PythonInstance::beginRun(const char* what, const char* detail)
{
    if (!isRunning() || mStopping) {
        if (std::strcmp(what, "command") == 0) {
            Log::error("Unable to run command, Python isn't running");
            Log::error("Command was:");
            Log::error("%s", detail ? detail : "");
        } else if (std::strcmp(what, "file") == 0) {
            Log::error("Unable to run file %s, Python isn't running", detail ? detail : "");
        } else {
            Log::error("Unable to run callback, Python isn't running");
        }
        return false;
    }
    return true;
}

void PythonInstance::endRun()
{
    // Still busy means this run was nested in another of the same instance; the outer run's endRun
    // decides.
    if (mBusy)
        return;
    // With neither callback nor window left, events have no way back into a plug-in, so its
    // interpreter ends. An instance without an owner stays up for further runs.
    if (mStopRequested || (mOwner && !hasCallbacksOrWindows()))
        stop();
}

// True means the file was read and handed to Python, even if it failed to compile or raised;
// mFailed records that.
bool PythonInstance::runFile(const char* path)
{
    if (!beginRun("file", path))
        return false;
    FileStream file;
    if (!path || !file.open(path, FileStream::Read)) {
        Log::error("Unable to open file %s", path ? path : "");
        mFailed = true;
        return false;
    }
    const int64_t length = file.length();
    std::string text(size_t(length > 0 ? length : 0), '\0');
    if (length > 0 && file.read(text.data(), length) != length) {
        Log::error("Unable to open file %s", path);
        mFailed = true;
        return false;
    }

    // Saved rather than reset to false afterwards, so a nested run leaves the outer run's flag
    // set.
    const bool wasBusy = mBusy;
    mBusy = true;
    PyThreadState* previous = acquireLock(mThreadState);
    sActive = this;
    // The bytes go to compile() whole: Python decodes them itself, so a file that is
    // not valid source text (bad UTF-8, NUL bytes) raises like any other error instead
    // of running only up to its first NUL.
    PyObject* builtins = PyImport_ImportModule("builtins");
    // A failing step leaves its exception pending and turns everything after it into null, so the
    // single test of result below covers all of them.
    PyObject* compile = builtins ? PyObject_GetAttrString(builtins, "compile") : nullptr;
    PyObject* code =
        compile ? PyObject_CallFunction(compile, "y#ss", text.data(), Py_ssize_t(text.size()), path, "exec") : nullptr;
    PyObject* main = code ? PyImport_AddModule("__main__") : nullptr;  // borrowed
    PyObject* globals = main ? PyModule_GetDict(main) : nullptr;       // borrowed
    // Scripts find their own files through __file__, absolute as Python itself
    // gives it, so a script started from a relative path still finds them after
    // it changes folder. It stays set for the callbacks the script leaves behind.
    PyObject* fileName = globals ? PyUnicode_DecodeFSDefault(pythonScriptAbsolutePath(path).c_str()) : nullptr;
    const bool fileSet = fileName && PyDict_SetItemString(globals, "__file__", fileName) == 0;
    Py_XDECREF(fileName);
    PyObject* result = fileSet ? PyEval_EvalCode(code, globals, globals) : nullptr;
    if (!result) {
        mFailed = true;
        // The traceback goes through sys.stderr, i.e. the error log.
        if (PyErr_Occurred())
            PyErr_Print();
    }
    Py_XDECREF(result);
    Py_XDECREF(code);
    Py_XDECREF(compile);
    Py_XDECREF(builtins);
    releaseLock(previous);
    mBusy = wasBusy;
    endRun();
    return true;
}

bool PythonInstance::runString(const char* text)
{
    if (!beginRun("command", text))
        return false;
    runSimpleString(text ? text : "");
    endRun();
    return true;
}

// Leaves out beginRun and endRun: the caller must make sure the interpreter runs, and a stop
// requested meanwhile waits for a later endRun.
void PythonInstance::runSimpleString(const char* text)
{
    const bool wasBusy = mBusy;
    mBusy = true;
    PyThreadState* previous = acquireLock(mThreadState);
    sActive = this;
    // Uncaught exceptions print their traceback through sys.stderr, i.e. the error log.
    PyRun_SimpleString(text);
    releaseLock(previous);
    mBusy = wasBusy;
}

bool PythonInstance::runCallable(PyObject* callable)
{
    if (!callable)
        return true;
    if (!beginRun("callback", nullptr))
        return false;
    const bool wasBusy = mBusy;
    mBusy = true;
    PyThreadState* previous = acquireLock(mThreadState);
    sActive = this;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    // The callback can be fired while its interpreter has an error pending. Python code must not
    // be called with one set, so it is put aside here and restored after the call.
    PyErr_Fetch(&type, &value, &traceback);
    Py_INCREF(callable);  // the callback may replace itself while it runs
    PyObject* result = PyObject_CallNoArgs(callable);
    Py_DECREF(callable);
    if (!result)
        Log::error("%s", takeExceptionText().c_str());
    Py_XDECREF(result);
    PyErr_Restore(type, value, traceback);
    releaseLock(previous);
    mBusy = wasBusy;
    History::suggestUndoHint("Python Action");
    endRun();
    return true;
}

bool PythonInstance::hasCallbacks() const { return mCallbacks && mCallbacks->anySet(); }

bool PythonInstance::hasCallbacksOrWindows() const { return !mWindows.empty() || hasCallbacks(); }

void PythonInstance::stop()
{
    if (!isRunning())
        return;
    // Ending the interpreter now would pull it away from the code still running in it; the request
    // is noted and endRun carries it out.
    if (mBusy) {
        mStopRequested = true;
        return;
    }
    if (mStopping) {
        retryStop();
        return;
    }
    // From here beginRun and fireCallback refuse, so the shutdown callback and closing windows
    // start no further runs.
    mStopping = true;
    PyThreadState* previous = acquireLock(mThreadState);
    sActive = this;
    if (mCallbacks) {
        if (PyObject* onShutdown = mCallbacks->slots[PyCallbacksObject::OnShutdownPlugin].callable) {
            Py_INCREF(onShutdown);
            if (PyObject* result = PyObject_CallNoArgs(onShutdown))
                Py_DECREF(result);
            else
                Log::error("%s", takeExceptionText().c_str());
            Py_DECREF(onShutdown);
        }
        // Every callable the instance holds goes before the interpreter does.
        mCallbacks->clearAll();
    }
    releaseWindowsLocked();
    if (mModule)
        PyObject_SetAttrString(mModule, "callbacks", Py_None);
    PyErr_Clear();
    // Released while the interpreter still exists and the lock is held; afterwards the pointers
    // would dangle.
    Py_CLEAR(mCallbacks);
    Py_CLEAR(mModule);
    finishStopLocked(previous);
}

bool PythonInstance::retryStop()
{
    if (!mStopping || !mThreadState)
        return !mThreadState;
    PyThreadState* previous = acquireLock(mThreadState);
    return finishStopLocked(previous);
}

// Called with the lock held and state current. The lock entry is given back on both paths, so the
// caller must not call releaseLock. False means that state lives on and the call has to be
// repeated.
bool PythonInstance::endInterpreterLocked(PyThreadState* state, PyThreadState* previous, bool& logged,
                                          const std::string& name)
{
    // Ending an interpreter with a live thread blocks (threading waits for it) or
    // aborts (a daemon thread): wait, one look per tick, until the script's threads end.
    long threads = 0;
    if (PyObject* threadModule = PyImport_ImportModule("_thread")) {
        if (PyObject* count = PyObject_CallMethod(threadModule, "_count", nullptr)) {
            threads = PyLong_AsLong(count);
            Py_DECREF(count);
        }
        Py_DECREF(threadModule);
    }
    PyErr_Clear();
    PyInterpreterState* interpreter = PyThreadState_GetInterpreter(state);
    // The count covers threads started from Python; a thread state other than this one also shows
    // threads that were attached some other way.
    const bool alone = PyInterpreterState_ThreadHead(interpreter) == state && !PyThreadState_Next(state);
    if (threads > 0 || !alone) {
        if (!logged)
            Log::info("PythonInstance::stop - %s waits for %ld running thread(s) to end", name.c_str(), threads);
        logged = true;
        releaseLock(previous);
        return false;
    }
    Py_EndInterpreter(state);
    // The lock stays held with no thread state current: hand it back as it was.
    PyThreadState_Swap(previous ? previous : sMainThreadState);
    // Done by hand because the swap has already taken place: at depth 1 the count reaches 0 and
    // the lock is freed from the main state, at depth 2 the outer entry goes on in its own state.
    if (--sLockDepth == 0)
        PyEval_SaveThread();
    return true;
}

bool PythonInstance::finishStopLocked(PyThreadState* previous)
{
    // mThreadState and mStopping keep their values on failure, which is what retryStop looks for.
    if (!endInterpreterLocked(mThreadState, previous, mStopLogged, mPath))
        return false;
    mThreadState = nullptr;
    mSceneObjects.clear();
    if (sActive == this)
        sActive = nullptr;
    mStopping = false;
    mStopRequested = false;
    mStopLogged = false;
    // Last of all, with the state reset: after this call no member is touched.
    if (mOwner)
        mOwner->stopPlugin(this);
    return true;
}

size_t PythonInstance::retryAbandoned()
{
    for (size_t i = 0; i < sAbandoned.size();) {
        // Starts as true to keep the waiting message quiet; the destructor has logged one already.
        bool logged = true;
        PyThreadState* previous = acquireLock(sAbandoned[i]);
        if (endInterpreterLocked(sAbandoned[i], previous, logged, "a removed plug-in"))
            sAbandoned.erase(sAbandoned.begin() + long(i));
        else
            ++i;
    }
    return sAbandoned.size();
}

void PythonInstance::fireCallback(int32_t slot)
{
    if (!isRunning() || mStopping || !mCallbacks)
        return;
    if (PyObject* callable = mCallbacks->slots[slot].callable)
        runCallable(callable);
}

void PythonInstance::sceneLoaded()
{
    if (!isRunning())
        return;
    // Done before the callback, so that scripts find their old wrappers invalid: ids from the last
    // scene would otherwise be looked up in the new one.
    for (PySceneObjectWrapper* wrapper : mSceneObjects)
        wrapper->valid = false;
    fireCallback(PyCallbacksObject::OnSceneLoaded);
}

void PythonInstance::sceneChanged() { fireCallback(PyCallbacksObject::OnSceneChanged); }
void PythonInstance::regainFocus() { fireCallback(PyCallbacksObject::OnRegainFocus); }
void PythonInstance::periodicUpdate() { fireCallback(PyCallbacksObject::OnPeriodicUpdate); }
void PythonInstance::frameUpdate() { fireCallback(PyCallbacksObject::OnFrameUpdate); }

// Needs the lock held with this instance's state current, since it drops Python references.
void PythonInstance::releaseWindowsLocked()
{
    // Taken out first: closing a frame can reach the window set again.
    const auto windows = std::move(mWindows);
    mWindows.clear();
    for (const auto& [window, id] : windows) {
        pyWindowDropFrame(window);
        pyWindowReleaseObject(window);
    }
    // Controls in frames queued for destruction outlive the interpreter: they keep
    // their callbacks, emptied and unbound, so later events run nothing.
    const auto callbacks = std::move(mControlCallbacks);
    mControlCallbacks.clear();
    for (PyCallback* callback : callbacks) {
        callback->clear();
        callback->instance = nullptr;
    }
    const auto types = std::move(mRuntimeTypes);
    mRuntimeTypes.clear();
    for (const auto& [name, type] : types)
        Py_DECREF(type);
}

PyObject* PythonInstance::findRuntimeType(const std::string& name) const
{
    const auto found = mRuntimeTypes.find(name);
    return found == mRuntimeTypes.end() ? nullptr : found->second;
}

void PythonInstance::keepRuntimeType(const std::string& name, PyObject* type)
{
    // Takes over the caller's reference; a type kept earlier under the name is released. For a new
    // name the slot starts null, hence the X form.
    PyObject*& slot = mRuntimeTypes[name];
    Py_XDECREF(slot);
    slot = type;
}

void PythonInstance::registerWindow(AutoWindow* window)
{
    if (!window)
        return;
    const std::string id = std::string("py_") + window->getText();
    mWindows[window] = id;
    pyWindowShow(window, id);
}

void PythonInstance::deregisterWindow(AutoWindow* window)
{
    const auto found = mWindows.find(window);
    if (found == mWindows.end())
        return;
    // Erased first, so a call that comes back here while the frame closes finds nothing to do.
    mWindows.erase(found);
    pyWindowDropFrame(window);
    pyWindowReleaseObject(window);
    // Closing the last window ends a plug-in without callbacks. If its script is running, stop
    // just notes the request.
    if (mOwner && !mStopping && !hasCallbacksOrWindows())
        stop();
}

bool PythonInstance::hasWindow(const std::string& title) const
{
    const std::string id = "py_" + title;
    for (const auto& [window, windowId] : mWindows)
        if (windowId == id)
            return true;
    return false;
}

void PythonInstance::registerControlCallback(PyCallback* callback)
{
    // The set holds plain pointers, so a callback has to leave it before it is destroyed.
    if (callback)
        mControlCallbacks.insert(callback);
}

void PythonInstance::deregisterControlCallback(PyCallback* callback) { mControlCallbacks.erase(callback); }

void PythonInstance::releaseObject(PyObject* object)
{
    if (!object || !mThreadState)
        return;
    PyThreadState* previous = acquireLock(mThreadState);
    Py_DECREF(object);
    releaseLock(previous);
}

void PythonInstance::registerPyObject(PySceneObjectWrapper* wrapper)
{
    // A pointer without a reference: the registry doesn't keep a wrapper alive, and
    // sceneObjectDealloc removes it.
    if (wrapper)
        mSceneObjects.insert(wrapper);
}

void PythonInstance::deregisterPyObject(PySceneObjectWrapper* wrapper)
{
    if (wrapper)
        mSceneObjects.erase(wrapper);
}

}  // namespace qorv
