// Finding the Melodyne plug-in, its ARA factory and binding its instances; the edit's ARA
// document, its restore and store, and what the plug-in reaches through the host.
#include "quorvelle_FakeMelodyne.h"
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARAHostFunctions.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    using MelodyneFactoryTest = MelodyneTest;

    // Copies the lines from the start index to the end. A start at or past the end gives an empty
    // list, while -1, which indexOf gives for a missing line, puts an empty string in front of the
    // whole list.
    juce::StringArray callsFrom (const juce::StringArray& calls, int start)
    {
        juce::StringArray out;

        for (int i = start; i < calls.size(); ++i)
            out.add (calls[i]);

        return out;
    }
}

TEST_F (MelodyneFactoryTest, TheFirstVST3DescriptionThatLoadsIsUsedAndARAIsInitialisedOnce)
{
    // An Audio Unit first, then a VST3 that will not load, then the one that loads.
    FilterManager::getInstance()->knownPluginList.clear();
    fake->addKnownDescription (FakeMelodyne::describe ("AudioUnit", "fakemelodyne:au"));
    fake->addKnownDescription (FakeMelodyne::describe ("VST3", "fakemelodyne:2:broken"));
    fake->addKnownDescription (FakeMelodyne::describe ("VST3", "fakemelodyne:3"));
    // Too old to be used through ARA.
    fake->addKnownDescription (FakeMelodyne::describe ("VST3", "fakemelodyne:0", "1.9"));

    // The factory is made at the first request and picks its plug-in then, so the known list has
    // to be ready before this line. The fake shuts the factory down when it is deleted, which
    // keeps one test's choice out of the next.
    auto& factory = MelodyneInstanceFactory::getInstance();
    ASSERT_NE (factory.pluginInstance, nullptr);
    ASSERT_NE (factory.araFactory, nullptr);

    juce::PluginDescription d;
    factory.pluginInstance->fillInPluginDescription (d);
    EXPECT_EQ (d.fileOrIdentifier, "fakemelodyne:3");
    // The fake counts the instances it makes, and one in total means that the search stops at the
    // first description that loads.
    EXPECT_EQ (fake->instancesMade, 1);

    EXPECT_EQ (fake->initCount, 1);
    EXPECT_EQ (fake->configuration.structSize, 20);
    EXPECT_EQ (fake->configuration.desiredApiGeneration, 2);
    ASSERT_NE (fake->configuration.assertFunctionAddress, nullptr);
    // The configuration holds the address of a variable that points to the handler, not the
    // handler's own address, hence the extra step to reach it.
    EXPECT_EQ (*fake->configuration.assertFunctionAddress, &ARAAssertHandler);
    EXPECT_EQ (fake->entryPointsReleased, 1);   // asked for the factory, then let go

    // Asking again returns the factory that exists, so the plug-in's ARA side is not initialised a
    // second time.
    MelodyneInstanceFactory::getInstance();
    EXPECT_EQ (fake->initCount, 1);

    MelodyneInstanceFactory::shutdown();
    // The shutdown has to match the one initialisation, and afterwards no factory may be left
    // behind.
    EXPECT_EQ (fake->uninitCount, 1);
    EXPECT_EQ (MelodyneInstanceFactory::getInstanceWithoutCreating(), nullptr);
}

TEST_F (MelodyneFactoryTest, APlugInThatCannotTimeStretchLeavesTheFactoryEmptyForGood)
{
    // Stretching alone is not enough: the plug-in must also be able to follow the tempo, so one
    // flag without the other is turned down.
    fake->transformationFlags = ARAApi::timestretch;
    CapturingLogger log;

    auto& factory = MelodyneInstanceFactory::getInstance();
    EXPECT_EQ (factory.araFactory, nullptr);
    EXPECT_EQ (factory.pluginInstance, nullptr);
    EXPECT_EQ (log.getLines(), juce::StringArray ("*** ERROR: ARA-compatible plugin could not be used for time-stretching!"));
    // The flags are looked at before ARA is initialised, so a plug-in that is turned down has
    // nothing to undo and the shutdown at the end must not uninitialise it.
    EXPECT_EQ (fake->initCount, 0);

    // Later requests find the same empty factory and say nothing more.
    fake->transformationFlags = ARAApi::timestretch | ARAApi::timestretchReflectingTempo;
    // The plug-in would be accepted by now, but the choice is not made again until the factory has
    // been shut down.
    EXPECT_EQ (MelodyneInstanceFactory::getInstance().araFactory, nullptr);
    EXPECT_EQ (log.getLines().size(), 1);

    MelodyneInstanceFactory::shutdown();
    EXPECT_EQ (fake->uninitCount, 0);
}

