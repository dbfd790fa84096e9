// The plug-in host child: a process of the same executable that keeps plug-in instances
// for the application and runs the calls it posts on the shared-memory channel.

#include <quorvelle_engine/plugins/host/quorvelle_PluginSlaveProcess.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessSignals.h>
#include <quorvelle_engine/utilities/quorvelle_ChildProcessTemporaryFolder.h>
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>
#include <quorvelle_engine/plugins/host/quorvelle_HostMessages.h>

#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvelle_engine
{

// Runs as the child side of plug-in hosting: startIfRequested() makes the process a host when its
// command line asks for it, and a tagged message from the parent then names the shared segment
// that attach() opens. From there the channel's executeCall() sends control calls, which must be
// on the message thread, to handleControlCall() and calls from the other lanes to
// handleProcessCall(). Both find the instance by id in a list guarded by pluginLock and hold a
// counted reference while they use it. A reply is written into the lane that carried the request,
// so a handler must finish reading before it writes. Editor windows go the other way, asking the
// parent through callParent().
const char* const pluginHostProcessID = "pluginUID";

namespace
{
    // Status 0 means success. This value reports an instance that could not be created or a reply
    // that did not fit its lane; statusBadRequest a request that was malformed, unknown or sent on
    // the wrong lane; childStatusThrew an exception that came out of processBlock().
    constexpr std::int32_t childStatusFailed = 2;
    constexpr std::int32_t statusBadRequest = 3;
    constexpr std::int32_t childStatusThrew = 4;

    /** Set while the child applies values that the parent sent, so that the
        instance's notifications of them are not reported back.
    */
    thread_local bool applyingParentValues = false;

    // Empty until startIfRequested() has connected to the parent. After that it owns the host for
    // the rest of the process.
    std::unique_ptr<PluginSlaveProcess>& getHostChild()
    {
        static std::unique_ptr<PluginSlaveProcess> child;
        return child;
    }

    // Takes a snapshot of what the parent needs to know about an instance. It is sent after create
    // and again after prepare, because a plug-in may settle its latency, tail or channels only
    // once it knows the rate and block size.
    HostedInstanceInfo describeInstance (juce::AudioPluginInstance& instance)
    {
        HostedInstanceInfo info;
        juce::PluginDescription d;
        instance.fillInPluginDescription (d);

        if (auto xml = d.createXml())
            info.descriptionXml = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        // An instance without a main input or output bus, such as a synth without audio input,
        // leaves the matching layout string as it was constructed.
        if (auto* bus = instance.getBus (true, 0))
            info.inputLayout = bus->getCurrentLayout().getSpeakerArrangementAsString();

        if (auto* bus = instance.getBus (false, 0))
            info.outputLayout = bus->getCurrentLayout().getSpeakerArrangementAsString();

        info.numInputs = instance.getTotalNumInputChannels();
        info.numOutputs = instance.getTotalNumOutputChannels();
        info.hasEditor = instance.hasEditor();
        info.acceptsMidi = instance.acceptsMidi();
        info.producesMidi = instance.producesMidi();
        info.tailSeconds = instance.getTailLengthSeconds();
        info.latencySamples = instance.getLatencySamples();
        info.numPrograms = instance.getNumPrograms();
        info.currentProgram = instance.getCurrentProgram();

        for (auto* p : instance.getParameters())
        {
            HostedParameterInfo pi;
            pi.name = p->getName (1024);
            pi.label = p->getLabel();

            // Only hosted-format parameters carry an ID of their own; for others the field stays
            // at its default and the position in the list is what identifies the parameter.
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                pi.parameterID = hosted->getParameterID();

            pi.defaultValue = p->getDefaultValue();
            pi.value = p->getValue();
            pi.numSteps = p->getNumSteps();
            pi.discrete = p->isDiscrete();
            pi.boolean = p->isBoolean();
            pi.automatable = p->isAutomatable();
            pi.meta = p->isMetaParameter();
            info.parameters.add (pi);
        }

        return info;
    }

    /** The plug-in log file, mapped: one line per thread that calls into plug-ins,
        holding the id of the plug-in it is in (0 while it is in none), right-aligned
        in 20 characters. Writing a line is a store into the mapping, so that the
        file tells which plug-ins were running even when the process dies at once.
    */
    class RunningPluginLog
    {
    public:
        // One line is given out per thread for the life of the process and never handed back, so
        // at most 64 threads are recorded.
        static constexpr int numLines = 64;
        // 20 characters for the number and one for the newline. The largest unsigned 64-bit value
        // has exactly 20 digits, so every id fits.
        static constexpr int lineLength = 21;

        static RunningPluginLog& get()
        {
            static RunningPluginLog log;
            return log;
        }

        /** Marks the calling thread as running the plug-in until the object goes. */
        struct Scope
        {
            // Leaving the scope writes 0, also when it is left by an early return or an exception,
            // so a finished call does not stay marked as running.
            explicit Scope (std::int64_t id) noexcept     { get().write (id); }
            ~Scope()                                        { get().write (0); }
        };

    private:
        RunningPluginLog()
        {
            const auto file = PluginSlaveProcess::getPluginLogFile (sizeof (void*) == 8);
            file.getParentDirectory().createDirectory();
            // The file is emptied at each start, so it describes this process only. O_NOFOLLOW
            // makes the open fail if the last part of the path is a symbolic link; lines then
            // stays null and write() does nothing.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

            if (fd < 0)
                return;

            // The file must have its full size of 64 * 21 = 1344 bytes before it is mapped,
            // because touching a mapped page beyond the end of a file raises SIGBUS. The mapping
            // remains valid after the descriptor is closed.
            if (::ftruncate (fd, numLines * lineLength) == 0)
            {
                auto* m = ::mmap (nullptr, (size_t) (numLines * lineLength), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

                if (m != MAP_FAILED)
                {
                    lines = static_cast<char*> (m);

                    for (int i = 0; i < numLines; ++i)
                        format (lines + i * lineLength, 0);
                }
            }

            ::close (fd);
        }

        // Fills the line from the right without allocating. For id 1234 the digits 4, 3, 2, 1 go
        // to positions 19 down to 16, positions 15 to 0 become spaces and position 20 holds the
        // newline.
        static void format (char* line, std::int64_t id) noexcept
        {
            auto v = (std::uint64_t) id;
            int pos = lineLength - 2;
            line[lineLength - 1] = '\n';

            // The test comes after the first digit, so that id 0 still writes a "0" and not a
            // blank line.
            do
            {
                line[pos--] = (char) ('0' + (int) (v % 10));
                v /= 10;
            }
            while (v != 0 && pos >= 0);

            while (pos >= 0)
                line[pos--] = ' ';
        }

        void write (std::int64_t id) noexcept
        {
            // Each thread keeps its own line index. It takes the next free one at its first write,
            // so no two threads store into the same line and no lock is needed.
            thread_local int line = -1;

            if (lines == nullptr)
                return;

            if (line < 0)
                line = nextLine.fetch_add (1);

            // Threads that come after the 64th still run plug-ins but leave no trace in the log.
            if (line < numLines)
                format (lines + line * lineLength, id);
        }

        char* lines = nullptr;
        std::atomic<int> nextLine { 0 };
    };

    // The common reply of setState and setProgram: latency, current program, number of programs,
    // then all parameter values. Either call can change any of these while the instance's own
    // notifications are muted, so the parent is sent the full set.
    void writeValues (MessageWriter& w, PluginSlaveProcess::Plugin& p)
    {
        w.write ((std::int32_t) p.instance->getLatencySamples());
        w.write ((std::int32_t) p.instance->getCurrentProgram());
        w.write ((std::int32_t) p.instance->getNumPrograms());
        p.writeAllParameterValues (w);
    }
}

//==============================================================================
PluginSlaveProcess::Plugin::Plugin (std::int64_t i, std::unique_ptr<juce::AudioPluginInstance> inst, int l)
    : id (i), instance (std::move (inst)), lane (l),
      numParameters (instance != nullptr ? instance->getParameters().size() : 0),
      changedValues (new std::atomic<float>[(size_t) std::max (1, numParameters)]),
      changed (new std::atomic<bool>[(size_t) std::max (1, numParameters)])
{
    // The elements are set one by one because, before C++20, a default-constructed std::atomic
    // holds no defined value. The arrays have at least one element even for an instance without
    // parameters.
    for (int p = 0; p < std::max (1, numParameters); ++p)
    {
        changedValues[(size_t) p] = 0.0f;
        changed[(size_t) p] = false;
    }

    // Room for MIDI and for the list of changes is reserved here, so that the processing calls
    // seldom or never have to allocate it.
    midi.ensureSize (4096);
    changeScratch.ensureStorageAllocated (numParameters);

    if (instance != nullptr)
    {
        // From here the instance calls back into this object for parameter changes and for the
        // play position, so the destructor must unhook both before the instance goes.
        instance->addListener (this);
        instance->setPlayHead (this);
    }
}

PluginSlaveProcess::Plugin::~Plugin()
{
    if (instance != nullptr)
    {
        instance->setPlayHead (nullptr);
        instance->removeListener (this);
    }
}

// May run on whichever thread the plug-in changes a parameter from, so it only stores into
// atomics. The mute flag belongs to the thread: while the parent's values are applied on one
// thread, a change the plug-in makes on another is still recorded.
void PluginSlaveProcess::Plugin::audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float newValue)
{
    if (processor != instance.get() || applyingParentValues || ! juce::isPositiveAndBelow (index, numParameters))
        return;

    // The order value, changed, anyChanged matters, since writeChangedParameters() clears and
    // reads them in the opposite order. A change that arrives during its scan is then either sent
    // with the current block or leaves anyChanged set for the next one.
    changedValues[(size_t) index] = newValue;
    changed[(size_t) index] = true;
    anyChanged = true;
}

// Reads a count followed by pairs of index and value. Control requests other than create and
// destroy, and processing requests too, begin with this list, so it must be read before their own
// arguments, and the parent's changes are in place when the call itself runs.
void PluginSlaveProcess::Plugin::applyParameterChanges (MessageReader& r)
{
    const int count = r.readCount (HostMessageLimits::maxParameters);
    const auto& params = instance->getParameters();
    const juce::ScopedValueSetter<bool> quiet (applyingParentValues, true);

    for (int i = 0; i < count && ! r.hasFailed(); ++i)
    {
        const auto index = r.read<std::int32_t>();
        const auto value = r.read<float>();

        // JUCE's array returns null for an index out of range, so an unknown parameter is skipped.
        // NaN and infinities are skipped as well, and other values are clamped: 1.5 is applied as
        // 1.0.
        if (auto* p = params[index])
            if (std::isfinite (value))
                p->setValue (juce::jlimit (0.0f, 1.0f, value));
    }
}

// Sends each changed parameter once with its latest value, however often it moved since the last
// block. If parameter 3 went to 0.2 and then to 0.7, one pair (3, 0.7) goes out.
void PluginSlaveProcess::Plugin::writeChangedParameters (MessageWriter& w)
{
    // The changes are gathered first because their count precedes them in the message.
    // clearQuick() keeps the storage reserved in the constructor.
    changeScratch.clearQuick();

    if (anyChanged.exchange (false))
        for (int p = 0; p < numParameters; ++p)
            if (changed[(size_t) p].exchange (false))
                changeScratch.add ({ p, changedValues[(size_t) p].load() });

    w.write ((std::int32_t) changeScratch.size());

    for (auto& c : changeScratch)
    {
        w.write ((std::int32_t) c.first);
        w.write (c.second);
    }
}

// Values go out in parameter order without indices, so a value's position is its parameter index.
void PluginSlaveProcess::Plugin::writeAllParameterValues (MessageWriter& w)
{
    const auto& params = instance->getParameters();
    w.write ((std::int32_t) params.size());

    for (auto* p : params)
        w.write (p->getValue());
}

//==============================================================================
/** The editor of a hosted instance in a window of this process. Where it was last is
    asked of the parent when it opens and told to it when it moves; its close button and
    the keys that its editor does not take go to the parent, which decides; and it is
    shown only while the parent shows the plug-in's edit.
*/
class PluginSlaveProcess::Plugin::EditorWindow  : public juce::DocumentWindow,
                                                  private juce::Timer
{
public:
    EditorWindow (PluginSlaveProcess& h, Plugin& p, juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow (p.instance->getName(), juce::Colours::darkgrey, juce::DocumentWindow::closeButton),
          host (h), id (p.id)
    {
        // The window draws its own title bar: the child may run where no window
        // manager gives it one.
        setUsingNativeTitleBar (false);
        // The window now owns the editor and takes its size, which the centring below relies on.
        setContentOwned (&editor, true);

        juce::Rectangle<int> last;

        // If the call does not go through, the reader is not run and last stays empty at the
        // origin, which leads to a centred window.
        host.callParent (ChildCall::getLastWindowBounds, id, {}, [&last] (MessageReader& r)
        {
            const auto x = r.read<std::int32_t>(), y = r.read<std::int32_t>();
            const auto w = r.read<std::int32_t>(), hgt = r.read<std::int32_t>();
            last = { x, y, w, hgt };
        });

        // Only the place is taken: the editor decides its own size.
        if (last.isEmpty() && last.getPosition().isOrigin())
            centreWithSize (getWidth(), getHeight());
        else
            setTopLeftPosition (last.getPosition());

        // The visibility is settled before reporting is switched on, so that the moves and resizes
        // made during construction do not overwrite the place the parent remembers.
        setVisible (isEditShowing());
        flushWindowSystemRequests();
        reporting = true;
        reportBounds();
        startTimer (editShowingPollMs);
    }

    ~EditorWindow() override
    {
        // The timer stops and reporting ends first, so that taking the window apart sends no calls
        // to the parent. The editor is then deleted while its instance still exists, which JUCE
        // requires.
        stopTimer();
        reporting = false;
        clearContentComponent();
    }

    // Only tells the parent; the window stays until the parent answers with a closeEditor call.
    void closeButtonPressed() override
    {
        host.callParent (ChildCall::closeWindowExplicitly, id, {}, {});
    }

    // The result is the parent's: true if it used the key. If it cannot be asked, the key counts
    // as unused. The three 32-bit values are what getChildCallArgumentSize() has to agree with, or
    // callParent() sends nothing.
    bool keyPressed (const juce::KeyPress& key) override
    {
        bool used = false;

        host.callParent (ChildCall::keyPressed, id, [&key] (MessageWriter& w)
                         {
                             w.write ((std::int32_t) key.getKeyCode());
                             w.write ((std::int32_t) key.getModifiers().getRawFlags());
                             w.write ((std::int32_t) key.getTextCharacter());
                         },
                         [&used] (MessageReader& r) { used = r.read<std::uint8_t>() == 1; });

        return used;
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        bool used = false;

        host.callParent (ChildCall::keyStateChanged, id,
                         [isKeyDown] (MessageWriter& w) { w.write ((std::uint8_t) (isKeyDown ? 1 : 0)); },
                         [&used] (MessageReader& r) { used = r.read<std::uint8_t>() == 1; });

        return used;
    }

    void moved() override               { juce::DocumentWindow::moved(); reportBounds(); }
    void resized() override             { juce::DocumentWindow::resized(); reportBounds(); }

private:
    // Defaults to true, so a parent that does not answer leaves the editor visible rather than
    // hiding it.
    bool isEditShowing()
    {
        bool showing = true;
        host.callParent (ChildCall::isEditShowing, id, {}, [&showing] (MessageReader& r) { showing = r.read<std::uint8_t>() == 1; });
        return showing;
    }

    // Called from moved(), resized(), the timer and the constructor. Since each report is a
    // blocking call to the parent, hidden windows and unchanged bounds are filtered out first.
    void reportBounds()
    {
        if (! reporting || ! isVisible())
            return;

        const auto b = getBounds();

        if (b == lastReported)
            return;

        lastReported = b;

        host.callParent (ChildCall::setLastWindowBounds, id, [b] (MessageWriter& w)
        {
            w.write ((std::int32_t) b.getX());
            w.write ((std::int32_t) b.getY());
            w.write ((std::int32_t) b.getWidth());
            w.write ((std::int32_t) b.getHeight());
        }, {});
    }

    void timerCallback() override
    {
        const bool showing = isEditShowing();

        // Bounds are reported again after the window is shown, because changes made while it was
        // hidden were not sent.
        if (showing != isVisible())
        {
            setVisible (showing);
            flushWindowSystemRequests();
            reportBounds();
        }
    }

    PluginSlaveProcess& host;
    const std::int64_t id;
    bool reporting = false;
    juce::Rectangle<int> lastReported;
};

//==============================================================================
/** The child's end of the channel: its call threads run the parent's calls, the
    processing ones on the call thread, the others on the message thread.
*/
class PluginSlaveProcess::HostChannel  : public SharedMemoryChannel
{
public:
    explicit HostChannel (PluginSlaveProcess& o) : SharedMemoryChannel (false), owner (o) {}
    // The call threads must end while this object is still whole, because they call the virtual
    // executeCall() and use owner.
    ~HostChannel() override         { setNumCallThreads (0); }

    // Returns null with error filled in by openSegment() if the segment cannot be opened, so a
    // channel that is returned has its segment.
    static std::unique_ptr<HostChannel> open (PluginSlaveProcess& owner, const juce::String& name, juce::String& error)
    {
        auto c = std::make_unique<HostChannel> (owner);

        if (! c->openSegment (name, error))
            return {};

        return c;
    }

    // Lane 0 carries the control calls and is accepted on the message thread only; the other lanes
    // are processed on the thread that got them. Lane 0 on another thread is refused. Whatever the
    // outcome, a reply is written, so the parent is not left waiting.
    void executeCall (QuorvelleArgs& args) override
    {
        Request r;

        if (! readRequest (args, r))
        {
            writeReply (args, statusBadRequest, 0);
            return;
        }

        std::int32_t status = 0;
        std::size_t size = 0;
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();

        if (r.lane == 0 && onMessageThread)
            size = owner.handleControlCall (r, getLaneData (r.lane), getLaneCapacity (r.lane), status);
        else if (r.lane != 0)
            size = owner.handleProcessCall (r, getLaneData (r.lane), getLaneCapacity (r.lane), status);
        else
            status = statusBadRequest;

        writeReply (args, status, size);
    }

private:
    PluginSlaveProcess& owner;
};

//==============================================================================
PluginSlaveProcess::PluginSlaveProcess()
{
    formatManager.addDefaultFormats();
}

// Teardown runs in a fixed order: editors before their instances, then the channel and its
// threads, so that no processing call is running, and only then the instances.
PluginSlaveProcess::~PluginSlaveProcess()
{
    for (auto* p : plugins)
        p->editorWindow.reset();

    if (channel != nullptr)
    {
        channel->close();
        channel->setNumCallThreads (0);
    }

    const juce::ScopedWriteLock sl (pluginLock);

    for (int i = plugins.size(); --i >= 0;)
        plugins.remove (i);
}

// The name depends on the word size, so a 64-bit child writes quorvelle_plugin_log_x64 and a
// 32-bit one quorvelle_plugin_log_x86, and neither empties the other's file. Without a
// TempDirectoryManager the default directory is used.
juce::File PluginSlaveProcess::getPluginLogFile (bool is64Bit)
{
    auto* temp = TempDirectoryManager::getInstance();
    const auto folder = temp != nullptr ? temp->getTempDirectory() : TempDirectoryManager::getDefaultDirectory();
    return folder.getChildFile (juce::String ("quorvelle_plugin_log") + (is64Bit ? "_x64" : "_x86"));
}

bool PluginSlaveProcess::startIfRequested (const juce::String& commandLine)
{
    // Before the formats: what they keep in the temporary folder goes with the child.
    ChildProcessTemporaryFolder::enter();
    auto child = std::make_unique<PluginSlaveProcess>();

    // Fails when the command line is not that of a host child. The temporary folder is then left
    // again and the process carries on as the normal application; the child goes first, because
    // its formats may hold files there.
    if (! child->initialiseFromCommandLine (commandLine, pluginHostProcessID, 3000))
    {
        child.reset();
        ChildProcessTemporaryFolder::leave();
        return false;
    }

    // The log is created now, on the starting thread, so that the first processing call does not
    // have to open and map a file.
    killProcessOnCrashSignals();
    (void) RunningPluginLog::get();

    getHostChild() = std::move (child);
    return true;
}

// Accepts one kind of message: an 8-byte tag followed by the segment name in UTF-8 without a
// terminator. A message of 20 bytes thus holds a 12-byte name. Other sizes, other tags and
// anything that comes after attaching are ignored.
void PluginSlaveProcess::handleMessageFromCoordinator (const juce::MemoryBlock& mb)
{
    static constexpr const char* segmentMessage = "__ipc_sg";

    if (attached || mb.getSize() <= 8 || mb.getSize() > 512 || std::memcmp (mb.getData(), segmentMessage, 8) != 0)
        return;

    const auto name = juce::String::fromUTF8 (static_cast<const char*> (mb.getData()) + 8, (int) mb.getSize() - 8);
    juce::String error;

    if (! attach (name, error))
    {
        std::fprintf (stderr, "Quorvelle plug-in host: %s\n", error.toRawUTF8());
        // _Exit() runs no destructors, so the temporary folder has to be removed explicitly before
        // it.
        ChildProcessTemporaryFolder::removeBeforeQuickExit();
        std::_Exit (1);
    }

    // Sent only after attach() has started the call threads, so calls can be served once the
    // parent reads it.
    sendMessageToCoordinator ({ "__ipc_st", 8 });
}

void PluginSlaveProcess::handleConnectionLost()
{
    // The parent is gone: nothing of the instances is worth keeping, and their
    // destruction may hang. The formats' files go with the child's temporary folder.
    ChildProcessTemporaryFolder::removeBeforeQuickExit();
    std::_Exit (0);
}

// Can succeed once only. A failed open leaves channel and attached untouched.
bool PluginSlaveProcess::attach (const juce::String& segmentName, juce::String& error)
{
    if (attached)
    {
        error = "the host is attached already";
        return false;
    }

    auto opened = HostChannel::open (*this, segmentName, error);

    if (opened == nullptr)
        return false;

    opened->setChildProcessId ((int) ::getpid());
    channel = std::move (opened);
    attached = true;

    // Hosted plug-ins that render at once each need a thread; one more stays for the
    // calls that wait for the message thread.
    channel->setNumCallThreads (std::max (SharedMemoryChannel::defaultNumCallThreads, juce::SystemStats::getNumCpus() + 1));
    return true;
}

//==============================================================================
PluginSlaveProcess::Plugin::Ptr PluginSlaveProcess::getPlugin (std::int64_t id) const
{
    while (! pluginLock.tryEnterRead())
        juce::Thread::sleep (1);

    Plugin::Ptr found;

    for (auto* p : plugins)
        if (p->id == id)
        {
            if (p->instance != nullptr)
                found = p;

            break;
        }

    pluginLock.exitRead();
    return found;
}

int PluginSlaveProcess::getNumPlugins() const
{
    const juce::ScopedReadLock sl (pluginLock);
    return plugins.size();
}

void PluginSlaveProcess::addPlugin (Plugin::Ptr p)
{
    const juce::ScopedWriteLock sl (pluginLock);
    plugins.add (p);
}

// Entries are moved to a local array under the lock and released after it, so a slow plug-in
// destructor does not block processing calls that look up other plug-ins. The loop runs backwards
// because each removal shifts the entries behind it.
void PluginSlaveProcess::removePlugins (std::int64_t id)
{
    juce::ReferenceCountedArray<Plugin> removed;

    {
        const juce::ScopedWriteLock sl (pluginLock);

        for (int i = plugins.size(); --i >= 0;)
            if (plugins.getUnchecked (i)->id == id)
                removed.add (plugins.removeAndReturn (i));
    }

    // A processing call may keep an entry a little longer; its window goes now, here.
    for (auto* p : removed)
        p->editorWindow.reset();
}

// Runs on the message thread after the openEditor call has been answered. A second request brings
// the existing window to the front instead of making another.
void PluginSlaveProcess::openEditorWindow (Plugin::Ptr p)
{
    if (p->editorWindow != nullptr)
    {
        p->editorWindow->toFront (true);
        return;
    }

    if (auto* editor = p->instance->createEditorIfNeeded())
    {
        if (xEventsWaker == nullptr)
            xEventsWaker = std::make_unique<QueuedXEventsWaker>();

        p->editorWindow = std::make_unique<Plugin::EditorWindow> (*this, *p, *editor);
    }
}

// Blocks the message thread until the parent answers or the timeout passes. It returns false if
// there is no channel, no call can be opened, the arguments have the wrong size, or the reply is
// missing or too short. Callers give their result a default beforehand, since readReply does not
// run when the call fails.
bool PluginSlaveProcess::callParent (ChildCall type, std::int64_t id, const std::function<void (MessageWriter&)>& writeArguments,
                                     const std::function<void (MessageReader&)>& readReply)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (channel == nullptr)
        return false;

    SharedMemoryChannel::Call call (*channel, SharedMemoryChannel::noLane, parentCallTimeoutMs);

    if (! call.isOpen())
        return false;

    MessageWriter out (call.getRequestData(), call.getCapacity());

    if (writeArguments)
        writeArguments (out);

    // The arguments must have exactly the size agreed for this call type, so a change to a writer
    // needs the same change in getChildCallArgumentSize().
    if (out.hasFailed() || (int) out.getSize() != getChildCallArgumentSize ((std::int32_t) type)
         || call.send (type, id) != CallResult::done)
        return false;

    if (readReply)
    {
        // The reply is read while call is still in scope, as its data belongs to that call.
        MessageReader in (call.getReplyData(), call.getReplySize());
        readReply (in);
        return ! in.hasFailed();
    }

    return true;
}

//==============================================================================
std::size_t PluginSlaveProcess::handleControlCall (const SharedMemoryChannel::Request& r, char* reply,
                                                   std::size_t capacity, std::int32_t& status)
{
    MessageReader in (r.data, r.size);
    MessageWriter out (reply, capacity);
    const RunningPluginLog::Scope running (r.pluginID);

    if (r.type == HostCall::create)
    {
        in.readCount (0);   // no parameter changes before there is an instance
        const auto xmlText = in.readString();
        const auto rate = in.read<double>();
        const auto block = in.read<std::int32_t>();
        const auto lane = in.read<std::int32_t>();

        juce::PluginDescription d;
        auto xml = SafeXmlParser::parseText (xmlText).xml;

        // Everything is checked before removePlugins(), so a malformed request leaves an instance
        // that already has this id in place. A plug-in that then fails to load does not: the old
        // one is gone by that time.
        if (in.hasFailed() || xml == nullptr || ! d.loadFromXml (*xml) || ! juce::isPositiveAndBelow (lane, SharedMemoryChannel::numParentLanes))
        {
            status = statusBadRequest;
            return 0;
        }

        // Copied out of the lane first: the reply is written over the request.
        removePlugins (r.pluginID);
        juce::String error;
        auto instance = formatManager.createPluginInstance (d, rate, std::max (1, (int) block), error);

        if (instance == nullptr)
        {
            status = childStatusFailed;
            // A failed load still has a reply body: the text of the error, next to the failure
            // status.
            out.writeString (error.isNotEmpty() ? error : juce::String ("The plugin could not be loaded"));
            return out.getSize();
        }

        // The entry for this id was removed above, so adding one keeps the ids in the list unique.
        Plugin::Ptr p (new Plugin (r.pluginID, std::move (instance), lane));
        addPlugin (p);
        writeInstanceInfo (out, describeInstance (*p->instance));
        return out.hasFailed() ? 0 : out.getSize();
    }

    if (r.type == HostCall::destroy)
    {
        removePlugins (r.pluginID);
        return 0;
    }

    auto p = getPlugin (r.pluginID);

    if (p == nullptr)
    {
        status = hostStatusNoPlugin;
        return 0;
    }

    auto& instance = *p->instance;
    p->applyParameterChanges (in);

    switch (r.type)
    {
        case HostCall::prepare:
        {
            const auto rate = in.read<double>();
            // The block size is brought into the range from 1 to maxBlockSize before the plug-in
            // sees it; a request for 0 samples prepares for 1.
            const int block = juce::jlimit (1, HostMessageLimits::maxBlockSize, (int) in.read<std::int32_t>());

            if (in.hasFailed())
                break;

            instance.setRateAndBufferSizeDetails (rate, block);
            instance.prepareToPlay (rate, block);
            // Sized here so that handleProcessCall() normally has nothing to allocate. With 1
            // input and 1 output it gets 2 channels, with 4 inputs and 2 outputs it gets 4.
            p->scratch.setSize (std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() }),
                                block, false, false, true);
            writeInstanceInfo (out, describeInstance (instance));
            return out.hasFailed() ? 0 : out.getSize();
        }

        case HostCall::openEditor:
            // Opened once this call is answered: the window's own calls of the parent
            // must not wait for a parent that is still waiting for this one.
            if (instance.hasEditor())
                juce::MessageManager::callAsync ([this, p] { openEditorWindow (p); });

            return 0;

        case HostCall::closeEditor:         p->editorWindow.reset(); return 0;
        case HostCall::release:             instance.releaseResources(); return 0;
        case HostCall::reset:               instance.reset(); return 0;

        case HostCall::getState:
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            out.writeBlock (state.getData(), state.getSize());

            if (out.hasFailed())
                status = childStatusFailed;

            return out.hasFailed() ? 0 : out.getSize();
        }

        case HostCall::setState:
        {
            std::size_t size = 0;
            const auto* data = in.readBlock (size);

            // JUCE takes the state size as an int, so a larger block is refused rather than cut by
            // the cast below.
            if (in.hasFailed() || size > (std::size_t) std::numeric_limits<int>::max())
                break;

            const juce::MemoryBlock state (data, size);
            // Notifications sent on this thread while the state loads are dropped, because
            // writeValues() reports all the resulting values anyway.
            const juce::ScopedValueSetter<bool> quiet (applyingParentValues, true);
            instance.setStateInformation (state.getData(), (int) state.getSize());
            writeValues (out, *p);
            return out.getSize();
        }

        case HostCall::setProgram:
        {
            const auto index = in.read<std::int32_t>();

            if (in.hasFailed())
                break;

            const juce::ScopedValueSetter<bool> quiet (applyingParentValues, true);
            instance.setCurrentProgram (index);
            writeValues (out, *p);
            return out.getSize();
        }

        case HostCall::getProgramName:
            out.writeString (instance.getProgramName (in.read<std::int32_t>()));
            return out.getSize();

        case HostCall::setProgramName:
        {
            const auto index = in.read<std::int32_t>();
            const auto name = in.readString();

            if (! in.hasFailed())
                instance.changeProgramName (index, name);

            return 0;
        }

        case HostCall::getParameterText:
        {
            const auto index = in.read<std::int32_t>();
            const auto value = in.read<float>();
            const auto maxLength = in.read<std::int32_t>();

            // An index out of range gives an empty string, so the parent still gets a reply it can
            // read. The length passed on is at least 1.
            if (auto* param = instance.getParameters()[index])
                out.writeString (param->getText (value, std::max (1, (int) maxLength)));
            else
                out.writeString ({});

            return out.getSize();
        }

        case HostCall::getParameterValueForText:
        {
            const auto index = in.read<std::int32_t>();
            const auto text = in.readString();

            if (auto* param = instance.getParameters()[index])
                out.write (param->getValueForText (text));
            else
                out.write (0.0f);

            return out.getSize();
        }

        // create and destroy were dealt with before the switch, and process belongs to the other
        // lanes, so here they are refused like an unknown type.
        case HostCall::create:
        case HostCall::destroy:
        case HostCall::process:
        default:
            break;
    }

    status = statusBadRequest;
    return 0;
}

