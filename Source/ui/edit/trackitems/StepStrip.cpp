// Step strips: layout of the channel rows and sections, playback highlight, painting, and
// the channel selector column beside the strip.
#include "StepStrip.h"

#include "../StripWindow.h"
#include "../TrackComponentHolder.h"
#include "../TrackItemHolder.h"
#include "../../ColourScheme.h"
#include "../../widgets/StandardButton.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Colour::withAlpha is overloaded for a byte (0 to 255) and a float (0 to 1), and a plain int
    // would be ambiguous. The cast picks the byte form, so 0x19 means 25 of 255, about a tenth
    // opaque.
    juce::Colour withAlphaByte (juce::Colour c, int alpha)    { return c.withAlpha ((juce::uint8) alpha); }
}

//==============================================================================
StepStrip::StepStrip (StepClip& c, SelectionManager& sm)
    : StripComponent (c, sm), clip (c), transport (c.edit.getTransport())
{
    hoverWatcher = std::make_unique<HoverWatcher> ([this] { updateChannelSelector(); });
    // Passing true also delivers the mouse events of nested children, so moving from the strip
    // onto a section still updates the selector. JUCE keeps a raw pointer to the listener, so it
    // has to be removed before the watcher is deleted.
    addMouseListener (hoverWatcher.get(), true);

    if (transport != nullptr)
        transport->addChangeListener (this);

    clip.addChangeListener (this);
    listeningToClip = true;
    editorUpdater->addListener (this);
}

StepStrip::~StepStrip()
{
    stopTimer();
    editorUpdater->removeListener (this);

    // The transport may be deleted before the strip. Its address is therefore looked up among the
    // active transports before the pointer is used.
    if (transport != nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr
         && TransportControl::getAllActiveTransports().contains (transport))
        transport->removeChangeListener (this);

    // False once editIsBeingDeleted() has run: the strip has unsubscribed by then and the clip may
    // no longer exist.
    if (listeningToClip)
        clip.removeChangeListener (this);

    removeMouseListener (hoverWatcher.get());

    // Sections hold a reference to this strip, so they are deleted while its members are still
    // intact.
    for (int i = variations.size(); --i >= 0;)
        variations.remove (i);

    // The selector has the hover watcher registered as a mouse listener, so it must go before the
    // watcher does.
    channelSelector.reset();
    hoverWatcher.reset();
}

void StepStrip::editIsBeingDeleted()
{
    stopTimer();

    if (listeningToClip)
        clip.removeChangeListener (this);

    listeningToClip = false;
    channelSelector.reset();
    // The sections and their start arrays are emptied together because resized() reads them by the
    // same index.
    variations.clear();
    sectionStartX.clearQuick();
    sectionStartBeats.clearQuick();
    StripComponent::editIsBeingDeleted();
}

//==============================================================================
bool StepStrip::isTall() const
{
    return getHeight() >= 60 && isItemAlive() && ! clip.isPartOfGroup();
}

int StepStrip::getHeaderOffset() const      { return isSelected() || isTall() ? 18 : 0; }
int StepStrip::getFooterHeight() const      { return isTall() ? 18 : 0; }

int StepStrip::getVelocityAreaHeight() const
{
    const int h = getHeight();

    if (! isTall() || ! editorUpdater->stepVelocityVisible.get() || h < 180)
        return 0;

    // The share is taken from the height left between header and footer. A strip 200 high with a
    // share of 0.5 gives (200 - 18 - 18) * 0.5 = 82.
    const int share = juce::roundToInt ((h - getFooterHeight() - getHeaderOffset()) * editorUpdater->stepVelocityHeight.get());
    return juce::jmin (share, h - getFooterHeight());
}

int StepStrip::getChannelAreaBottom() const
{
    const int header = getHeaderOffset();
    // Never above the header, so the channel area's height cannot become negative. With 200 pixels
    // and a velocity area of 82 the bottom is 200 - 18 - 82 = 100, which leaves 82 pixels for the
    // rows.
    return juce::jmax (header, getHeight() - getFooterHeight() - getVelocityAreaHeight());
}

