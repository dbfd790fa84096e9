// The application's definitions of the engine's call-outs: the application properties
// store, folders, names and the small helpers over the settings.

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CommandKeyCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

#include "ProcessSingleton.h"
#include "SettingsFileWriter.h"
#include "XdgFolders.h"
#include "QuorvelleApp.h"
#include "../ui/edit/StripWindow.h"
#include "../ui/edit/TrackItemHolder.h"
#include "../ui/mainwindow/EditTab.h"
#include "../ui/mainwindow/MainWindow.h"
#include "../ui/mainwindow/MainWindowContent.h"
#include "../ui/plugins/PluginWindowBase.h"
#include "../ui/mainwindow/ProjectTab.h"
#include "../ui/mainwindow/SettingsTab.h"
#include "../ui/projects/media/MediaListComponent.h"
#include "../ui/widgets/LevelMeterComponent.h"
#include "../ui/PreviewManager.h"
#include "../ui/PreviewVolume.h"
#include "../ui/transport/SafeRecordWindow.h"
#include "../ui/midi/MidiStrip.h"
#include "../ui/propertypanels/DetailComponentHolder.h"
#include "UIInteraction.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <projects/PresetOperations.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <pwd.h>
#include <unistd.h>

namespace
{
    // How long after a change the properties file is written even when nobody asks
    // (the framework's own default delay for property files).
    constexpr int propertiesSaveDelayMs = 3000;

    ProcessSingleton<GlobalFunctions::PropsFileHolder> propsFileHolderSingleton;

    /** Raised each time a properties file is opened; the settings read once are read
        once from each file opened.
    */
    std::atomic<int> propertiesFileOpenings { 0 };

    juce::File createFolderLoggingFailure (const juce::File& folder)
    {
        if (! folder.createDirectory())
            juce::Logger::writeToLog ("Failed to create folder: " + folder.getFullPathName());

        return folder;
    }
}

juce::File getXdgBaseFolder (const char* variable, const char* defaultBelowHome)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultBelowHome);
}

namespace
{
    // The properties in the framework's binary property-file form: the magic number
    // "PROP", the number of values, then each key and value as a UTF-8 string.
    juce::MemoryBlock serialiseValues (const juce::StringPairArray& values)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
        out.writeInt (values.size());

        for (int i = 0; i < values.size(); ++i)
        {
            out.writeString (values.getAllKeys()[i]);
            out.writeString (values.getAllValues()[i]);
        }

        return out.getMemoryBlock();
    }

    juce::MemoryBlock serialiseProperties (juce::PropertiesFile& props)
    {
        return serialiseValues (props.getAllProperties());
    }

    /*  The framework reads a properties file that is not in its binary form as XML, through
        a parser that opens whatever files the document's DOCTYPE names. This program only
        writes the binary form; a file in the XML form (as older versions wrote) is read
        here through the safe parser and rewritten in the binary form, and a file that is
        neither is put aside, before the framework opens it.
    */
    void convertSettingsFileFromXml (const juce::File& f)
    {
        if (! f.existsAsFile() || f.getSize() == 0)
            return;

        {
            juce::FileInputStream in (f);

            if (! in.openedOk())
                return;

            const auto magic = in.readInt();

            if (magic == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P')
                 || magic == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
                return;
        }

        auto parsed = quorvelle_engine::SafeXmlParser::parseFile (f);

        if (parsed.xml != nullptr && parsed.xml->hasTagName ("PROPERTIES"))
        {
            // The framework's XML form: VALUE elements with "name" and either "val" or
            // one child element, which is stored as its text.
            juce::StringPairArray values;

            for (auto* e : parsed.xml->getChildWithTagNameIterator ("VALUE"))
            {
                const auto name = e->getStringAttribute ("name");

                if (name.isEmpty())
                    continue;

                if (auto* child = e->getFirstChildElement())
                    values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
                else
                    values.set (name, e->getStringAttribute ("val"));
            }

            if (replaceFileContentSafely (f, serialiseValues (values)))
            {
                juce::Logger::writeToLog ("Converted settings file to the binary form: " + f.getFullPathName());
                return;
            }
        }

        auto aside = f.getSiblingFile (f.getFileName() + " (unreadable)").getNonexistentSibling (true);
        juce::Logger::writeToLog ("*** ERROR: Could not read settings file: " + f.getFullPathName()
                                   + (parsed.error.isNotEmpty() ? " (" + parsed.error + ")" : juce::String())
                                   + "; it is kept as " + aside.getFullPathName());

        if (! f.moveFileTo (aside))
            juce::Logger::writeToLog ("*** ERROR: Could not move the settings file aside: " + f.getFullPathName());
    }
}

