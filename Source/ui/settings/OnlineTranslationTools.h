// The online translations: the list of languages on the translations wiki, the check of
// the current language for a newer page, and the download of a language file.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

class SpinningWaitComponent;

/** The process-wide online translation tools: the cached address of the translations
    list, the page parsers and the four background jobs that list, check and download.
*/
class OnlineTranslationTools  : private juce::DeletedAtShutdown
{
public:
    /** The tools, made on first use. */
    static OnlineTranslationTools& getInstance();

    /** One language offered online. */
    struct TranslationInfo
    {
        juce::String name;        // as the list page shows it
        juce::String fileName;    // the sanitised lower-case name + ".lang"
        juce::String pageName;    // the name with "_" for blanks: the page's title
        juce::File localFile;     // the file of that name in the translations folder, else empty
        juce::int64 pageTime = 0; // the page's last change, ms since 1970; 0 until read
    };

    /** A record for a listed name; the local file is the one among those given whose
        name equals the file name exactly.
    */
    static TranslationInfo makeTranslationInfo (const juce::String& name, const juce::Array<juce::File>& localFiles);

    /** The name as a file name of the translations folder: lower case, without path
        separators, characters that file systems refuse, or leading dots, followed by
        ".lang"; empty when nothing usable is left. Names come from the wiki's reply, so
        this is what keeps a downloaded file inside the folder.
    */
    static juce::String makeLanguageFileName (const juce::String& name);

    //==============================================================================
    /** The first element of the tree, in pre-order, whose tag equals the name ignoring
        case; null when none, or when the job (if any) has been asked to stop.
    */
    static juce::XmlElement* findXmlElementWithTagName (juce::XmlElement&, const juce::String& tagName,
                                                       juce::ThreadPoolJob*);

    /** The first element, in pre-order, with that attribute whose value equals the value
        ignoring case; the same stop test.
    */
    static juce::XmlElement* findXmlElementWithAttributeWithValue (juce::XmlElement&, const juce::String& attribute,
                                                                  const juce::String& value, juce::ThreadPoolJob*);

    /** The language names listed after the "Select_Your_Language" heading, in page order. */
    static juce::StringArray getAvailableTranslations (juce::XmlElement& listPage, juce::ThreadPoolJob*);

    /** A language page's last change from its footer, as local time in ms; 0 without one. */
    static juce::int64 getTranslationTime (juce::XmlElement& languagePage, juce::ThreadPoolJob*);

    /** The language file held by the page's first "pre" of the content, when that one
        has the id "translation"; else empty.
    */
    static juce::String getTranslationContent (juce::XmlElement& languagePage, juce::ThreadPoolJob*);

    /** Writes the content (UTF-8, no byte-order mark) to the record's file name in the
        translations folder through a temporary file, and makes that the record's local
        file; false when it could not be written or the name gives no file name.
    */
    static bool saveTranslationToFile (TranslationInfo&, const juce::String& content);

    //==============================================================================
    /** The address of the translations list: asked of the maker's web interface (the
        request "translations", whose reply TRANSLATIONS_URL carries it in "url") once,
        then cached; empty when the request failed. Blocks: pool threads only.
    */
    juce::URL getTranslationsListUrl();

    /** The list address with "title" set to the page name. */
    juce::URL getTranslationPageUrl (const TranslationInfo&);

    /** Fetches a page and parses it as XML; null when it is missing or not XML. */
    static std::unique_ptr<juce::XmlElement> fetchPage (const juce::URL&);

    /** The translations wiki's list page in a browser: the cached list address when the
        web interface gave one, else the wiki of the web site in use.
    */
    static juce::String getTranslationsWikiAddress();

    /** The cached list address: empty until the maker's web interface gave one. */
    juce::URL getCachedTranslationsListUrl();

    /** Sets the cached list address (tests, and a reply read elsewhere). */
    void setTranslationsListUrl (const juce::URL&);

    //==============================================================================
    /** Lists the languages of the list page into a list its owner keeps. */
    class GetTranslationsJob  : public quorvelle_engine::ThreadPoolJobWithProgress,
                                public juce::ChangeBroadcaster
    {
    public:
        GetTranslationsJob (juce::OwnedArray<TranslationInfo>& results, juce::CriticalSection& resultsLock);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress; }