// Maps linearly between the times at the strip's edges. With edges at 10 s and 20 s and a width of
// 500, 12 s lies at x 100. An empty span gives 0 rather than a division by zero.
double StepStrip::timeToX (double time) const
{
    const double span = rightEdgeTime - leftEdgeTime;
    return span > 0.0 ? getWidth() * (time - leftEdgeTime) / span : 0.0;
}

double StepStrip::beatToX (double beat) const
{
    return timeToX (clip.edit.getTempoSequence().beatsToTime (beat));
}

// Inverse of timeToX(); a strip without width returns its left edge time.
double StepStrip::xToTime (double x) const
{
    return getWidth() > 0 ? leftEdgeTime + (rightEdgeTime - leftEdgeTime) * x / getWidth() : leftEdgeTime;
}

// Needs the rowBottoms of the last resized(). Callers painting in strip coordinates add the header
// offset, as paint() does.
juce::Range<int> StepStrip::getRowRange (int k) const
{
    const int top = k > 0 ? rowBottoms[k - 1] : 0;
    return { top, juce::jmax (top, rowBottoms[k]) };
}

//==============================================================================
void StepStrip::resized()
{
    TrackItemComponent::resized();

    if (! isItemAlive())
        return;

    const int header = getHeaderOffset();
    const int avail = getChannelAreaBottom() - header;

    rowBottoms.clearQuick();
    int p = 0;

    for (int k = clip.getChannels().size(); k >= 1; --k)
    {
        // Dividing what is left by the rows still to come spreads the rounding and ends exactly on
        // the area's bottom. For 100 pixels and 3 channels the bottoms are 33, 66 and 100.
        p += (avail - p) / k;
        rowBottoms.add (p);
    }

    // A speed ratio of zero or less counts as 1, as it divides the note length below. At ratio 2 a
    // note of 0.25 beats takes 0.125 beats of the edit.
    const double speed = clip.getSpeedRatio() > 0.0 ? clip.getSpeedRatio() : 1.0;
    auto& tempo = clip.edit.getTempoSequence();
    const auto local = getLocalBounds();

    for (int i = 0; i < variations.size(); ++i)
    {
        auto* v = variations.getUnchecked (i);
        const auto pattern = v->getPattern();
        const int numNotes = pattern.getNumNotes();
        const double step = pattern.getNoteLength() / speed;
        const float startX = sectionStartX[i];
        double beat = sectionStartBeats[i];

        v->stepEnds.clearQuick();
        v->stepEnds.ensureStorageAllocated (numNotes);

        for (int j = 0; j < numNotes; ++j)
        {
            beat += step;
            // Each step end goes through the tempo sequence separately, since a tempo change
            // inside the section makes equal steps differ in width. Ends are relative to the
            // section's limited start: a section really starting at -50 is placed at -10, so a
            // step ending at 10 is stored as 20.
            v->stepEnds.add ((float) timeToX (tempo.beatsToTime (beat)) - startX);
        }

        const int x = juce::roundToInt (startX);
        const int w = v->stepEnds.isEmpty() ? 0 : juce::roundToInt (v->stepEnds.getLast());
        // The last step end gives the width. It is negative when the section ends left of its
        // limited start, and the width is then 0.
        v->setBounds (x, header, juce::jmax (0, w), juce::jmax (0, getHeight() - header));
        v->updateCellPaths();
        // Undoes the addAndMakeVisible() of rebuildSections() for sections outside the strip.
        v->setVisible (v->getBounds().intersects (local));
    }

    // Reuses the component last found under the mouse, so the selector follows a new layout
    // without the mouse being queried again.
    updateChannelSelectorFor (lastComponentUnderMouse);
}

void StepStrip::moved()
{
    TrackItemComponent::moved();
    updateChannelSelectorFor (lastComponentUnderMouse);
}

