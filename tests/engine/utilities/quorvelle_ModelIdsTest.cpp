/*
 * Compares the ids of ModelIds and ModelIdsExtra with names written out as text. splitNames turns
 * two long texts into lists, which ModelIds::getAllIds must match in number, spelling and order,
 * types before properties. Further tests check that each main id has one pooled text of its own,
 * that ids made elsewhere from the same text equal them, and that the extra ids do not overlap
 * them. A name added to or removed from ModelIds has to be changed here too, together with the
 * counts 94, 359 and 453 that it affects.
 */
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <set>

/*  The expected names are the two lists of the file format's vocabulary written out
    as plain text (not the X-macro lists of the header), so this test checks the code
    against the format rather than against itself.
*/
namespace
{
    // Position counts as well as spelling: ROOT must be entry 0 of getAllIds and LFOS entry 93.
    // Line breaks mean the same as spaces, so the text can be wrapped anywhere between names.
    const char* const partTypeNames = R"(
ROOT ACTIVE LIBRARY TEMP FOLDER PROJECT MACROS MACRO SCRIPT EDIT __TEXT NAME
CONTROLLERMAPPINGS MAP AUTOMAPXML DEVICESEX INPUTDEVICE ID3VORBISMETADATA TRACK
TEMPOTRACK FOLDERTRACK MARKERTRACK AUTOMATIONTRACK CLICKTRACK VIEWSTATE MARKER
MASTERFILTERS PITCHSEQUENCE MASTERVOLUME PITCH TEMPO TIMESIG TEMPOSEQUENCE FILTER
VSTDATA RACKFILTER RACKFILTERS FILTERINSTANCE FILTERCONNECTION INPUT OUTPUT
AUTOMATIONCURVE POINT AUTOMATIONSOURCE CONNECTION SOUND SIDECHAINCONNECTION
SIDECHAINCONNECTIONS CLIP STEPCLIPVIEWSTATE PATTERN CHANNEL PATTERNS CHANNELS
TRACKCOMPS TRACKCOMP MELODYNEFILEREADER ARADOCUMENT EFFECTS EFFECT LOOPINFO
LOOPPOINTS LOOPPOINT TAGS TAG QUANTISATION GROOVE TAKES TAKE COMPS COMPSECTION
WARPTIME WARPMARKERS WARPMARKER MIDISEQUENCE NOTE NA CONTROL SYSEX NOTE_EXP EXP
RENDER OUTPUTDEVICES DEVICE PRESETS PRESET INPUTS DATA LOOPS LOOP PLUGINS PLUGIN LFO
LFOS)";

    // These follow the types, from project at index 94 to intensity at 452. Case matters: name,
    // track and note here are other ids than NAME, TRACK and NOTE above. A property written wholly
    // in upper case would be counted as a type by the tests below.
    const char* const partPropertyNames = R"(
