// The transport buttons of the transport panel and bar: automation read and write, play,
// record, panic, rewind, back, forward and the two abort buttons shown while recording.

#include "TransportButtons.h"
#include "TransportComponent.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../edit/TrackViewHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

using namespace quorvelle_engine;

namespace
{
    juce::Path automationSquare()
    {
        juce::Path a;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (14.0f, juce::Font::bold | juce::Font::italic), "A", 0.0f, 0.0f);
        glyphs.createPath (a);

        // The letter is stretched to 13 by 13 without keeping its proportions. An empty outline,
        // as from a font without the glyph, has no size to scale from and is skipped, which leaves
        // the plain square.
        if (! a.isEmpty())
            a.applyTransform (a.getTransformToScaleToFit ({ 0.0f, 0.0f, 13.0f, 13.0f }, false));

        a.addRectangle (-6.0f, -6.0f, 24.0f, 24.0f);
        // With even-odd filling the letter inside the square becomes a hole, so the button's
        // background shows through as the "A". The setting applies to the whole path, including
        // the shapes the callers add; those lie to the right of the square and stay solid.
        a.setUsingNonZeroWinding (false);
        return a;
    }

    juce::Path* readIcon()
    {
        auto* p = new juce::Path (automationSquare());
        // The triangle runs from -3 to 15 vertically, which centres it on y = 6 like the square.
        p->addTriangle (26.0f, -3.0f, 41.0f, 6.0f, 26.0f, 15.0f);
        return p;
    }

    juce::Path* writeIcon()
    {
        auto* p = new juce::Path (automationSquare());
        // Distance of the control points that makes four cubic curves pass for a circle: about
        // 0.55 of the radius, here 0.55 * 9 = 4.95. The circle is centred on (35, 6), level with
        // the square.
        constexpr float k = 4.95f;
        p->startNewSubPath (35.0f, -3.0f);
        p->cubicTo (35.0f + k, -3.0f, 44.0f, 6.0f - k, 44.0f, 6.0f);
        p->cubicTo (44.0f, 6.0f + k, 35.0f + k, 15.0f, 35.0f, 15.0f);
        p->cubicTo (35.0f - k, 15.0f, 26.0f, 6.0f + k, 26.0f, 6.0f);
        p->cubicTo (26.0f, 6.0f - k, 35.0f - k, -3.0f, 35.0f, -3.0f);
        p->closeSubPath();
        return p;
    }

    juce::Path* rewindIcon (bool withBar)
    {
        auto* p = new juce::Path();
        p->addTriangle (0.0f, 0.0f, 0.0f, 100.0f, -100.0f, 50.0f);
        p->addTriangle (-100.0f, 0.0f, -100.0f, 100.0f, -200.0f, 50.0f);

        // The bar touches the tip of the second triangle at x = -200. It is what tells the rewind
        // icon from the back icon, which has the same two triangles.
        if (withBar)
            p->addRectangle (-210.0f, 0.0f, 10.0f, 100.0f);

        return p;
    }

    juce::Path* forwardIcon()
    {
        auto* p = new juce::Path();
        p->addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
        p->addTriangle (100.0f, 0.0f, 100.0f, 100.0f, 200.0f, 50.0f);
        return p;
    }

    juce::Path* panicIcon()
    {
        return new juce::Path (PredefinedGraphics::getInstance().warning);
    }

    void setIcon (StandardButton& b, const juce::Path& p)
    {
        // The path is copied, so callers can pass a temporary.
        b.iconPath = std::make_unique<juce::Path> (p);
        b.resized();
        b.repaint();
    }

    void invoke (juce::CommandID id, bool async)
    {
        // Without a command manager the click is dropped. With async false the command has run by
        // the time this returns, which the read and write buttons depend on; with async true, as
        // for record, it is posted and runs after the click handler has finished.
        if (auto* manager = TrackViewHelpers::getCommandManager())
        {
            juce::ApplicationCommandTarget::InvocationInfo info (id);
            manager->invoke (info, async);
        }
    }
}

//==============================================================================
juce::Path TransportButtons::createPlayIcon()
{
    juce::Path p;
    // Play, stop and record icons all fill the same 100 by 100 square, so swapping one for another
    // keeps the extent of the drawing.
    p.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
    return p;
}

juce::Path TransportButtons::createStopIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
    return p;
}