//==============================================================================
/*  The framework's own PropertiesFile::save writes through a temporary file but does
    not check the stream's final flush, so a full disk can leave a short file in place
    of a good one. The file object is therefore told never to save itself; this holder
    writes it (in the same binary form) with a checked write, after a delay following
    each change, on saveSettings and when it is deleted.
*/
struct GlobalFunctions::PropsFileHolder::Pimpl : private juce::ChangeListener,
                                                 private juce::Timer
{
    ~Pimpl() override
    {
        stopTimer();
        close();
    }

    void open (const juce::File& f)
    {
        ++propertiesFileOpenings;

        juce::PropertiesFile::Options options;
        options.applicationName = "Quorvelle";
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        options.millisecondsBeforeSaving = -1;
        options.doNotSave = true;

        convertSettingsFileFromXml (f);
        file = std::make_unique<juce::PropertiesFile> (f, options);
        file->addChangeListener (this);

        if (! file->isValidFile())
            juce::Logger::writeToLog ("*** ERROR: Could not read settings file: " + f.getFullPathName());
    }

    void close()
    {
        if (file != nullptr)
        {
            if (file->needsToBeSaved())
                save();

            file->removeChangeListener (this);
            file.reset();
        }
    }

    bool save()
    {
        CRASH_TRACER;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto path = file->getFile().getFullPathName();
        bool ok;

        {
            // Held for the whole write, so that a change made meanwhile is not marked
            // as saved.
            const juce::ScopedLock sl (file->getLock());
            ok = replaceFileContentSafely (file->getFile(), serialiseProperties (*file));

            if (ok)
                file->setNeedsToBeSaved (false);
        }

        if (ok)
            juce::Logger::writeToLog ("Wrote settings file: " + path);
        else
            juce::Logger::writeToLog ("Failed to write settings file: " + path);

        juce::Logger::writeToLog ("Settings file save took: "
                                   + juce::String (juce::Time::getMillisecondCounterHiRes() - start, 1) + " ms");
        return ok;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        startTimer (propertiesSaveDelayMs);
    }

    void timerCallback() override
    {
        stopTimer();

        if (file != nullptr && file->needsToBeSaved())
            save();
    }

    std::unique_ptr<juce::PropertiesFile> file;
};

GlobalFunctions::PropsFileHolder::PropsFileHolder() : pimpl (std::make_unique<Pimpl>())
{
    pimpl->open (getPreferencesFolder().getChildFile ("Quorvelle.settings"));
}

GlobalFunctions::PropsFileHolder::~PropsFileHolder() = default;

GlobalFunctions::PropsFileHolder& GlobalFunctions::PropsFileHolder::getInstance()
{
    return propsFileHolderSingleton.get ([] { return new PropsFileHolder(); });
}

void GlobalFunctions::PropsFileHolder::deleteInstance()
{
    propsFileHolderSingleton.destroy();
}

juce::PropertiesFile& GlobalFunctions::PropsFileHolder::getPropertiesFile()
{
    return *pimpl->file;
}

void GlobalFunctions::PropsFileHolder::setFile (const juce::File& f)
{
    pimpl->close();
    pimpl->open (f);
}

juce::var GlobalFunctions::getProperty (const juce::String& name, const juce::var& defaultValue)
{
    return PropsFileHolder::getInstance().getPropertiesFile().getValue (name, defaultValue.toString());
}

void GlobalFunctions::setProperty (const juce::String& name, const juce::var& value)
{
    PropsFileHolder::getInstance().getPropertiesFile().setValue (name, value);
}

std::unique_ptr<juce::XmlElement> GlobalFunctions::getXmlProperty (const juce::String& key)
{
    // Read from the settings file like any other outside XML.
    return quorvelle_engine::SafeXmlParser::parseText (PropsFileHolder::getInstance().getPropertiesFile().getValue (key)).xml;
}