void StepStrip::updatePosition (TrackItemHolder& lane)
{
    resized();
    StripComponent::updatePosition (lane);
    // Ends in a further resized(), so the sections are laid out again after the base class has
    // updated the position.
    rebuildSections();
}

void StepStrip::rebuildSections()
{
    if (! isItemAlive())
        return;

    sectionStartBeats = clip.getPatternStartBeats();
    const auto instances = clip.getPatternInstances();
    const int c = instances.size();
    const int n = c == 0 ? 0 : juce::jmin (sectionStartBeats.size(), maxNumSectionComponents);

    sectionStartX.clearQuick();

    // Far-off starts are pulled to just outside the strip. At a width of 400 they stay within -10
    // and 401, which keeps the separator lines and section bounds near the visible area.
    for (int i = 0; i < n; ++i)
        sectionStartX.add ((float) juce::jlimit (-10.0, getWidth() + 1.0, beatToX (sectionStartBeats.getUnchecked (i))));

    while (variations.size() > n)
        variations.removeLast();

    for (int b = 0; b < n; ++b)
    {
        // Sections beyond the sequence either cycle through it or hold its last instance. With 3
        // instances, section 4 shows instance 1 when repeating and instance 2 otherwise.
        auto* instance = instances.getUnchecked (clip.repeatSequence.get() ? b % c : juce::jmin (b, c - 1)).get();
        const bool repeat = b >= c;
        auto* existing = variations[b];

        // Keeping a matching component preserves its state, such as the hovered cell. A changed
        // repeat flag needs a new component because isRepeat is const.
        if (existing != nullptr && existing->patternInstance.get() == instance && existing->isRepeat == repeat)
            continue;

        auto* v = new VariationComponent (*this, instance, repeat);

        if (existing != nullptr)
            variations.set (b, v, true);
        else
            variations.add (v);

        addAndMakeVisible (v);

        // The overlay (strip buttons) stays on top of the sections.
        if (auto* overlay = getOverlayComponent())
            overlay->toFront (false);
    }

    // Called directly because the strip's own size may be unchanged although its sections are not.
    // It also has to precede rebuildButtons(), whose layout reads rowBottoms.
    resized();
    repaint();

    if (channelSelector != nullptr)
        channelSelector->rebuildButtons();
}

void StepStrip::viewStateChanged()
{
    rebuildSections();

    for (auto* v : variations)
    {
        // setBounds() does not call resized() when the size stays the same, so a section kept by
        // rebuildSections() has to be told to lay itself out for the new view state.
        v->resized();
        v->updateCellPaths();
    }
}

//==============================================================================
void StepStrip::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A transport change just starts the timer; timerCallback() finds out whether playback runs
    // and stops the timer itself if not.
    if (transport != nullptr && source == transport)
        startTimer (15);
    else
        SelectableComponent::changeListenerCallback (source);

    if (! isItemAlive())
        return;

    rebuildSections();

    auto& sm = getSelectionManager();

    for (auto* v : variations)
        v->isSelectedSection = sm.isSelected (v->patternInstance.get());

    // Collected as a bit set of channel indices, which paint() uses to tint the selected rows. A
    // negative index is left out.
    juce::BigInteger channels;

    for (auto* ch : clip.getChannels())
        if (sm.isSelected (ch))
            if (const int index = ch->getIndex(); index >= 0)
                channels.setBit (index);

    if (channels != selectedChannels)
        selectedChannels = channels;

    for (auto* v : variations)
        if (v->footer != nullptr)
            v->footer->repaint();

    repaint();
}

