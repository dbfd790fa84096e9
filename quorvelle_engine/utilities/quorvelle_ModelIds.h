#pragma once

#include "../quorvelle_JuceHeaders.h"

/*  ModelIds: the single shared list of the identifiers that name the
    types and properties of the engine's state trees and of the XML files it writes.
    Each constant is named after its own text (ModelIds::fadeIn holds "fadeIn").

    The list is exactly these 453 names, in this order: first the 94
    upper-case type names, then the 359 property and other names. It is written once,
    as the X-macro lists below, from which both the declarations here and the
    definitions in quorvelle_ModelIds.cpp are generated; the constants are built during
    static initialisation through the global string pool.

    ModelIdsExtra holds the further identifiers the engine uses that are not part of
    that fixed list. New names are added to QV_MODEL_IDS_EXTRA only; never to the two
    fixed lists.

    Both namespaces are at global scope so that engine and application code alike
    write ModelIds::EDIT.
*/

//==============================================================================
/** The 94 type names, in their fixed order. */
#define QV_MODEL_IDS_TYPES(X) \
    X(ROOT) X(ACTIVE) X(LIBRARY) X(TEMP) \
    X(FOLDER) X(PROJECT) X(MACROS) X(MACRO) \
    X(SCRIPT) X(EDIT) X(__TEXT) X(NAME) \
    X(CONTROLLERMAPPINGS) X(MAP) X(AUTOMAPXML) X(DEVICESEX) \
    X(INPUTDEVICE) X(ID3VORBISMETADATA) X(TRACK) X(TEMPOTRACK) \
    X(FOLDERTRACK) X(MARKERTRACK) X(AUTOMATIONTRACK) X(CLICKTRACK) \
    X(VIEWSTATE) X(MARKER) X(MASTERFILTERS) X(PITCHSEQUENCE) \
    X(MASTERVOLUME) X(PITCH) X(TEMPO) X(TIMESIG) \
    X(TEMPOSEQUENCE) X(FILTER) X(VSTDATA) X(RACKFILTER) \
    X(RACKFILTERS) X(FILTERINSTANCE) X(FILTERCONNECTION) X(INPUT) \
    X(OUTPUT) X(AUTOMATIONCURVE) X(POINT) X(AUTOMATIONSOURCE) \
    X(CONNECTION) X(SOUND) X(SIDECHAINCONNECTION) X(SIDECHAINCONNECTIONS) \
    X(CLIP) X(STEPCLIPVIEWSTATE) X(PATTERN) X(CHANNEL) \
    X(PATTERNS) X(CHANNELS) X(TRACKCOMPS) X(TRACKCOMP) \
    X(MELODYNEFILEREADER) X(ARADOCUMENT) X(EFFECTS) X(EFFECT) \
    X(LOOPINFO) X(LOOPPOINTS) X(LOOPPOINT) X(TAGS) \
    X(TAG) X(QUANTISATION) X(GROOVE) X(TAKES) \
    X(TAKE) X(COMPS) X(COMPSECTION) X(WARPTIME) \
    X(WARPMARKERS) X(WARPMARKER) X(MIDISEQUENCE) X(NOTE) \
    X(NA) X(CONTROL) X(SYSEX) X(NOTE_EXP) \
    X(EXP) X(RENDER) X(OUTPUTDEVICES) X(DEVICE) \
    X(PRESETS) X(PRESET) X(INPUTS) X(DATA) \
    X(LOOPS) X(LOOP) X(PLUGINS) X(PLUGIN) \
    X(LFO) X(LFOS)

