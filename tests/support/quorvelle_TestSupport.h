#pragma once

#include <gtest/gtest.h>
#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class AudioFilter; struct AudioFilterCreationInfo; class AudioTrack; class Edit; class RackFilterType; class SelectionManager; class TransportControl; }
class MidiEditorStrip;

#include <algorithm>
#include <functional>
#include <deque>
#include <string>
#include <vector>

namespace quorvelle_test
{

/** Runs the message loop (the test thread is the message thread) for the given time,
    so that timers, asynchronous updates and posted calls are delivered.
*/
void pumpMessageLoop (int milliseconds);

/** Runs the message loop until the condition holds or the time-out passes; returns the
    condition's last answer.
*/
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** Runs the message loop until no message has come for the given time (timers due
    within it are delivered too), and returns the milliseconds spent running messages:
    the time the message thread was busy, without the waits between them.
*/
double runMessagesUntilQuiet (int quietMilliseconds);

/** A reader of the file in the given format, or null when the file cannot be opened or
    is not of that format (a missing file fails the test's checks instead of crashing it).
*/
std::unique_ptr<juce::AudioFormatReader> createReaderFor (juce::AudioFormat&, const juce::File&);

/** Installs itself as the current logger while it exists (restoring the one before it
    afterwards) and keeps every line; lines may arrive from any thread.
*/
struct CapturingLogger  : public juce::Logger
{
    CapturingLogger()            { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override  { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& m) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (m);
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    bool contains (const juce::String& text) const
    {
        return containsFrom (0, text);
    }

    /** Whether a line from that index on (a count of lines taken earlier) holds the text. */
    bool containsFrom (int firstLine, const juce::String& text) const
    {
        const auto lines = getLines();

        for (int i = std::max (0, firstLine); i < lines.size(); ++i)
            if (lines[i].contains (text))
                return true;

        return false;
    }

    bool hasLineStartingWith (const juce::String& start) const
    {
        for (auto& l : getLines())
            if (l.startsWith (start))
                return true;

        return false;
    }

    juce::StringArray lines;   // read directly only while no other thread logs
    juce::CriticalSection lock;
    juce::Logger* previous = nullptr;
};

/** A folder of its own for one test, deleted when the object goes. */
struct ScopedTempFolder
{
    ScopedTempFolder();
    ~ScopedTempFolder();
    juce::File folder;
};

/** Takes the MP3 encoder out of the format manager, where the first use of MP3 installs
    it for the rest of the process, when it is made and again when it goes: a test that
    uses or checks for the encoder finds it as a fresh process would.
*/
struct ScopedNoMp3Encoder
{
    ScopedNoMp3Encoder();
    ~ScopedNoMp3Encoder();
};

/** For a test of something that holds its state for the whole process (a registry that
    is deleted for good, a message logged once a process): runs the current test alone in
    a new process of this test binary and expects it to pass there. Returns true in that
    new process, where the test then makes its checks; false in the calling process.
*/
bool runsInAProcessOfItsOwn();

/** Bytes the heap has handed out and not taken back, over all threads: the C library's
    totals (arena and mmap chunks), or in a build with AddressSanitizer, whose allocator
    stands in for the C library's (whose totals then read zero), that allocator's.
*/
size_t heapBytesInUse();

/** A file of the tests' data folder (tests/data of the source tree), by its path there. */
juce::File getTestDataFile (const juce::String& relativePath);

/** What the engine's stand-in call-outs were asked to show, and the answers they give.
    Engine tests queue answers here and read back titles and texts.
*/
struct TestCallouts
{
    static TestCallouts& get();

    void reset();

    struct Question { juce::String title, message, button1, button2, button3; };

