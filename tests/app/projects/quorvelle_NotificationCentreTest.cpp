// The notification centre: the records it makes, the order it inserts queued records
// in, the notifications file it writes and reads back, and clearing the list.

#include "../quorvelle_AppTestSupport.h"

#include <projects/NotificationCentre.h>

#include <thread>

using namespace quorvelle_app_test;

namespace
{
    // Puts records through a NotificationCentre whose file lies in a temporary folder, and
    // compares its list in memory with the text on disk. A record is made by createNotification,
    // queued by addNotification, and moved into the list and saved by insertPendingNotifications,
    // which the tests either call directly or leave to the message loop. Further centres opened on
    // the same file show what is read back. Answers to the clearing question are set on the
    // responder beforehand.
    class NotificationCentreTest  : public AppTest
    {
    protected:
        juce::File getFile() const      { return temp.folder.getChildFile ("Notifications.qvlntfcs"); }

        static juce::StringArray namesOf (const juce::ValueTree& list)
        {
            juce::StringArray names;

            for (const auto& r : list)
                names.add (r["name"].toString());

            return names;
        }
    };

    // The Graphics object is a temporary, so drawing is finished before the image is returned.
    juce::Image filledImage (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics (image).fillAll (juce::Colours::orange);
        return image;
    }
}

TEST_F (NotificationCentreTest, RecordsKeepTheirTypeAndAThumbnailOnlyWhenGivenOne)
{
    // Thumbnails are 128 wide with the height in proportion, also when that means enlarging: 256 x
    // 64 gives 64 * 128 / 256 = 32, and 100 x 300 gives 300 * 128 / 100 = 384. The last row passes
    // a null image and an empty type.
    const struct { int w, h; bool hasImage; int thumbW, thumbH; } images[] =
    {
        { 256, 64, true, 128, 32 },
        { 100, 300, true, 128, 384 },
        { 0, 0, false, 0, 0 },
    };

    for (auto& c : images)
    {
        const auto before = juce::Time::currentTimeMillis();
        const auto record = NotificationCentre::createNotification ("Loop Pack", "Installed", c.hasImage ? "audioFile" : "",
                                                                    c.w > 0 ? filledImage (c.w, c.h) : juce::Image());
        EXPECT_TRUE (record.hasType ("NOTIFICATION"));
        EXPECT_EQ (record["name"].toString(), "Loop Pack");
        EXPECT_EQ (record["description"].toString(), "Installed");
        EXPECT_GE ((juce::int64) record["time"], before);
        // An empty type is left out of the record altogether, not stored as an empty string.
        EXPECT_EQ (record.hasProperty ("type"), c.hasImage);
        ASSERT_EQ (record.hasProperty ("image"), c.hasImage) << c.w << "x" << c.h;

        if (c.hasImage)
        {
            juce::MemoryBlock png;
            // This is JUCE's own base64 form with the size in front, as written by MemoryBlock, so
            // an ordinary base64 decoder would not read it.
            ASSERT_TRUE (png.fromBase64Encoding (record["image"].toString()));
            const auto decoded = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
            EXPECT_EQ (decoded.getWidth(), c.thumbW);
            EXPECT_EQ (decoded.getHeight(), c.thumbH);
        }
    }
}

TEST_F (NotificationCentreTest, ABatchQueuedFromAnotherThreadGoesOnTopInReverseAndIsSaved)
{
    NotificationCentre centre (getFile());
    centre.addNotification (NotificationCentre::createNotification ("old", {}, {}, {}));
    // Called directly so that "old" is in the list before the batch is queued, without waiting for
    // the message loop.
    centre.insertPendingNotifications();

    std::thread poster ([&]
    {
        centre.addNotification (NotificationCentre::createNotification ("A", {}, {}, {}));
        centre.addNotification (NotificationCentre::createNotification ("B", {}, {}, {}));
        // The wrong type of tree. It must not reach the list, which is why the wait below expects
        // 3 children and not 4.
        centre.addNotification (juce::ValueTree ("SOMETHING_ELSE"));
    });
    poster.join();

    // Nothing calls insertPendingNotifications for this batch, so the list changes only once
    // messages are pumped. A goes in at the top, then B above it, giving B, A, old.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return centre.state.getNumChildren() == 3; }));
    EXPECT_EQ (namesOf (centre.state), juce::StringArray ({ "B", "A", "old" }));

    // The file holds exactly the list's text, newest first.
    EXPECT_EQ (getFile().loadFileAsString(), centre.state.toXmlString());
    NotificationCentre reread (getFile());
    EXPECT_EQ (namesOf (reread.state), juce::StringArray ({ "B", "A", "old" }));
    // Compared as text because the time is a number in the original record but a string after the
    // trip through XML.
    EXPECT_EQ (reread.state.getChild (0)["time"].toString(), centre.state.getChild (0)["time"].toString());
}