project file commandID script signature wantsKeyUpDownCallbacks isKeyDown
millisecsSinceKeyPressed invocationMethod key Quorvelle name type fadeIn fadeOut
midiTimecodeOffset videoOffset level automationLocked recordPunchInOut endToEnd
midiTimecodeEnabled midiTimecodeIgnoringHours midiTimecodeSourceDevice
midiMachineControlSourceDevice midiMachineControlDestDevice fadeInType fadeOutType
videoMuted videoFileId active emphasiseBars onlyRecording outputDevice bus mediaId
id volume left right channel param filterid guid targetTrack targetIndex armed
number trackType album artist comment date time genre title start pitch trackNumber
automationRead appVersion modifiedBy creationTime lastSignificantChange
lastPluginChange startBeat bpm curve numerator denominator triplets fps
timecodeFormat paramName lfoSource shownOn t v c m rackType windowPos windowX
windowY windowLocked src dst srcPin dstPin x y uid filename enabled manufacturer
programNum dry wet roomSize damp leftTo leftInDb rightTo rightInDb leftFrom
leftOutDb rightFrom rightOutDb panLaw busNum auxSendSliderPos depthMs speedHz width
mixProportion showMidi depth rate feedback mix body applyToMidi ignoreVca
remapOnTempoChange quickParamName masterPluginID sidechainSourceID startTime gainDb
srcChan dstChan keyNote minNote maxNote openEnded threshold inputDb outputDb ratio
attack release sidechainTrigger sidechainDb frequency mode loFreq loGain loQ hiFreq
hiGain hiQ midFreq1 midGain1 midQ1 midFreq2 midGain2 midQ2 phaseInvert length offset
speed source colour hidden process sync showingTakes markerId semitonesUp mappings
device channelL channelR manualAdjustMs repeatSequence numNotes noteLength
noteNumber noteValue note velocity groove sequence state pattern velocities gates
ramped cursorpos viewleft viewright tracktop markIn markOut filterAreaWidth
sidePanelsWidth sidePanelsShown sidePanelsCount rackEditorHeight
searchPanelTagHeight midiControllerHeight midiVelocityHeight stepVelocityHeight
stepVelocityVisible markerMode lastMarkerMode currentSidePanel scrollWhenPlaying
scrollSmoothly keepCursorOnScreen loopPlayback snapToTimecode videoActive
showTaggedTracks enabledTrackTags disabledSearchLibraries tempoTrackVisible
controlsVisible inputsVisible filtersVisible trackCompsVisible trackCompsEditable
minimalTransportBar track end includedColour excludedColour previewIndex
crossfadeLength gain mute pan autoFadeIn autoFadeOut autoCrossfade fadeInBehaviour
fadeOutBehaviour loopStart loopLength loopStartBeats loopLengthBeats channels
elastiqueMode elastiqueOptions timeStretch stretchMode pitchChange autoPitch
autoTempo warpTime isReversed transpose autoDetectBeats beatSensitivity groupId
linkId effectsVisible currentCurve hash numBeats rootNote inMarker outMarker oneShot
value currentTake sendProgramChange quantisation amount current volDb sendBankChange
showingNoteAutomation maxNumChannels originalLength isComp takeIndex endTime
warpEndMarkerTime sourceTime channelNumber ver p b l val metadata data
noteOnVelocity pitchbend pressure timbre noteOffVelocity copyColour trimToMarker
renderEnabled renderType renderTracks renderDestFile renderCreateMidiFile
renderFormat renderStereo renderSampleRate renderBitDepth renderQualityIndex
renderRMSLevelDb renderPeakLevelDb renderRemoveSilence renderNormalise renderDither
renderAdjustBasedOnRMS renderMarkedRegion renderSelectedTracks renderSelectedClips
renderTracksToSeparateFiles renderRealTime renderFilter renderOptions
addRenderToLibrary reverseRender renderAddMetadata height currentAutoParamFilter
currentAutoParamTag imageIdOrData expanded solo soloIsolate frozen
frozenIndividually maxInputs compGroup midiVProp midiVOffset waveDeviceEnabled
midiDeviceEnabled ghostTracks latency inputDevice inputDevice1 inputDevice2
inputDevice3 description tags builtIn importedUserSettingsPresets rack path size
deleted icon format category idString disabled wave beat phase intensity)";

    juce::StringArray splitNames (const char* text)
    {
        juce::StringArray names;
        // Each space or newline ends a token, so the newline that opens the text gives an empty
        // string, which has to be removed for the counts to be right.
        names.addTokens (text, " \n", {});
        names.removeEmptyStrings();
        return names;
    }

    bool isUpperCaseName (const juce::String& s)
    {
        // Digits and underscores are unchanged by toUpperCase, so ID3VORBISMETADATA and __TEXT
        // pass, while fadeIn becomes FADEIN and fails. An empty string equals its own upper case
        // and so has to be ruled out separately.
        return s.isNotEmpty() && s.toUpperCase() == s;
    }
}

TEST (ModelIds, ListHasExactly453EntriesIn94TypesAnd359Properties)
{
    const auto types = splitNames (partTypeNames);
    const auto properties = splitNames (partPropertyNames);
    // The written lists are checked first, so that a name lost from them stops the test here and
    // is not blamed on the ids.
    ASSERT_EQ (types.size(), 94);
    ASSERT_EQ (properties.size(), 359);

    const auto& all = ModelIds::getAllIds();
    EXPECT_EQ (all.size(), 453u);
    EXPECT_EQ (ModelIds::numIds, 453);
    EXPECT_EQ (ModelIds::numTypeIds, 94);

    // Counts the types by spelling alone, whatever their order, as a second check on numTypeIds.
    int numUpper = 0;
    for (auto* id : all)
        if (isUpperCaseName (id->toString()))
            ++numUpper;

    EXPECT_EQ (numUpper, 94);
}

