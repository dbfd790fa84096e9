// The sampler editor's keyboard: auditioning, painting the keys, and files dropped on keys.

#include "SamplerKeyboardComp.h"
#include "SamplerFilterPanel.h"
#include "../../mainwindow/EditTab.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Auditioning, file drags and the editor's marker drags all show their keys through one
    // highlighted set, replaced by setHighlightedKeys. A mouse press runs through mouseDrag, which
    // swaps the note held in heldKey until mouseUp lets it go. File drags of either kind go
    // through dragMovedTo, which notes the key under the pointer and starts a timer;
    // updateDropHighlight then turns that key, the anchor key and shift into dropKeys. A drop ends
    // in dropFile, which has to read dropKeys before endDrop clears the drag state.
    constexpr int whiteKeysOfOctave[] = { 0, 2, 4, 5, 7, 9, 11 };
    // Both tables hold semitones above the octave's C, indexed by slot from the left; getKeyAt and
    // paint share them.
    constexpr int blackKeysOfOctave[] = { 1, 3, 6, 8, 10 };

    // Gives an empty set for -1, so callers clear the highlight with the same call that sets it.
    juce::BigInteger keySet (int key)
    {
        juce::BigInteger keys;

        if (key >= 0)
            keys.setBit (key);

        return keys;
    }
}

SamplerKeyboardComp::SamplerKeyboardComp (SamplerFilter* s)  : sampler (s)
{
}

SamplerKeyboardComp::~SamplerKeyboardComp()
{
    stopTimer();

    // A keyboard destroyed while the button is down gets no mouseUp, so its note is let go here;
    // the sampler has to outlive this component.
    if (heldKey >= 0 && sampler != nullptr)
        sampler->playNotes ({});
}

// The factors are slot widths as shares of the keyboard: 128 keys are 10 2/3 octaves, so 53 1/3
// black slots (1 / 0.01875) and 74 2/3 white ones (1 / 0.013392857). At a width of 1280, x = 130
// is slot 5 in the upper half, 1 * 12 + 1 = key 13, and slot 7 in the lower half, 1 * 12 + 0 = key
// 12.
int SamplerKeyboardComp::getKeyAt (int x, int y) const
{
    const double w = (double) getWidth();

    if (w <= 0.0)
        return -1;

    // Left of the keys counts as the first slot, so that no slot index is negative.
    if (y < getHeight() / 2)
    {
        const int d = std::max (0, (int) ((double) x / (w * 0.01875)));
        return (d / 5) * 12 + blackKeysOfOctave[d % 5];
    }

    const int d = std::max (0, (int) ((double) x / (w * 0.013392857)));
    return (d / 7) * 12 + whiteKeysOfOctave[d % 7];
}

int SamplerKeyboardComp::getKeyAtParentX (int x) const
{
    if (getWidth() <= 0)
        return -1;

    // Multiplying before dividing keeps the integer result exact to the slot: 645 pixels into a
    // width of 1280 gives key 64. Points beyond either side take the end key.
    return juce::jlimit (0, 127, ((x - getX()) * 128) / getWidth());
}

void SamplerKeyboardComp::setHighlightedKeys (const juce::BigInteger& keys)
{
    // The drag timer comes here on each tick, so an unchanged set must not cost a repaint.
    if (highlightedKeys != keys)
    {
        highlightedKeys = keys;
        repaint();
    }
}

//==============================================================================
void SamplerKeyboardComp::mouseDown (const juce::MouseEvent& e)
{
    // Between presses heldKey is -1, so a press on a key counts as a change of key and starts its
    // note.
    mouseDrag (e);
}

void SamplerKeyboardComp::mouseDrag (const juce::MouseEvent& e)
{
    const int key = getLocalBounds().contains (e.getPosition()) ? getKeyAt (e.x, e.y) : -1;

    // Moves within the held key stop here; without this each of them would restart the note.
    if (key == heldKey || sampler == nullptr)
        return;

    // The old note goes before the new one starts; when the pointer has left the keys, none
    // follows.
    if (heldKey >= 0)
        sampler->playNotes ({});

    heldKey = key;

    if (key >= 0)
    {
        sampler->playNotes (keySet (key));
        warnOfWastedNotes();
    }

    setHighlightedKeys (keySet (key));
}

