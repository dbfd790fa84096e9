// The stand-in call-outs that engine tests link in place of the application: settings
// live in a properties file inside the test's own home folder, user settings in
// memory, and whatever would be shown to the user is recorded in TestCallouts.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_CommandKeyCallouts.h>
#include "quorvelle_TestCommandKeys.h"
#include "quorvelle_TestPluginChooser.h"
#include "quorvelle_TestEditWindow.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

#include <array>

using quorvelle_test::TestCallouts;

namespace
{
    // Guards the two bubble lists of TestCallouts, bubbleErrors and bubblesShown. The other
    // records are added to without a lock.
    std::mutex bubbleLock;

    /** The first queued answer, taken out of the queue, or the given one when it is empty. */
    template <typename T>
    T takeAnswer (std::deque<T>& queue, T whenEmpty)
    {
        // Each caller passes the answer that stands for a test which queued nothing, so an
        // unexpected question never blocks the test.
        if (queue.empty())
            return whenEmpty;

        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }

    juce::PropertiesFile::Options propertyOptions()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsBinary;
        // A negative time turns off saving by timer: changes reach the disk on a save call or when
        // the PropertiesFile is destroyed.
        o.millisecondsBeforeSaving = -1;
        return o;
    }
}

//==============================================================================
struct GlobalFunctions::PropsFileHolder::Pimpl
{
    std::unique_ptr<juce::PropertiesFile> file;
};

GlobalFunctions::PropsFileHolder::PropsFileHolder() : pimpl (std::make_unique<Pimpl>())
{
    // The path is worked out once, when the holder is first used. A test's home folder must be set
    // up before then, since a later change of it is not followed.
    setFile (getPreferencesFolder().getChildFile ("Quorvelle.settings"));
}

GlobalFunctions::PropsFileHolder::~PropsFileHolder() = default;

GlobalFunctions::PropsFileHolder& GlobalFunctions::PropsFileHolder::getInstance()
{
    static PropsFileHolder holder;
    return holder;
}

juce::PropertiesFile& GlobalFunctions::PropsFileHolder::getPropertiesFile()
{
    // The reference lasts only until the next setFile or deleteInstance, which replace the object.
    return *pimpl->file;
}

void GlobalFunctions::PropsFileHolder::setFile (const juce::File& f)
{
    // The new object reads the file before the old one is destroyed, and the old one writes its
    // unsaved values as it goes. When both are on the same file, unsaved values must be saved
    // first, or the new object would not have them.
    pimpl->file = std::make_unique<juce::PropertiesFile> (f, propertyOptions());
}

// The holder itself is a static object and lives on; only its PropertiesFile is replaced.
void GlobalFunctions::PropsFileHolder::deleteInstance()
{
    // Writes what is unsaved now, while the test's home folder still exists, and starts
    // again from the file on disk, as a fresh holder would.
    auto& holder = getInstance();
    // A copy, because setFile destroys the object this comes from.
    const auto f = holder.getPropertiesFile().getFile();
    holder.getPropertiesFile().saveIfNeeded();
    holder.setFile (f);
}

juce::var GlobalFunctions::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    // The answer is text whether it was stored or is the default: a default of 3 comes back as
    // "3", and a stored true as "1".
    return PropsFileHolder::getInstance().getPropertiesFile().getValue (name, defaultValue.toString());
}

void GlobalFunctions::setProperty (const juce::String& name, const juce::var& value)
{
    PropsFileHolder::getInstance().getPropertiesFile().setValue (name, value);
}

std::unique_ptr<juce::XmlElement> GlobalFunctions::getXmlProperty (const juce::String& key)
{
    // Parsed afresh from the stored text at each call, so the caller owns the result and changes
    // to it do not reach the settings.
    return quorvelle_engine::SafeXmlParser::parseText (PropsFileHolder::getInstance().getPropertiesFile().getValue (key)).xml;
}

void GlobalFunctions::setXmlProperty (const juce::String& key, const juce::XmlElement* e)
{
    // The element is stored as text, so the caller keeps ownership of it.
    PropsFileHolder::getInstance().getPropertiesFile().setValue (key, e);
}