void StepStrip::timerCallback()
{
    if (! isItemAlive())
    {
        stopTimer();
        return;
    }

    isPlaying = transport != nullptr && transport->playing;

    if (isPlaying)
    {
        playheadX = (float) timeToX (clip.edit.getViewState().cursorPosition.get());
    }
    else
    {
        // The loop below still runs once after playback stops, which lets sections with
        // highlighted cells clear them.
        playheadX = -1.0f;
        stopTimer();
    }

    const int px = (int) playheadX;

    for (auto* v : variations)
    {
        if (v->lastPlayheadX == playheadX && v->lastPlaying == isPlaying)
            continue;

        const bool under = isPlaying && px >= v->getX() && px < v->getRight();

        // Work is limited to the section under the playhead and those still showing playing cells.
        // The second condition is what clears a section the playhead has just left.
        if (under || ! v->playingCellsPath.isEmpty())
        {
            v->lastPlayheadX = playheadX;
            v->lastPlaying = isPlaying;
            v->updateCellPaths();
            v->repaint();
        }
    }
}

//==============================================================================
void StepStrip::paint (juce::Graphics& g)
{
    if (! isItemAlive())
        return;

    const int w = getWidth(), h = getHeight();

    if (isTall() && getOverlayComponent() == nullptr)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (0, 0, w, juce::jmin (h, 18));
    }

    const int header = getHeaderOffset();
    g.setColour (withAlphaByte (schemeColours.contrastOnContainerColour, 0x19));

    // getHighestBit() is -1 for an empty set, so nothing is drawn then. Channels beyond the
    // current rows are skipped, as the selection may date from an earlier layout.
    for (int k = selectedChannels.getHighestBit(); k >= 0; --k)
    {
        if (! selectedChannels[k] || k >= rowBottoms.size())
            continue;

        const auto row = getRowRange (k);
        g.fillRect (0, header + row.getStart(), w, row.getLength());
    }
}

void StepStrip::paintOverChildren (juce::Graphics& g)
{
    StripComponent::paintOverChildren (g);

    const int header = getHeaderOffset();
    const int n = sectionStartX.size();

    if (n == 0 || getHeight() <= header)
        return;

    // Separators get thinner as sections crowd, at a twentieth of the average section width and at
    // most 1 pixel. At 400 pixels, 10 sections give 1 pixel and 100 sections give 0.2.
    const float w = juce::jmin (1.0f, 0.05f * (float) getWidth() / (float) n);

    if (w <= 0.0f)
        return;

    juce::RectangleList<float> lines;

    for (auto x : sectionStartX)
        lines.addWithoutMerging ({ x - w / 2.0f, (float) header, w, (float) (getHeight() - header) });

    g.setColour (juce::Colours::black);
    g.fillRectList (lines);
}

//==============================================================================
void StepStrip::addHoverWatcherTo (juce::Component& c)
{
    // The selector is a child of the window, not of the strip, so the strip's own listener
    // registration does not cover it.
    c.addMouseListener (hoverWatcher.get(), true);
}

