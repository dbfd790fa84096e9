// The MIDI-learn strip: its learn targets, their layout on the board, the status line
// and the hide button.
#include "MidiLearnTransport.h"

#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"

#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

using namespace quorvelle_engine;

namespace
{
    // addArrowButton() picks the texts, icons, assignment IDs and target array of a button by
    // these values.
    enum { scrollGroup = 0, zoomGroup = 1, selectGroup = 2 };

    const juce::Colour labelColour = juce::Colours::white.withAlpha ((juce::uint8) 0xe6);

    /** A circle of the radius about the centre from four cubic Béziers. */
    void addBezierCircle (juce::Path& p, float cx, float cy, float r)
    {
        // The handle length belongs to one radius: 8.25 is 0.55 × 15, about the ratio at which a
        // cubic follows a quarter circle. HideButton passes 15, and a change of that radius needs
        // k changed with it.
        const float k = 8.25f;
        p.startNewSubPath (cx, cy - r);
        p.cubicTo (cx + k, cy - r, cx + r, cy - k, cx + r, cy);
        p.cubicTo (cx + r, cy + k, cx + k, cy + r, cx, cy + r);
        p.cubicTo (cx - k, cy + r, cx - r, cy + k, cx - r, cy);
        p.cubicTo (cx - r, cy - k, cx - k, cy - r, cx, cy - r);
        p.closeSubPath();
    }

    // The label lets the mouse through, so it never takes a click or hover meant for what lies
    // behind it.
    void styleSectionLabel (juce::Label& l, const juce::String& text)
    {
        l.setText (text, juce::dontSendNotification);
        l.setJustificationType (juce::Justification::centred);
        l.setColour (juce::Label::textColourId, labelColour);
        l.setInterceptsMouseClicks (false, false);
    }
}

//==============================================================================
MidiLearnTransport::MidiLearnTransport (ParameterChangeHandler& holder)
    : status (holder)
{
    // The hide button and the status line are children of the strip, not of the board.
    // buttonClicked() can therefore hide the board and leave the button on screen to bring it
    // back.
    addAndMakeVisible (hideButton);
    addAndMakeVisible (board);
    addAndMakeVisible (status);

    // Row 1: the marks, the marker buttons and the selected plug-in.
    board.addAndMakeVisible (markIn);
    markIn.setSingleAssignment (10, {});

    previousMarker.reset (createLearnButton (TRANS("Previous Marker")));
    addMarker.reset (createLearnButton (TRANS("Add Marker")));
    nextMarker.reset (createLearnButton (TRANS("Next Marker")));
    previousMarker->setSingleAssignment (14, {});
    addMarker->setSingleAssignment (17, {});
    nextMarker->setSingleAssignment (13, {});

    // The board only shows these buttons. The unique_ptr members own them, and the destructor
    // deletes them.
    for (auto* b : { previousMarker.get(), addMarker.get(), nextMarker.get() })
        board.addAndMakeVisible (b);

    board.addAndMakeVisible (markOut);
    markOut.setSingleAssignment (11, {});

    board.addAndMakeVisible (selectedFilter);
    // This target gets two assignments, each with its own text, whereas the marker buttons get a
    // single one without a text.
    selectedFilter.addAssignment (TRANS("Quick control parameter"), 24);
    selectedFilter.addAssignment (TRANS("Automatable parameters"), 1600);

    // Row 2: the fader banks, with the section label in the middle slot.
    styleSectionLabel (bankLabel, TRANS("Bank"));
    board.addAndMakeVisible (bankLabel);

    // The steps shrink towards the middle, and the right side mirrors the left: indexes 0 to 3
    // hold left 8, 4, 1, 0 and indexes 5 to 8 hold right 0, 1, 4, 8.
    for (int step : { 8, 4, 1, 0 })
        addBankButton (false, step);

    // The null entry keeps index 4 free for the "Bank" label, so that resized() can use the slot
    // number as the array index. Without it the right-hand buttons would each sit one slot too far
    // left.
    bankButtons.add (nullptr);

    for (int step : { 0, 1, 4, 8 })
        addBankButton (true, step);

    // Row 3: scrolling and zooming.
    styleSectionLabel (scrollLabel, TRANS("Scroll"));
    board.addAndMakeVisible (scrollLabel);

    // The buttons have to be appended in the order up, down, left, right, because
    // layoutArrowCross() places them by index.
    for (int direction = 0; direction < 4; ++direction)
        addArrowButton (direction, scrollGroup);

    styleSectionLabel (zoomLabel, TRANS("Zoom"));
    board.addAndMakeVisible (zoomLabel);

    for (int direction = 0; direction < 4; ++direction)
        addArrowButton (direction, zoomGroup);

    // Row 4: selection, jog, nudging and aborting.
    selectMode.reset (createLearnButton (TRANS("Select Mode")));
    selectClip.reset (createLearnButton (TRANS("Select Clip")));
    selectPlugin.reset (createLearnButton (TRANS("Select Plugin")));
    selectMode->setSingleAssignment (108, {});
    selectClip->addAssignment (TRANS("Select clip in track"), 1900);
    selectPlugin->addAssignment (TRANS("Select plugin in track"), 2000);

    for (auto* b : { selectMode.get(), selectClip.get(), selectPlugin.get() })
        board.addAndMakeVisible (b);

    for (int direction = 0; direction < 4; ++direction)
        addArrowButton (direction, selectGroup);

    board.addAndMakeVisible (jog);
    jog.setSingleAssignment (20, {});

    nudgeLeft.reset (createLearnButton (TRANS("Nudge Left")));
    nudgeRight.reset (createLearnButton (TRANS("Nudge Right")));
    abort.reset (createLearnButton (TRANS("Abort")));
    abortAndRestart.reset (createLearnButton (TRANS("Abort & Restart")));
    nudgeLeft->setSingleAssignment (15, {});
    nudgeRight->setSingleAssignment (16, {});
    abort->setSingleAssignment (18, {});
    abortAndRestart->setSingleAssignment (19, {});

    for (auto* b : { nudgeLeft.get(), nudgeRight.get(), abort.get(), abortAndRestart.get() })
        board.addAndMakeVisible (b);

    // These are plain pointers to member labels, collected so that resized() can give them all one
    // font size. The array owns nothing.
    sectionLabels.add (&bankLabel);
    sectionLabels.add (&scrollLabel);
    sectionLabels.add (&zoomLabel);

    hideButton.addListener (this);
}