void GlobalFunctions::saveSettings()
{
    auto& f = PropsFileHolder::getInstance().getPropertiesFile();

    // Writes even when nothing has changed. A failure is only logged; the caller is not told.
    if (f.save())
        juce::Logger::writeToLog ("Wrote settings file: " + f.getFile().getFullPathName());
    else
        juce::Logger::writeToLog ("Failed to write settings file: " + f.getFile().getFullPathName());
}

//==============================================================================
struct UserSettings::Pimpl
{
    // Guards the values and the elements with their names. The unsaved flag and the view options
    // are used without it.
    mutable std::mutex lock;
    juce::NamedValueSet values;
    // Runs parallel to elementNames: the element at an index belongs to the name at that index, so
    // both must be changed together.
    juce::OwnedArray<juce::XmlElement> elements;
    juce::StringArray elementNames;
    // Only save() and setNeedsSaving() change this. Setting a value does not mark the settings as
    // unsaved.
    bool unsaved = false;

    // The application's view option defaults, so that engine code reads the same.
    std::array<bool, UserSettings::numViewOptions> viewOptions
        {{ true, true, true, true, true, false, true, false, false, false, false, false, true, false }};
};

UserSettings::UserSettings() : pimpl (std::make_unique<Pimpl>()) {}
UserSettings::~UserSettings() = default;

UserSettings& UserSettings::getInstance()
{
    static UserSettings settings;
    return settings;
}

// A stored value comes back as text, but the default comes back with the type it was given. The
// typed getters below go through toString() so that both read the same.
juce::var UserSettings::getValue (const juce::String& name, const juce::var& def) const
{
    std::lock_guard<std::mutex> l (pimpl->lock);
    if (auto* v = pimpl->values.getVarPointer (juce::Identifier (name)))
        return v->toString();
    return def;
}

juce::String UserSettings::getString (const juce::String& name, const juce::String& def) const
{
    return getValue (name, def).toString();
}

bool UserSettings::getBool (const juce::String& name, bool def) const
{
    // The text is read as a number, so a stored "1" is true and a stored "true" is false. The
    // default is put in the same form first.
    return getValue (name, def ? "1" : "0").toString().getIntValue() != 0;
}

int UserSettings::getInt (const juce::String& name, int def) const
{
    return getValue (name, def).toString().getIntValue();
}

double UserSettings::getDouble (const juce::String& name, double def) const
{
    return getValue (name, def).toString().getDoubleValue();
}

void UserSettings::setValue (const juce::String& name, const juce::var& value)
{
    // Everything passes through setString, so the store holds nothing but text.
    setString (name, value.toString());
}

void UserSettings::setString (const juce::String& name, const juce::String& value)
{
    std::lock_guard<std::mutex> l (pimpl->lock);
    pimpl->values.set (juce::Identifier (name), value);
}

void UserSettings::setSettingElement (const juce::String& name, const juce::XmlElement& element)
{
    std::lock_guard<std::mutex> l (pimpl->lock);
    // Names of elements match whatever their case, unlike the names of plain values, which are
    // Identifiers and differ by case.
    const int index = pimpl->elementNames.indexOf (name, true);

    if (index >= 0)
    {
        // Setting the slot deletes the element that was there, and with it any pointer
        // getSettingElement gave out for this name.
        pimpl->elements.set (index, new juce::XmlElement (element));
    }
    else
    {
        pimpl->elementNames.add (name);
        pimpl->elements.add (new juce::XmlElement (element));
    }
}

const juce::XmlElement* UserSettings::getSettingElement (const juce::String& name) const
{
    std::lock_guard<std::mutex> l (pimpl->lock);
    const int index = pimpl->elementNames.indexOf (name, true);
    // The element stays owned by the store. The pointer lasts until the name is set again or
    // replaceXml clears everything.
    return index >= 0 ? pimpl->elements[index] : nullptr;
}

// Nothing is written; only the flag is cleared.
void UserSettings::save()                                  { pimpl->unsaved = false; }
// Another file means other settings, so the store is emptied. The file is neither read nor
// remembered.
void UserSettings::setFile (const juce::File&)             { replaceXml ({}); }
juce::File UserSettings::getFile() const                   { return {}; }
bool UserSettings::needsSaving() const                     { return pimpl->unsaved; }
void UserSettings::setNeedsSaving (bool b)                 { pimpl->unsaved = b; }
void UserSettings::readCachedOptions()                     {}

