// The background jobs' ring of a main window and its call-out list of jobs.

#include "TaskProgressDisplay.h"
#include "StatusDisplays.h"
#include "../LookAndFeelInstances.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace
{
    // The two angles leave a gap of 72 degrees centred on 6 o'clock: the full ring ends at 216 +
    // 288 = 504 degrees, which is 144, as far from the bottom on one side as 216 is on the other.
    constexpr float ringStartAngle = 3.7699115f;   // 216 degrees clockwise from 12 o'clock
    constexpr float ringSweep = 5.0265474f;        // 288 degrees

    // The cross is drawn in a unit square, so the stroke of 0.15 is 15% of its side and scales
    // with the button. The path is two open lines, hence the transparent fill: only the stroke
    // shows.
    std::unique_ptr<juce::Drawable> createCancelCross()
    {
        juce::Path cross;
        cross.startNewSubPath (0.0f, 0.0f);
        cross.lineTo (1.0f, 1.0f);
        cross.startNewSubPath (1.0f, 0.0f);
        cross.lineTo (0.0f, 1.0f);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (cross);
        drawable->setFill (juce::Colours::transparentBlack);
        drawable->setStrokeFill (TaskProgressDisplay::JobsList::textColour);
        drawable->setStrokeType (juce::PathStrokeType (0.15f));
        return drawable;
    }
}

//==============================================================================
TaskProgressDisplay::TaskProgressDisplay (quorvelle_engine::BackgroundJobManager& m)
    : manager (m)
{
    manager.addChangeListener (this);
    // Jobs may already be running when the display is made, and no change message would announce
    // them, so the first reading is taken here.
    update();
}

TaskProgressDisplay::~TaskProgressDisplay()
{
    manager.removeChangeListener (this);
}

void TaskProgressDisplay::update()
{
    progress = manager.getOverallProgress();

    // The timer also stops once no job is listed: with none left the progress reads 0
    // and would never reach 1.
    const int numJobs = manager.getNumJobs();

    // While jobs are listed, the timer runs and the progress is below 1, neither branch applies,
    // so a tick leaves the timer going instead of restarting it.
    if (numJobs > 0 && ! isTimerRunning())
        startTimer (intervalMs);
    else if (progress >= 1.0f || numJobs == 0)
        stopTimer();

    repaint();
}

juce::String TaskProgressDisplay::getTooltip()
{
    return TRANS("Shows the progress of any background tasks");
}

void TaskProgressDisplay::resized()
{
    // Asking without creating keeps a mere layout from bringing the look-and-feel instances into
    // being; with none there, the built-in typeface is assumed. At a height of 32 the font is 15
    // high with that typeface and 12.5 with another. The lower limit keeps the font height above
    // zero when the component has no room.
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    const bool builtInTypeface = instances == nullptr || instances->isUsingDefaultTypeface();
    const auto height = (float) juce::jmax (0, getHeight() - 2) * (builtInTypeface ? 0.5f : 0.41666666f);
    font = juce::Font (juce::jlimit (0.1f, 10000.0f, height), juce::Font::bold);
}

void TaskProgressDisplay::paint (juce::Graphics& g)
{
    g.setColour (RetrospectiveDisplay::getDimTextColour());

    const auto square = getStatusGaugeSquare (getWidth(), getHeight());
    juce::Path ring;
    // The last argument is the size of the hole relative to the ring, so the band takes 7.5% of
    // the diameter on either side. At a progress of 0.5 the arc ends at 216 + 144 = 360 degrees,
    // exactly 12 o'clock.
    ring.addPieSegment (square, ringStartAngle, ringStartAngle + ringSweep * progress, 0.85f);
    g.fillPath (ring);

    const int w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);
    g.setFont (font);
    g.drawText (juce::String (juce::roundToInt (100.0f * progress)),
                juce::Rectangle<int> (4, 4, juce::jmax (0, w - 6), juce::jmax (0, h - 6)),
                juce::Justification::centred, false);
}

std::unique_ptr<juce::Component> TaskProgressDisplay::createJobsList()
{
    auto list = std::make_unique<JobsList> (manager);
    list->setSize (300, 300);
    // The list's constructor only registers for changes. Without this call a list opened while
    // jobs run would not start its timer until the manager's next change message.
    list->update();
    return list;
}

void TaskProgressDisplay::mouseDown (const juce::MouseEvent&)
{
    CRASH_TRACER;
    // The list is handed over as a temporary and refers to the manager, not to this display, so
    // nothing here has to follow its lifetime.
    UIInteraction::launchCallOutBox (createJobsList(), getScreenBounds());
}

//==============================================================================
const juce::Colour TaskProgressDisplay::JobsList::textColour { 0xffd3d3d3 };

TaskProgressDisplay::JobsList::JobsList (quorvelle_engine::BackgroundJobManager& m)
    : manager (m)
{
    // The list box asks this object for its rows, so getNumRows and refreshComponentForRow can be
    // called from here on.
    listBox.setModel (this);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    listBox.setColour (juce::ListBox::textColourId, textColour);
    listBox.getViewport()->setScrollBarThickness (8);
    listBox.setRowHeight (rowHeight);
    addAndMakeVisible (listBox);
    manager.addChangeListener (this);
}

TaskProgressDisplay::JobsList::~JobsList()
{
    // The manager and the list box both hold plain pointers to this object, so both are detached
    // while it is still whole.
    manager.removeChangeListener (this);
    listBox.setModel (nullptr);
}

