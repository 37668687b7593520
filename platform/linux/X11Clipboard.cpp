#include "platform/linux/X11Clipboard.h"

#include "platform/linux/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace qorv::platform {

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
using Clock = std::chrono::steady_clock;

struct Entry {
    std::string type;
    Bytes bytes;
};

// Types under which the text entry is offered and looked up.
bool isTextAlias(const std::string& type)
{
    return type == Clipboard::kTextType || type == "UTF8_STRING" || type == "STRING" || type == "TEXT" ||
           type == "text/plain" || type == "text/plain;charset=UTF-8";
}

// STRING is Latin-1: the UTF-8 text re-encoded, when every character fits (false for
// text that does not, or that is not valid UTF-8).
bool utf8ToLatin1(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t c = in[i];
        if (c < 0x80) {
            out.push_back(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < in.size() && (in[i + 1] & 0xC0) == 0x80) {
            out.push_back(uint8_t(((c & 0x03) << 6) | (in[i + 1] & 0x3F)));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// One INCR transfer to another program: the next chunk goes out when it deletes the
// property holding the previous one.
struct Transfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    Bytes bytes;
    size_t offset = 0;
    Clock::time_point lastActivity;
};

// A transfer whose requestor stopped reading is dropped after this long.
constexpr auto kTransferTimeout = std::chrono::seconds(10);
// How long put() waits for the service thread to take the selection.
constexpr auto kOwnTimeout = std::chrono::milliseconds(2000);

class ClipboardService {
public:
    static ClipboardService& get()
    {
        // Never destroyed: the service thread may still run while the process exits.
        static ClipboardService* sService = new ClipboardService();
        return *sService;
    }

    bool usesDisplay() const { return mDisplay != nullptr; }

    // ---- Entries (any thread, under the lock) ----

    bool put(const std::string& type, Bytes bytes, bool replace)
    {
        bool needOwnership;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            needOwnership = replace || !mOwned;
            if (needOwnership) {
                mEntries.clear();
                ++mEntriesGeneration;  // these entries are for the ownership asked for below
            }
            setEntry(type, std::move(bytes));
            if (!mDisplay) {
                mOwned = true;
                return true;
            }
        }
        return needOwnership ? requestOwnership() : true;
    }

    bool clear()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEntries.clear();
            ++mEntriesGeneration;
            if (!mDisplay) {
                mOwned = true;
                return true;
            }
        }
        return requestOwnership();
    }

    // The entry of this type when we own the clipboard (or there is no display).
    bool findLocal(const std::string& type, Bytes& out)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const Entry* entry = findEntry(type);
        if (!entry)
            return false;
        out = entry->bytes;
        return true;
    }

    Window window() const { return mWindow; }