MidiLearnTransport::~MidiLearnTransport()
{
    // The listener goes first, so that no click can reach the strip while its controls are being
    // deleted.
    hideButton.removeListener (this);

    // The controls go in the reverse order of their making.
    abortAndRestart.reset();
    abort.reset();
    nudgeRight.reset();
    nudgeLeft.reset();
    // The board is a member and outlives the destructor's body, so each deleted button can still
    // take itself off its parent.
    selectButtons.clear();
    selectPlugin.reset();
    selectClip.reset();
    selectMode.reset();
    zoomButtons.clear();
    scrollButtons.clear();
    bankButtons.clear();
    nextMarker.reset();
    addMarker.reset();
    previousMarker.reset();
}

// The caller owns the result and has to put it into a unique_ptr or OwnedArray, since adding it to
// the board does not pass ownership.
MidiLearnButton* MidiLearnTransport::createLearnButton (const juce::String& text, juce::Path* icon, float iconSize)
{
    auto* b = new MidiLearnButton (text, icon, 1, {}, iconSize);
    b->drawsLearnControl = false;
    return b;
}

void MidiLearnTransport::addBankButton (bool right, int step)
{
    auto text = right ? TRANS("Right") : TRANS("Left");

    // The number is put in after translation, so one translated word serves all steps: "Left" with
    // step 8 becomes "Left 8". Step 0 keeps the bare word.
    if (step > 0)
        text = (text + " 123").replace ("123", juce::String (step));

    // The array takes ownership and add() hands the pointer back. The order of the calls therefore
    // fixes the slot of each button.
    auto* b = bankButtons.add (createLearnButton (text));
    board.addAndMakeVisible (b);

    int id = 0;

    // For steps 1, 4 and 8 the right ID is the left one plus 3, as in 201 and 204 for step 4. Step
    // 0 has the separate pair 208 and 209, and a step not listed is treated as 8.
    switch (step)
    {
        case 0:  id = right ? 209 : 208; break;
        case 1:  id = right ? 203 : 200; break;
        case 4:  id = right ? 204 : 201; break;
        default: id = right ? 205 : 202; break;
    }

    b->setSingleAssignment (id, {});
}

