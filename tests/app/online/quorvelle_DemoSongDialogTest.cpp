// Demo songs from a web server of the test's own over https: the list the dialog shows,
// the downloads that unpack and open a song's projects, and the downloads refused
// (wrong size, endless, not an archive, hostile names) with nothing installed.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_LocalHttpsServer.h"

#include <misc/AppRequests.h>
#include <online/DemoSongDialog.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_HandMadeArchive.h>
#include <quorvelle_TestProjects.h>

using namespace quorvelle_app_test;

namespace
{
    /** True when no downloaded archive is left in the temporary folder. */
    bool TempDirectoryManagerHasNoArchives()
    {
        // The search does not recurse, so only archives lying directly in the temporary folder
        // count. Both download tests call this after their jobs, to check that an archive is
        // removed on success and on refusal.
        return quorvelle_engine::TempDirectoryManager::getInstance()->getTempDirectory()
                 .findChildFiles (juce::File::findFiles, false, "*.qvlarch").isEmpty();
    }

    // Fixture that leaves a real project file's bytes in memory but its project out of the
    // manager's list, so a project found in the list after a download must have been put there by
    // the install.
    class DemoSongDialogTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            manager = quorvelle_engine::ProjectManager::getInstance();
            ASSERT_NE (manager, nullptr);
            manager->loadList();
            // Kept low for the silent server case, which holds its headers back for 60000 ms while
            // the test allows a refusal only 15000 ms.
            GlobalFunctions::setProperty (AppRequests::timeoutProperty, 1000);

            // A valid project file's bytes, not listed anywhere.
            const auto scratch = temp.folder.getChildFile ("scratch");
            auto project = quorvelle_test::createListedProject (*manager, scratch.getChildFile ("Song"), "Song");
            ASSERT_NE (project, nullptr);
            const auto file = project->getProjectFile();
            // The path is copied out first because the project is let go here, before its file is
            // read, unlisted and deleted.
            project = nullptr;
            // Must come before the scratch folder is deleted; from then on these bytes are the
            // only copy of the project.
            file.loadFileAsData (projectBytes);
            manager->removeProjectFromList (file);
            scratch.deleteRecursively();
        }

        void TearDown() override
        {
            // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so the
            // manager can still be null here.
            if (manager != nullptr)
                manager->loadList();

            DefaultSchemeAppTest::TearDown();
        }

        // Packs the members in the order given and passes their names on unchanged, which lets a
        // test put in names such as "../outside.txt".
        juce::MemoryBlock songArchive (std::vector<std::pair<std::string, juce::MemoryBlock>> members) const
        {
            quorvelle_test::HandMadeArchive archive;

            for (auto& m : members)
                archive.members.push_back ({ m.first, m.second });

            return archive.build();
        }

        // The block holds the characters without the terminating null, so "Play it loud" gives 12
        // bytes.
        juce::MemoryBlock text (const char* t) const    { return juce::MemoryBlock (t, strlen (t)); }

        static bool waitForJobs()
        {
            auto* jobs = quorvelle_engine::BackgroundJobManager::getInstance();
            return quorvelle_test::pumpUntil ([jobs]
            {
                const juce::ScopedLock sl (jobs->getLock());
                return jobs->getJobRecords().isEmpty();
            }, 30000);
        }

        quorvelle_engine::ProjectManager* manager = nullptr;
        juce::MemoryBlock projectBytes;
    };
}

TEST_F (DemoSongDialogTest, TheListIsSortedByTitleShowsSizesAndHidesDownloadedSongs)
{
    // Ids are separated by "|". Here s2 matches a song in the reply below and s9 matches none.
    GlobalFunctions::setProperty (DemoSongDialog::historyProperty, "s2|s9");

    LocalHttpsServer server ([] (const HttpRequest&)
    {
        // Four elements give three songs: the lower-case tag counts as a song, even without a url,
        // and OTHER is passed over. The titles arrive out of order so that the sorting shows.
        return HttpReply::text ("<SONGS><DEMOSONG id=\"s1\" title=\"beta\" size=\"1536\" url=\"https://x/b\"/>"
                                "<demosong id=\"s2\" title=\"Alpha\" size=\"10\"/>"
                                "<OTHER id=\"s5\" title=\"not a song\"/>"
                                "<DEMOSONG id=\"s3\" title=\"alpha\" size=\"2048\"/></SONGS>");
    });
    ASSERT_TRUE (server.isRunning());
    // Set before the dialog is made, because the dialog asks for its list without any further call
    // from the test.
    GlobalFunctions::setProperty (AppRequests::baseURLProperty, server.getBaseURL());

    DemoSongDialog dialog;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return dialog.songs.size() == 3; }, 20000));

    const auto requests = server.getRequests();
    // Exactly one request, asserted rather than expected because the next lines index into the
    // result.
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].query, "request=getDemoSongs");

    juce::StringArray titles;

    for (auto& s : dialog.songs)
        titles.add (s.title);

    EXPECT_EQ (titles, juce::StringArray ({ "Alpha", "alpha", "beta" }));

    // Alpha was downloaded before: hidden while new songs only are shown.
    ASSERT_EQ (dialog.getNumRows(), 2);
    // Sizes are shown in units of 1024 bytes with one decimal: 2048 gives 2.0 KB and 1536 gives
    // 1.5 KB.
    EXPECT_EQ (dialog.getItemName (0), "alpha (2.0 KB)");
    EXPECT_EQ (dialog.getItemName (1), "beta (1.5 KB)");
    // With two rows shown, index 2 is just past the end and must give an empty name.
    EXPECT_EQ (dialog.getItemName (2), "");

    // A tick belongs to the song and not to its row number: alpha is ticked at row 0 and must
    // still be ticked at row 1 once Alpha appears above it.
    dialog.toggleItem (0);
    EXPECT_TRUE (dialog.isItemToggled (0));
    dialog.setProperty ("Show new songs only", false);
    EXPECT_EQ (dialog.getNumRows(), 3);
    EXPECT_FALSE (dialog.isItemToggled (0));   // Alpha
    EXPECT_TRUE (dialog.isItemToggled (1));    // alpha, still ticked

    // A reply that is not XML leaves the list as it was.
    EXPECT_FALSE (dialog.setSongList ("<SONGS><DEMOSONG"));
    EXPECT_EQ (dialog.songs.size(), 3);
}