juce::Path TransportButtons::createRecordIcon()
{
    juce::Path p;
    // The same circle approximation as in the write icon: 0.55 * 50 = 27.5, around the centre (50,
    // 50).
    constexpr float k = 27.5f;
    p.startNewSubPath (50.0f, 0.0f);
    p.cubicTo (50.0f + k, 0.0f, 100.0f, 50.0f - k, 100.0f, 50.0f);
    p.cubicTo (100.0f, 50.0f + k, 50.0f + k, 100.0f, 50.0f, 100.0f);
    p.cubicTo (50.0f - k, 100.0f, 0.0f, 50.0f + k, 0.0f, 50.0f);
    p.cubicTo (0.0f, 50.0f - k, 50.0f - k, 0.0f, 50.0f, 0.0f);
    p.closeSubPath();
    return p;
}

//==============================================================================
TransportButtons::TransportButton::TransportButton (TransportControl& t, bool back, const juce::String& name,
                                                    juce::Path* icon, const juce::String& tooltip)
    : MidiLearnButton (name, icon, 3, tooltip, 0.4f), transport (t), isBack (back)
{
}

void TransportButtons::TransportButton::buttonStateChanged()
{
    MidiLearnButton::buttonStateChanged();
    // This runs at every change of button state, not just at presses. Letting go or dragging off
    // the button leaves buttonDown and so reports false, which ends the winding; hovering also
    // reports false.
    const bool down = getState() == juce::Button::buttonDown;

    if (isBack)
        transport.setRewindButtonDown (down);
    else
        transport.setFastForwardButtonDown (down);
}

//==============================================================================
TransportButtons::TransportButtons (Edit& e, TransportControl& t)
    : edit (e), transport (t)
{
    readButton = std::make_unique<MidiLearnButton> (TRANS("Read"), readIcon(), 3,
                    TRANS("Automation 'read' mode (whether automated parameters are played back)") + "$automationread", 0.4f);
    writeButton = std::make_unique<MidiLearnButton> (TRANS("Write"), writeIcon(), 3,
                    TRANS("Automation 'write' mode (whether parameter movements are recorded)")
                      + " %%toggle between automation modes%%$automationwrite", 0.4f);
    panicButton = std::make_unique<StandardButton> (TRANS("Panic"), panicIcon(), 3, TRANS("Panic! Reset the audio engine"), 0.4f);
    rewindButton = std::make_unique<MidiLearnButton> (TRANS("Rewind"), rewindIcon (true), 3,
                    TRANS("Rewind to the start of the edit") + " %%move cursor to start of marked clips or edit%%", 0.4f);
    backButton = std::make_unique<TransportButton> (transport, true, TRANS("Back"), rewindIcon (false),
                    TRANS("Move back through the edit [cursor left]"));
    forwardButton = std::make_unique<TransportButton> (transport, false, TRANS("Forward"), forwardIcon(),
                    TRANS("Move forward through the edit [cursor right]"));
    playButton = std::make_unique<MidiLearnButton> (TRANS("Play"), new juce::Path (createPlayIcon()), 3,
                    TRANS("Start playing") + " %%start/stop playing%%$playbutton", 0.4f);
    recordButton = std::make_unique<MidiLearnButton> (TRANS("Record"), new juce::Path (createRecordIcon()), 3,
                    TRANS("Start recording") + " %%record%%$recordbutton", 0.4f);
    abortButton = std::make_unique<MidiLearnButton> (TRANS("Abort"), nullptr, 2,
                    TRANS("Aborts the current recording and deletes all files recorded so far")
                      + " %%abort current recording and discard anything recorded%%$abortrecording", 0.4f);
    abortRestartButton = std::make_unique<MidiLearnButton> (TRANS("Abort & Restart"), nullptr, 2,
                    TRANS("Aborts the current recording, deletes all files, and restarts")
                      + "%%abort current recording, discard anything recorded, and restart%%$restartrecording", 0.4f);

    // The buttons are held as different types, so the casts give the list one common pointer type.
    for (juce::Component* c : { (juce::Component*) readButton.get(), (juce::Component*) writeButton.get(),
                                (juce::Component*) panicButton.get(), (juce::Component*) rewindButton.get(),
                                (juce::Component*) backButton.get(), (juce::Component*) forwardButton.get(),
                                (juce::Component*) playButton.get(), (juce::Component*) recordButton.get() })
        addAndMakeVisible (c);

    // The abort buttons come hidden: they stand in for the lower row while recording.
    abortButton->setVisible (false);
    // addChildComponent() leaves visibility alone, so the buttons stay hidden until a tick finds
    // the transport recording.
    abortRestartButton->setVisible (false);
    addChildComponent (*abortButton);
    addChildComponent (*abortRestartButton);

    auto& c = schemeColours;
    panicButton->setColours (&c.lightAt14, &c.warning);
    abortButton->setColours (&c.redAtCC, &c.lightAtCC);
    abortRestartButton->setColours (&c.redAtCC, &c.lightAtCC);
    setButtonColours (*playButton, false, c.greenAtCC, c.greenAtCC);
    setButtonColours (*recordButton, false, c.redAtCC, c.redAtCC);

    // Back and forward are missing here on purpose of their design: they act in
    // buttonStateChanged() while held and have no click action.
    for (juce::Button* b : { (juce::Button*) playButton.get(), (juce::Button*) readButton.get(), (juce::Button*) writeButton.get(),
                             (juce::Button*) recordButton.get(), (juce::Button*) panicButton.get(), (juce::Button*) rewindButton.get(),
                             (juce::Button*) abortButton.get(), (juce::Button*) abortRestartButton.get() })
        b->addListener (this);

    readButton->setSingleAssignment (12, {});
    writeButton->setSingleAssignment (23, {});
    playButton->setSingleAssignment (1, {});
    recordButton->setSingleAssignment (3, {});
    abortButton->setSingleAssignment (18, {});
    abortRestartButton->setSingleAssignment (19, {});
    rewindButton->setSingleAssignment (4, {});
    backButton->setSingleAssignment (6, {});
    forwardButton->setSingleAssignment (7, {});

    // Comes last because timerCallback() dereferences the buttons without checking them. The 250
    // ms tick also picks up the automation modes, which are polled and need no change message from
    // the transport.
    transport.addChangeListener (this);
    startTimer (250);
}