/** The 359 property and other names, in their fixed order. */
#define QV_MODEL_IDS_PROPERTIES(X) \
    X(project) X(file) X(commandID) X(script) \
    X(signature) X(wantsKeyUpDownCallbacks) X(isKeyDown) X(millisecsSinceKeyPressed) \
    X(invocationMethod) X(key) X(Quorvelle) X(name) \
    X(type) X(fadeIn) X(fadeOut) X(midiTimecodeOffset) \
    X(videoOffset) X(level) X(automationLocked) X(recordPunchInOut) \
    X(endToEnd) X(midiTimecodeEnabled) X(midiTimecodeIgnoringHours) X(midiTimecodeSourceDevice) \
    X(midiMachineControlSourceDevice) X(midiMachineControlDestDevice) X(fadeInType) X(fadeOutType) \
    X(videoMuted) X(videoFileId) X(active) X(emphasiseBars) \
    X(onlyRecording) X(outputDevice) X(bus) X(mediaId) \
    X(id) X(volume) X(left) X(right) \
    X(channel) X(param) X(filterid) X(guid) \
    X(targetTrack) X(targetIndex) X(armed) X(number) \
    X(trackType) X(album) X(artist) X(comment) \
    X(date) X(time) X(genre) X(title) \
    X(start) X(pitch) X(trackNumber) X(automationRead) \
    X(appVersion) X(modifiedBy) X(creationTime) X(lastSignificantChange) \
    X(lastPluginChange) X(startBeat) X(bpm) X(curve) \
    X(numerator) X(denominator) X(triplets) X(fps) \
    X(timecodeFormat) X(paramName) X(lfoSource) X(shownOn) \
    X(t) X(v) X(c) X(m) \
    X(rackType) X(windowPos) X(windowX) X(windowY) \
    X(windowLocked) X(src) X(dst) X(srcPin) \
    X(dstPin) X(x) X(y) X(uid) \
    X(filename) X(enabled) X(manufacturer) X(programNum) \
    X(dry) X(wet) X(roomSize) X(damp) \
    X(leftTo) X(leftInDb) X(rightTo) X(rightInDb) \
    X(leftFrom) X(leftOutDb) X(rightFrom) X(rightOutDb) \
    X(panLaw) X(busNum) X(auxSendSliderPos) X(depthMs) \
    X(speedHz) X(width) X(mixProportion) X(showMidi) \
    X(depth) X(rate) X(feedback) X(mix) \
    X(body) X(applyToMidi) X(ignoreVca) X(remapOnTempoChange) \
    X(quickParamName) X(masterPluginID) X(sidechainSourceID) X(startTime) \
    X(gainDb) X(srcChan) X(dstChan) X(keyNote) \
    X(minNote) X(maxNote) X(openEnded) X(threshold) \
    X(inputDb) X(outputDb) X(ratio) X(attack) \
    X(release) X(sidechainTrigger) X(sidechainDb) X(frequency) \
    X(mode) X(loFreq) X(loGain) X(loQ) \
    X(hiFreq) X(hiGain) X(hiQ) X(midFreq1) \
    X(midGain1) X(midQ1) X(midFreq2) X(midGain2) \
    X(midQ2) X(phaseInvert) X(length) X(offset) \
    X(speed) X(source) X(colour) X(hidden) \
    X(process) X(sync) X(showingTakes) X(markerId) \
    X(semitonesUp) X(mappings) X(device) X(channelL) \
    X(channelR) X(manualAdjustMs) X(repeatSequence) X(numNotes) \
    X(noteLength) X(noteNumber) X(noteValue) X(note) \
    X(velocity) X(groove) X(sequence) X(state) \
    X(pattern) X(velocities) X(gates) X(ramped) \
    X(cursorpos) X(viewleft) X(viewright) X(tracktop) \
    X(markIn) X(markOut) X(filterAreaWidth) X(sidePanelsWidth) \
    X(sidePanelsShown) X(sidePanelsCount) X(rackEditorHeight) X(searchPanelTagHeight) \
    X(midiControllerHeight) X(midiVelocityHeight) X(stepVelocityHeight) X(stepVelocityVisible) \
    X(markerMode) X(lastMarkerMode) X(currentSidePanel) X(scrollWhenPlaying) \
    X(scrollSmoothly) X(keepCursorOnScreen) X(loopPlayback) X(snapToTimecode) \
    X(videoActive) X(showTaggedTracks) X(enabledTrackTags) X(disabledSearchLibraries) \
    X(tempoTrackVisible) X(controlsVisible) X(inputsVisible) X(filtersVisible) \
    X(trackCompsVisible) X(trackCompsEditable) X(minimalTransportBar) X(track) \
    X(end) X(includedColour) X(excludedColour) X(previewIndex) \
    X(crossfadeLength) X(gain) X(mute) X(pan) \
    X(autoFadeIn) X(autoFadeOut) X(autoCrossfade) X(fadeInBehaviour) \
    X(fadeOutBehaviour) X(loopStart) X(loopLength) X(loopStartBeats) \
    X(loopLengthBeats) X(channels) X(elastiqueMode) X(elastiqueOptions) \
    X(timeStretch) X(stretchMode) X(pitchChange) X(autoPitch) \
    X(autoTempo) X(warpTime) X(isReversed) X(transpose) \
    X(autoDetectBeats) X(beatSensitivity) X(groupId) X(linkId) \
    X(effectsVisible) X(currentCurve) X(hash) X(numBeats) \
    X(rootNote) X(inMarker) X(outMarker) X(oneShot) \
    X(value) X(currentTake) X(sendProgramChange) X(quantisation) \
    X(amount) X(current) X(volDb) X(sendBankChange) \
    X(showingNoteAutomation) X(maxNumChannels) X(originalLength) X(isComp) \
    X(takeIndex) X(endTime) X(warpEndMarkerTime) X(sourceTime) \
    X(channelNumber) X(ver) X(p) X(b) \
    X(l) X(val) X(metadata) X(data) \
    X(noteOnVelocity) X(pitchbend) X(pressure) X(timbre) \
    X(noteOffVelocity) X(copyColour) X(trimToMarker) X(renderEnabled) \
    X(renderType) X(renderTracks) X(renderDestFile) X(renderCreateMidiFile) \
    X(renderFormat) X(renderStereo) X(renderSampleRate) X(renderBitDepth) \
    X(renderQualityIndex) X(renderRMSLevelDb) X(renderPeakLevelDb) X(renderRemoveSilence) \
    X(renderNormalise) X(renderDither) X(renderAdjustBasedOnRMS) X(renderMarkedRegion) \
    X(renderSelectedTracks) X(renderSelectedClips) X(renderTracksToSeparateFiles) X(renderRealTime) \
    X(renderFilter) X(renderOptions) X(addRenderToLibrary) X(reverseRender) \
    X(renderAddMetadata) X(height) X(currentAutoParamFilter) X(currentAutoParamTag) \
    X(imageIdOrData) X(expanded) X(solo) X(soloIsolate) \
    X(frozen) X(frozenIndividually) X(maxInputs) X(compGroup) \
    X(midiVProp) X(midiVOffset) X(waveDeviceEnabled) X(midiDeviceEnabled) \
    X(ghostTracks) X(latency) X(inputDevice) X(inputDevice1) \
    X(inputDevice2) X(inputDevice3) X(description) X(tags) \
    X(builtIn) X(importedUserSettingsPresets) X(rack) X(path) \
    X(size) X(deleted) X(icon) X(format) \
    X(category) X(idString) X(disabled) X(wave) \
    X(beat) X(phase) X(intensity)

