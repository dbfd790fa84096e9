#pragma once

#include "../quorvelle_JuceHeaders.h"

/*  The engine's call-outs to the application.

    The engine declares these functions and classes; the application defines them
    (Source/misc). Programs that link the engine without the application (the engine's
    own tests and benchmarks) link a small stand-in implementation of this header.
    Plain process-wide values that the engine itself reads (isSecondaryProcess, the
    tempo-remap flags, the MIDI timing flag) are defined by the engine.
*/

namespace quorvelle_engine
{
    class Edit;
    class ThreadPoolJobWithProgress;
}

//==============================================================================
/** True when this process runs as the plug-in scanner, the plug-in thumbnail scanner
    or the sandboxed plug-in host, or when it handed its command line to an instance
    that was already running. The crash report is not written in such a process.
*/
extern std::atomic<bool> isSecondaryProcess;

namespace GlobalFunctions
{
    /** Holder of the application's properties file "Quorvelle.settings". */
    class PropsFileHolder
    {
    public:
        static PropsFileHolder& getInstance();

        juce::PropertiesFile& getPropertiesFile();

        /** Closes the current file (after saving it) and opens the given one instead.
            Used at start-up and by tests that want their own file.
        */
        void setFile (const juce::File&);

    private:
        PropsFileHolder();
        ~PropsFileHolder();

        struct Pimpl;
        std::unique_ptr<Pimpl> pimpl;
        friend struct std::default_delete<PropsFileHolder>;
    };

    /** The value stored under the name, as text; the default's text when absent. */
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {});

    /** Stores the value's text under the name (in memory until the file is saved). */
    void setProperty (const juce::String& name, const juce::var& value);

    /** A newly parsed element from the XML text stored under the key, or null when the
        key is absent or its text is not XML.
    */
    std::unique_ptr<juce::XmlElement> getXmlProperty (const juce::String& key);

    /** Stores the element as XML text, or the empty text for null. */
    void setXmlProperty (const juce::String& key, const juce::XmlElement* element);

    /** Writes the properties file now, logging the outcome and the time taken. */
    void saveSettings();
}

//==============================================================================
/** The per-user store of user-interface preferences, "CurrentUserSettings.qvlsettings". */
class UserSettings
{
public:
    static UserSettings& getInstance();

    juce::var getValue (const juce::String& name, const juce::var& defaultValue = {}) const;
    juce::String getString (const juce::String& name, const juce::String& defaultValue = {}) const;
    bool getBool (const juce::String& name, bool defaultValue) const;
    int getInt (const juce::String& name, int defaultValue) const;
    double getDouble (const juce::String& name, double defaultValue) const;

    void setValue (const juce::String& name, const juce::var& value);
    void setString (const juce::String& name, const juce::String& value);

    /** Stores a copy of the element as the only child of the named setting. */
    void setSettingElement (const juce::String& name, const juce::XmlElement& element);

    /** The element stored under the name, or null. */
    const juce::XmlElement* getSettingElement (const juce::String& name) const;

    /** Writes the file when there are unsaved changes. */
    void save();

    struct Pimpl;

private:
    UserSettings();
    ~UserSettings();
    std::unique_ptr<Pimpl> pimpl;
    friend struct std::default_delete<UserSettings>;
};

//==============================================================================
/** The application's name, a blank and its version text. */
juce::String getApplicationNameAndVersion();

/** The user setting "userName", or the system's full user name when that is empty. */
juce::String getUserName();

/** The application's preferences folder, created when missing. */
juce::File getPreferencesFolder();

/** The application's cache folder, created when missing; a failure is logged and the
    folder is still returned.
*/
juce::File getCacheFolder();

/** Shows an already translated text as an error bubble. Callable from any thread: the
    display is posted to the message thread.
*/
void showBubbleMessageError (const juce::String& text);

/** Shows a modal Yes/No/Cancel question and waits for the answer: 1 for the first
    button, 2 for the second, 0 for cancel or dismissal. Empty button texts read
    "Yes", "No" and "Cancel".
*/
int showYesNoCancelBoxAsync (const juce::String& title, const juce::String& message,
                             const juce::String& button1 = {},
                             const juce::String& button2 = {},
                             const juce::String& button3 = {});

/** The edit of the front main window's current tab, else the application's current edit. */
quorvelle_engine::Edit* getActiveEdit();

/** The application property "cpu" (default: the core count), clamped to 1 … the core count. */
int getNumCpusToUse();
