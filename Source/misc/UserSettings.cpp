// The per-user settings store "CurrentUserSettings.qvlsettings": an XML document with
// the root "USERSETTINGS" whose SETTING children (attribute "name", matched ignoring
// case) each hold one child, a STRING element with a "value" attribute or a stored
// element.

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/audio_files/quorvelle_Thumbnail.h>

#include "ProcessSingleton.h"
#include "SettingsFileWriter.h"

#include <array>

namespace
{
    ProcessSingleton<UserSettings> userSettingsSingleton;

    // The file is written this long after the last change, and at shutdown.
    constexpr int saveDelayMs = 2000;

    const char* const rootTag      = "USERSETTINGS";
    const char* const settingTag   = "SETTING";
    const char* const stringTag    = "STRING";
    const char* const nameAttrib   = "name";
    const char* const valueAttrib  = "value";

    struct ViewOptionInfo
    {
        const char* name;   // null: no stored name
        bool defaultValue;
    };

    const std::array<ViewOptionInfo, UserSettings::numViewOptions> viewOptionInfo
    {{
        { "waveformsVisible",            true },
        { "hiResWaveforms",              true },
        { "clipNamesVisible",            true },
        { "midiCCVisible",               true },
        { "canScrollOverMidiClips",      true },
        { "canScrollOverClips",          false },
        { "needShiftMouseWheelToScroll", true },
        { "timelineScrubbing",           false },
        { "scrollTracksWhenDragging",    false },
        { "autoHideNoteAutomation",      false },
        { "waveformMarkersVisible",      false },
        { nullptr,                       false },
        { "autoshowPanels",              true },
        { "highlightLFODestinations",    false },
    }};

    std::unique_ptr<juce::XmlElement> createEmptyRoot()
    {
        return std::make_unique<juce::XmlElement> (rootTag);
    }
}

//==============================================================================
struct UserSettings::Pimpl : private juce::Timer
{
    explicit Pimpl (UserSettings& o) : owner (o)
    {
        for (size_t i = 0; i < viewOptions.size(); ++i)
            viewOptions[i] = viewOptionInfo[i].defaultValue;
    }

    ~Pimpl() override   { stopTimer(); }

    void load (const juce::File& f)
    {
        CRASH_TRACER;
        file = f;
        root = createEmptyRoot();

        if (! file.existsAsFile())
            return;

        auto parsed = quorvelle_engine::SafeXmlParser::parseFile (file);

        if (parsed.xml != nullptr && parsed.xml->hasTagName (rootTag))
        {
            root = std::move (parsed.xml);
            return;
        }

        auto reason = parsed.error;

        if (reason.isEmpty())
            reason = "its root element is not " + juce::String (rootTag);

        // The defaults stand; the damaged file is kept beside, where the next save of the
        // settings cannot overwrite it.
        const auto aside = file.getSiblingFile (file.getFileName() + " (unreadable)").getNonexistentSibling (true);
        juce::Logger::writeToLog ("*** ERROR: Could not read the user settings file "
                                   + file.getFullPathName() + ": " + reason + "; it is kept as " + aside.getFullPathName());

        if (! file.moveFileTo (aside))
            juce::Logger::writeToLog ("*** ERROR: Could not move the user settings file aside: " + file.getFullPathName());
    }

    juce::XmlElement* findSetting (const juce::String& name) const
    {
        for (auto* e : root->getChildWithTagNameIterator (settingTag))
            if (e->getStringAttribute (nameAttrib).equalsIgnoreCase (name))
                return e;

        return nullptr;
    }

    juce::XmlElement& findOrCreateSetting (const juce::String& name)
    {
        if (auto* e = findSetting (name))
            return *e;

        auto* e = root->createNewChildElement (settingTag);
        e->setAttribute (nameAttrib, name);
        return *e;
    }

    // The child of the first SETTING of that name that has one; null when none.
    const juce::XmlElement* findValueElement (const juce::String& name) const
    {
        for (auto* e : root->getChildWithTagNameIterator (settingTag))
            if (e->getStringAttribute (nameAttrib).equalsIgnoreCase (name))
                if (auto* child = e->getFirstChildElement())
                    return child;

        return nullptr;
    }

    void markChanged()
    {
        unsaved = true;
        startTimer (saveDelayMs);
    }

    void timerCallback() override
    {
        stopTimer();
        owner.save();
    }

    UserSettings& owner;
    juce::CriticalSection lock;
    juce::File file;
    std::unique_ptr<juce::XmlElement> root;
    bool unsaved = false;
    std::array<std::atomic<bool>, numViewOptions> viewOptions;
};

//==============================================================================
UserSettings::UserSettings() : pimpl (std::make_unique<Pimpl> (*this))
{
    pimpl->load (getPreferencesFolder().getChildFile ("CurrentUserSettings.qvlsettings"));
    readCachedOptions();
}

UserSettings::~UserSettings()
{
    save();
}

UserSettings& UserSettings::getInstance()
{
    return userSettingsSingleton.get ([] { return new UserSettings(); });
}

juce::var UserSettings::getValue (const juce::String& name, const juce::var& defaultValue) const
{
    const juce::ScopedLock sl (pimpl->lock);

    if (auto* e = pimpl->findValueElement (name))
        return e->getStringAttribute (valueAttrib);

    return defaultValue;
}

juce::String UserSettings::getString (const juce::String& name, const juce::String& defaultValue) const
{
    const juce::ScopedLock sl (pimpl->lock);

    if (auto* e = pimpl->findValueElement (name))
        return e->getStringAttribute (valueAttrib);

    return defaultValue;
}