void SamplerKeyboardComp::mouseUp (const juce::MouseEvent&)
{
    if (heldKey >= 0 && sampler != nullptr)
        sampler->playNotes ({});

    heldKey = -1;
    setHighlightedKeys ({});
}

void SamplerKeyboardComp::warnOfWastedNotes()
{
    // With the transport stopped the edit window may say that nothing is listening.
    if (auto* tab = findParentComponentOfClass<EditTab>())
    {
        if (auto* transport = tab->getTransport(); transport != nullptr && ! transport->playing)
        {
            auto& edit = sampler->getEdit();
            edit.warnOfWastedMidiMessages (nullptr, edit.getTrackContainingFilter (sampler));
        }
    }
}

//==============================================================================
void SamplerKeyboardComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));

    const int blackWidth = std::max (2, w / 128 + 1);
    const int blackHeight = juce::roundToInt (0.6 * h);
    g.setFont ((float) h * 0.25f);

    float xStart = 0.0f;

    // The last of the eleven rounds runs from key 120 to 132; what it draws from key 128 up lies
    // beyond the right edge and is clipped.
    for (int d = 0; d < 128; d += 12)
    {
        // The octave edges use the same integer key * w / 128 as the black keys, so rounding does
        // not move the two apart.
        const auto xEnd = (float) (((d + 12) * w) / 128);
        const float whiteWidth = (xEnd - xStart) / 7.0f;
        float x = xStart;

        for (int i = 0; i < 7; ++i)
        {
            const int key = d + whiteKeysOfOctave[i];

            if (highlightedKeys[key])
            {
                g.setColour (highlightColour);
                g.fillRect (juce::roundToInt (x), 1, juce::roundToInt (whiteWidth), h - 2);
            }

            g.setColour (juce::Colour (0xff808080));
            g.drawLine (x, 0.0f, x, (float) h);
            x += whiteWidth;
        }

        // The black keys overlap the white ones and so are drawn after them.
        for (int j = 0; j < 5; ++j)
        {
            const int key = d + blackKeysOfOctave[j];
            const int bx = (key * w) / 128;

            if (highlightedKeys[key])
            {
                g.setColour (highlightColour);
                g.fillRect (bx, 1, blackWidth, blackHeight);
                g.setColour (blackKeyColour);
                g.drawRect (bx, 0, blackWidth, blackHeight, 1);
            }
            else
            {
                g.setColour (blackKeyColour);
                g.fillRect (bx, 0, blackWidth, blackHeight);
            }
        }

        g.setColour (juce::Colours::black);
        // Key 60 has d / 12 = 5, which leaves getMiddleCOctave() itself as its number; key 48 gets
        // one less.
        g.drawSingleLineText ("C" + juce::String (d / 12 + getMiddleCOctave() - 5),
                              juce::roundToInt (xStart) + 1, juce::roundToInt (0.95 * h));
        xStart = xEnd;
    }
}

juce::String SamplerKeyboardComp::getTooltip()
{
    return TRANS("Click the keys to try out the sampled sounds");
}

//==============================================================================
bool SamplerKeyboardComp::isInterestedInDragSource (const SourceDetails& d)
{
    return FileDragList::getFrom (d.description) != nullptr;
}

void SamplerKeyboardComp::itemDragEnter (const SourceDetails& d)    { dragMovedTo (d.localPosition); }
void SamplerKeyboardComp::itemDragMove (const SourceDetails& d)     { dragMovedTo (d.localPosition); }
void SamplerKeyboardComp::itemDragExit (const SourceDetails&)       { endDrop(); }

void SamplerKeyboardComp::itemDropped (const SourceDetails& d)
{
    juce::String path;

    if (auto* list = FileDragList::getFrom (d.description))
        path = list->files[0];

    // An empty path is passed on as a null file: the import refuses it, and the drag state is
    // still cleared.
    dropFile (path.isNotEmpty() ? juce::File (path) : juce::File());
}