TEST_F (MelodyneFactoryTest, WithoutAnARAEntryPointNoFactoryIsFoundAndNothingIsSaid)
{
    // The platform's own answer: no instance offers an ARA entry point.
    ARAApi::setEntryPointFinder ({});
    CapturingLogger log;

    auto& factory = MelodyneInstanceFactory::getInstance();
    EXPECT_EQ (factory.araFactory, nullptr);
    EXPECT_EQ (factory.pluginInstance, nullptr);
    // A plug-in without an entry point is passed over silently, unlike one that has ARA but cannot
    // stretch, which is logged as an error.
    EXPECT_TRUE (log.getLines().isEmpty());
    EXPECT_EQ (fake->initCount, 0);
}

TEST_F (MelodyneFactoryTest, BindingNeedsAControllerAndAnInstanceThatAcceptsIt)
{
    auto& factory = MelodyneInstanceFactory::getInstance();
    auto plugin = MelodyneInstanceFactory::createPluginForInstance (factory.pluginInstance.get(), *edit);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Melodyne");
    EXPECT_EQ (MelodyneInstanceFactory::createPluginForInstance (nullptr, *edit), nullptr);

    // A null controller is refused without asking the plug-in.
    EXPECT_EQ (factory.setExtensionInstance (*plugin, nullptr), nullptr);
    EXPECT_EQ (fake->count ("bindToDocumentController"), 0);

    // A made-up handle that is not null. No document controller stands behind it, so it serves to
    // get past the null check and nothing more.
    auto controller = reinterpret_cast<ARAApi::DocumentControllerRef> ((juce::pointer_sized_int) 77);
    // Making the factory has already released one entry point, so the checks below count from here
    // and not from zero.
    const int releasedBefore = fake->entryPointsReleased;

    {
        // The inner scope ends the binding's life, and the release that is expected after it comes
        // from the binding's destructor.
        auto binding = factory.setExtensionInstance (*plugin, controller);
        ASSERT_NE (binding, nullptr);
        EXPECT_EQ (binding->plugin.get(), plugin.get());
        EXPECT_NE (binding->extensionInstance, nullptr);
        EXPECT_EQ (binding->araFactory, factory.araFactory);
        EXPECT_EQ (fake->entryPointsReleased, releasedBefore);  // held while bound
    }

    EXPECT_EQ (fake->entryPointsReleased, releasedBefore + 1);

    fake->refuseBinding = true;
    EXPECT_EQ (factory.setExtensionInstance (*plugin, controller), nullptr);
    // A refused binding must give its entry point back as well: one release from the scope above
    // and one from the refusal make two.
    EXPECT_EQ (fake->entryPointsReleased, releasedBefore + 2);
}