void GlobalFunctions::setXmlProperty (const juce::String& key, const juce::XmlElement* element)
{
    PropsFileHolder::getInstance().getPropertiesFile().setValue (key, element);
}

void GlobalFunctions::saveSettings()
{
    PropsFileHolder::getInstance().pimpl->save();
}

//==============================================================================
juce::String getApplicationNameAndVersion()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName() + " " + app->getApplicationVersion();

    return QuorvelleApp::applicationName + juce::String (" ") + QUORVELLE_VERSION_STRING;
}

juce::String getUserName()
{
    auto name = UserSettings::getInstance().getString ("userName").trim();

    if (name.isNotEmpty())
        return name;

    // The full name is the first comma-separated field of the account's GECOS entry.
    std::vector<char> buffer (16384);
    passwd entry {}, *found = nullptr;

    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    {
        if (found->pw_gecos != nullptr)
        {
            name = juce::String::fromUTF8 (found->pw_gecos).upToFirstOccurrenceOf (",", false, false).trim();

            if (name.isNotEmpty())
                return name;
        }

        if (found->pw_name != nullptr)
            return juce::String::fromUTF8 (found->pw_name);
    }

    return juce::SystemStats::getLogonName();
}

juce::File getPreferencesFolder()
{
    // Not File::userApplicationDataDirectory: JUCE 7.0.5 looks XDG_CONFIG_HOME up only
    // in user-dirs.dirs, never in the environment.
    return createFolderLoggingFailure (getXdgBaseFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("Quorvelle"));
}

juce::File getCacheFolder()
{
    return createFolderLoggingFailure (getXdgBaseFolder ("XDG_CACHE_HOME", ".cache").getChildFile ("Quorvelle"));
}

quorvelle_engine::Edit* getActiveEdit()
{
    if (auto* app = QuorvelleApp::getApp())
    {
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* tab = dynamic_cast<EditTab*> (window->getContent().getCurrentTab()))
                if (auto* edit = tab->getEdit())
                    return edit;

        return app->currentEdit;
    }

    return nullptr;
}

quorvelle_engine::Edit* getCurrentEdit()
{
    if (auto* app = QuorvelleApp::getApp())
        return app->currentEdit;

    return nullptr;
}

void showClipboardFeedback (const juce::String& text)
{
    if (auto* app = QuorvelleApp::getApp())
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* tab = dynamic_cast<EditTab*> (window->getContent().getCurrentTab()))
            {
                // Over the tab's properties panel, where the user looks after a copy.
                juce::Component* target = tab->getDetailComponentHolder();

                if (target == nullptr)
                    target = &window->getContent();

                BubbleController::showBubbleMessage (text, target);
            }
}

namespace
{
    // The engine's zoom actions show the snap level in the current edit's edit window.
    const bool snapLevelDisplayInstalled = []
    {
        quorvelle_engine::EngineActions::setSnapLevelDisplay ([] (int milliseconds)
        {
            if (auto* app = QuorvelleApp::getApp())
                if (auto* tab = app->getWindowManager().findEditTabForEdit (getCurrentEdit()))
                    if (auto* window = tab->getStripWindow())
                        window->showQuantiseLevel (milliseconds);
        });

        return true;
    }();

    // Recording starts with every file preview silenced.
    const bool previewStopperInstalled = []
    {
        quorvelle_engine::EngineActions::setPreviewStopper ([]
        {
            if (auto* previews = PreviewManager::getInstanceIfExists())
                previews->stopAll();
        });

        return true;
    }();
}

void resetAllLevelMeterOverloads()
{
    if (auto* meters = LevelMeterComponentManager::getInstanceWithoutCreating())
        for (auto* meter : meters->getMeters())
            meter->requestOverloadClear();
}

bool pasteIntoShownProject()
{
    auto* app = QuorvelleApp::getApp();
    auto* window = app != nullptr ? app->getWindowManager().getFrontWindow() : nullptr;

    if (window == nullptr || dynamic_cast<ProjectTab*> (window->getContent().getCurrentTab()) == nullptr)
        return false;

    auto* list = dynamic_cast<MediaListComponent*> (window->getContent().getProjectTab().getMediaList());

    if (list == nullptr)
        return false;

    list->pasteFromClipboard();
    return true;
}