private:
    ClipboardService()
    {
        mDisplay = openDisplay();
        if (!mDisplay)
            return;
        const int screen = DefaultScreen(mDisplay);
        mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(mDisplay, mWindow, PropertyChangeMask);
        mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
        mTargets = XInternAtom(mDisplay, "TARGETS", False);
        mTimestamp = XInternAtom(mDisplay, "TIMESTAMP", False);
        mIncr = XInternAtom(mDisplay, "INCR", False);
        mStampProperty = XInternAtom(mDisplay, "QORV_TIMESTAMP", False);
        const long maxRequest = XExtendedMaxRequestSize(mDisplay) ? XExtendedMaxRequestSize(mDisplay)
                                                                 : XMaxRequestSize(mDisplay);
        // Stay well inside one request; anything larger goes in INCR chunks.
        mChunk = std::min<size_t>(256 * 1024, (size_t)maxRequest * 4 - 1024);
        XFlush(mDisplay);
        if (pipe(mWake) != 0) {
            XCloseDisplay(mDisplay);
            mDisplay = nullptr;
            return;
        }
        std::thread([this] { run(); }).detach();
    }

    void setEntry(const std::string& type, Bytes bytes)
    {
        const std::string key = isTextAlias(type) ? std::string(Clipboard::kTextType) : type;
        for (Entry& entry : mEntries)
            if (entry.type == key) {
                entry.bytes = std::move(bytes);
                return;
            }
        mEntries.push_back({key, std::move(bytes)});
    }

    const Entry* findEntry(const std::string& type) const
    {
        const std::string key = isTextAlias(type) ? std::string(Clipboard::kTextType) : type;
        for (const Entry& entry : mEntries)
            if (entry.type == key)
                return &entry;
        return nullptr;
    }

    // Asks the service thread to take the selection; waits for its answer.
    bool requestOwnership()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const uint64_t ticket = ++mOwnRequests;
        const char byte = 1;
        if (write(mWake[1], &byte, 1) != 1)
            return false;
        if (!mDone.wait_for(lock, kOwnTimeout, [&] { return mOwnAnswered >= ticket; }))
            return false;
        return mOwned;
    }

    // ---- Service thread ----

    void run()
    {
        const int xfd = ConnectionNumber(mDisplay);
        for (;;) {
            while (XPending(mDisplay)) {
                XEvent event;
                XNextEvent(mDisplay, &event);
                handle(event);
            }
            serveOwnershipRequests();
            dropStaleTransfers();
            // Flushing (and every round trip above) may read events off the socket
            // into Xlib's queue, where poll() cannot see them: a request that came
            // meanwhile would wait for the next one. XPending flushes and counts them.
            if (XPending(mDisplay) > 0)
                continue;

            pollfd fds[2] = {{xfd, POLLIN, 0}, {mWake[0], POLLIN, 0}};
            const int timeout = mTransfers.empty() ? -1 : 1000;
            if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
                char buffer[64];
                (void)!read(mWake[0], buffer, sizeof(buffer));
            }
        }
    }

    void serveOwnershipRequests()
    {
        uint64_t ticket;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mOwnAnswered >= mOwnRequests)
                return;
            ticket = mOwnRequests;
        }
        const Time time = serverTime();
        XSetSelectionOwner(mDisplay, mClipboard, mWindow, time);
        const bool owned = XGetSelectionOwner(mDisplay, mClipboard) == mWindow;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOwned = owned;
            mOwnTime = time;
            mOwnedGeneration = mEntriesGeneration;
            mOwnAnswered = ticket;
        }
        mDone.notify_all();
    }

    // A server timestamp, taken from the notification of an empty property append.
    Time serverTime()
    {
        XChangeProperty(mDisplay, mWindow, mStampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XFlush(mDisplay);
        XEvent event;
        for (;;) {
            XWindowEvent(mDisplay, mWindow, PropertyChangeMask, &event);
            if (event.xproperty.atom == mStampProperty)
                return event.xproperty.time;
        }
    }

    void handle(XEvent& event)
    {
        switch (event.type) {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == mClipboard) {
                std::lock_guard<std::mutex> lock(mMutex);
                // Another program took the clipboard. The news may come late: it may be
                // about an ownership older than the one we now hold (ignored), and
                // entries put since belong to the ownership being asked for (kept).
                const Time time = event.xselectionclear.time;
                if (time != CurrentTime && mOwnTime != CurrentTime && time < mOwnTime)
                    break;
                mOwned = false;
                if (mEntriesGeneration == mOwnedGeneration)
                    mEntries.clear();
            }
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete)
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        default:
            break;
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = mDisplay;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // Obsolete clients name no property: the target's name serves as one.
        const Atom property = request.property == None ? request.target : request.property;

        bool owned;
        Time ownTime;
        std::vector<Entry> entries;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            owned = mOwned;
            ownTime = mOwnTime;
            entries = mEntries;
        }
        const bool tooEarly = request.time != CurrentTime && request.time < ownTime;
        if (request.selection == mClipboard && owned && !tooEarly) {
            if (request.target == mTargets) {
                std::vector<long> atoms = {(long)mTargets, (long)mTimestamp};
                for (const Entry& entry : entries) {
                    if (entry.type == Clipboard::kTextType) {
                        std::vector<uint8_t> latin1;
                        for (const char* alias : {"UTF8_STRING", "STRING", "TEXT", "text/plain", Clipboard::kTextType})
                            if (std::strcmp(alias, "STRING") != 0 || utf8ToLatin1(*entry.bytes, latin1))
                                atoms.push_back((long)XInternAtom(mDisplay, alias, False));
                    } else {
                        atoms.push_back((long)XInternAtom(mDisplay, entry.type.c_str(), False));
                    }
                }
                XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms.data()), (int)atoms.size());
                reply.xselection.property = property;
            } else if (request.target == mTimestamp) {
                const long time = (long)ownTime;
                XChangeProperty(mDisplay, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&time), 1);
                reply.xselection.property = property;
            } else if (const Entry* entry = entryForAtom(entries, request.target)) {
                if (request.target != XA_STRING) {
                    sendEntry(request.requestor, property, request.target, entry->bytes);
                    reply.xselection.property = property;
                } else if (auto latin1 = std::make_shared<std::vector<uint8_t>>();
                           utf8ToLatin1(*entry->bytes, *latin1)) {
                    sendEntry(request.requestor, property, request.target, std::move(latin1));
                    reply.xselection.property = property;
                }  // text beyond Latin-1 is not offered as STRING
            }
        }
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    const Entry* entryForAtom(const std::vector<Entry>& entries, Atom target)
    {
        char* name = XGetAtomName(mDisplay, target);
        if (!name)
            return nullptr;
        const std::string type = name;
        XFree(name);
        const std::string key = isTextAlias(type) ? std::string(Clipboard::kTextType) : type;
        for (const Entry& entry : entries)
            if (entry.type == key)
                return &entry;
        return nullptr;
    }

    void sendEntry(Window requestor, Atom property, Atom type, const Bytes& bytes)
    {
        const size_t size = bytes->size();
        if (size <= mChunk) {
            XChangeProperty(mDisplay, requestor, property, type, 8, PropModeReplace, bytes->data(), (int)size);
            return;
        }
        // The requestor deletes the INCR property to ask for the first chunk.
        XSelectInput(mDisplay, requestor, PropertyChangeMask);
        const long announced = (long)std::min<size_t>(size, 0x7fffffff);
        XChangeProperty(mDisplay, requestor, property, mIncr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&announced), 1);
        mTransfers.push_back({requestor, property, type, bytes, 0, Clock::now()});
    }

    void continueTransfer(Window window, Atom property)
    {
        for (size_t i = 0; i < mTransfers.size(); ++i) {
            Transfer& transfer = mTransfers[i];
            if (transfer.requestor != window || transfer.property != property)
                continue;
            const size_t n = std::min(mChunk, transfer.bytes->size() - transfer.offset);
            XChangeProperty(mDisplay, window, property, transfer.type, 8, PropModeReplace,
                            transfer.bytes->data() + transfer.offset, (int)n);
            transfer.offset += n;
            transfer.lastActivity = Clock::now();
            // The empty chunk that ends the transfer has just gone out.
            if (n == 0)
                finishTransfer(i);
            return;
        }
    }

    void finishTransfer(size_t index)
    {
        const Window window = mTransfers[index].requestor;
        mTransfers.erase(mTransfers.begin() + (ptrdiff_t)index);
        for (const Transfer& other : mTransfers)
            if (other.requestor == window)
                return;
        XSelectInput(mDisplay, window, NoEventMask);
    }

    void dropStaleTransfers()
    {
        const auto now = Clock::now();
        for (size_t i = mTransfers.size(); i-- > 0;)
            if (now - mTransfers[i].lastActivity > kTransferTimeout)
                finishTransfer(i);
    }

    Display* mDisplay = nullptr;
    Window mWindow = None;
    Atom mClipboard = None, mTargets = None, mTimestamp = None, mIncr = None, mStampProperty = None;
    size_t mChunk = 0;
    int mWake[2] = {-1, -1};
    std::vector<Transfer> mTransfers;  // service thread only

    std::mutex mMutex;
    std::condition_variable mDone;
    std::vector<Entry> mEntries;
    bool mOwned = false;
    Time mOwnTime = CurrentTime;
    uint64_t mEntriesGeneration = 0;  // counts new clipboard contents
    uint64_t mOwnedGeneration = 0;    // the contents the current ownership was taken for
    uint64_t mOwnRequests = 0;
    uint64_t mOwnAnswered = 0;
};