void MidiLearnTransport::addArrowButton (int direction, int group)
{
    // All five tables are indexed by direction: up, down, left, right. For zooming, up and right
    // zoom in while down and left zoom out, yet each of the four buttons has its own ID.
    static const char* const arrowTexts[] = { "Up", "Down", "Left", "Right" };
    static const char* const zoomTexts[] = { "Zoom In", "Zoom Out", "Zoom Out", "Zoom In" };
    // The IDs do not rise with the direction, so the tables cannot be replaced by a base plus an
    // offset: in selectIDs up is 111 while left is 109.
    static constexpr int scrollIDs[] = { 102, 103, 104, 105 };
    static constexpr int zoomIDs[] = { 106, 107, 101, 100 };
    static constexpr int selectIDs[] = { 111, 112, 109, 110 };

    // The direction indexes the arrays below, so a value out of range is pulled to the nearest end
    // instead of reading past them.
    direction = juce::jlimit (0, 3, direction);
    auto& graphics = PredefinedGraphics::getInstance();
    juce::Path* icon = nullptr;
    float size = -0.5f;

    if (group == zoomGroup)
    {
        // Zooming in is the plus, out the minus, drawn smaller.
        const bool zoomsIn = direction == 0 || direction == 3;
        // The button takes its icon over, so it gets a copy. The shared path has to stay with
        // PredefinedGraphics for the other users.
        icon = new juce::Path (zoomsIn ? graphics.plus : graphics.minus);
        size = zoomsIn ? -0.5f : -0.2f;
    }
    else
    {
        const juce::Path* arrows[] = { &graphics.arrowUp, &graphics.arrowDown, &graphics.arrowLeft, &graphics.arrowRight };
        icon = new juce::Path (*arrows[direction]);
    }

    // The tables hold the untranslated texts, and the lookup happens here at run time. A text
    // changed there needs the same change in the translations.
    auto* b = createLearnButton (TRANS(group == zoomGroup ? zoomTexts[direction] : arrowTexts[direction]), icon, size);
    board.addAndMakeVisible (b);

    // A group that is neither scroll nor zoom counts as select, here and in the choice of the
    // array below.
    const int* ids = group == scrollGroup ? scrollIDs : group == zoomGroup ? zoomIDs : selectIDs;
    b->setSingleAssignment (ids[direction], {});

    (group == scrollGroup ? scrollButtons : group == zoomGroup ? zoomButtons : selectButtons).add (b);
}

void MidiLearnTransport::layoutArrowCross (juce::OwnedArray<MidiLearnButton>& arrows, juce::Rectangle<int> centre, int gap)
{
    // The buttons are reached by index, so a set that is not complete is left where it is.
    if (arrows.size() < 4)
        return;

    // Each arrow is moved by the centre's size plus the gap. With a centre of 20 × 10 and a gap of
    // 4, up and down move by 14 and left and right by 24.
    const int w = centre.getWidth(), h = centre.getHeight();
    arrows[0]->setBounds (centre.translated (0, -(h + gap)));
    arrows[1]->setBounds (centre.translated (0, h + gap));
    arrows[2]->setBounds (centre.translated (-(w + gap), 0));
    arrows[3]->setBounds (centre.translated (w + gap, 0));
}

//==============================================================================
void MidiLearnTransport::paint (juce::Graphics& g)
{
    // The toggle is on while the strip is hidden. Nothing is painted then, so the tracks behind
    // show undimmed.
    if (! hideButton.getToggleState())
        g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xbf));
}