std::unique_ptr<juce::XmlElement> UserSettings::getXml() const
{
    // Holds none of the stored values.
    return std::make_unique<juce::XmlElement> ("USERSETTINGS");
}

// The given document is dropped unread and the store emptied. The view options, the unsaved flag
// and the side panel position keep their values, so a test that changes those has to put them
// back.
void UserSettings::replaceXml (std::unique_ptr<juce::XmlElement>)
{
    std::lock_guard<std::mutex> l (pimpl->lock);
    pimpl->values.clear();
    pimpl->elements.clear();
    pimpl->elementNames.clear();
}

bool UserSettings::getViewOption (int index) const
{
    // An index out of range reads as off, and setViewOption ignores one.
    return juce::isPositiveAndBelow (index, (int) numViewOptions) && pimpl->viewOptions[(size_t) index];
}

void UserSettings::setViewOption (int index, bool b)
{
    if (juce::isPositiveAndBelow (index, (int) numViewOptions))
        pimpl->viewOptions[(size_t) index] = b;
}

void UserSettings::setSidePanelPosition (int p)
{
    // The member and the stored text are set together. replaceXml clears the text only.
    sidePanelPosition = p;
    setString ("sidePanelPosition", juce::String (p));
}

//==============================================================================
juce::String getApplicationNameAndVersion()   { return "Quorvelle 0.1.0"; }
juce::String getUserName()                    { return UserSettings::getInstance().getString ("userName", "tester"); }

juce::File getPreferencesFolder()
{
    auto f = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quorvelle");
    // Made at each call, so the folder is there for the caller even if a test has deleted it in
    // between.
    f.createDirectory();
    return f;
}

juce::File getCacheFolder()
{
    auto f = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", "/tmp")).getChildFile ("Quorvelle");
    f.createDirectory();
    return f;
}

void showBubbleMessageError (const juce::String& text)
{
    std::lock_guard<std::mutex> l (bubbleLock);
    TestCallouts::get().bubbleErrors.add (text);
}

// Returns at once with the next queued answer, or 0 when there is none. An empty button text is
// recorded as the default label, so a test compares what a user would read.
int showYesNoCancelBoxAsync (const juce::String& title, const juce::String& message,
                             const juce::String& b1, const juce::String& b2, const juce::String& b3)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message,
                            b1.isEmpty() ? "Yes" : b1, b2.isEmpty() ? "No" : b2, b3.isEmpty() ? "Cancel" : b3 });
    return takeAnswer (c.yesNoCancelAnswers, 0);
}

juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                             const juce::String& patterns)
{
    auto& c = TestCallouts::get();
    c.fileRequests.add ({ title, initialFile, patterns });
    // An empty file, which the caller gets when none is queued, stands for a cancelled chooser.
    return takeAnswer (c.filesToChoose, juce::File());
}

bool showOkCancelBoxAsync (const juce::String& title, const juce::String& message,
                           const juce::String& ok, const juce::String& cancel)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message, ok.isEmpty() ? "OK" : ok, cancel.isEmpty() ? "Cancel" : cancel, {} });
    // Only a 1 counts as OK; 2, or nothing queued, gives false. All the button questions here draw
    // on this one queue, so a test must queue its answers in the order in which the questions
    // come.
    return takeAnswer (c.yesNoCancelAnswers, 0) == 1;
}

bool askQuestion (const juce::String& title, const juce::String& message,
                  const juce::String& button1, const juce::String& button2)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message, button1, button2, {} });
    return takeAnswer (c.yesNoCancelAnswers, 0) == 1;
}

void showWarningMessageBox (const juce::String& title, const juce::String& message)
{
    TestCallouts::get().warningsShown.add (title + ": " + message);
}

int showPopupMenuAtMouse (const juce::PopupMenu& menu)
{
    auto& c = TestCallouts::get();
    c.menusShown.push_back (menu);
    // One target is added for each menu, so the two lists keep the same indexes. A null target
    // marks a menu shown at the mouse.
    c.menuTargets.push_back ({ nullptr, 0 });
    return takeAnswer (c.menuAnswers, 0);
}