// Request order: parameter changes, channel count, sample count, position, MIDI, then the samples
// channel by channel. Reply order: both counts, audio, MIDI, parameters the plug-in changed,
// latency. The parent must use the same order, as nothing in the stream names its parts.
std::size_t PluginSlaveProcess::handleProcessCall (const SharedMemoryChannel::Request& r, char* reply,
                                                   std::size_t capacity, std::int32_t& status)
{
    const RunningPluginLog::Scope running (r.pluginID);
    auto p = getPlugin (r.pluginID);

    if (p == nullptr)
    {
        status = hostStatusNoPlugin;
        return 0;
    }

    if (r.type != HostCall::process)
    {
        status = statusBadRequest;
        return 0;
    }

    auto& instance = *p->instance;
    MessageReader in (r.data, r.size);
    p->applyParameterChanges (in);

    const int numChannels = in.readCount (HostMessageLimits::maxChannels);
    const int numSamples = in.readCount (HostMessageLimits::maxBlockSize);
    // Set before processBlock(), since this Plugin object is the instance's play head and may be
    // asked for the position while it runs.
    p->position = readPosition (in);
    readMidi (in, p->midi, numSamples);

    // A plug-in must get a buffer with as many channels as its inputs or outputs need, even if
    // fewer were sent. With 2 channels sent to a plug-in with 4 inputs and 2 outputs, total is 4;
    // channels 2 and 3 are silent and only the first 2 go back.
    const int total = std::max ({ numChannels, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 1 });

    if (p->scratch.getNumChannels() < total || p->scratch.getNumSamples() < numSamples)
        p->scratch.setSize (total, std::max (1, numSamples), false, false, true);

    // Refers to the memory of scratch without copying and has exactly numSamples samples, although
    // scratch may be longer.
    juce::AudioBuffer<float> view (p->scratch.getArrayOfWritePointers(), total, numSamples);

    for (int c = 0; c < total; ++c)
    {
        if (c < numChannels)
        {
            if (const auto* samples = in.take ((std::size_t) numSamples * sizeof (float)))
                std::memcpy (view.getWritePointer (c), samples, (std::size_t) numSamples * sizeof (float));
        }
        else
        {
            view.clear (c, 0, numSamples);
        }
    }

    // One test covers all the reads above, so the plug-in never processes a block from a truncated
    // request. Parameter changes at the front have been applied by then.
    if (in.hasFailed())
    {
        status = statusBadRequest;
        return 0;
    }

    try
    {
        // The same lock that JUCE code takes to keep a processor from being called back. It is
        // held for the suspended test and the processing together, so suspension cannot begin
        // between them.
        const juce::ScopedLock callbackLock (instance.getCallbackLock());

        if (instance.isSuspended())
            view.clear();
        else
            instance.processBlock (view, p->midi);
    }
    catch (...)
    {
        // An exception that escaped the call thread would end the whole process and every plug-in
        // in it. Here it fails this block only.
        status = childStatusThrew;
        return 0;
    }

    // Created only now because writing the reply destroys the request, whose samples have been
    // copied to scratch and whose MIDI is in p->midi.
    MessageWriter out (reply, capacity);
    out.write ((std::int32_t) numChannels);
    out.write ((std::int32_t) numSamples);

    for (int c = 0; c < numChannels; ++c)
        out.writeBytes (view.getReadPointer (c), (std::size_t) numSamples * sizeof (float));

    writeMidi (out, p->midi);
    p->writeChangedParameters (out);
    // Sent with each block, so that the parent learns of a latency change without a separate call.
    out.write ((std::int32_t) instance.getLatencySamples());

    // A reply that does not fit is dropped whole instead of being sent cut short.
    if (out.hasFailed())
    {
        status = childStatusFailed;
        return 0;
    }

    return out.getSize();
}

} // namespace quorvelle_engine