/** Further identifiers, outside the fixed list above.
    Additive: append new names here.
*/
#define QV_MODEL_IDS_EXTRA(X) \
    X(AUXBUSNAMES) X(TIMECODETYPE) X(SECTION) X(CLIPSET) \
    X(AUTOMATIONSET) X(TRACKSET) X(MIDINOTES) X(TIMESIGSETTINGSECTION) \
    X(TIMESIGSETTING) X(PITCHSECTION) X(POINTS) X(CURVESECTION) \
    X(TEMPOCURVESECTION) X(AUDIOCOMP) X(parentId) X(videoFile) \
    X(timeSignature) X(startBeats) X(lengthBeats) X(offsetBeats) \
    X(trackOffset) X(srcElementID) X(plugin)

//==============================================================================
namespace ModelIds
{
   #define QV_DECLARE_MODEL_ID(name) extern const juce::Identifier name;
    QV_MODEL_IDS_TYPES (QV_DECLARE_MODEL_ID)
    QV_MODEL_IDS_PROPERTIES (QV_DECLARE_MODEL_ID)
   #undef QV_DECLARE_MODEL_ID

    /** The number of constants in the list: 453. */
    constexpr int numIds = 453;

    /** The number of upper-case type names at the front of the list: 94. */
    constexpr int numTypeIds = 94;

    /** Every constant of the list, in the list's order (types first). The pointers
        stay valid for the life of the program; meant for tests and diagnostics.
    */
    const std::array<const juce::Identifier*, (size_t) numIds>& getAllIds() noexcept;
}

namespace ModelIdsExtra
{
   #define QV_DECLARE_MODEL_ID(name) extern const juce::Identifier name;
    QV_MODEL_IDS_EXTRA (QV_DECLARE_MODEL_ID)
   #undef QV_DECLARE_MODEL_ID

    /** Every constant of ModelIdsExtra, in declaration order. */
    const std::vector<const juce::Identifier*>& getAllIds();
}