void MidiLearnTransport::resized()
{
    const int w = getWidth(), h = getHeight();

    // The top bar: the status at the left, the hide button at the right.
    const int T = std::min (h, 40);
    const int side = std::min (w, 40);
    hideButton.setBounds (w - side + 5, 5, std::max (0, side - 10), std::max (0, T - 10));
    status.setBounds (5, 5, std::max (0, w - side - 10), std::max (0, T - 10));

    // The board: 4:3, at least 600 wide, scaled down (never up) to fit under the bar.
    const int spaceH = h - T;
    // With 1000 × 800 below the bar the board is 800 × 600 and needs no scaling. With 500 × 300
    // the minimum gives 600 × 450, and the smaller factor, 300 / 450, brings it to about 400 ×
    // 300.
    double bw = std::max (600, std::min (w, spaceH));
    double bh = std::round (0.75 * bw);

    if (bw > w || bh > spaceH)
    {
        const double factor = std::max (0.0, std::min ((double) w / bw, bh > 0 ? (double) spaceH / bh : 0.0));
        bw *= factor;
        bh *= factor;
    }

    // Rounding down keeps the board within the space it was scaled to fit.
    const int boardW = (int) std::floor (bw), boardH = (int) std::floor (bh);
    board.setBounds ((w - boardW) / 2, T + (spaceH - boardH) / 2, boardW, boardH);

    // All measures inside the board come from its height: a height of 600 gives u = 60, gap = 24
    // and m = 8. The rows take 1 + 1 + 3 + 3 units and three gaps, 552 of the 600 pixels, and the
    // rest is needed below row 4.
    const int u = juce::roundToInt (0.1 * boardH);
    const int gap = juce::roundToInt (0.04 * boardH);
    const int m = juce::roundToInt (gap / 3.0);

    // The limits keep the font height above zero when the board has shrunk to nothing. With u = 60
    // the labels get a height of 19.8.
    for (auto* l : sectionLabels)
        l->setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.33f * (float) u)));

    const int iw = std::max (0, boardW - 2 * m);
    int y = 0;

    // Rows are handed out from the top. takeRow() and skip() both advance the same y, so the order
    // of the calls is the order on screen. A row that no longer fits is cut to the height left,
    // down to 0.
    auto takeRow = [&] (int height)
    {
        const int rowH = juce::jlimit (0, std::max (0, boardH - y), height);
        juce::Rectangle<int> r (m, y, iw, rowH);
        y += rowH;
        return r;
    };

    // Stopping at the board's height keeps the space that takeRow() works out from going negative.
    auto skip = [&] (int height) { y = std::min (boardH, y + height); };

    // Row 1.
    {
        auto row = takeRow (std::min (boardH, u));
        // The order of the cuts matters: the plug-in block comes off the right end first, then the
        // marks off both ends of the remainder. A board 800 wide with m = 8 has 784 inside, so the
        // block gets 174, the marks 20 each and the three buttons 190 each, before the margins.
        selectedFilter.setBounds (row.removeFromRight (iw * 2 / 9).reduced (m));
        markIn.setBounds (row.removeFromLeft (std::min (20, row.getWidth())).reduced (m));
        markOut.setBounds (row.removeFromRight (std::min (20, row.getWidth())).reduced (m));
        const int third = row.getWidth() / 3;
        previousMarker->setBounds (row.removeFromLeft (third).reduced (m));
        addMarker->setBounds (row.removeFromLeft (third).reduced (m));
        // The last button takes what is left of the row, including the pixels lost by dividing by
        // three.
        nextMarker->setBounds (row.reduced (m));
    }

    skip (gap);

    // Row 2: nine equal slots.
    {
        auto row = takeRow (u);
        // The slots divide the full board width although they start at m. The last cell can reach
        // m past the board, but reducing it by m brings the button back to the edge at most.
        const int slot = boardW / 9;

        for (int i = 0; i < 9; ++i)
        {
            const juce::Rectangle<int> cell (m + i * slot, row.getY(), slot, row.getHeight());

            // The label takes the slot whose array entry is null, and the null check in the other
            // branch skips empty entries.
            if (i == 4)
                bankLabel.setBounds (cell.reduced (m));
            else if (auto* b = bankButtons[i])
                b->setBounds (cell.reduced (m));
        }
    }

    skip (gap);

    // The middle cell of a 3 × 3 grid over a half of a row, inside the row's margins:
    // the cells below the grid's bottom row ("Select Clip", "Select Plugin") then still
    // end inside the board.
    auto middleCell = [m] (juce::Rectangle<int> area)
    {
        area = area.reduced (0, std::min (m, area.getHeight() / 2));
        // The cell is shrunk by m on each side, and the arrow crosses use a gap of 2 * m. Cell
        // size plus gap is then exactly cw or ch, so the arrows land on the neighbouring cells of
        // the grid.
        const int cw = juce::roundToInt (area.getWidth() / 3.0), ch = juce::roundToInt (area.getHeight() / 3.0);
        return juce::Rectangle<int> (area.getX() + cw + m, area.getY() + ch + m,
                                     std::max (0, cw - 2 * m), std::max (0, ch - 2 * m));
    };

    // Row 3: scrolling at the left, zooming at the right.
    {
        auto row = takeRow (3 * u);
        // The left part is half the board and the right part is what the inner width leaves: 400
        // and 384 for a board 800 wide with m = 8. The zoom grid is thus slightly narrower than
        // the scroll grid.
        auto left = row.removeFromLeft (std::min (iw, boardW / 2));
        const auto scrollCentre = middleCell (left);
        scrollLabel.setBounds (scrollCentre);
        layoutArrowCross (scrollButtons, scrollCentre, 2 * m);

        const auto zoomCentre = middleCell (row);
        zoomLabel.setBounds (zoomCentre);
        layoutArrowCross (zoomButtons, zoomCentre, 2 * m);
    }

    skip (gap);

    // Row 4: selecting at the left, nudging, jog and aborting at the right.
    {
        auto row = takeRow (3 * u);
        auto left = row.removeFromLeft (std::min (iw, boardW / 2));
        const auto centre = middleCell (left);
        // In this cross the centre is a button, not a label as in the two above.
        selectMode->setBounds (centre);
        layoutArrowCross (selectButtons, centre, 2 * m);

        // Both buttons are placed from the arrows, so layoutArrowCross() has to run first. Select
        // Clip goes one cell below the down button, and Select Plugin one below the right button,
        // level with down. On a board 600 high, down spans y = 498 to 537 and Select Clip 553 to
        // 592, past the row's end at 552 but still on the board.
        if (selectButtons.size() == 4)
        {
            selectClip->setBounds (selectButtons[1]->getBounds().translated (0, centre.getHeight() + 2 * m));
            selectPlugin->setBounds (selectButtons[3]->getBounds().translated (0, centre.getHeight() + 2 * m));
        }

        row.removeFromLeft (std::min (2 * m, row.getWidth()));
        // The outer columns use only their top and bottom thirds, nudging above and aborting
        // below. The jog wheel fills the whole height of the middle column.
        const int column = row.getWidth() / 3, rowThird = row.getHeight() / 3;
        auto first = row.removeFromLeft (column);
        auto middle = row.removeFromLeft (column);
        auto last = row;

        nudgeLeft->setBounds (first.withHeight (rowThird).reduced (m));
        abort->setBounds (first.withTrimmedTop (first.getHeight() - rowThird).reduced (m));
        jog.setBounds (middle.reduced (m));
        nudgeRight->setBounds (last.withHeight (rowThird).reduced (m));
        abortAndRestart->setBounds (last.withTrimmedTop (last.getHeight() - rowThird).reduced (m));
    }
}

