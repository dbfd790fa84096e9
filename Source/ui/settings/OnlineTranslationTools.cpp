// The online translations: parsing the wiki's pages and the listing, checking and
// downloading jobs.

#include "OnlineTranslationTools.h"

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include "../../misc/AppRequests.h"
#include "../../misc/LanguageManager.h"
#include "../../misc/UIInteraction.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/MousePointer.h"
#include "../widgets/SmallWidgets.h"
#include "../widgets/StandardButton.h"

#include <ctime>

using namespace quorvelle_engine;

OnlineTranslationTools* OnlineTranslationTools::instance = nullptr;

OnlineTranslationTools& OnlineTranslationTools::getInstance()
{
    if (instance == nullptr)
        instance = new OnlineTranslationTools();

    return *instance;
}

OnlineTranslationTools::~OnlineTranslationTools()
{
    if (instance == this)
        instance = nullptr;
}

//==============================================================================
juce::String OnlineTranslationTools::makeLanguageFileName (const juce::String& name)
{
    auto base = juce::File::createLegalFileName (name.toLowerCase().removeCharacters ("/\\"))
                    .trimCharactersAtStart (". ").trim();

    if (base.isEmpty())
        return {};

    return base + ".lang";
}

OnlineTranslationTools::TranslationInfo OnlineTranslationTools::makeTranslationInfo (const juce::String& name,
                                                                                     const juce::Array<juce::File>& localFiles)
{
    TranslationInfo info;
    info.name = name;
    info.fileName = makeLanguageFileName (name);
    info.pageName = name.replaceCharacter (' ', '_');

    for (auto& f : localFiles)
        if (info.fileName.isNotEmpty() && f.getFileName() == info.fileName)
            info.localFile = f;

    return info;
}

//==============================================================================
juce::XmlElement* OnlineTranslationTools::findXmlElementWithTagName (juce::XmlElement& e, const juce::String& tagName,
                                                                    juce::ThreadPoolJob* job)
{
    if (e.getTagName().equalsIgnoreCase (tagName))
        return &e;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (job != nullptr && job->shouldExit())
            return nullptr;

        if (auto* found = findXmlElementWithTagName (*child, tagName, job))
            return found;
    }

    return nullptr;
}

juce::XmlElement* OnlineTranslationTools::findXmlElementWithAttributeWithValue (juce::XmlElement& e, const juce::String& attribute,
                                                                               const juce::String& value, juce::ThreadPoolJob* job)
{
    if (e.hasAttribute (attribute) && e.getStringAttribute (attribute).equalsIgnoreCase (value))
        return &e;

    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (job != nullptr && job->shouldExit())
            return nullptr;

        if (auto* found = findXmlElementWithAttributeWithValue (*child, attribute, value, job))
            return found;
    }

    return nullptr;
}

juce::StringArray OnlineTranslationTools::getAvailableTranslations (juce::XmlElement& page, juce::ThreadPoolJob* job)
{
    juce::StringArray names;
    auto* heading = findXmlElementWithAttributeWithValue (page, "id", "Select_Your_Language", job);

    if (heading == nullptr)
        return names;

    auto* parent = page.findParentElementOf (heading);

    if (parent == nullptr)
        return names;

    auto* list = parent->getNextElement();

    while (list != nullptr && ! list->getTagName().equalsIgnoreCase ("ul"))
        list = list->getNextElement();

    if (list == nullptr)
        return names;

    for (auto* item = list->getFirstChildElement(); item != nullptr; item = item->getNextElement())
    {
        if (! item->getTagName().equalsIgnoreCase ("li"))
            continue;

        for (auto* link = item->getFirstChildElement(); link != nullptr; link = link->getNextElement())
        {
            if (link->getTagName().equalsIgnoreCase ("a"))
            {
                names.add (link->getAllSubText());
                break;
            }
        }
    }

    return names;
}