// ---- Pasting from another program (main thread, the shared main-thread connection) ----

// How a paste request ended.
enum class Reply { Got, Refused, NoAnswer };

class Reader {
public:
    Reader()
    {
        mDisplay = mainThreadDisplay();
        if (!mDisplay)
            return;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(mDisplay, mWindow, PropertyChangeMask);
        mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
        mIncr = XInternAtom(mDisplay, "INCR", False);
        mProperty = XInternAtom(mDisplay, "QORV_PASTE", False);
        XFlush(mDisplay);
    }

    Window owner() const { return mDisplay ? XGetSelectionOwner(mDisplay, mClipboard) : None; }

    // Converts the selection to type, waiting for the owner's answer until deadline.
    // Only an answer of the type asked for (or a declared alias) is taken.
    Reply convert(const char* type, std::vector<uint8_t>& out, uint64_t maxBytes, Clock::time_point deadline)
    {
        if (!mDisplay)
            return Reply::Refused;
        const Atom target = XInternAtom(mDisplay, type, False);
        // Nothing left over from an earlier paste may be taken for this one's answer.
        XSync(mDisplay, True);
        XDeleteProperty(mDisplay, mWindow, mProperty);
        XConvertSelection(mDisplay, mClipboard, target, mProperty, mWindow, CurrentTime);
        XFlush(mDisplay);

        XEvent event;
        if (!waitFor(
                event,
                [&](const XEvent& e) {
                    return e.type == SelectionNotify && e.xselection.requestor == mWindow &&
                           e.xselection.target == target;
                },
                deadline))
            return Reply::NoAnswer;
        if (event.xselection.property == None)
            return Reply::Refused;

        Atom actualType = None;
        std::vector<uint8_t> bytes;
        if (!readProperty(actualType, bytes, maxBytes))
            return Reply::Refused;
        if (actualType == mIncr)
            return readIncremental(out, maxBytes, type) ? Reply::Got : Reply::Refused;
        if (!answersType(actualType, type))
            return Reply::Refused;
        out = std::move(bytes);
        return Reply::Got;
    }

private:
    // Whether an answer typed replyType serves a request for type: the same name, or the
    // two names of UTF-8 text. Owners that answer every request with what they hold
    // (an image for a text paste, "Layers" for "Layer") are refused here.
    bool answersType(Atom replyType, const char* type)
    {
        if (replyType == None)
            return false;
        char* name = XGetAtomName(mDisplay, replyType);
        if (!name)
            return false;
        const std::string reply = name;
        XFree(name);
        if (reply == type)
            return true;
        const auto utf8 = [](const std::string& t) { return t == "UTF8_STRING" || t == Clipboard::kTextType; };
        return utf8(reply) && utf8(type);
    }