void showMainScreen (MainScreen screen)
{
    auto* app = QuorvelleApp::getApp();
    auto* window = app != nullptr ? app->getWindowManager().getFrontWindow() : nullptr;

    if (window == nullptr)
        return;

    auto& content = window->getContent();
    auto* current = content.getCurrentTab();

    switch (screen)
    {
        case MainScreen::projects:
            if (dynamic_cast<ProjectTab*> (current) == nullptr)
                content.showWorkspace();
            break;

        case MainScreen::settings:
            if (dynamic_cast<SettingsTab*> (current) == nullptr)
                content.showSettingsPage();
            break;

        case MainScreen::edit:
            if (dynamic_cast<EditTab*> (current) == nullptr)
                content.showTabForEdit();
            break;
    }
}

MidiEditorStrip* getMidiStripFor (quorvelle_engine::AudioTrack* track)
{
    return findMidiStripFor (track);
}

bool keyPressedInHostedPluginWindow (const juce::KeyPress& key)
{
    return PluginWindowBase::keyPressedInHostedWindow (key);
}

bool keyStateChangedInHostedPluginWindow (bool isKeyDown)
{
    return PluginWindowBase::keyStateChangedInHostedWindow (isKeyDown);
}

bool isEditShowingOnScreen (int editInstanceNumber)
{
    return PluginWindowBase::isEditShowing (editInstanceNumber);
}

int getNumCpusToUse()
{
    const int cores = juce::jmax (1, juce::SystemStats::getNumCpus());
    return juce::jlimit (1, cores, (int) GlobalFunctions::getProperty ("cpu", cores));
}

juce::File getLastUsedPath (const juce::String& key, const juce::File& defaultLocation)
{
    auto stored = GlobalFunctions::getProperty ("lastpath_" + key).toString();

    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored))
        return juce::File (stored);

    if (defaultLocation != juce::File())
        return defaultLocation;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void setLastUsedPath (const juce::String& key, const juce::File& f)
{
    GlobalFunctions::setProperty ("lastpath_" + key, f.getFullPathName());
}

namespace
{
    /** True for the first caller with this counter since the properties file now open
        was opened; the counter remembers the opening it was last true for.
    */
    bool isFirstReadOfThisPropertiesFile (std::atomic<int>& openingReadFrom)
    {
        GlobalFunctions::PropsFileHolder::getInstance();   // opens the file if none is open yet
        const auto opening = propertiesFileOpenings.load();
        auto seen = openingReadFrom.load();
        return seen != opening && openingReadFrom.compare_exchange_strong (seen, opening);
    }
}

void loadRemapOnTempoSettings()
{
    static std::atomic<int> openingReadFrom { 0 };

    if (isFirstReadOfThisPropertiesFile (openingReadFrom))
    {
        remapAudioOnTempo            = (bool) GlobalFunctions::getProperty ("remapAudioOnTempo", true);
        remapAutoTempoOnTempo        = (bool) GlobalFunctions::getProperty ("remapAutoTempoOnTempo", true);
        remapMidiOnTempo             = (bool) GlobalFunctions::getProperty ("remapMidiOnTempo", true);
        remapPluginAutomationOnTempo = (bool) GlobalFunctions::getProperty ("remapPluginAutomationOnTempo", false);
    }
}

bool getAlternateTiming()
{
    static std::atomic<int> openingReadFrom { 0 };

    if (isFirstReadOfThisPropertiesFile (openingReadFrom))
        MidiTimingFlag = ! (bool) GlobalFunctions::getProperty ("alternateTiming", false);

    return MidiTimingFlag;
}

namespace
{
    std::atomic<int> middleCOctave { 0 };
    std::once_flag middleCOctaveRead;
}

int getMiddleCOctave()
{
    std::call_once (middleCOctaveRead, []
    {
        middleCOctave = UserSettings::getInstance().getInt ("middleC_Octave", 4);
    });

    return middleCOctave;
}