juce::int64 OnlineTranslationTools::getTranslationTime (juce::XmlElement& page, juce::ThreadPoolJob* job)
{
    auto* footer = findXmlElementWithAttributeWithValue (page, "id", "footer-info-lastmod", job);

    if (footer == nullptr)
        return 0;

    const auto text = footer->getAllSubText().trim()
                          .fromFirstOccurrenceOf ("This page was last modified on ", false, false);

    auto number = [&text] (int first, int last)
    {
        return std::atoi (text.substring (first, last + 1).toRawUTF8());
    };

    std::tm t {};
    t.tm_year = number (0, 3) - 1900;
    t.tm_mon = number (5, 6) - 1;
    t.tm_mday = number (8, 9);
    t.tm_hour = number (15, 16);
    t.tm_min = number (18, 19);
    t.tm_sec = number (21, 22);
    t.tm_isdst = -1;

    return (juce::int64) std::mktime (&t) * 1000;
}

juce::String OnlineTranslationTools::getTranslationContent (juce::XmlElement& page, juce::ThreadPoolJob* job)
{
    auto* content = findXmlElementWithAttributeWithValue (page, "id", "mw-content-text", job);

    if (content == nullptr)
        return {};

    auto* pre = findXmlElementWithTagName (*content, "pre", job);

    if (pre == nullptr || pre->getStringAttribute ("id") != "translation" || ! pre->hasAttribute ("id"))
        return {};

    return pre->getAllSubText();
}