void MidiLearnTransport::buttonClicked (juce::Button* b)
{
    if (b != &hideButton)
        return;

    // The button has already toggled itself when its listeners are called, so the state read here
    // is the new one: on means hidden.
    const bool shown = ! hideButton.getToggleState();
    status.setVisible (shown);
    board.setVisible (shown);
    // While hidden, the strip itself lets clicks through to what lies behind it. The second
    // argument stays true so that the hide button still gets its own clicks.
    setInterceptsMouseClicks (shown, true);
    repaint();
}

//==============================================================================
MidiLearnTransport::JogComp::JogComp()
{
    setName (TRANS("Jog"));
    label.setText (TRANS("Jog"), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    // The label covers the whole wheel, so it has to pass the mouse on or the wheel would never be
    // clicked.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void MidiLearnTransport::JogComp::paint (juce::Graphics& g)
{
    // The wheel is the largest circle that fits, centred, so a block that is not square keeps it
    // round.
    const float side = (float) std::min (getWidth(), getHeight());
    const auto square = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);

    g.setColour (schemeColours.warning.withAlpha ((juce::uint8) 0x66));
    g.fillEllipse (square);
    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x14));
    g.drawEllipse (square.reduced (0.5f), 1.0f);
}

void MidiLearnTransport::JogComp::resized()
{
    label.setBounds (getLocalBounds());
    label.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.2f * (float) getHeight())));
}