void StepStrip::updateChannelSelector()
{
    updateChannelSelectorFor (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

void StepStrip::updateChannelSelectorFor (juce::Component* under)
{
    // Kept in a SafePointer, which turns null if that component is deleted before the next layout.
    lastComponentUnderMouse = under;
    // The selector itself counts as part of the strip; otherwise it would vanish as the mouse
    // moved onto it.
    const bool overUs = under != nullptr
                         && (under == this || isParentOf (under)
                              || (channelSelector != nullptr && (under == channelSelector.get() || channelSelector->isParentOf (under))));

    if (getHeight() < 60 || ! isItemAlive() || clip.isPartOfGroup() || ! overUs)
    {
        channelSelector.reset();
        return;
    }

    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    if (channelSelector == nullptr)
    {
        channelSelector = std::make_unique<ChannelSelectorHolder> (*this);
        window->addAndMakeVisible (*channelSelector);
        addHoverWatcherTo (*channelSelector);
        channelSelector->rebuildButtons();
        // This calls back into updateChannelSelectorFor(). The selector is already assigned, so
        // the nested call places it instead of creating another, but it may also delete it, hence
        // the check that follows.
        resized();

        if (channelSelector == nullptr)
            return;
    }

    const int c = getHeaderOffset();
    const int b = getChannelAreaBottom();
    const int width = channelSelector->getNameColumnWidth();
    int right = 0;

    // The column ends at the strip's left edge, or further right where the track list's left edge
    // plus getClipLeft() falls inside the strip.
    if (auto* list = dynamic_cast<TrackComponentHolder*> (window->getTrackList()))
        right = juce::jmax (0, getLocalArea (list->getParentComponent(), list->getBounds()).getX() + list->getClipLeft());

    // Starts 18 pixels above the rows to fit the V/G button and adds one pixel for the bottom
    // line. With rows from 18 to 82 the column runs from 0 to 83.
    const juce::Rectangle<int> area (right - width, c - 18, width, b - c + 19);
    channelSelector->setBounds (window->getLocalArea (this, area));
}

//==============================================================================
StepStrip::ChannelSelectorHolder::ChannelSelectorHolder (StepStrip& o)
    : owner (o),
      velocityButton (std::make_unique<StandardButton> ("V/G", 3, TRANS("Toggles the velocity editor")))
{
    setAlwaysOnTop (true);
    velocityButton->setClickingTogglesState (true);
    // The toggle state shares the view state's property, so a click changes the setting by itself
    // and buttonClicked() merely reads the result.
    velocityButton->getToggleStateValue().referTo (owner.editorUpdater->stepVelocityVisible.getPropertyAsValue());
    velocityButton->setHighlighted (owner.editorUpdater->stepVelocityVisible.get());
    velocityButton->addListener (this);
    addAndMakeVisible (*velocityButton);
}

StepStrip::ChannelSelectorHolder::~ChannelSelectorHolder()
{
    velocityButton.reset();

    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);
}

void StepStrip::ChannelSelectorHolder::rebuildButtons()
{
    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);

    if (owner.isItemAlive())
    {
        const auto& channels = owner.clip.getChannels();

        for (int i = 0; i < channels.size(); ++i)
        {
            auto* b = buttons.add (new ChannelSelectorButton (channels.getUnchecked (i)->getDisplayName(), i));
            b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            b->setClickingTogglesState (true);
            // Taken from the selection, since a click flips the button's toggle on its own; the
            // rebuild after a click brings the two back in step.
            b->setToggleState (owner.getSelectionManager().isSelected (channels.getUnchecked (i)), juce::dontSendNotification);
            b->setWantsKeyboardFocus (false);
            b->addListener (this);
            addAndMakeVisible (b);
        }
    }

    // Forces getNameColumnWidth() to measure the new names.
    nameColumnWidth = -1;
    resized();
    repaint();
}

int StepStrip::ChannelSelectorHolder::getNameColumnWidth()
{
    if (nameColumnWidth < 0)
    {
        if (buttons.isEmpty())
        {
            nameColumnWidth = 24;
        }
        else
        {
            const juce::Font font (15.0f, juce::Font::plain);
            int widest = 20;

            // Names are rounded up to whole pixels and capped at 96, so the column is 24 to 100
            // wide. A widest name of 50.2 gives 51 + 4 = 55.
            for (auto* b : buttons)
                widest = juce::jmax (widest, juce::jmin (96, (int) std::ceil (font.getStringWidthFloat (b->getName()))));

            nameColumnWidth = widest + 4;
        }
    }

    return nameColumnWidth;
}

void StepStrip::ChannelSelectorHolder::resized()
{
    const int w = getWidth();

    for (int i = 0; i < buttons.size(); ++i)
    {
        // Uses the strip's row bottoms, shifted down by the V/G button's 18 pixels, so the buttons
        // line up with the channel rows.
        const int top = i > 0 ? owner.rowBottoms[i - 1] : 0;
        const int bottom = juce::jmax (top, owner.rowBottoms[i]);
        buttons.getUnchecked (i)->setBounds (0, top + 18, w, bottom - top);
    }

    velocityButton->setBounds (0, 0, w, 18);
}