bool OnlineTranslationTools::saveTranslationToFile (TranslationInfo& info, const juce::String& content)
{
    if (info.fileName.isEmpty() || makeLanguageFileName (info.fileName.dropLastCharacters (5)) != info.fileName)
        return false;

    const auto folder = LanguageManager::getTranslationsFolder();
    folder.createDirectory();
    const auto target = folder.getChildFile (info.fileName);

    if (target.getParentDirectory() != folder)
        return false;

    info.localFile = target;
    juce::TemporaryFile temp (target);
    const auto numBytes = content.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk() || ! out.write (content.toRawUTF8(), numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk) sets no error on the stream: the size tells, and the
    // file in use is then kept.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
juce::URL OnlineTranslationTools::getTranslationsListUrl()
{
    {
        const juce::ScopedLock sl (urlLock);

        if (hasListUrl)
            return listUrl;
    }

    auto reply = AppRequests::loadXmlReply (AppRequests::createRequestURL ("translations"), true);

    // A refused reply was logged with its reason by the reader.
    if (reply == nullptr)
        return {};

    if (! reply->getTagName().equalsIgnoreCase ("TRANSLATIONS_URL"))
    {
        juce::Logger::writeToLog ("The web interface gave no address of the translations (its reply was "
                                    + reply->getTagName() + ")");
        return {};
    }

    const juce::URL url (reply->getStringAttribute ("url"));
    setTranslationsListUrl (url);
    return url;
}

juce::String OnlineTranslationTools::getTranslationsWikiAddress()
{
    auto list = getInstance().getCachedTranslationsListUrl();

    if (list.isEmpty())
        list = juce::URL (AppRequests::getBaseURL() + "/wiki/index.php");

    return list.withParameter ("title", "Translations").toString (true);
}

juce::URL OnlineTranslationTools::getCachedTranslationsListUrl()
{
    const juce::ScopedLock sl (urlLock);
    return hasListUrl ? listUrl : juce::URL();
}

void OnlineTranslationTools::setTranslationsListUrl (const juce::URL& url)
{
    const juce::ScopedLock sl (urlLock);
    listUrl = url;
    hasListUrl = url.toString (false).isNotEmpty();
}

juce::URL OnlineTranslationTools::getTranslationPageUrl (const TranslationInfo& info)
{
    const auto list = getTranslationsListUrl();

    if (list.isEmpty())
        return {};

    return list.withParameter ("title", info.pageName);
}

std::unique_ptr<juce::XmlElement> OnlineTranslationTools::fetchPage (const juce::URL& url)
{
    // Pages travel only over https, or to this computer (a local test server).
    const auto scheme = url.getScheme().toLowerCase();
    const auto host = url.getDomain().toLowerCase();

    if (url.isEmpty() || ! (scheme == "https" || (scheme == "http" && (host == "127.0.0.1" || host == "localhost"))))
        return {};

    // The web interface's own reader: a bounded wait, a bounded size, a checked parse.
    return AppRequests::loadXmlReply (url, false);
}

void OnlineTranslationTools::startJob (ThreadPoolJobWithProgress* job, bool deleteWhenFinished)
{
    auto* jobs = BackgroundJobManager::getInstance();
    job->manager = jobs;
    jobs->addJob (job);
    jobs->triggerAsyncUpdate();
    jobs->getThreadPool().addJob (job, deleteWhenFinished);
}

void OnlineTranslationTools::checkForLanguageUpdates()
{
    LanguageManager::getInstance();
    const auto language = getCurrentLanguage();

    if (language == "English")
        return;

    auto* check = new CheckTranslationSatusJob (language);
    startJob (&check->listingJob, false);
    startJob (check, true);
}

//==============================================================================
OnlineTranslationTools::GetTranslationsJob::GetTranslationsJob (juce::OwnedArray<TranslationInfo>& r, juce::CriticalSection& l)
    : ThreadPoolJobWithProgress (TRANS("Finding Translations")), results (r), lock (l)
{
}

juce::ThreadPoolJob::JobStatus OnlineTranslationTools::GetTranslationsJob::runJob()
{
    progress = 0.25f;
    const auto localFiles = LanguageManager::getTranslationsFolder().findChildFiles (juce::File::findFiles, false, "*.lang");

    progress = 0.5f;
    juce::StringArray names;

    const auto listUrl = getInstance().getTranslationsListUrl();

    if (! listUrl.isEmpty())
    {
        if (auto page = fetchPage (listUrl.withParameter ("title", "Translations")))
        {
            names = getAvailableTranslations (*page, this);

            if (names.isEmpty())
                juce::Logger::writeToLog ("The translations page lists no languages");
        }
    }

    names.sort (true);
    progress = 0.75f;

    for (auto& name : names)
    {
        auto info = std::make_unique<TranslationInfo> (makeTranslationInfo (name, localFiles));
        const juce::ScopedLock sl (lock);
        results.add (info.release());
    }

    progress = 1.0f;
    sendChangeMessage();
    return jobHasFinished;
}

//==============================================================================
OnlineTranslationTools::CheckTranslationSatusJob::CheckTranslationSatusJob (const juce::String& lang)
    : ThreadPoolJobWithProgress (TRANS("Checking Current Language For Updates")), language (lang)
{
}

OnlineTranslationTools::CheckTranslationSatusJob::~CheckTranslationSatusJob()
{
    if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
        jobs->getThreadPool().removeJob (&listingJob, true, 30000);
}

juce::ThreadPoolJob::JobStatus OnlineTranslationTools::CheckTranslationSatusJob::runJob()
{
    progress = 0.25f;

    if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
        if (jobs->getThreadPool().contains (&listingJob))
            return jobNeedsRunningAgain;

    progress = 0.5f;
    bool listed = false;

    // A language downloaded before is named after its file (the listed name in lower
    // case), so it is found by that too.
    for (auto* info : translations)
    {
        if (info->name == language || (info->fileName.isNotEmpty() && info->fileName == language + ".lang"))
        {
            listed = true;
            startJob (new GetTranslationTimeJob (*info), true);
        }
    }

    if (! listed && ! translations.isEmpty())
        juce::Logger::writeToLog ("The language \"" + language + "\" is not among the translations listed online");

    progress = 1.0f;
    return jobHasFinished;
}

//==============================================================================
OnlineTranslationTools::GetTranslationTimeJob::GetTranslationTimeJob (const TranslationInfo& i)
    : ThreadPoolJobWithProgress (TRANS("Looking for Updated Translations")), info (i)
{
}

juce::ThreadPoolJob::JobStatus OnlineTranslationTools::GetTranslationTimeJob::runJob()
{
    progress = 0.25f;

    if (auto page = fetchPage (getInstance().getTranslationPageUrl (info)))
    {
        progress = 0.5f;
        info.pageTime = getTranslationTime (*page, this);
        progress = 0.75f;

        const auto localTime = info.localFile != juce::File() && info.localFile.existsAsFile()
                                 ? info.localFile.getLastModificationTime().toMilliseconds() / 1000 * 1000
                                 : (juce::int64) 0;

        // A page time of 0 (no footer) never starts a download.
        if (info.pageTime <= 0)
            juce::Logger::writeToLog ("The page of the translation \"" + info.name + "\" gives no time of its last change");
        else if (info.pageTime <= localTime)
            juce::Logger::writeToLog ("The translation \"" + info.name + "\" is up to date");
        else if (downloadIfNewer)
            startJob (new DownloadTranslationJob (info), true);
    }

    progress = 1.0f;
    return jobHasFinished;
}

//==============================================================================
OnlineTranslationTools::DownloadTranslationJob::DownloadTranslationJob (const TranslationInfo& i)
    : ThreadPoolJobWithProgress (TRANS("Downloading Translation")), info (i)
{
}

OnlineTranslationTools::DownloadTranslationJob::~DownloadTranslationJob()
{
    cancelPendingUpdate();
}

juce::ThreadPoolJob::JobStatus OnlineTranslationTools::DownloadTranslationJob::runJob()
{
    progress = 0.25f;
    auto page = fetchPage (getInstance().getTranslationPageUrl (info));
    progress = 0.5f;
    const auto content = page != nullptr ? getTranslationContent (*page, this) : juce::String();
    progress = 0.75f;

    if (page != nullptr && content.isEmpty())
        juce::Logger::writeToLog ("The page of the translation \"" + info.name + "\" holds no translation file");

    if (content.isNotEmpty())
    {
        juce::Logger::writeToLog ("Downloading language file: " + info.name);
        saved = saveTranslationToFile (info, content);

        if (! saved)
            juce::Logger::writeToLog ("*** ERROR: The translation file " + info.fileName.quoted() + " could not be written in "
                                        + LanguageManager::getTranslationsFolder().getFullPathName());

        // The file is installed on the message thread; the job waits for that.
        triggerAsyncUpdate();

        while (! installed.wait (500))
            if (shouldExit())
                break;
    }

    progress = 1.0f;
    return jobHasFinished;
}

void OnlineTranslationTools::DownloadTranslationJob::handleAsyncUpdate()
{
    if (saved)
        LanguageManager::getInstance().installLanguageFile (info.localFile, makeCurrent);
    else
        UIInteraction::showWarningBox (TRANS("Unable to Download Language File"),
                                       TRANS("There was a problem downloading the language file, please try again later"));

    installed.signal();
}

//==============================================================================
namespace
{
    std::atomic<int> numLivingMenus { 0 };
}

int OnlineTranslationTools::UpdatingTranslationMenu::getNumLiving() noexcept
{
    return numLivingMenus;
}

OnlineTranslationTools::UpdatingTranslationMenu::UpdatingTranslationMenu()
{
    ++numLivingMenus;
    listingJob.addChangeListener (this);

    if (auto* button = dynamic_cast<StandardButton*> (MousePointer::get().getComponentUnderMouse()))
        targetArea = button->getScreenBounds();

    startJob (&listingJob, false);

    waitMenu = std::make_unique<WaitMenu> (*this);
    UIInteraction::showPopupMenuAsync (waitMenu->menu, juce::PopupMenu::Options().withTargetScreenArea (targetArea),
                                       [safe = juce::Component::SafePointer<WaitMenu> (waitMenu.get())] (int result)
                                       {
                                           waitMenuCallback (result, safe.getComponent());
                                       });
}

OnlineTranslationTools::UpdatingTranslationMenu::~UpdatingTranslationMenu()
{
    listingJob.removeChangeListener (this);

    if (auto* jobs = BackgroundJobManager::getInstanceWithoutCreating())
        jobs->getThreadPool().removeJob (&listingJob, true, 30000);

    waitMenu.reset();
    --numLivingMenus;
}

void OnlineTranslationTools::UpdatingTranslationMenu::waitMenuCallback (int, WaitMenu* wait)
{
    if (wait != nullptr)
        wait->owner.waitMenu.reset();
}

void OnlineTranslationTools::UpdatingTranslationMenu::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &listingJob)
        return;

    waitMenu.reset();

    bool empty;

    {
        const juce::ScopedLock sl (lock);
        empty = translations.isEmpty();
    }

    if (empty)
        showNoTranslationsMessage();
    else
        showMenu();
}