void setMiddleCOctave (int octave)
{
    std::call_once (middleCOctaveRead, [] {});   // a later getMiddleCOctave keeps this value
    middleCOctave = octave;
}

bool shouldPlayMidiGuideNotes()
{
    return UserSettings::getInstance().getBool ("playMidiGuideNotes", true);
}

bool areBigInputLevelMetersShown()
{
    return TrackItemHolder::isBigInputMeterShown();
}

void setBigInputLevelMetersShown (bool shown)
{
    TrackItemHolder::setBigInputMeterShown (shown);

    if (auto* app = QuorvelleApp::getApp())
        for (auto* window : app->getWindowManager().getMainWindows())
            window->sendLookAndFeelChange();
}

int getCurrentTrackAreaHeight()
{
    // The current edit's own tab: the front window may be showing another page, or
    // another edit's tab, whose area is not the one the current edit's tracks fill.
    if (auto* app = QuorvelleApp::getApp())
        if (auto* tab = app->getWindowManager().findEditTabForEdit (app->currentEdit))
            if (auto* strip = tab->getStripWindow())
                return strip->getTrackAreaBounds().getHeight();

    return 0;
}

//==============================================================================
namespace
{
    /** The one safe-record window, null while none shows. */
    std::unique_ptr<SafeRecordWindow>& safeRecordWindow()
    {
        static std::unique_ptr<SafeRecordWindow> window;
        return window;
    }
}

void GlobalFunctions::SafeRecordDialog::show (quorvelle_engine::TransportControl& transport)
{
    auto& window = safeRecordWindow();

    if (window != nullptr)
        return;

    window = std::make_unique<SafeRecordWindow> (transport);
    UIInteraction::showModelessWindow (*window);
}

void GlobalFunctions::SafeRecordDialog::close (quorvelle_engine::TransportControl& transport)
{
    auto& window = safeRecordWindow();

    if (window == nullptr || &window->transport != &transport)
        return;

    // Deleted once the call that closes it (perhaps a click on its own button) is over.
    window->setVisible (false);
    juce::Component::SafePointer<SafeRecordWindow> closing (window.release());
    juce::MessageManager::callAsync ([closing] { delete closing.getComponent(); });
}

bool GlobalFunctions::SafeRecordDialog::isShowingFor (const quorvelle_engine::TransportControl& transport)
{
    auto& window = safeRecordWindow();
    return window != nullptr && &window->transport == &transport;
}

//==============================================================================
juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> createPreviewVolumeFilter (const quorvelle_engine::AudioFilterCreationInfo& info)
{
    if (info.state.getProperty (ModelIds::type).toString() != PreviewVolumeFilter::xmlTypeName)
        return {};

    juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> filter (new PreviewVolumeFilter (info));
    PreviewVolume::getInstance().applyGainsToFilters();
    return filter;
}

juce::ReferenceCountedObjectPtr<quorvelle_engine::RackFilterType> createNewRackFilterState (int presetNumber, quorvelle_engine::Edit& edit)
{
    // The number is the preset's index in the library, as the chooser's "New from preset"
    // items give it; the copy gets a rack id of its own.
    juce::SharedResourcePointer<PresetLibrary> library;
    const auto preset = library->state.getChild (presetNumber);
    const auto rack = getPluginTreeFromPreset (getFilterTreeFromPreset (preset), true);

    if (! rack.hasType (ModelIds::RACKFILTER))
        return {};

    if (auto* racks = quorvelle_engine::getRackList (edit))
        return racks->getRackTypeForID (createPresetTree (rack));

    return {};
}

// findRackEditorWindowFor lives with the rack editor (ui/plugins/rack/RackEditorWindow.cpp).

//==============================================================================
// The command mapped to a control surface's own key.

bool invokeCommandMappedToKey (const juce::KeyPress& key)
{
    auto* app = QuorvelleApp::getApp();

    if (app == nullptr)
        return false;

    auto& commands = app->getCommandManager();

    if (auto* mappings = commands.getKeyMappings())
    {
        if (const auto id = mappings->findCommandForKeyPress (key); id != 0)
        {
            commands.invoke (juce::ApplicationCommandTarget::InvocationInfo (id), true);
            return true;
        }
    }

    return false;
}