int showPopupMenuAttachedTo (const juce::PopupMenu& menu, juce::Component& target, int minimumWidth)
{
    auto& c = TestCallouts::get();
    c.menusShown.push_back (menu);
    // Only the pointer is kept. The component may be gone by the time a test looks, so it should
    // be compared and not used.
    c.menuTargets.push_back ({ &target, minimumWidth });
    return takeAnswer (c.menuAnswers, 0);
}

void showInformationMessageBox (const juce::String& title, const juce::String& message)
{
    TestCallouts::get().informationShown.add (title + ": " + message);
}

bool askForText (const juce::String& title, const juce::String& message, const juce::String& fieldName,
                 const juce::String& fieldLabel, juce::String& text)
{
    auto& c = TestCallouts::get();
    // Recorded before text is overwritten, so the last entry is the text the field was first
    // filled with.
    c.questionsAsked.add ({ title, message, fieldName, fieldLabel, text });

    // With nothing queued the question counts as cancelled and text is left as it was. takeAnswer
    // would not do here, since an empty text is also a possible answer.
    if (c.textAnswers.empty())
        return false;

    text = c.textAnswers.front();
    c.textAnswers.pop_front();
    return true;
}

int askForChoice (const juce::String& title, const juce::String& message, const juce::StringArray& choices)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message, "OK", "Cancel", {} });
    c.choicesOffered.add (choices);
    return takeAnswer (c.choiceAnswers, 0);
}

int showDeleteFilesQuestion (const juce::String& title, const juce::String& message, bool& deleteSourceFiles)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message, "OK", "Cancel", {} });
    // Taken and set even when the answer below is a refusal, so each call uses up one toggle
    // answer if there is one.
    deleteSourceFiles = takeAnswer (c.toggleAnswers, false);
    // The result is 1 or 2 and nothing else: a queued 1 gives 1, while 3 or an empty queue gives
    // 2.
    return takeAnswer (c.yesNoCancelAnswers, 2) == 1 ? 1 : 2;
}

int askForMultipleFilePlacement (const juce::String& title, const juce::String& message, bool& snapToBWav)
{
    auto& c = TestCallouts::get();
    c.questionsAsked.add ({ title, message, "One track", "Separate tracks", {} });
    snapToBWav = takeAnswer (c.toggleAnswers, false);
    // Turns a button number into a placement: button 2, "Separate tracks", gives 1, and button 1
    // or an empty queue gives 0.
    return takeAnswer (c.yesNoCancelAnswers, 1) == 2 ? 1 : 0;
}

juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> showPluginSelectionPopup (int mode, quorvelle_engine::Edit& edit)
{
    // The mode is noted even when no chooser is set and null is returned.
    quorvelle_test::TestPluginChooser::modesAsked().add (mode);
    auto& answer = quorvelle_test::TestPluginChooser::answer();
    return answer != nullptr ? answer (mode, edit) : nullptr;
}

quorvelle_test::TestPluginChooser::Answer& quorvelle_test::TestPluginChooser::answer()
{
    // A static inside the function exists from its first use on, whatever the order in which the
    // statics of other source files are made.
    static Answer a;
    return a;
}

juce::Array<int>& quorvelle_test::TestPluginChooser::modesAsked()
{
    static juce::Array<int> modes;
    return modes;
}

void quorvelle_test::TestPluginChooser::reset()
{
    answer() = nullptr;
    modesAsked().clear();
}

quorvelle_engine::Edit* getActiveEdit()   { return TestCallouts::get().activeEdit; }
quorvelle_engine::Edit* getCurrentEdit()  { return TestCallouts::get().currentEdit; }
quorvelle_engine::SelectionManager* getCurrentSelectionManager()   { return TestCallouts::get().currentSelectionManager; }
void showClipboardFeedback (const juce::String& text)   { TestCallouts::get().clipboardFeedback.add (text); }
void resetAllLevelMeterOverloads()   { ++TestCallouts::get().overloadResets; }
void showMainScreen (MainScreen screen)   { TestCallouts::get().screensShown.add ((int) screen); }
bool pasteIntoShownProject()               { return false; }

MidiEditorStrip* getMidiStripFor (quorvelle_engine::AudioTrack* track)
{
    auto& c = TestCallouts::get();
    // Tracks are noted in the order asked, null ones too; the same strip is answered for each.
    c.midiStripTracksAsked.add (track);
    return c.midiStrip;
}