void TaskProgressDisplay::JobsList::update()
{
    // Unlike the ring, the list looks only at the number of jobs: it keeps ticking at full
    // progress for as long as a job is still listed.
    if (manager.getNumJobs() > 0)
    {
        if (! isTimerRunning())
            startTimer (intervalMs);
    }
    else
    {
        stopTimer();
    }

    listBox.repaint();
    // This makes the list box ask for the row count again and pass its visible rows through
    // refreshComponentForRow, which is how rows move up when a job leaves the list.
    listBox.updateContent();
    repaint();
}

int TaskProgressDisplay::JobsList::getNumRows()
{
    return manager.getNumJobs();
}

// The list box gives up its hold on the existing component here: it must be either returned or
// deleted, and whatever is returned belongs to the list box.
juce::Component* TaskProgressDisplay::JobsList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row > manager.getNumJobs())
    {
        delete existing;
        return nullptr;
    }

    auto* rowComponent = dynamic_cast<RowComponent*> (existing);

    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new RowComponent (manager);
    }

    // Reused components need this too. With jobs A and B listed, the component of row 0 shows A;
    // once A has gone it is given index 0 again and copies B.
    rowComponent->setRowIndex (row);
    return rowComponent;
}

void TaskProgressDisplay::JobsList::paint (juce::Graphics& g)
{
    // The list box covers this component but has a transparent background, so the text drawn here
    // shows through it.
    if (getNumRows() == 0)
    {
        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        g.drawText (TRANS("No current tasks!"),
                    juce::Rectangle<int> (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20)),
                    juce::Justification::centred, true);
    }
}

void TaskProgressDisplay::JobsList::resized()
{
    listBox.setBounds (getLocalBounds());
}

//==============================================================================
TaskProgressDisplay::JobsList::RowComponent::RowComponent (quorvelle_engine::BackgroundJobManager& m)
    : manager (m)
{
    setColour (juce::ListBox::textColourId, textColour);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, textColour);

    auto cross = createCancelCross();
    // The button makes its own copy of the drawable, so the local one may go at the end of the
    // constructor.
    cancelButton.setImages (cross.get());
    cancelButton.setEdgeIndent (3);
    cancelButton.setTooltip (TRANS("Cancel this task"));

    addAndMakeVisible (progressBar);
    // Added hidden: setRowIndex shows it once a record says that the job can be cancelled.
    addChildComponent (cancelButton);
    cancelButton.addListener (this);
    startTimer (intervalMs);
}

TaskProgressDisplay::JobsList::RowComponent::~RowComponent()
{
    cancelButton.removeListener (this);
}

void TaskProgressDisplay::JobsList::RowComponent::copyRecord()
{
    const auto record = manager.getJobRecord (rowIndex);
    jobName = record.name;
    jobProgress = record.progress;
    jobId = record.jobId;
    canCancel = record.canCancel;
    // The progress bar holds a reference to this double and polls it by itself, so the float has
    // to be copied into it and the member must stay in place.
    progressValue = (double) jobProgress;
}

void TaskProgressDisplay::JobsList::RowComponent::setRowIndex (int index)
{
    rowIndex = index;
    copyRecord();
    cancelButton.setVisible (canCancel);
    repaint();
}

void TaskProgressDisplay::JobsList::RowComponent::timerCallback()
{
    const auto oldName = jobName;
    copyRecord();

    // Only the name is painted by the row itself; a change of progress alone needs no repaint
    // here.
    if (oldName != jobName)
        repaint();
}

void TaskProgressDisplay::JobsList::RowComponent::cancelJob()
{
    if (! canCancel)
        return;

    // Held for the whole walk, so that code taking the same lock cannot change the records
    // meanwhile. Jobs are matched by id because the row's position may have passed to another job
    // since the last copy. The signal only sets a flag: a job ends when it next checks it.
    const juce::ScopedLock sl (manager.getLock());

    for (auto* record : manager.getJobRecords())
        if (record->jobId == jobId && record->job != nullptr)
            record->job->signalJobShouldExit();
}

void TaskProgressDisplay::JobsList::RowComponent::buttonClicked (juce::Button*)
{
    cancelJob();
}

void TaskProgressDisplay::JobsList::RowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The square at the right is reserved even while the cancel button is hidden, so the bars of
    // all rows line up. A row of 280 by 18 puts the button at x 263, 16 wide, and the bar at x
    // 209, 52 wide and 10 high.
    const int m = juce::jmin (w, h);
    cancelButton.setBounds (w - m + 1, 1, juce::jmax (0, m - 2), juce::jmax (0, h - 2));

    const int b = juce::jmin (3 * h, w - m);
    progressBar.setBounds (w - m - b + 1, h / 4, juce::jmax (0, b - 2), juce::jmax (0, h - 2 * (h / 4)));
}

void TaskProgressDisplay::JobsList::RowComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont ((float) h * 0.8f);
    // The name ends just short of the bar, whose position resized has set: with the bar at x 209
    // the text has 207 pixels, and a longer name is cut with an ellipsis.
    g.drawText (jobName,
                juce::Rectangle<int> (1, 1, juce::jmax (0, juce::jmin (progressBar.getX(), w) - 2), juce::jmax (0, h - 2)),
                juce::Justification::centredLeft, true);
}