bool SamplerKeyboardComp::isInterestedInFileDrag (const juce::StringArray& files)
{
    // An empty list gives an empty string here. The path is checked to be absolute before a
    // juce::File is made from it, as that class expects.
    const auto path = files[0];
    return path.isNotEmpty() && juce::File::isAbsolutePath (path)
            && AudioFile (juce::File (path)).getInfo().sampleRate > 0.0;
}

void SamplerKeyboardComp::fileDragEnter (const juce::StringArray&, int x, int y)   { dragMovedTo ({ x, y }); }
void SamplerKeyboardComp::fileDragMove (const juce::StringArray&, int x, int y)    { dragMovedTo ({ x, y }); }
void SamplerKeyboardComp::fileDragExit (const juce::StringArray&)                  { endDrop(); }

void SamplerKeyboardComp::filesDropped (const juce::StringArray& files, int, int)
{
    dropFile (juce::File::isAbsolutePath (files[0]) ? juce::File (files[0]) : juce::File());
}

void SamplerKeyboardComp::dragMovedTo (juce::Point<int> p)
{
    // Each move restarts the 100 ms wait. The running timer is also the sign of a file drag that
    // modifierKeysChanged relies on.
    startTimer (100);
    hoverKey = getKeyAt (p.x, p.y);
    updateDropHighlight();
}

void SamplerKeyboardComp::timerCallback()
{
    // Pressing or releasing shift takes effect without the pointer moving.
    updateDropHighlight();
}

void SamplerKeyboardComp::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    // Only a file drag over the keys chooses keys by shift; while auditioning, shift
    // leaves the played key's highlight alone.
    if (! isTimerRunning())
        return;

    anchorKey = mods.isShiftDown() ? hoverKey : -1;
    updateDropHighlight();
}

void SamplerKeyboardComp::updateDropHighlight()
{
    dropKeys.clear();
    // Reads the keys as they are now, not as the last mouse or key event left them, since a
    // resting drag may bring no events.
    const bool shift = juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();

    if (anchorKey != -1 && shift)
    {
        // The range may grow either way from the anchor: anchor 60 and pointer on 55 give 55 to
        // 60, six keys. A hover key of -1 makes lo negative and leaves the set empty.
        const int lo = std::min (anchorKey, hoverKey), hi = std::max (anchorKey, hoverKey);

        if (lo >= 0)
            dropKeys.setRange (lo, hi - lo + 1, true);
    }
    else if (shift)
    {
        // The range shows from the next tick or move on.
        anchorKey = hoverKey;
    }
    else
    {
        // Letting go of shift forgets the anchor, so the next press of shift begins a new range at
        // the key then under the pointer.
        anchorKey = -1;
        dropKeys = keySet (hoverKey);
    }

    setHighlightedKeys (dropKeys);
}

void SamplerKeyboardComp::dropFile (const juce::File& file)
{
    const int low = dropKeys.findNextSetBit (0), high = dropKeys.getHighestBit();

    if (sampler != nullptr && importFileIntoSampler (*sampler, file, this))
    {
        // The file's own root note wins; -1 means it has none, and then the middle is taken,
        // rounded down: keys 60 to 67 give 60 + 7 / 2 = 63.
        const int root = AudioFile (file).getInfo().loopInfo.getRootNote();
        const int lo = std::min (low, high), hi = std::max (low, high);
        // The import appends its sound, so the new one is the last. This has to come after a
        // successful import, or it would remap an older sound.
        sampler->setSoundParams (sampler->getNumSounds() - 1, root != -1 ? root : lo + (hi - lo) / 2, lo, hi);
    }

    endDrop();
}

// A timer left running would keep replacing the highlight with an empty set, wiping that of a key
// auditioned later.
void SamplerKeyboardComp::endDrop()
{
    stopTimer();
    dropKeys.clear();
    anchorKey = hoverKey = -1;
    setHighlightedKeys ({});
}

int SamplerKeyboardComp::highlightKeyAtParentX (int x)
{
    // This uses the equal 1/128 slots of the markers, not the two rows of getKeyAt, so height
    // plays no part.
    const int key = getKeyAtParentX (x);

    if (key >= 0)
    {
        juce::BigInteger highlighted;
        highlighted.setBit (key);
        setHighlightedKeys (highlighted);
    }

    return key;
}