TransportButtons::~TransportButtons()
{
    // The transport is held by reference and is still used here, so it has to outlive these
    // buttons.
    transport.removeChangeListener (this);
    stopTimer();
}

// When on, the button is filled with its colour under light text; when off, the fill is pale and
// the colour moves to the text. The colours come in by reference so that the addresses passed on
// are those of the caller's colours and not of copies local to this call.
void TransportButtons::setButtonColours (StandardButton& b, bool on, const juce::Colour& onFill, const juce::Colour& offText)
{
    auto& c = schemeColours;

    if (on)
        b.setColours (&onFill, &c.lightAtCC);
    else
        b.setColours (&c.lightAt14, &offText);
}

void TransportButtons::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Brings the next tick forward instead of updating here, so several changes in quick
    // succession can share one update.
    startTimer (1);
}

void TransportButtons::timerCallback()
{
    // Goes back to the slow rate first; after a change the timer is set to 1 ms and would
    // otherwise keep firing at that rate.
    startTimer (250);

    // Recording takes precedence: while the transport records, the play button keeps its play icon
    // and the record button alone shows the stop icon.
    const bool nowPlaying = transport.playing && ! transport.recording;
    const bool nowRecording = transport.recording;
    auto& c = schemeColours;

    // The icons are rebuilt only when the state differs from the one shown, since setIcon()
    // allocates a new path and this runs four times a second even when idle. Both flags start as
    // false, matching the icons the constructor sets.
    if (nowPlaying != shownPlaying || nowRecording != shownRecording)
    {
        shownPlaying = nowPlaying;
        shownRecording = nowRecording;

        setIcon (*playButton, shownPlaying ? createStopIcon() : createPlayIcon());
        setIcon (*recordButton, shownRecording ? createStopIcon() : createRecordIcon());
        setButtonColours (*playButton, shownPlaying, c.greenAtCC, c.greenAtCC);
        setButtonColours (*recordButton, shownRecording, c.redAtCC, c.redAtCC);
        playButton->repaint();
        recordButton->repaint();
    }

    // The abort buttons lie over the lower row, so the two groups have to be switched in opposite
    // directions at the same tick.
    abortButton->setVisible (nowRecording);
    abortRestartButton->setVisible (nowRecording);
    rewindButton->setVisible (! nowRecording);
    backButton->setVisible (! nowRecording);
    forwardButton->setVisible (! nowRecording);
    panicButton->setVisible (! nowRecording);

    // These modes are not part of the comparison above, so their colours are set again at every
    // tick.
    auto& recorder = getAutomationRecordManager (edit);
    setButtonColours (*readButton, recorder.isReadingAutomation(), c.greenAtCC, c.greenAtCC);
    setButtonColours (*writeButton, recorder.isWritingAutomation(), c.redAtCC, c.redAtCC);
    readButton->repaint();
    writeButton->repaint();
    // Being in write mode only colours the button; it flashes while movements are actually being
    // recorded, and 0 turns the flashing off.
    writeButton->setFlashing (recorder.isRecordingAutomation() ? 300 : 0);
}