juce::String MidiLearnTransport::JogComp::getMidiAssignableDescription() const
{
    return getName();
}

//==============================================================================
MidiLearnTransport::MarkInOutComp::MarkInOutComp (bool in)
    : isMarkIn (in)
{
    setName (in ? TRANS("Mark-In") : TRANS("Mark-Out"));
}

void MidiLearnTransport::MarkInOutComp::paint (juce::Graphics& g)
{
    const float t = outlineInset;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The body is inset on all sides, and its size stops at 0 when the block is smaller than the
    // two insets.
    const juce::Rectangle<float> body (t, t, std::max (0.0f, w - 2 * t), std::max (0.0f, h - 2 * t));
    const float corner = std::min (0.2f * body.getWidth(), 0.15f * body.getHeight());

    g.setColour (schemeColours.warning.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (body, corner);
    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x14));
    g.drawRoundedRectangle (body, corner, 1.0f);

    // The flag starts 3 pixels inside the body. In a block 20 wide, e is 4.5 and the right edge xr
    // is 15.5. In a very narrow one xr falls back to e, never left of it.
    const float e = t + 3.0f;
    const float xr = std::max (0.0f, w - 2 * e) + e;

    g.setColour (schemeColours.warning);
    // The pole stands at the left for mark-in and at the right for mark-out, with the pennant
    // pointing away from it.
    g.fillRect (isMarkIn ? e : xr - 2.0f, e, 2.0f, std::max (0.0f, h - 2 * e));

    juce::Path pennant;

    // The two outlines mirror each other: a straight part 5 pixels long beside the pole, then a
    // tip at the far edge halfway down. At a width of 20 the mark-in tip is at (15.5, 9.5),
    // between the top at 4.5 and the bottom at 14.5.
    if (isMarkIn)
    {
        pennant.startNewSubPath (e, e);
        pennant.lineTo (t + 8.0f, e);
        pennant.lineTo (xr, t + 8.0f);
        pennant.lineTo (t + 8.0f, t + 13.0f);
        pennant.lineTo (e, t + 13.0f);
    }
    else
    {
        pennant.startNewSubPath (xr, e);
        pennant.lineTo (xr - 5.0f, e);
        pennant.lineTo (e, t + 8.0f);
        pennant.lineTo (xr - 5.0f, t + 13.0f);
        pennant.lineTo (xr, t + 13.0f);
    }

    pennant.closeSubPath();
    g.fillPath (pennant);

    // The letter sits in an 8 × 8 box near the pole: at a width of 20 it starts at x = 5 for "I"
    // and at x = 7 for "O".
    const int letterX = isMarkIn ? (int) std::floor (e) + 1 : (int) std::floor (xr) - 8;
    g.setColour (schemeColours.warning.contrasting (1.0f));
    g.setFont (juce::Font (9.0f));
    g.drawText (isMarkIn ? "I" : "O", letterX, (int) std::floor (e) + 2, 8, 8, juce::Justification::centred, false);
}

juce::String MidiLearnTransport::MarkInOutComp::getMidiAssignableDescription() const
{
    return isMarkIn ? TRANS("Mark-In") : TRANS("Mark-Out");
}

//==============================================================================
MidiLearnTransport::SelectedFilter::SelectedFilter()
    : StandardFilterDrawComponent (schemeColours.effectFilterColour)
{
    // The overlay base needs the component it belongs to. MidiLearnComp does this for the other
    // blocks, but this class gets its drawing from a different base and has to do it itself.
    component = this;
    drawsLearnControl = false;
}

