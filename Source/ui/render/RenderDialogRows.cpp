// The Render dialog's own rows: the render's progress and result, its error text and the
// spinner shown while a render waits to start.

#include "RenderDialogRows.h"
#include "../ColourScheme.h"
#include "../widgets/SmallWidgets.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>

using namespace quorvelle_engine;

//==============================================================================
ThumbnailProgressComp::ThumbnailProgressComp (const PropertyID& id, const juce::String& tip, const SelectableList& s,
                                              const juce::String& complete)
    : PropertyComp (id, tip, s), completeText (complete)
{
    // Polling lets the row notice a job or a changed file without being told; see timerCallback().
    startTimer (pollIntervalMs);
}

ThumbnailProgressComp::~ThumbnailProgressComp()
{
    // The job is reference counted and can outlive this row, so the row has to be off its listener
    // list before it is destroyed.
    stopTimer();
    releaseJob();
    spinner.reset();
    thumbnail.reset();
}

bool ThumbnailProgressComp::isShowingSpinner() const noexcept
{
    return spinner != nullptr && spinner->isVisible();
}

// The listener is removed while the reference still keeps the job alive. Does nothing when no job
// is held.
void ThumbnailProgressComp::releaseJob()
{
    if (job != nullptr)
        job->removeListener (this);

    job = nullptr;
}

// Settles on one of three outcomes: follow an unfinished job that writes the file, keep the
// current thumbnail when path and time are unchanged, or load the file's state again.
void ThumbnailProgressComp::refresh()
{
    const juce::File file (getValue().toString());
    // An empty value gives hash 0, which means "no file" below: no job is looked up and no
    // thumbnail is made.
    const auto newPath = getValue().toString().isEmpty() ? juce::String() : file.getFullPathName();
    const auto hash = newPath.isEmpty() ? (juce::int64) 0 : AudioFile (file).hash;

    RenderManager::Job::Ptr found;

    if (hash != 0)
        if (auto* manager = RenderManager::getInstanceWithoutCreating())
            found = manager->findJob (hash);

    if (found != nullptr && ! found->isFinished())
    {
        // Finding the job already being followed changes nothing, so the listener is added once
        // per job. For a new job the old thumbnail goes first, as it shows the file's earlier
        // contents.
        if (found != job)
        {
            releaseJob();
            thumbnail.reset();
            job = found;
            job->addListener (this);
            startTimer (repaintIntervalMs);
            updateShownState();
            repaint();
        }

        return;
    }

    // 0 stands for an empty path or a missing file, so a file that appears or vanishes counts as a
    // change of time.
    const auto time = newPath.isEmpty() || ! file.existsAsFile() ? (juce::int64) 0 : file.getLastModificationTime().toMilliseconds();

    // Keeps the regular polls from rebuilding the thumbnail of an unchanged file.
    if (time == modificationTime && hash == pathHash && thumbnail != nullptr)
        return;

    // The cached information of a file rewritten since it was read is read again.
    if (time != modificationTime && time != 0)
        if (auto* files = AudioFileManager::getInstance())
            files->checkFileForChanges (AudioFile (file));

    path = newPath;
    pathHash = hash;
    modificationTime = time;
    releaseJob();

    // A file without readable audio, such as a MIDI file, gets no thumbnail; updateShownState()
    // recognises that one by its path.
    if (hash != 0 && time != 0 && AudioFile (file).getInfo().lengthInSamples > 0)
    {
        // A new thumbnail for the file, which reads it afresh.
        thumbnail = std::make_unique<SmartThumbnail> (AudioFile (file), *this, nullptr);
    }
    else
    {
        thumbnail.reset();
    }

    updateShownState();
    repaint();
}

// Lets go of the job at once and leaves the reading of the file to a later message.
void ThumbnailProgressComp::renderJobFinished (RenderManager::Job& finished, bool)
{
    if (&finished != job.get())
        return;

    releaseJob();
    juce::WeakReference<ThumbnailProgressComp> safeThis (this);

    // The row may be deleted before this message runs, hence the weak reference. The time of -1
    // differs from what refresh() works out for a missing or present file, so its early return is
    // not taken.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* row = safeThis.get())
        {
            row->spinner.reset();
            row->modificationTime = -1;   // the finished file is read afresh
            row->refresh();
        }
    });

    startTimer (pollIntervalMs);
    repaint();
}

// While a job is held, its listener callback reports the end, so the file is not checked here;
// only the label and the picture are kept moving.
void ThumbnailProgressComp::timerCallback()
{
    // A job that starts writing the file later, or a file replaced on disk.
    if (job == nullptr)
        refresh();

    updateShownState();

    if (job != nullptr)
        repaint();
}

void ThumbnailProgressComp::resized()
{
    updateShownState();
}

// Null when there is no job or it is of another type; the callers then fall back to the bar.
quorvelle_engine::QuorvelleThumbnail* ThumbnailProgressComp::getJobThumbnail() const
{
    auto* renderJob = dynamic_cast<EditRenderJob*> (job.get());
    return renderJob != nullptr ? renderJob->getThumbnail() : nullptr;
}