TEST (ModelIds, EveryTextEqualsThePartsNameInThePartsOrder)
{
    juce::StringArray expected (splitNames (partTypeNames));
    expected.addArray (splitNames (partPropertyNames));

    const auto& all = ModelIds::getAllIds();
    // Ends the test on a difference in size, since the loop below uses one index for both lists.
    ASSERT_EQ ((int) all.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (all[(size_t) i]->toString(), expected[i]) << "at index " << i;

    // The first 94 are the type names, all upper case; the rest are not.
    for (int i = 0; i < 94; ++i)
        EXPECT_TRUE (isUpperCaseName (all[(size_t) i]->toString())) << expected[i];
    for (int i = 94; i < 453; ++i)
        EXPECT_FALSE (isUpperCaseName (all[(size_t) i]->toString())) << expected[i];
}

TEST (ModelIds, AllTextsAreDistinctAndPooled)
{
    std::set<juce::String> texts;
    // A set of pointers compares addresses, not characters. Two ids with the same text would share
    // an address and make both sets smaller; 453 addresses for 453 texts means one pooled copy
    // each.
    std::set<const char*> pooled;

    for (auto* id : ModelIds::getAllIds())
    {
        EXPECT_TRUE (id->isValid());
        texts.insert (id->toString());
        pooled.insert (id->getCharPointer().getAddress());
    }

    EXPECT_EQ (texts.size(), 453u);
    EXPECT_EQ (pooled.size(), 453u);
}

TEST (ModelIds, SpecialNamesHoldTheirOwnText)
{
    // The list tests reach the ids by position through getAllIds. Here they are reached by member
    // name, so a text attached to the wrong member shows.
    EXPECT_EQ (ModelIds::NOTE_EXP.toString(), "NOTE_EXP");
    EXPECT_EQ (ModelIds::__TEXT.toString(), "__TEXT");
    EXPECT_EQ (ModelIds::NA.toString(), "NA");
    EXPECT_EQ (ModelIds::Quorvelle.toString(), "Quorvelle");
    EXPECT_EQ (ModelIds::EDIT.toString(), "EDIT");
    EXPECT_EQ (ModelIds::fadeIn.toString(), "fadeIn");
    EXPECT_EQ (ModelIds::t.toString(), "t");
    EXPECT_EQ (ModelIds::intensity.toString(), "intensity");
}

TEST (ModelIds, ComparisonIsByPooledText)
{
    // An identifier built from the same text elsewhere is the same pooled name.
    const juce::Identifier edit ("EDIT"), start ("start");
    EXPECT_EQ (edit, ModelIds::EDIT);
    // Equal text is not enough here: both must point to the same characters in the pool, which is
    // what lets identifiers be compared by address.
    EXPECT_EQ (edit.getCharPointer().getAddress(), ModelIds::EDIT.getCharPointer().getAddress());
    EXPECT_EQ (start, ModelIds::start);
    EXPECT_NE (ModelIds::start, ModelIds::startTime);

    juce::ValueTree clip (ModelIds::CLIP);
    // Set through the member and read back below through an identifier made from plain text. The
    // null undo manager means the change is not recorded for undo.
    clip.setProperty (ModelIds::start, 1.5, nullptr);
    EXPECT_EQ (clip.getType().toString(), "CLIP");
    EXPECT_DOUBLE_EQ ((double) clip.getProperty (juce::Identifier ("start")), 1.5);
}

TEST (ModelIds, ExtraNamesAreOutsideThe453AndHoldTheirOwnText)
{
    std::set<juce::String> main;
    for (auto* id : ModelIds::getAllIds())
        main.insert (id->toString());

    // Names that must be there, though the list may hold others. Some come close to main ids
    // without clashing, such as POINTS beside POINT and plugin beside PLUGIN, because the
    // comparison heeds case.
    const juce::StringArray required { "AUXBUSNAMES", "TIMECODETYPE", "SECTION", "CLIPSET",
        "AUTOMATIONSET", "TRACKSET", "MIDINOTES", "TIMESIGSETTINGSECTION", "TIMESIGSETTING",
        "PITCHSECTION", "POINTS", "CURVESECTION", "TEMPOCURVESECTION", "AUDIOCOMP", "parentId",
        "videoFile", "timeSignature", "startBeats", "lengthBeats", "offsetBeats", "trackOffset",
        "srcElementID", "plugin" };

    std::set<juce::String> extra;
    for (auto* id : ModelIdsExtra::getAllIds())
    {
        EXPECT_EQ (main.count (id->toString()), 0u) << id->toString();
        extra.insert (id->toString());
    }

    // A set keeps one copy of each text, so a name listed twice makes it smaller than the list.
    EXPECT_EQ (extra.size(), ModelIdsExtra::getAllIds().size()) << "duplicate extra name";

    for (auto& name : required)
        EXPECT_EQ (extra.count (name), 1u) << name;

    EXPECT_EQ (ModelIdsExtra::AUDIOCOMP.toString(), "AUDIOCOMP");
    EXPECT_EQ (ModelIdsExtra::srcElementID.toString(), "srcElementID");
}