juce::Array<juce::KeyPress> quorvelle_test::TestCommandKeys::offered;
juce::Array<int> quorvelle_test::TestCommandKeys::mapped;

bool invokeCommandMappedToKey (const juce::KeyPress& key)
{
    quorvelle_test::TestCommandKeys::offered.add (key);
    // Only the key code is compared, so a mapped key matches with any modifiers held. No command
    // is run.
    return quorvelle_test::TestCommandKeys::mapped.contains (key.getKeyCode());
}


bool keyPressedInHostedPluginWindow (const juce::KeyPress& key)
{
    auto& c = TestCallouts::get();
    c.hostedWindowKeys.add (key);
    return c.hostedWindowKeyAnswer;
}

bool keyStateChangedInHostedPluginWindow (bool isKeyDown)
{
    auto& c = TestCallouts::get();
    c.hostedWindowKeyStates.add (isKeyDown);
    return c.hostedWindowKeyStateAnswer;
}

bool isEditShowingOnScreen (int editInstanceNumber)
{
    return TestCallouts::get().editsShowing.contains (editInstanceNumber);
}

int getNumCpusToUse()   { return TestCallouts::get().numCpus; }

void GlobalFunctions::SafeRecordDialog::show (quorvelle_engine::TransportControl& t)
{
    auto& c = TestCallouts::get();

    // One dialog at a time: a second show, for this transport or another, changes nothing and is
    // not counted.
    if (c.safeRecordDialogFor == nullptr)
    {
        c.safeRecordDialogFor = &t;
        ++c.safeRecordDialogsShown;
    }
}

void GlobalFunctions::SafeRecordDialog::close (quorvelle_engine::TransportControl& t)
{
    auto& c = TestCallouts::get();

    // Only the transport the dialog is up for can close it, so a late close from another one
    // leaves it open.
    if (c.safeRecordDialogFor == &t)
        c.safeRecordDialogFor = nullptr;
}

juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createPreviewVolumeFilter (const quorvelle_engine::AudioFilterCreationInfo& info)
{
    auto& c = TestCallouts::get();
    c.previewVolumeTypesAsked.add (info.state.getProperty ("type").toString());
    // The requested type is recorded either way; without a maker the caller gets null.
    return c.previewVolumeFilterMaker ? c.previewVolumeFilterMaker (info) : nullptr;
}

juce::ReferenceCountedObjectPtr<quorvelle_engine::RackFilterType> createNewRackFilterState (int presetNumber, quorvelle_engine::Edit& edit)
{
    auto& c = TestCallouts::get();
    c.rackPresetsAsked.add (presetNumber);
    return c.rackPresetMaker ? c.rackPresetMaker (presetNumber, edit) : nullptr;
}

quorvelle_engine::SelectionManager* findRackEditorWindowFor (quorvelle_engine::RackFilterType& rack)
{
    auto& c = TestCallouts::get();
    // Matched by address, so an equal copy of the rack does not count.
    return c.rackInEditor == &rack ? c.rackEditorSelection : nullptr;
}

bool GlobalFunctions::SafeRecordDialog::isShowingFor (const quorvelle_engine::TransportControl& t)
{
    return TestCallouts::get().safeRecordDialogFor == &t;
}