TEST_F (NotificationCentreTest, AMissingOrDamagedFileGivesAnEmptyListAndAnotherRootIsKept)
{
    // No file, XML cut off in the middle, a document that declares an external entity, and a root
    // of another name. The first two give a new empty list. The other two keep their one record,
    // and the last also keeps its own root type.
    const struct { const char* text; const char* rootAfter; int children; } cases[] =
    {
        { nullptr, "NOTIFICATIONS", 0 },
        { "<NOTIFICATIONS><NOTIFICATION name=\"x\"", "NOTIFICATIONS", 0 },
        { "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><NOTIFICATIONS><NOTIFICATION name=\"&e;\"/></NOTIFICATIONS>", "NOTIFICATIONS", 1 },
        { "<OLDLIST><NOTIFICATION name=\"kept\"/></OLDLIST>", "OLDLIST", 1 },
    };

    for (auto& c : cases)
    {
        // The round before saved its list to this file, which would otherwise be found in the next
        // one.
        getFile().deleteFile();

        if (c.text != nullptr)
            getFile().replaceWithText (c.text);

        NotificationCentre centre (getFile());
        EXPECT_EQ (centre.state.getType().toString(), c.rootAfter) << (c.text ? c.text : "(none)");
        EXPECT_EQ (centre.state.getNumChildren(), c.children) << (c.text ? c.text : "(none)");
        // "root:" is how the first line of /etc/passwd usually begins, so finding it would mean
        // that the entity had been replaced by that file's content.
        EXPECT_FALSE (centre.state.getChild (0)["name"].toString().contains ("root:")) << "an entity was resolved";

        centre.saveNotificationsFile();
        // The closing bracket is left out of the search, so both an empty element and one with
        // children match.
        EXPECT_TRUE (getFile().loadFileAsString().contains ("<" + juce::String (c.rootAfter)));
    }
}

TEST_F (NotificationCentreTest, ClearingAsksAndOnlyOKEmptiesTheListAndTheFile)
{
    NotificationCentre centre (getFile());
    centre.addNotification (NotificationCentre::createNotification ("one", {}, {}, {}));
    centre.insertPendingNotifications();
    const auto saved = getFile().loadFileAsString();

    responder.okCancelAnswers = { false };
    centre.clearAllNotifications();
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Remove all notifications?");
    EXPECT_EQ (responder.boxes[0].message, "Are you sure you want to clear the list of notifications?\n"
                                           "Downloaded files will still be available from the various libraries.");
    EXPECT_EQ (centre.state.getNumChildren(), 1);
    // Compared with the text taken before the question, so a refusal must leave the file as it was
    // too.
    EXPECT_EQ (getFile().loadFileAsString(), saved);

    responder.okCancelAnswers = { true };
    centre.clearAllNotifications();
    EXPECT_EQ (centre.state.getNumChildren(), 0);
    // The file is still there after clearing and holds a root element without children.
    auto root = juce::parseXML (getFile());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumChildElements(), 0);
}

TEST_F (NotificationCentreTest, AFailedWriteLeavesThePreviousFile)
{
    NotificationCentre centre (getFile());
    centre.addNotification (NotificationCentre::createNotification ("first", {}, {}, {}));
    centre.insertPendingNotifications();
    const auto saved = getFile().loadFileAsString();

    // About 200,000 characters of description, far beyond the 4096 bytes allowed below. It is only
    // queued here, so no write takes place until the limit is in force.
    centre.addNotification (NotificationCentre::createNotification ("second", juce::String::repeatedString ("x", 200000), {}, {}));

    {
        ScopedFileSizeLimit limit (4096);   // the next write cannot finish
        centre.insertPendingNotifications();
    }

    EXPECT_EQ (getFile().loadFileAsString(), saved);
    // The pattern also matches names that begin like the notifications file, so a leftover beside
    // it would raise the count above 1.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, "Notifications*").size(), 1) << "no temporary file stays";
}