void MidiLearnTransport::SelectedFilter::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (schemeColours.schemeTextColour);
    // The text grows with the block up to a height of 14, which it reaches once the block is 24
    // pixels high.
    g.setFont (juce::Font (std::min (0.6f * (float) h, 14.0f)));
    g.drawFittedText (getMidiAssignableDescription() + "...", 9, 1, w - 18, h - 5, juce::Justification::centred, 2);
    // The overlay is painted after the text so that it lies on top of it.
    paintOverlay (g, getLocalBounds());
}

juce::String MidiLearnTransport::SelectedFilter::getMidiAssignableDescription() const
{
    return TRANS("Selected Plugin");
}

//==============================================================================
MidiLearnTransport::StatusComp::StatusComp (ParameterChangeHandler& h)
    : holder (h)
{
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    statusLabel.setFont (juce::Font (16.0f));
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);
    holder.addChangeListener (this);
    // The holder may already be waiting for something, and the listener hears only of later
    // changes, so the line is filled in once here.
    updateStatus();
}

MidiLearnTransport::StatusComp::~StatusComp()
{
    // The holder is not owned and may live longer than the line, so it must not keep a pointer to
    // it.
    holder.removeChangeListener (this);
}

void MidiLearnTransport::StatusComp::updateStatus()
{
    AutomatableParameter::Ptr parameter;
    int actionID = -1;

    {
        // Both values are read under one lock so that they belong together. The counted pointer
        // keeps the parameter alive once the lock is gone, and the label is changed outside it.
        const juce::ScopedLock sl (holder.getLock());
        parameter = holder.getPendingParameter();
        actionID = holder.getPendingActionID();
    }

    // A waiting parameter goes before a waiting action. An action ID of -1 means that none is
    // waiting, and with neither the line says that it listens.
    if (parameter != nullptr)
    {
        // A parameter's owner need not be a plug-in. Without one the parameter's name stands
        // alone, else it reads like "Plug-in - Parameter".
        auto* plugin = dynamic_cast<AudioFilter*> (&parameter->getOwner());
        description = plugin != nullptr ? plugin->getName() + " - " + parameter->getParameterName()
                                        : parameter->getParameterName();
        statusLabel.setText (TRANS("Parameter waiting to be assigned") + ": " + description, juce::dontSendNotification);
    }
    else if (actionID == -1)
    {
        description = {};
        statusLabel.setText (TRANS("Listening") + "...", juce::dontSendNotification);
    }
    else
    {
        description = holder.getPendingActionID() == -1 ? TRANS("Unknown")
                                                        : CustomControlSurface::getNameForActionID (actionID);
        statusLabel.setText (TRANS("Control waiting to be assigned") + ": " + description, juce::dontSendNotification);
    }
}

void MidiLearnTransport::StatusComp::midiLearnAssignmentChanged (MidiLearn::AssignmentChangeType change)
{
    // The name shown is the one that the last updateStatus() left in the description, so the text
    // has to be built before the description is cleared below. Other kinds of change keep the text
    // but still flash.
    if (change == MidiLearn::assignmentRemoved)
        statusLabel.setText (TRANS("Assignment removed"), juce::dontSendNotification);
    else if (change == MidiLearn::assignmentMade)
        statusLabel.setText (TRANS("Assignment made") + ": " + description, juce::dontSendNotification);

    description = {};
    // Setting the start again makes a second change during a flash begin a new full flash. At 40
    // ms a step, the one-second fade is redrawn about 25 times.
    flashStart = now();
    flashProgress = 0.0f;
    startTimer (40);
    repaint();
}

void MidiLearnTransport::StatusComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // This also replaces an "Assignment made" or "Assignment removed" text, which stays only until
    // the holder's next change message.
    updateStatus();
}

void MidiLearnTransport::StatusComp::timerCallback()
{
    // Progress follows the clock, not the number of callbacks, so late ones do not stretch the
    // flash: 500 ms after the start it is 0.5. The limit at 0 covers a clock that was set back.
    flashProgress = juce::jlimit (0.0f, 1.0f, (float) (now() - flashStart) / 1000.0f);

    // The repaint below still has to follow the last step, as it is what clears the band from the
    // screen.
    if (flashProgress >= 1.0f)
        stopTimer();

    repaint();
}

void MidiLearnTransport::StatusComp::resized()
{
    statusLabel.setBounds (getLocalBounds());
}