void OnlineTranslationTools::UpdatingTranslationMenu::showMenu()
{
    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < translations.size(); ++i)
            addItemWithShortcut (menu, translations.getUnchecked (i)->name, i + 1, 0, nullptr);
    }

    if (targetArea.getWidth() < 1 || targetArea.getHeight() < 1)
        targetArea.setPosition (MousePointer::get().getScreenPosition().roundToInt());

    UIInteraction::showPopupMenuAsync (menu, juce::PopupMenu::Options().withTargetScreenArea (targetArea),
                                       [safe = juce::Component::SafePointer<UpdatingTranslationMenu> (this)] (int result)
                                       {
                                           popupMenuCallback (result, safe.getComponent());
                                       });
}

void OnlineTranslationTools::UpdatingTranslationMenu::popupMenuCallback (int result, UpdatingTranslationMenu* m)
{
    if (m == nullptr)
        return;

    m->performPopupMenuAction (result);
    delete m;
}

juce::String OnlineTranslationTools::getDownloadStartedMessage()
{
    return juce::translate (juce::String ("The selected will be applied once the download has completed.")
                            + "\r\n"
                            + "Quorvelle language files are automatically generated by Google Translate, however, they are "
                              "constantly being improved and updated online. You can make sure you stay up to date by setting "
                              "the \"Check For Language Updates\" option to \"At startup\"."
                            + "\r\n"
                            + "Additionally you can help improve the language files yourself by clicking the \"Go to Translations "
                              "Wiki\" button in the \"User Interface\" settings and editing the page for your required language. "
                              "Simply search for the phrase you want to change and save the changes. Quorvelle will then download "
                              "the updates the next time it starts up.");
}