juce::File getLastUsedPath (const juce::String& key, const juce::File& def)
{
    auto stored = GlobalFunctions::getProperty ("lastpath_" + key).toString();

    // A stored path is used if it is absolute, without a check that it exists. Otherwise def is
    // taken, and if that is empty too, the documents folder.
    if (juce::File::isAbsolutePath (stored))
        return juce::File (stored);

    return def != juce::File() ? def : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void setLastUsedPath (const juce::String& key, const juce::File& f)
{
    GlobalFunctions::setProperty ("lastpath_" + key, f.getFullPathName());
}

// Tests set the flags directly; reading them from the properties is the application's.
void loadRemapOnTempoSettings()   {}
bool getAlternateTiming()         { return MidiTimingFlag; }

namespace { std::atomic<int> testMiddleCOctave { 4 }; }
int getMiddleCOctave()            { return testMiddleCOctave; }
void setMiddleCOctave (int o)     { testMiddleCOctave = o; }

// On unless a test turns it off. EngineTest::SetUp clears the user settings, which brings it back
// on.
bool shouldPlayMidiGuideNotes()   { return UserSettings::getInstance().getBool ("playMidiGuideNotes", true); }

bool quorvelle_test::TestEditWindow::bigInputMetersShown = false;
int quorvelle_test::TestEditWindow::trackAreaHeight = 0;

bool areBigInputLevelMetersShown()              { return quorvelle_test::TestEditWindow::bigInputMetersShown; }
void setBigInputLevelMetersShown (bool shown)   { quorvelle_test::TestEditWindow::bigInputMetersShown = shown; }
int getCurrentTrackAreaHeight()                 { return quorvelle_test::TestEditWindow::trackAreaHeight; }

// Bubbles have nowhere to go in engine tests: their texts and targets are kept.
void BubbleController::showBubbleMessage (const juce::String& text, juce::Component* target, juce::Rectangle<int>, int)
{
    // The same lock as in showBubbleMessageError. The area and the last argument are not recorded.
    std::lock_guard<std::mutex> l (bubbleLock);
    TestCallouts::get().bubblesShown.add ({ text, target });
}
void hideBubbleMessage() {}

// Runs the job's body on the calling thread; a job asked to stop counts as cancelled.
bool runTaskWithProgressBar (juce::Component*, quorvelle_engine::ThreadPoolJobWithProgress& job)
{
    // The body runs at least once, even for a job already asked to stop, and again for as long as
    // it asks for that. A job that always asks and is never stopped would not return.
    while (job.runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain && ! job.shouldExit())
        juce::Thread::sleep (1);

    return ! job.shouldExit();
}

//==============================================================================
namespace quorvelle_test
{
    namespace
    {
        /** The test after which a device manager was still there, once its fixture had
            gone; empty while none was.
        */
        std::string deviceManagerLeftBy;

        /** Looks for a device manager that outlived its test. */
        struct LeftStateWatcher  : public ::testing::EmptyTestEventListener
        {
            void OnTestEnd (const ::testing::TestInfo& info) override
            {
                // The first test to leave one is kept, since the manager may still be there after
                // the tests that follow. The name stays until the next EngineTest::SetUp reports
                // it.
                if (quorvelle_engine::DeviceManager::getInstanceIfExists() != nullptr && deviceManagerLeftBy.empty())
                    deviceManagerLeftBy = std::string (info.test_suite_name()) + "." + info.name();
            }
        };

        // The constant is there for its initialiser, which adds the watcher before main runs.
        // GoogleTest owns the listener from then on and deletes it.
        [[maybe_unused]] const bool watcherAdded = []
        {
            ::testing::UnitTest::GetInstance()->listeners().Append (new LeftStateWatcher());
            return true;
        }();
    }

    void EngineTest::SetUp()
    {
        // A device manager serves as the process's instance while it lives: one left by an
        // earlier test would take the place of this test's own.
        EXPECT_TRUE (deviceManagerLeftBy.empty()) << "a device manager was left by " << deviceManagerLeftBy;
        // Cleared so that one leftover is reported once. If the manager is still alive when this
        // test ends, the watcher records it again under this test's name.
        deviceManagerLeftBy.clear();

        TestCallouts::get().reset();
        quorvelle_test::TestPluginChooser::reset();
        GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile().clear();
        // The user settings of earlier tests (custom controllers among them) are not this one's.
        UserSettings::getInstance().replaceXml ({});
    }

    void EngineTest::TearDown()
    {
        // Reset after the test as well as before, so that no answer function or pointer that
        // refers to the test's own objects is left for later code to use.
        TestCallouts::get().reset();
        quorvelle_test::TestPluginChooser::reset();
    }

    void EditTest::SetUp()
    {
        // Comes first, so that the edit is created with cleared settings and call-outs.
        EngineTest::SetUp();
        edit = quorvelle_engine::Edit::createNewEdit();
        // A fatal failure here keeps the test body from running with a null edit.
        ASSERT_NE (edit, nullptr);
    }

    void EditTest::TearDown()
    {
        // The edit goes first, while the test's call-out answers are still in place for anything
        // it asks as it is destroyed.
        edit.reset();
        EngineTest::TearDown();
    }
}