    template <class Match>
    bool waitFor(XEvent& event, Match match, Clock::time_point deadline)
    {
        for (;;) {
            while (XPending(mDisplay)) {
                XNextEvent(mDisplay, &event);
                if (match(event))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd fd = {ConnectionNumber(mDisplay), POLLIN, 0};
            poll(&fd, 1, (int)left);
        }
    }

    // Reads and deletes the property; refuses one larger than maxBytes.
    bool readProperty(Atom& type, std::vector<uint8_t>& out, uint64_t maxBytes)
    {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(mDisplay, mWindow, mProperty, 0, 0, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) != Success)
            return false;
        if (data)
            XFree(data);
        if (type == None)
            return false;
        if (after > maxBytes) {
            XDeleteProperty(mDisplay, mWindow, mProperty);
            return false;
        }
        data = nullptr;
        if (XGetWindowProperty(mDisplay, mWindow, mProperty, 0, (long)((after + 3) / 4), True, AnyPropertyType,
                               &type, &format, &items, &after, &data) != Success)
            return false;
        // Xlib hands 32-bit items over as longs; only 8- and 16-bit data is taken as bytes.
        const size_t unit = format == 16 ? sizeof(short) : format == 32 ? sizeof(long) : 1;
        out.assign(data, data + items * unit);
        if (data)
            XFree(data);
        return true;
    }