void TransportButtons::buttonClicked (juce::Button* b)
{
    // While MIDI learn is active a click runs no command, so a button can be clicked for learning
    // without starting playback or recording.
    if (MidiLearn::isActive())
        return;

    if (b == playButton.get())
    {
        invoke (playCommand, false);
    }
    else if (b == readButton.get())
    {
        invoke (readCommand, false);
        // The command has already been invoked synchronously, so this shows the resulting mode at
        // once instead of up to 250 ms later.
        timerCallback();
    }
    else if (b == writeButton.get())
    {
        auto& recorder = getAutomationRecordManager (edit);

        // During a recording pass the click ends that pass and does not invoke the write command;
        // the command is invoked when no pass is running.
        if (recorder.isRecordingAutomation())
            recorder.punchOut (false);
        else
            invoke (writeCommand, false);

        timerCallback();
    }
    else if (b == recordButton.get())       invoke (recordCommand, true);
    else if (b == abortButton.get())        invoke (abortCommand, false);
    else if (b == abortRestartButton.get()) invoke (abortRestartCommand, false);
    else if (b == rewindButton.get())       invoke (rewindCommand, false);
    else if (b == panicButton.get())        invoke (panicCommand, false);
}

void TransportButtons::resized()
{
    const auto place = [this] (juce::Component* c, int col, int row, int cols)
    {
        // A button that has been taken out of its parent keeps the bounds it had.
        if (c != nullptr && c->getParentComponent() != nullptr)
            c->setBounds (getTransportGridCell (*this, col, row, cols, 1, 6, 0, 0, 0));
    };

    // The grid is six columns wide, and each row fills it: 1 + 1 + 2 + 2 units in both.
    place (readButton.get(), 0, 1, 1);
    place (writeButton.get(), 1, 1, 1);
    place (playButton.get(), 2, 1, 2);
    place (recordButton.get(), 4, 1, 2);
    place (panicButton.get(), 0, 2, 1);
    place (rewindButton.get(), 1, 2, 1);
    place (backButton.get(), 2, 2, 2);
    place (forwardButton.get(), 4, 2, 2);
    // Both share row 2 with the four buttons above and split its six columns in half;
    // timerCallback() decides which group is seen.
    place (abortButton.get(), 0, 2, 3);
    place (abortRestartButton.get(), 3, 2, 3);
}

//==============================================================================
void TransportBarButtons::resized()
{
    const int w = getWidth(), h = getHeight();
    // Integer division leaves a remainder: a width of 200 gives u = 33, so a row takes 198 and two
    // pixels stay free at the right. An odd height gives its spare pixel to the lower row, through
    // h - t.
    const int u = w / 6, t = std::min (h / 2, h);

    const auto row = [w] (int y, int height, std::initializer_list<std::pair<juce::Component*, int>> items)
    {
        int x = 0;

        for (auto& [c, units] : items)
        {
            // Cuts a button to the width still left, never below zero, so a row can't run past the
            // right edge.
            const int width = std::max (0, std::min (units, w - x));
            c->setBounds (x, y, width, height);
            x += width;
        }
    };

    row (0, t, { { readButton.get(), u }, { writeButton.get(), u }, { playButton.get(), 2 * u }, { recordButton.get(), 2 * u } });
    row (t, h - t, { { panicButton.get(), u }, { rewindButton.get(), u }, { backButton.get(), 2 * u }, { forwardButton.get(), 2 * u } });

    // Two units each, unlike the halves used in the panel: at a width of 200 they cover 0 to 66
    // and 66 to 132, the space of panic, rewind and back, while the place of the forward button
    // stays empty during recording.
    const int abortWidth = std::min (2 * u, w);
    abortButton->setBounds (0, t, abortWidth, h - t);
    abortRestartButton->setBounds (abortWidth, t, std::max (0, std::min (2 * u, w - abortWidth)), h - t);
}