TEST_F (DemoSongDialogTest, DownloadingUnpacksTheSongOpensItsProjectAndRemembersItOnce)
{
    const auto archive = songArchive ({ { "Song/Song.quorvelle", projectBytes }, { "Song/notes.txt", text ("Play it loud") } });

    LocalHttpsServer server ([archive] (const HttpRequest& r)
    {
        return r.path == "/songs/song.qvlarch" ? HttpReply::bytes (archive) : HttpReply::text ("", 404);
    });
    ASSERT_TRUE (server.isRunning());

    DemoSongDialog::SongInfo song;
    song.title = "Song";
    song.id = "demo-1";
    song.size = (juce::int64) archive.getSize();
    song.url = server.getBaseURL() + "/songs/song.qvlarch";

    const auto projects = temp.folder.getChildFile ("Projects");
    projects.getChildFile ("Song").createDirectory();   // taken: the song goes to "Song2"

    // The same song is installed twice. The first run finds "Song" taken and uses "Song2", the
    // second finds both taken and uses "Song3".
    for (int run = 0; run < 2; ++run)
    {
        // The job is called directly on the test's thread, so its result is ready on return; an
        // empty string means success, other text is the error.
        DemoSongDialog::DownloadSongJob job (song, projects);
        EXPECT_EQ (job.downloadAndInstall(), "") << run;
    }

    for (auto* folder : { "Song2", "Song3" })
    {
        const auto projectFile = projects.getChildFile (folder).getChildFile ("Song.quorvelle");
        ASSERT_TRUE (projectFile.existsAsFile()) << folder;
        EXPECT_TRUE (projects.getChildFile (folder).getChildFile ("notes.txt").existsAsFile());
        // The archive's own leading "Song" folder is dropped: "Song/notes.txt" ends up as
        // "Song2/notes.txt", not "Song2/Song/notes.txt".
        EXPECT_FALSE (projects.getChildFile (folder).getChildFile ("Song").exists()) << "members land in the song's folder";
    }

    // The first copy is opened among the active projects (the second has the same
    // project id, which the list holds once).
    const auto opened = projects.getChildFile ("Song2/Song.quorvelle");
    ASSERT_NE (manager->getProjectForFile (opened), nullptr);
    bool listed = false;

    for (const auto& node : manager->getActiveProjectsNode())
        listed = listed || juce::File (node.getProperty ("file").toString()) == opened;

    EXPECT_TRUE (listed);

    // Two installs of one id leave a single entry, not "demo-1|demo-1".
    EXPECT_EQ (GlobalFunctions::getProperty (DemoSongDialog::historyProperty, {}).toString(), "demo-1");
    EXPECT_TRUE (TempDirectoryManagerHasNoArchives());
}