    // The chunks of an INCR answer; each must come within the reply time of the one
    // before and carry the type asked for.
    bool readIncremental(std::vector<uint8_t>& out, uint64_t maxBytes, const char* wanted)
    {
        std::vector<uint8_t> whole;
        for (;;) {
            XEvent event;
            if (!waitFor(
                    event,
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.window == mWindow &&
                               e.xproperty.atom == mProperty && e.xproperty.state == PropertyNewValue;
                    },
                    Clock::now() + std::chrono::milliseconds(Clipboard::kReplyTimeoutMs)))
                return false;
            Atom type = None;
            std::vector<uint8_t> chunk;
            if (!readProperty(type, chunk, maxBytes - whole.size()))
                return false;
            if (chunk.empty())
                break;
            if (!answersType(type, wanted))
                return false;
            whole.insert(whole.end(), chunk.begin(), chunk.end());
        }
        out = std::move(whole);
        return true;
    }

    Display* mDisplay = nullptr;
    Window mWindow = None;
    Atom mClipboard = None, mIncr = None, mProperty = None;
};

Reader& reader()
{
    static Reader sReader;
    return sReader;
}

// One paste's deadline covers all the types it tries: an owner that does not answer
// blocks the program once, not once per type.
Reply fetch(const char* type, std::vector<uint8_t>& out, uint64_t maxBytes, Clock::time_point deadline)
{
    ClipboardService& service = ClipboardService::get();
    if (service.usesDisplay()) {
        const Window owner = reader().owner();
        if (owner == None)
            return Reply::Refused;
        if (owner != service.window())
            return reader().convert(type, out, maxBytes, deadline);
    }
    Bytes bytes;
    if (!service.findLocal(type, bytes) || bytes->size() > maxBytes)
        return Reply::Refused;
    out = *bytes;
    return Reply::Got;
}

Clock::time_point pasteDeadline() { return Clock::now() + std::chrono::milliseconds(Clipboard::kReplyTimeoutMs); }

}  // namespace

bool Clipboard::put(const char* type, const void* data, size_t size, bool replace)
{
    if (!type || (!data && size))
        return false;
    const auto* begin = static_cast<const uint8_t*>(data);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(begin, begin + size);
    return ClipboardService::get().put(type, std::move(bytes), replace);
}

bool Clipboard::clear() { return ClipboardService::get().clear(); }

bool Clipboard::get(const char* type, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    return type && fetch(type, out, maxBytes, pasteDeadline()) == Reply::Got;
}

bool Clipboard::getText(std::string& out)
{
    std::vector<uint8_t> bytes;
    const Clock::time_point deadline = pasteDeadline();
    for (const char* type : {"UTF8_STRING", kTextType}) {
        const Reply reply = fetch(type, bytes, kMaxPasteBytes, deadline);
        if (reply == Reply::Got) {
            out.assign(bytes.begin(), bytes.end());
            return true;
        }
        if (reply == Reply::NoAnswer)
            return false;
    }
    if (fetch("STRING", bytes, kMaxPasteBytes, deadline) != Reply::Got)
        return false;
    std::string text;
    text.reserve(bytes.size());
    for (uint8_t c : bytes) {
        if (c < 0x80) {
            text.push_back((char)c);
        } else {
            text.push_back((char)(0xC0 | (c >> 6)));
            text.push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    out = std::move(text);
    return true;
}

bool Clipboard::usesDisplay() { return ClipboardService::get().usesDisplay(); }

}  // namespace qorv::platform