    std::deque<int> yesNoCancelAnswers;   // popped by showYesNoCancelBoxAsync (0 when empty) and
                                          // showOkCancelBoxAsync (1 is OK; cancel when empty)
    juce::Array<Question> questionsAsked;
    std::deque<bool> toggleAnswers;       // the tick box state showDeleteFilesQuestion hands back
    juce::StringArray warningsShown;      // "title: message" of each warning box
    std::deque<juce::File> filesToChoose;  // popped by chooseFileToSave (cancel when empty)
    struct FileRequest { juce::String title; juce::File initialFile; juce::String patterns; };
    juce::Array<FileRequest> fileRequests;
    juce::StringArray bubbleErrors;
    struct Bubble { juce::String text; juce::Component* target = nullptr; };
    juce::Array<Bubble> bubblesShown;     // BubbleController::showBubbleMessage's texts and targets
    std::deque<int> menuAnswers;          // popped by showPopupMenuAtMouse (dismissed when empty)
    std::vector<juce::PopupMenu> menusShown;
    struct MenuTarget { juce::Component* target = nullptr; int minimumWidth = 0; };
    std::vector<MenuTarget> menuTargets;  // per menu shown: what it hung from (null: at the mouse)
    juce::StringArray informationShown;   // "title: message" of each information box
    std::deque<juce::String> textAnswers; // popped by askForText (cancel when empty)
    std::deque<int> choiceAnswers;        // popped by askForChoice (cancel when empty)
    juce::Array<juce::StringArray> choicesOffered;
    int numCpus = 4;
    quorvelle_engine::Edit* activeEdit = nullptr;   // what getActiveEdit answers
    quorvelle_engine::Edit* currentEdit = nullptr;  // what getCurrentEdit answers
    quorvelle_engine::SelectionManager* currentSelectionManager = nullptr;   // what getCurrentSelectionManager answers
    juce::StringArray clipboardFeedback;            // texts given to showClipboardFeedback
    int overloadResets = 0;                         // calls of resetAllLevelMeterOverloads
    juce::Array<int> screensShown;                  // the MainScreen values given to showMainScreen
    MidiEditorStrip* midiStrip = nullptr;           // what getMidiStripFor answers
    juce::Array<quorvelle_engine::AudioTrack*> midiStripTracksAsked;
    juce::Array<juce::KeyPress> hostedWindowKeys;   // keys given to keyPressedInHostedPluginWindow
    bool hostedWindowKeyAnswer = false;             // and its answer
    juce::Array<bool> hostedWindowKeyStates;        // flags given to keyStateChangedInHostedPluginWindow
    bool hostedWindowKeyStateAnswer = false;
    juce::Array<int> editsShowing;                  // instance numbers isEditShowingOnScreen answers true for
    const quorvelle_engine::TransportControl* safeRecordDialogFor = nullptr;   // the transport whose safe-record window shows
    int safeRecordDialogsShown = 0;                 // windows opened by GlobalFunctions::SafeRecordDialog::show

    /** What createPreviewVolumeFilter answers (null when empty), and the types it was asked about. */
    std::function<juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> (const quorvelle_engine::AudioFilterCreationInfo&)> previewVolumeFilterMaker;
    juce::StringArray previewVolumeTypesAsked;

    /** What createNewRackFilterState answers (null when empty), and the preset numbers asked for. */
    std::function<juce::ReferenceCountedObjectPtr<quorvelle_engine::RackFilterType> (int, quorvelle_engine::Edit&)> rackPresetMaker;
    juce::Array<int> rackPresetsAsked;

    /** The rack type whose editor is open, and its selection manager (findRackEditorWindowFor). */
    const quorvelle_engine::RackFilterType* rackInEditor = nullptr;
    quorvelle_engine::SelectionManager* rackEditorSelection = nullptr;
};

/** Base fixture: gives each test fresh in-memory settings and stand-in call-outs. */
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

/** Fixture with a new, empty edit, made after the stand-in call-outs are reset and
    deleted before they are reset again.
*/
class EditTest : public EngineTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<quorvelle_engine::Edit> edit;
};

/** Gives an environment variable another value for the object's lifetime, and puts the
    old one back. Only a variable that the test main puts in the environment before any
    thread starts (HOME, the XDG folders, DISPLAY, the JACK variables, TMPDIR) is given one:
    replacing a value leaves the environment's array where it is, while adding a variable
    (or taking one away and adding it again) moves the array and frees the old one under
    any thread reading it. A variable the environment lacks fails the test and is left
    alone. An empty value is what a missing variable reads as wherever these are read.
*/
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const juce::String& value);
    ~ScopedEnvironmentVariable();

private:
    const char* name;
    std::string previous;
    bool replaced = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

} // namespace quorvelle_test