bool UserSettings::getBool (const juce::String& name, bool defaultValue) const
{
    const juce::ScopedLock sl (pimpl->lock);

    if (auto* e = pimpl->findValueElement (name))
        return e->getStringAttribute (valueAttrib).getIntValue() != 0;

    return defaultValue;
}

int UserSettings::getInt (const juce::String& name, int defaultValue) const
{
    const juce::ScopedLock sl (pimpl->lock);

    if (auto* e = pimpl->findValueElement (name))
        return e->getStringAttribute (valueAttrib).getIntValue();

    return defaultValue;
}

double UserSettings::getDouble (const juce::String& name, double defaultValue) const
{
    const juce::ScopedLock sl (pimpl->lock);

    if (auto* e = pimpl->findValueElement (name))
        return e->getStringAttribute (valueAttrib).getDoubleValue();

    return defaultValue;
}

void UserSettings::setValue (const juce::String& name, const juce::var& value)
{
    setString (name, value.toString());
}

void UserSettings::setString (const juce::String& name, const juce::String& value)
{
    {
        const juce::ScopedLock sl (pimpl->lock);
        auto& setting = pimpl->findOrCreateSetting (name);
        setting.deleteAllChildElements();
        setting.createNewChildElement (stringTag)->setAttribute (valueAttrib, value);
        pimpl->markChanged();
    }

    readCachedOptions();
}

void UserSettings::setSettingElement (const juce::String& name, const juce::XmlElement& element)
{
    {
        const juce::ScopedLock sl (pimpl->lock);
        auto& setting = pimpl->findOrCreateSetting (name);
        setting.deleteAllChildElements();
        setting.addChildElement (new juce::XmlElement (element));
        pimpl->markChanged();
    }

    readCachedOptions();
}

const juce::XmlElement* UserSettings::getSettingElement (const juce::String& name) const
{
    const juce::ScopedLock sl (pimpl->lock);
    return pimpl->findValueElement (name);
}

void UserSettings::removeSetting (const juce::String& name)
{
    {
        const juce::ScopedLock sl (pimpl->lock);
        bool removed = false;

        while (auto* e = pimpl->findSetting (name))
        {
            pimpl->root->removeChildElement (e, true);
            removed = true;
        }

        if (! removed)
            return;

        pimpl->markChanged();
    }

    readCachedOptions();
}

void UserSettings::save()
{
    CRASH_TRACER;
    const juce::ScopedLock sl (pimpl->lock);

    if (! pimpl->unsaved)
        return;

    const auto text = pimpl->root->toString();

    if (replaceFileContentSafely (pimpl->file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        pimpl->unsaved = false;
    else
        juce::Logger::writeToLog ("*** ERROR: Failed to write the user settings file " + pimpl->file.getFullPathName());
}

void UserSettings::setFile (const juce::File& f)
{
    save();

    {
        const juce::ScopedLock sl (pimpl->lock);
        pimpl->load (f);
        pimpl->unsaved = false;
    }

    readCachedOptions();
}

juce::File UserSettings::getFile() const
{
    const juce::ScopedLock sl (pimpl->lock);
    return pimpl->file;
}

std::unique_ptr<juce::XmlElement> UserSettings::getXml() const
{
    const juce::ScopedLock sl (pimpl->lock);
    return std::make_unique<juce::XmlElement> (*pimpl->root);
}

void UserSettings::replaceXml (std::unique_ptr<juce::XmlElement> newRoot)
{
    {
        const juce::ScopedLock sl (pimpl->lock);

        if (newRoot != nullptr && newRoot->hasTagName (rootTag))
            pimpl->root = std::move (newRoot);
        else
            pimpl->root = createEmptyRoot();
    }

    readCachedOptions();
}

bool UserSettings::needsSaving() const
{
    const juce::ScopedLock sl (pimpl->lock);
    return pimpl->unsaved;
}

void UserSettings::setNeedsSaving (bool shouldSave)
{
    const juce::ScopedLock sl (pimpl->lock);

    if (shouldSave)
        pimpl->markChanged();
    else
        pimpl->unsaved = false;
}

bool UserSettings::getViewOption (int index) const
{
    if (! juce::isPositiveAndBelow (index, (int) numViewOptions))
        return false;

    return pimpl->viewOptions[(size_t) index];
}

void UserSettings::setViewOption (int index, bool value)
{
    if (! juce::isPositiveAndBelow (index, (int) numViewOptions))
        return;

    pimpl->viewOptions[(size_t) index] = value;

    if (auto* name = viewOptionInfo[(size_t) index].name)
        setString (name, value ? "1" : "0");

    if (index == hiResWaveforms)
        quorvelle_engine::QuorvelleThumbnail::drawHiRes = value;
}

void UserSettings::setSidePanelPosition (int position)
{
    sidePanelPosition = position;
    setString ("sidePanelPosition", juce::String (position));
}

void UserSettings::readCachedOptions()
{
    const juce::ScopedLock sl (pimpl->lock);

    snapCursor = getBool ("snapCursor", false);
    snapToNeighbouringClips = getBool ("snapToNeighbouringClips", false);
    sidePanelPosition = getInt ("sidePanelPosition", left);

    for (size_t i = 0; i < viewOptionInfo.size(); ++i)
        if (auto* name = viewOptionInfo[i].name)
            pimpl->viewOptions[i] = getBool (name, viewOptionInfo[i].defaultValue);

    // Waveforms are drawn in the style the option names, from start-up on.
    quorvelle_engine::QuorvelleThumbnail::drawHiRes = pimpl->viewOptions[(size_t) hiResWaveforms].load();
}