void MidiLearnTransport::StatusComp::paint (juce::Graphics& g)
{
    // A progress of 1 is the resting state, and also the initial value, so nothing flashes before
    // the first change.
    if (flashProgress >= 1.0f)
        return;

    const float a = 1.0f - flashProgress;
    const float h = (float) getHeight();
    juce::ColourGradient band (juce::Colours::white.withAlpha (0.0f), 0.0f, 0.1f * h,
                               juce::Colours::white.withAlpha (0.0f), 0.0f, 0.9f * h, false);
    // Squaring makes the band fade fast at first and then slowly: its peak alpha is 0.8 at the
    // start, 0.2 at half time and 0.05 at three quarters.
    band.addColour (0.5, juce::Colours::white.withAlpha (0.8f * a * a));
    g.setGradientFill (band);
    g.fillAll();
}

//==============================================================================
MidiLearnTransport::HideButton::HideButton()
    : juce::Button (TRANS("Hide"))
{
    // buttonClicked() and paintButton() both read the toggle state, so the button has to flip it
    // on each click.
    setClickingTogglesState (true);

    // With non-zero winding the square where the two bars cross is filled. Even-odd filling would
    // leave a hole there.
    cross.setUsingNonZeroWinding (true);
    cross.addLineSegment ({ 0.0f, 0.0f, 100.0f, 100.0f }, 20.0f);
    cross.addLineSegment ({ 100.0f, 0.0f, 0.0f, 100.0f }, 20.0f);

    dot.setUsingNonZeroWinding (true);
    addBezierCircle (dot, 50.0f, 50.0f, 15.0f);
}

juce::String MidiLearnTransport::HideButton::getTooltip()
{
    return TRANS("Hides the assignment overlay to enable clip plugin assignments");
}

void MidiLearnTransport::HideButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The circle shrinks a little while pressed. Its line is 0.2 r wide and centred on r, so it
    // reaches 1.1 r, at most about 72% of the half size, and stays inside the button.
    const float r = std::min (w / 2.0f, h / 2.0f) * (isButtonDown ? 0.6f : 0.65f);
    const float cx = w / 2.0f, cy = h / 2.0f;
    const bool toggled = getToggleState();

    auto outline = toggled ? juce::Colours::black.withAlpha ((juce::uint8) 0xa6) : colour;

    // Disabled goes before hovering. Hovering moves the colour by two sevenths: the white outline
    // darkens from 255 to 182 per channel, and the black one of the toggled state lightens from 0
    // to 73. Alpha is kept.
    if (! isEnabled())
        outline = outline.withAlpha ((juce::uint8) 0x99);
    else if (isMouseOver)
        outline = toggled ? juce::Colour::fromRGBA ((juce::uint8) (255 - 5 * (255 - outline.getRed()) / 7),
                                                    (juce::uint8) (255 - 5 * (255 - outline.getGreen()) / 7),
                                                    (juce::uint8) (255 - 5 * (255 - outline.getBlue()) / 7), outline.getAlpha())
                          : juce::Colour::fromRGBA ((juce::uint8) (5 * outline.getRed() / 7),
                                                    (juce::uint8) (5 * outline.getGreen() / 7),
                                                    (juce::uint8) (5 * outline.getBlue() / 7), outline.getAlpha());

    const juce::Rectangle<float> circle (cx - r, cy - r, 2 * r, 2 * r);

    // The disc is filled only while the strip is hidden. It gives the dark outline and dot a light
    // ground when there is no dimmed strip behind the button.
    if (toggled)
    {
        g.setColour (colour);
        g.fillEllipse (circle);
    }

    g.setColour (outline);
    g.drawEllipse (circle, 0.2f * r);

    const auto& icon = toggled ? dot : cross;
    // The icon's 100 × 100 box is scaled to a side of 1.1 r and centred. In a button of 30 × 30, r
    // is 9.75 and the side about 10.7, so the dot, of radius 15 in its box, is drawn with a radius
    // of about 1.6.
    const float s = 1.1f * r;
    // Both icons are drawn in their 100 × 100 box, so the dot stays small in its circle.
    g.fillPath (icon, juce::AffineTransform::scale (s / 100.0f).translated (cx - s / 2, cy - s / 2));
}