void StepStrip::ChannelSelectorHolder::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // White stands in once the item is gone, as the clip's colour can no longer be read.
    const auto base = owner.isItemAlive() ? getLabelColour (owner.clip.getColour()) : juce::Colours::white;

    g.fillAll (withAlphaByte (base, 0x33));
    g.setColour (withAlphaByte (base, 0x66));
    g.fillRect (0, 0, w, 18);

    if (h > 0)
    {
        g.setColour (withAlphaByte (schemeColours.light, 0x19));
        g.fillRect (0, h - 1, w, 1);
    }
}

void StepStrip::ChannelSelectorHolder::buttonClicked (juce::Button* b)
{
    if (b == velocityButton.get())
    {
        const bool visible = owner.editorUpdater->stepVelocityVisible.get();

        if (velocityButton->isHighlighted() != visible)
        {
            velocityButton->setHighlighted (visible);
            velocityButton->repaint();
        }

        if (visible)
            showHeightWarning();

        return;
    }

    auto* channelButton = dynamic_cast<ChannelSelectorButton*> (b);

    if (channelButton == nullptr || ! owner.isItemAlive())
        return;

    // Copied out because rebuildButtons() deletes the button that was clicked.
    const int index = channelButton->channelIndex;

    if (auto* channel = owner.clip.getChannels()[index])
    {
        const auto mods = juce::ModifierKeys::getCurrentModifiers();
        const bool add = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
        owner.getSelectionManager().select (channel, add);
    }

    // The strip may be gone when the selection change deleted it: nothing of it is used then.
    juce::Component::SafePointer<ChannelSelectorHolder> safe (this);
    rebuildButtons();

    if (safe == nullptr)
        return;

    owner.showChannelInEditors (index);
}

void StepStrip::ChannelSelectorHolder::showHeightWarning()
{
    if (! owner.isItemAlive())
        return;

    auto* track = owner.clip.getTrack();

    if (track == nullptr)
        return;

    auto* view = owner.findViewState();

    if (view == nullptr)
        return;

    // Uses the same 180-pixel limit as getVelocityAreaHeight(). A group-frozen track gets the
    // message whatever its stored height.
    if (! track->isFrozen (Track::groupFreeze) && EditViewState::limitHeight (*track, track->height.get()) >= 180.0)
        return;

    BubbleController::showBubbleMessage (TRANS("Enlarge track height to view velocity/gate editor"), velocityButton.get(),
                                         velocityButton->getLocalBounds(),
                                         juce::BubbleComponent::above | juce::BubbleComponent::below);
}

//==============================================================================
StepStrip::ChannelSelectorHolder::ChannelSelectorButton::ChannelSelectorButton (const juce::String& name, int index)
    : juce::Button (name), channelIndex (index)
{
}

void StepStrip::ChannelSelectorHolder::ChannelSelectorButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const int w = getWidth(), h = getHeight();
    const bool on = getToggleState();

    if (on || over || down)
    {
        auto c = on ? juce::Colour (0xffdd7d7d) : schemeColours.light.withAlpha (1.0f);

        if (over || down)
        {
            // Moves a component two sevenths of the way to 255 for hover and press: 125 becomes
            // 162 and 221 becomes 230.
            auto lift = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0 - (255.0 - v) * 0.71428573); };
            c = juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()));
        }

        g.setColour (c.withAlpha ((juce::uint8) (on ? 0xff : 0x99)));
        // Leaves the top pixel free for the separator drawn below.
        g.fillRect (0, 1, juce::jmax (0, w), juce::jmax (0, h - 2));
    }

    g.setColour (withAlphaByte (schemeColours.light, 0x19));
    g.fillRect (0, 0, w, juce::jmin (h, 1));

    g.setColour (schemeColours.schemeTextColour);
    // Text shrinks with low rows and stops growing at 15: a row of 10 gives 9, a row of 17 or more
    // gives 15.
    g.setFont (juce::jmin (0.9f * (float) h, 15.0f));
    g.drawFittedText (getName(), 2, 0, juce::jmax (0, w - 4), juce::jmax (0, h), juce::Justification::centred, 1);
}