TEST_F (DemoSongDialogTest, RefusedDownloadsInstallNothingAndSaySo)
{
    const auto good = songArchive ({ { "Song.quorvelle", projectBytes } });
    const auto outside = temp.folder.getChildFile ("outside.txt");

    // The size is what the song's entry claims, and -1 means the reply's real length. The claims
    // for "not an archive" (18 bytes) and "error page" (4 bytes) equal their bodies' lengths, so a
    // size mismatch cannot be what refuses them.
    const struct { const char* name; std::function<HttpReply()> reply; juce::int64 size; } cases[] =
    {
        { "shorter than announced", [&] { return HttpReply::bytes (good); }, (juce::int64) good.getSize() + 10 },
        { "longer than announced", [&] { return HttpReply::bytes (good); }, (juce::int64) good.getSize() - 10 },
        { "not an archive", [&] { return HttpReply::text ("<html>sorry</html>"); }, 18 },
        { "error page", [&] { return HttpReply::text ("gone", 404); }, 4 },
        { "1 GB", [&]
          {
              HttpReply r;
              r.announcedLength = (juce::int64) 1 << 30;
              r.writeBody = [] (BodyWriter& w)
              {
                  const std::vector<char> block (65536, 'q');

                  // Sends up to 16384 blocks of 65536 bytes and stops as soon as a write fails, so
                  // the server does not go on once the client has hung up.
                  for (juce::int64 sent = 0; sent < ((juce::int64) 1 << 30) && w.write (block.data(), block.size());)
                      sent += (juce::int64) block.size();
              };
              return r;
          }, 4096 },
        { "silent", [&] { auto r = HttpReply::bytes (good); r.delayBeforeHeadersMs = 60000; return r; }, (juce::int64) good.getSize() },
        { "names leading out", [&]
          {
              // The first member is valid on purpose: one bad name must refuse the whole archive,
              // leaving not even the good project behind.
              return HttpReply::bytes (songArchive ({ { "Song.quorvelle", projectBytes },
                                                      { "../outside.txt", text ("x") },
                                                      { outside.getFullPathName().toStdString(), text ("x") },
                                                      { "~/outside.txt", text ("x") } }));
          }, -1 },
    };

    const auto projects = temp.folder.getChildFile ("Projects");

    for (auto& c : cases)
    {
        LocalHttpsServer server ([&c] (const HttpRequest&) { return c.reply(); });
        ASSERT_TRUE (server.isRunning());

        DemoSongDialog::SongInfo song;
        song.title = "Song";
        song.id = "bad";
        song.url = server.getBaseURL() + "/song.qvlarch";
        // For -1 the reply is built once more just to measure its body, so the size is right and
        // only the member names can cause the refusal.
        song.size = c.size >= 0 ? c.size : (juce::int64) c.reply().body.getSize();

        const auto started = juce::Time::getMillisecondCounter();
        DemoSongDialog::DownloadSongJob job (song, projects);
        EXPECT_NE (job.downloadAndInstall(), "") << c.name;
        // Bounds the cases that could otherwise drag on, the silent server and the 1 GB body. The
        // unsigned subtraction stays correct if the millisecond counter wraps.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 15000u) << c.name;

        EXPECT_FALSE (projects.getChildFile ("Song").exists()) << c.name;
        EXPECT_FALSE (outside.exists()) << c.name;
        // JUCE expands a leading "~" to the home folder, so this looks where such a member would
        // land if its name were taken as a path.
        EXPECT_FALSE (juce::File ("~/outside.txt").exists()) << c.name;
        EXPECT_FALSE (juce::File (temp.folder.getParentDirectory().getChildFile ("outside.txt")).exists()) << c.name;
        // A refused song must not enter the history, or the dialog would hide it as already
        // downloaded.
        EXPECT_EQ (GlobalFunctions::getProperty (DemoSongDialog::historyProperty, {}).toString(), "") << c.name;
        EXPECT_TRUE (TempDirectoryManagerHasNoArchives()) << c.name;
    }

    // An address handed out over plain http to another host is not followed at all.
    DemoSongDialog::SongInfo song;
    song.title = "Song";
    song.size = 10;
    song.url = "http://downloads.example.org/song.qvlarch";
    DemoSongDialog::DownloadSongJob job (song, projects);
    EXPECT_NE (job.downloadAndInstall(), "");
}

TEST_F (DemoSongDialogTest, DownloadWithNothingTickedOrNoFolderKeepsTheDialogOpen)
{
    DemoSongDialog dialog;
    // Handing the list over directly gives one unticked row without a server.
    dialog.setSongList ("<SONGS><DEMOSONG id=\"a\" title=\"A\" size=\"5\" url=\"https://127.0.0.1:1/a\"/></SONGS>");

    dialog.okPressed();
    // Asserted because back() on an empty list of boxes would be undefined.
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().message, "You did not select any songs to download");
    EXPECT_FALSE (dialog.downloadsStarted);

    // A folder that cannot be made (its parent is a file).
    const auto file = temp.folder.getChildFile ("plain");
    file.replaceWithText ("x");
    dialog.setProperty ("Project folder", file.getChildFile ("songs").getFullPathName());
    // The dialog accepts and keeps the unusable path; the folder is only tested when OK is
    // pressed.
    EXPECT_EQ (dialog.getProperty ("Project folder").toString(), file.getChildFile ("songs").getFullPathName());
    // Without a tick, OK would stop at the message about no selected songs and never reach the
    // folder.
    dialog.toggleItem (0);
    dialog.okPressed();
    // The box from the first press is still recorded, so the newest one is read.
    EXPECT_EQ (responder.boxes.back().message, "Can not access project folder");
    EXPECT_FALSE (dialog.downloadsStarted);
}