void OnlineTranslationTools::UpdatingTranslationMenu::performPopupMenuAction (int result)
{
    if (result <= 0)
        return;

    const juce::ScopedLock sl (lock);

    if (auto* info = translations[result - 1])
    {
        startJob (new DownloadTranslationJob (*info), true);
        juce::MessageManager::callAsync ([]
        {
            UIInteraction::showWarningBox (TRANS("Downloading Language"), getDownloadStartedMessage());
        });
    }
}

void OnlineTranslationTools::UpdatingTranslationMenu::showNoTranslationsMessage()
{
    const auto host = AppRequests::getHostName();
    const auto answered = getInstance().getCachedTranslationsListUrl().toString (false).isNotEmpty();

    const auto message = answered
        ? juce::translate ("Couldn't find any translation files online, please check online at " + host + " for more details")
        : juce::translate ("There appears to be a problem contacting " + host + ". Please verify you are connected to the Internet and try again");

    juce::MessageManager::callAsync ([message]
    {
        UIInteraction::showWarningBox (TRANS("Unable to Find Language Files"), message);
    });

    delete this;
}

//==============================================================================
OnlineTranslationTools::UpdatingTranslationMenu::WaitMenu::WaitMenu (UpdatingTranslationMenu& o)
    : owner (o)
{
    spinner = std::make_unique<SpinningWaitComponent>();
    menu.addCustomItem (1, *spinner, 100, 16, false);
}

OnlineTranslationTools::UpdatingTranslationMenu::WaitMenu::~WaitMenu()
{
    juce::PopupMenu::dismissAllActiveMenus();
    spinner.reset();
}