// Works out the label, the bar and the spinner from the job, the thumbnail or the file, in that
// order. A progress of -1 means that no bar is drawn.
void ThumbnailProgressComp::updateShownState()
{
    juce::String label;
    double progress = -1.0;
    bool spinning = false;
    auto* live = getJobThumbnail();

    if (job != nullptr)
    {
        // The percentage is cut off, not rounded: 0.985 shows 98%, while 0.995 gives 99 and
        // switches to the completing text with the spinner.
        const auto p = juce::jlimit (0.0f, 1.0f, job->getCurrentTaskProgress());
        const int n = (int) (100.0f * p);

        // A job that pictures what it writes shows that instead of a bar.
        if (live != nullptr)
            progress = live->isFullyLoaded() ? 1.0 : -1.0;
        else
            progress = (double) p;

        if (n <= 98)
        {
            label = TRANS("Exporting") + ": " + juce::String (n) + "%";
        }
        else
        {
            label = TRANS("Completing Export") + "...";
            spinning = true;
        }

        if (live != nullptr && live->isFullyLoaded())
            label = completeText;
    }
    else if (thumbnail != nullptr)
    {
        if (thumbnail->isFullyLoaded())
        {
            label = completeText;
            progress = 1.0;
        }
    }
    else if (path.endsWithIgnoreCase (".mid") && modificationTime > 0)
    {
        // With no thumbnail to ask, a known modification time is the sign that the MIDI file
        // exists.
        label = completeText;
        progress = 1.0;
    }

    // Made the first time it is needed, then kept and only shown or hidden.
    if (spinning && spinner == nullptr)
    {
        spinner = std::make_unique<SpinningWaitComponent>();
        addChildComponent (*spinner);
    }

    if (spinner != nullptr)
    {
        spinner->setVisible (spinning);
        // Sits right after the label. For text 80 pixels wide it covers x 85 to 105, and the
        // label's backing in paint() then runs from 5 to 105, so the two widths must change
        // together.
        const int tw = (int) std::ceil (font.getStringWidthFloat (label));
        spinner->setBounds (tw + 5, getHeight() - 18, 20, 14);
    }

    // Called on each timer tick, so it repaints only when something shown has changed.
    if (label != shownText || progress != shownProgress)
    {
        shownText = label;
        shownProgress = progress;
        repaint();
    }
}

// Draws the text and progress that updateShownState() stored, and changes no state itself.
void ThumbnailProgressComp::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto tile = schemeColours.light.withAlpha ((juce::uint8) 0x7a);

    // The tile: its face, then a gloss over its upper part at the end.
    g.setColour (tile);
    g.fillRect (0, 0, w, h);

    const auto contrast = schemeColours.background.getPerceivedBrightness() > 0.6f ? juce::Colours::black : juce::Colours::white;
    g.setColour (contrast.withAlpha ((juce::uint8) 0xcc).overlaidWith (schemeColours.light.withAlpha ((juce::uint8) 0x1e)));

    if (auto* live = getJobThumbnail())
    {
        // The waveform written so far, over the whole length the job renders.
        live->drawChannels (g, { 3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6) }, 0.0, live->getTotalLength(), 1.0f);
    }
    else if (job == nullptr && thumbnail != nullptr)
    {
        // Used only without a job, so a finished file's waveform is not drawn while another render
        // is being followed.
        thumbnail->drawChannels (g, { 3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6) }, 0.0, thumbnail->getTotalLength(), 1.0f);
    }
    else if (shownProgress >= 0.0)
    {
        // A job's progress, or the full bar of a finished MIDI file.
        const int r = juce::roundToInt (h * 0.25);
        // The bar fills the middle half of the height: in a row 206 wide and 40 high, progress 0.5
        // gives a bar 100 wide and 20 high, starting at y 10.
        g.fillRect (3, r, juce::roundToInt (juce::jmax (0, w - 6) * shownProgress), juce::jmax (0, h - 2 * r));
    }

    if (shownText.isNotEmpty())
    {
        const int tw = (int) std::ceil (font.getStringWidthFloat (shownText));
        g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (5, h - 18, tw + (isShowingSpinner() ? 20 : 4), 14);
        g.setColour (schemeColours.dark);
        g.setFont (font);
        g.drawSingleLineText (shownText, 7, h - 7);
    }

    // Drawn after the waveform and label so that the gloss lies over them. The fade would reach
    // zero at 60% of the height, but the fill stops at half.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, (float) h * 0.6f, false));
    g.fillRect (0, 0, w, h / 2);
    g.setColour (tile);
    g.drawRect (0, 0, w, h);
}

//==============================================================================
ErrorPropertyComp::ErrorPropertyComp (const PropertyID& id, const juce::String& tip, const SelectableList& s)
    : PropertyComp (id, tip, s)
{
    // The row only shows text, so clicks pass through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

void ErrorPropertyComp::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.red.darker (0.4f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void ErrorPropertyComp::refresh()
{
    const auto t = getValue().toString();

    if (t != text)
    {
        text = t;
        repaint();
    }
}

//==============================================================================
PreparingPropertyComp::PreparingPropertyComp (const PropertyID& id, const juce::String& tip, const SelectableList& s)
    : PropertyComp (id, tip, s), spinner (std::make_unique<SpinningWaitComponent>())
{
    // Added hidden; refresh() shows it once the row's value turns true.
    addChildComponent (*spinner);
}

PreparingPropertyComp::~PreparingPropertyComp() = default;

juce::Component& PreparingPropertyComp::getSpinner() noexcept
{
    return *spinner;
}

void PreparingPropertyComp::resized()
{
    // A centred square with a 2 pixel margin, at most 25 wide: a 100 by 20 row gives 16. The lower
    // limit of 0 covers rows smaller than the margins.
    const int s = std::max (0, std::min ({ getWidth() - 4, getHeight() - 4, 25 }));
    spinner->setBounds (getLocalBounds().withSizeKeepingCentre (s, s));
}

void PreparingPropertyComp::refresh()
{
    const bool value = getValue();

    // Visibility is touched only when the value flips, so repeated refreshes leave a running
    // spinner alone.
    if (value != shown)
    {
        shown = value;
        spinner->setVisible (shown);
    }
}