//==============================================================================
TEST_F (MelodyneFactoryTest, AnEditWithoutMelodyneClipsMakesNoDocumentAndStoresNothing)
{
    auto* holder = edit->getARADocumentHolder();
    ASSERT_NE (holder, nullptr);
    EXPECT_TRUE (edit->state.getChildWithName (ModelIds::ARADOCUMENT).isValid());
    EXPECT_EQ (holder->getPimplIfCreated(), nullptr);

    // The fake has an archive ready, so if "data" is still missing after the save, the plug-in was
    // not asked for it.
    fake->archiveToStore = juce::MemoryBlock ("abc", 3);
    const auto file = temp.folder.getChildFile ("plain.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));
    EXPECT_FALSE (holder->state.hasProperty (ModelIds::data));
    EXPECT_EQ (fake->controllersMade, 0);
}

TEST_F (MelodyneFactoryTest, TheDocumentHandsThePlugInTheHostTablesAndMakesItsMusicalContext)
{
    auto& pimpl = edit->getARADocumentHolder()->getPimpl();
    ASSERT_NE (pimpl.document, nullptr);
    auto& doc = *pimpl.document;

    const auto& h = fake->hostInstance;
    EXPECT_EQ (h.structSize, 88);
    EXPECT_EQ (sizeof (ARAApi::DocumentControllerHostInstance), 88u);
    // Two of the host references are null: audio access and archiving work without one. The
    // content and model tables need the edit, and the playback table gets the view state because
    // it moves the marked region.
    EXPECT_EQ (h.audioAccessHostRef, nullptr);
    EXPECT_EQ (h.archivingHostRef, nullptr);
    EXPECT_EQ (h.contentAccessHostRef, edit.get());
    EXPECT_EQ (h.modelUpdateHostRef, edit.get());
    EXPECT_EQ (h.playbackHostRef, &edit->getViewState());

    // Each table tells the plug-in its own size, so adding or removing an entry in one of them has
    // to be matched here.
    const juce::int64 sizes[] = { h.audioAccessInterface->structSize, h.archivingInterface->structSize,
                                  h.contentAccessInterface->structSize, h.modelUpdateInterface->structSize,
                                  h.playbackInterface->structSize };
    const juce::int64 expected[] = { 32, 48, 80, 32, 48 };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (sizes[i], expected[i]) << i;

    EXPECT_EQ (fake->documentName, edit->getProjectItemID().toString().trim());
    // The whole list is compared, so the order is fixed: the controller comes first, then the
    // document's own instance is bound to it, and the musical context is made inside an editing
    // bracket.
    EXPECT_EQ (fake->calls, juce::StringArray ({ "createDocumentController", "bindToDocumentController",
                                                 "beginEditing", "createMusicalContext 8 edit", "endEditing" }));
    ASSERT_NE (doc.musicalContext, nullptr);
    EXPECT_NE (doc.musicalContext->contextRef, nullptr);
    EXPECT_NE (doc.binding, nullptr);

    // What the plug-in reaches through the tables.
    h.playbackInterface->requestSetCycleRange (h.playbackHostRef, 10.0, 5.0);
    EXPECT_DOUBLE_EQ (edit->getViewState().getMarkedRegion().getEnd(), 15.0);

    // The edit is passed twice because it is both the table's host reference and the host's
    // reference for the musical context. The host makes the reader, and it stays open until it is
    // destroyed through the same table.
    auto* tempo = h.contentAccessInterface->createMusicalContextContentReader (h.contentAccessHostRef, h.contentAccessHostRef,
                                                                                ARAContent::tempoEntries, nullptr);
    EXPECT_EQ (h.contentAccessInterface->getContentReaderEventCount (h.contentAccessHostRef, tempo), 61);
    h.contentAccessInterface->destroyContentReader (h.contentAccessHostRef, tempo);

    EXPECT_FALSE (edit->hasARAContentChanged());
    // Progress of an analysis is not a change to the song, so the flag stays down until changed
    // content is announced.
    h.modelUpdateInterface->notifyAudioSourceAnalysisProgress (h.modelUpdateHostRef, nullptr, 0, 0.5f);
    EXPECT_FALSE (edit->hasARAContentChanged());
    h.modelUpdateInterface->notifyAudioModificationContentChanged (h.modelUpdateHostRef, nullptr, nullptr, 3);
    EXPECT_TRUE (edit->hasARAContentChanged());

    // Null host references do nothing.
    h.modelUpdateInterface->notifyAudioSourceContentChanged (nullptr, nullptr, nullptr, 0);
    h.playbackInterface->requestEnableCycle (nullptr, 1);
}

TEST_F (MelodyneFactoryTest, ADocumentThatCannotBeMadeIsNotTriedAgain)
{
    fake->refuseController = true;
    auto* holder = edit->getARADocumentHolder();
    auto& first = holder->getPimpl();
    EXPECT_EQ (first.document, nullptr);
    EXPECT_EQ (fake->count ("createDocumentController"), 1);

    auto& second = holder->getPimpl();
    EXPECT_EQ (&first, &second);
    // The failed attempt stays with the holder's inner object. Later requests get that same
    // object, without a document, and the plug-in is not asked again.
    EXPECT_EQ (fake->count ("createDocumentController"), 1);
}

TEST_F (MelodyneFactoryTest, TheArchiveIsStoredAsBase64AndOnlyWhenThePlugInWroteSomething)
{
    auto* holder = edit->getARADocumentHolder();
    holder->getPimpl();
    const auto file = temp.folder.getChildFile ("song.quorvelleedit");

    // Nothing written: "data" stays absent.
    ASSERT_TRUE (edit->writeToFile (file));
    // The plug-in is asked to store at this save even though it has nothing to write. Whether
    // "data" appears depends on what it wrote, not on being asked.
    EXPECT_EQ (fake->count ("storeDocumentToArchive"), 1);
    EXPECT_FALSE (holder->state.hasProperty (ModelIds::data));

    juce::MemoryBlock archive;

    for (int i = 0; i < 1000; ++i)
        archive.append ("\x00\xff\x7f", 3);

    fake->archiveToStore = archive;
    ASSERT_TRUE (edit->writeToFile (file));
    EXPECT_EQ (holder->state.getProperty (ModelIds::data).toString(), archive.toBase64Encoding());

    // A refusal keeps what was stored.
    fake->archiveToStore = juce::MemoryBlock ("other", 5);
    // The fake now offers other bytes but reports failure, so the result has to be checked before
    // the stored text is replaced.
    fake->storeResult = false;
    ASSERT_TRUE (edit->writeToFile (file));
    EXPECT_EQ (holder->state.getProperty (ModelIds::data).toString(), archive.toBase64Encoding());
}

TEST_F (MelodyneFactoryTest, LoadingRestoresTheDocumentAroundTheClipsAndSavingGivesTheSameBytesBack)
{
    juce::MemoryBlock archive;

    for (int i = 0; i < 300; ++i)
        archive.append (juce::String (i).toRawUTF8(), 3);

    auto* first = addMelodyneClip (0.0, 1.0);
    auto* second = addMelodyneClip (1.0, 1.0);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    edit->state.getChildWithName (ModelIds::ARADOCUMENT).setProperty (ModelIds::data, archive.toBase64Encoding(), nullptr);

    const auto file = temp.folder.getChildFile ("melodyne.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));
    edit.reset();
    // Cleared after the first edit has gone, so that the list holds the loading of the second edit
    // and nothing else.
    fake->calls.clear();

    edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    auto* doc = edit->getARADocumentHolder()->getDocumentIfCreated();
    ASSERT_NE (doc, nullptr);
    EXPECT_FALSE (doc->isRestoring());
    EXPECT_EQ (fake->restoredArchive, archive);

    // Restore brackets every clip's objects; nothing is edited while restoring.
    const auto calls = callsFrom (fake->calls, fake->calls.indexOf ("beginRestoring"));
    ASSERT_FALSE (calls.isEmpty());
    // The end of the restore must be the very last call, so the objects of both clips have to be
    // made before it.
    EXPECT_EQ (calls[calls.size() - 1], "endRestoring") << calls.joinIntoString (", ");
    EXPECT_EQ (calls.indexOf ("beginEditing"), -1) << calls.joinIntoString (", ");
    EXPECT_EQ (fake->count ("createAudioSource"), 2);
    EXPECT_EQ (fake->count ("createPlaybackRegion"), 2);
    EXPECT_EQ (fake->count ("addPlaybackRegion"), 2);

    // The plug-in hands back the bytes it was given, so any difference between the two files would
    // come from the host's reading or writing of them.
    fake->archiveToStore = fake->restoredArchive;
    const auto again = temp.folder.getChildFile ("again.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (again));
    EXPECT_EQ (juce::parseXML (again)->getChildByName ("ARADOCUMENT")->getStringAttribute ("data"),
               juce::parseXML (file)->getChildByName ("ARADOCUMENT")->getStringAttribute ("data"));
}

TEST_F (MelodyneFactoryTest, AContentChangeFromThePlugInIsAnUnsavedChangeUntilSaved)
{
    const auto file = temp.folder.getChildFile ("changes.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (file));
    edit = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    auto& pimpl = edit->getARADocumentHolder()->getPimpl();
    ASSERT_NE (pimpl.document, nullptr);
    // Loading and making the document may leave marks of their own. They are cleared here so that
    // what follows depends on the plug-in's message alone.
    edit->resetChangedStatus();

    auto tempCopy = edit->getTempVersionFile();
    // The file's existence is what tells whether a temporary version was written, so an old one
    // must be out of the way. The call answers true even when there was nothing to save.
    tempCopy.deleteFile();
    ASSERT_TRUE (edit->saveTempVersion (false));
    EXPECT_FALSE (tempCopy.existsAsFile());

    const auto& h = fake->hostInstance;
    // The message goes through the host table, as it would from a real plug-in. It has to count as
    // an unsaved change although nothing in the edit was touched.
    h.modelUpdateInterface->notifyAudioSourceContentChanged (h.modelUpdateHostRef, nullptr, nullptr, 0);
    ASSERT_TRUE (edit->saveTempVersion (false));
    EXPECT_TRUE (tempCopy.existsAsFile());

    ASSERT_TRUE (edit->save (false, false, true, false));
    // A full save takes the plug-in's changes with it, so the flag goes down again.
    EXPECT_FALSE (edit->hasARAContentChanged());
}

TEST_F (MelodyneFactoryTest, DeletingTheEditTearsTheClipsDownBeforeTheDocument)
{
    addMelodyneClip();
    edit->getARADocumentHolder()->getPimpl();
    // Checked before the list is cleared, since without a region the order below would have
    // nothing to show.
    ASSERT_EQ (fake->count ("createPlaybackRegion"), 1);
    fake->calls.clear();

    edit.reset();

    const auto& c = fake->calls;
    const int region = c.indexOf ("destroyPlaybackRegion"), source = c.indexOf ("destroyAudioSource"),
              context = c.indexOf ("destroyMusicalContext"), controller = c.indexOf ("destroyDocumentController");
    // The first index is checked against -1, and each later one must be larger, so a call that is
    // missing fails as surely as one out of order.
    ASSERT_GE (region, 0) << c.joinIntoString (", ");
    EXPECT_LT (region, source);
    EXPECT_LT (source, context);
    EXPECT_LT (context, controller);
    // The controller has to be the last thing destroyed, because the objects before it are taken
    // down through it.
    EXPECT_EQ (controller, c.size() - 1);
    EXPECT_TRUE (fake->sources.empty());
    EXPECT_TRUE (fake->regions.empty());
}