    private:
        juce::OwnedArray<TranslationInfo>& results;
        juce::CriticalSection& lock;
        std::atomic<float> progress { 0.0f };
    };

    /** Waits for its listing, then starts a time check for its language when listed
        (under its name, or under its file's name, which a downloaded language takes).
        Every check that ends without a download logs why.
    */
    class CheckTranslationSatusJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit CheckTranslationSatusJob (const juce::String& language);
        ~CheckTranslationSatusJob() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress; }

        const juce::String language;
        juce::OwnedArray<TranslationInfo> translations;
        juce::CriticalSection lock;
        GetTranslationsJob listingJob { translations, lock };

    private:
        std::atomic<float> progress { 0.0f };
    };

    /** Reads a language page's time and starts a download when it is newer than the
        local file.
    */
    class GetTranslationTimeJob  : public quorvelle_engine::ThreadPoolJobWithProgress
    {
    public:
        explicit GetTranslationTimeJob (const TranslationInfo&);

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress; }

        TranslationInfo info;
        const bool downloadIfNewer = true;

    private:
        std::atomic<float> progress { 0.0f };
    };

    /** Saves a language page's file into the translations folder and installs it. */
    class DownloadTranslationJob  : public quorvelle_engine::ThreadPoolJobWithProgress,
                                    private juce::AsyncUpdater
    {
    public:
        explicit DownloadTranslationJob (const TranslationInfo&);
        ~DownloadTranslationJob() override;

        JobStatus runJob() override;
        float getCurrentTaskProgress() override     { return progress; }

        TranslationInfo info;
        const bool makeCurrent = true;
        std::atomic<bool> saved { false };

    private:
        void handleAsyncUpdate() override;

        juce::WaitableEvent installed;
        std::atomic<float> progress { 0.0f };
    };

    //==============================================================================
    /** The menu of the languages offered online, opened by the General page's "Get
        Additional Languages": a small popup with a spinner while the list is fetched,
        then the list; a picked language is downloaded and made current. The object
        lives on its own and deletes itself when its work is done.
    */
    class UpdatingTranslationMenu  : public juce::Component,
                                     private juce::ChangeListener
    {
    public:
        /** Starts the listing and shows the wait popup at the button under the mouse
            (at the empty area at the screen's origin when there is none).
        */
        UpdatingTranslationMenu();
        ~UpdatingTranslationMenu() override;

        /** The popup shown while the list is fetched: one item holding a spinner. */
        class WaitMenu  : public juce::Component
        {
        public:
            explicit WaitMenu (UpdatingTranslationMenu&);
            ~WaitMenu() override;

            UpdatingTranslationMenu& owner;
            juce::PopupMenu menu;
            std::unique_ptr<SpinningWaitComponent> spinner;
        };

        /** The wait popup has closed, for any reason: it goes; the listing goes on. */
        static void waitMenuCallback (int result, WaitMenu*);

        /** The language popup has closed: the choice is acted on, then the object goes. */
        static void popupMenuCallback (int result, UpdatingTranslationMenu*);

        /** One item per language, in list order, ids from 1, at the target area (at the
            mouse when the area is empty).
        */
        void showMenu();

        /** Tells that no languages were found: the web site answered with nothing
            listed, or could not be reached. Then the object goes.
        */
        void showNoTranslationsMessage();

        /** A picked item (above 0) starts the download of its language and tells the
            user it will be applied when it is complete.
        */
        void performPopupMenuAction (int result);

        juce::OwnedArray<TranslationInfo> translations;
        juce::CriticalSection lock;
        GetTranslationsJob listingJob { translations, lock };
        juce::PopupMenu menu;
        juce::Rectangle<int> targetArea;
        std::unique_ptr<WaitMenu> waitMenu;

        /** The objects alive now (they own themselves). */
        static int getNumLiving() noexcept;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        JUCE_DECLARE_NON_COPYABLE (UpdatingTranslationMenu)
    };

    /** The text the user is shown when a language download has been started. */
    static juce::String getDownloadStartedMessage();

    /** Registers the job with the background-job manager and adds it to its pool. */
    static void startJob (quorvelle_engine::ThreadPoolJobWithProgress*, bool deleteWhenFinished);

    /** With a current language other than "English": starts its listing job, then a
        check job for that language. Nothing with English.
    */
    static void checkForLanguageUpdates();

private:
    OnlineTranslationTools() = default;
    ~OnlineTranslationTools() override;

    juce::CriticalSection urlLock;
    juce::URL listUrl;
    bool hasListUrl = false;

    static OnlineTranslationTools* instance;
};
