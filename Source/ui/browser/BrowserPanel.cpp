// The "Files" pane of the edit window's side panel and its list of rows.
#include "BrowserPanel.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../PreviewManager.h"
#include "../PreviewVolume.h"
#include "../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    const char* const listedTypes = "wav;aiff;aif;ogg;mp3;mid;midi;flac;au;voc;caf;w64;rx2;rcy;rex;m4a";
    const char* const editTypes = "quorvelleedit;qvledit";

    juce::Path makeTriangle()
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
        return p;
    }

    juce::Path makeSquare()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        return p;
    }
}

//==============================================================================
AudioFileList::PreviewTransportComponent::PreviewTransportComponent (AudioFileList& o, FilePreviewPlayer& p)
    : owner (o), player (p), playIcon (makeTriangle()), stopIcon (makeSquare())
{
    if (player.isPlaying())
        startTimer (40);

    player.addChangeListener (this);
}

AudioFileList::PreviewTransportComponent::~PreviewTransportComponent()
{
    player.removeChangeListener (this);
}

bool AudioFileList::PreviewTransportComponent::hitTest (int x, int)
{
    return x > getWidth() - getHeight();
}

void AudioFileList::PreviewTransportComponent::mouseDown (const juce::MouseEvent&)
{
    if (player.isPlaying())
        owner.stopPlaying();
    else
        owner.startPlaying();
}

float AudioFileList::PreviewTransportComponent::getProgress() const
{
    const double length = player.getPreviewEnd();

    if (player.edit == nullptr || player.viewState == nullptr || length <= 0.0)
        return 0.0f;

    const double t = player.viewState->cursorPosition.get() / length;
    return t < 0.0 ? 0.0f : (float) std::min (1.0, t);
}

void AudioFileList::PreviewTransportComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (player.isPlaying())
        startTimer (40);
    else
        stopTimer();

    repaint();
}

void AudioFileList::PreviewTransportComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int m = std::min (W, H), c = std::max (0, m - 2), f = std::max (0, H - 2), e = W - m - 1;
    const float r = std::min (f / 2.0f, c / 2.0f);
    const juce::Rectangle<float> square (e + c / 2.0f - r, f / 2.0f + 1.0f - r, 2.0f * r, 2.0f * r);
    const float start = 1.2f * juce::MathConstants<float>::pi;

    g.setColour (schemeColours.schemeTextColour);

    juce::Path ring;
    ring.addPieSegment (square, start, start + 1.6f * juce::MathConstants<float>::pi * getProgress(), 0.8f);

    if (! ring.isEmpty())
        g.fillPath (ring);

    auto icon = player.isPlaying() ? stopIcon : playIcon;
    const juce::Rectangle<float> iconArea (e + 0.55f * r, 0.55f * r + 1.0f, std::max (0.0f, c - 1.1f * r), std::max (0.0f, f - 1.1f * r));

    if (! iconArea.isEmpty())
    {
        icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
        g.fillPath (icon);
    }
}

AudioFileList::PreviewTransportHolder::PreviewTransportHolder()
{
    setInterceptsMouseClicks (false, true);
}

void AudioFileList::PreviewTransportHolder::setContent (juce::Component* c)
{
    content = c;

    if (c != nullptr)
        addAndMakeVisible (c);

    resized();
}

void AudioFileList::PreviewTransportHolder::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

//==============================================================================
AudioFileList::AudioFileList (Edit& e)
    : playButton ({}, new juce::Path (makeTriangle()), 3, TRANS("Plays the selected file") + "$browserplay", 0.5f),
      stopButton ({}, new juce::Path (makeSquare()), 3, TRANS("Stops playback of the selected file"), 0.5f),
      edit (e)
{
    addAndMakeVisible (listBox);
    listBox.setRowHeight (18);
    listBox.setMultipleSelectionEnabled (true);
    listBox.getViewport()->setScrollBarThickness (10);
    listBox.setModel (this);

    addAndMakeVisible (playButton);
    addChildComponent (stopButton);
    playButton.addListener (this);
    stopButton.addListener (this);

    volumeControl = PreviewVolComp::create (0);
    addAndMakeVisible (*volumeControl);

    player = std::make_unique<FilePreviewPlayer>();
    player->addChangeListener (this);
    previewTransport = std::make_unique<PreviewTransportComponent> (*this, *player);

    playButton.setEnabled (false);
    lookAndFeelChanged();
}

AudioFileList::~AudioFileList()
{
    listBox.setModel (nullptr);
    player->removeChangeListener (this);
    volumeControl.reset();
    previewTransport.reset();
    player.reset();
}

void AudioFileList::setFiles (const juce::Array<juce::File>& newFiles)
{
    bool same = newFiles.size() == files.size();

    for (int i = 0; same && i < files.size(); ++i)
        same = files.getReference (i).getFullPathName().equalsIgnoreCase (newFiles.getReference (i).getFullPathName());

    if (same)
        return;

    files = newFiles;
    listBox.deselectAllRows();
    stopPlaying();
    listBox.updateContent();
    listBox.repaint();
    updatePlayButton();
}

bool AudioFileList::isPlayable (const juce::File& f)
{
    return f.getFullPathName().isNotEmpty() && f.existsAsFile() && AudioFile (f).getInfo().sampleRate > 0.0;
}

juce::Array<juce::File> AudioFileList::getSelectedFiles (const juce::SparseSet<int>& rows) const
{
    juce::Array<juce::File> result;

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto f = files[rows[i]];

        if (f.existsAsFile() && (f.hasFileExtension ("mid;rmi;rmid;midi") || f.hasFileExtension (editTypes) || isPlayable (f)))
            result.add (f);
    }

    return result;
}

juce::File AudioFileList::getSelectedFile() const
{
    const int row = listBox.getSelectedRow (0);
    return row >= 0 ? files[row] : juce::File();
}

bool AudioFileList::isLoadedFile (const juce::File& f) const
{
    return player->edit != nullptr && f.getFullPathName().isNotEmpty()
            && player->file.getFullPathName().equalsIgnoreCase (f.getFullPathName());
}

void AudioFileList::startPlaying()
{
    const auto f = getSelectedFile();

    if (! isPlayable (f))
        return;

    player->loadFile (f, false, &edit, previewIndex);
    updatePlayButton();

    if (player->edit != nullptr)
        startTimer (100);
}

void AudioFileList::stopPlaying()
{
    stopTimer();

    if (player->edit != nullptr)
        player->unloadFile();

    updatePlayButton();
}

bool AudioFileList::isPreviewPlaying() const
{
    return player->isPlaying();
}

void AudioFileList::updatePlayButton()
{
    playButton.setEnabled (isPlayable (getSelectedFile()));
}

void AudioFileList::setPreviewIndex (int index)
{
    if (index == previewIndex)
        return;

    previewIndex = index;
    removeChildComponent (volumeControl.get());
    volumeControl = PreviewVolComp::create (index);
    addAndMakeVisible (*volumeControl);
    resized();
}

int AudioFileList::getNumRows()
{
    return files.size();
}

void AudioFileList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto f = files[row];

    if (selected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRect (0, 0, width, height);
    }

    const auto colour = selected ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour;
    g.setColour (colour);

    const bool isFolder = f.isDirectory();
    const bool exists = isFolder || f.existsAsFile();
    auto& graphics = PredefinedGraphics::getInstance();

    if (exists)
    {
        auto icon = isFolder ? graphics.folder
                             : (f.hasFileExtension ("mid;midi") ? graphics.pianoKeys : graphics.audioWaveform);
        const juce::Rectangle<float> area (4.0f, 2.0f, (float) std::max (0, height - 4), (float) std::max (0, height - 4));

        if (! area.isEmpty() && ! icon.isEmpty())
        {
            icon.applyTransform (icon.getTransformToScaleToFit (area, true));
            g.fillPath (icon);
        }
    }

    const auto text = exists ? f.getFileName() : "< " + TRANS("File missing") + " >";
    const int reserve = isLoadedFile (f) ? height : 0;
    g.setFont (juce::Font (0.8f * height));
    g.drawText (text, height + 4, 0, width - height - reserve - 4, height, juce::Justification::centredLeft, true);
}

juce::Component* AudioFileList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row >= 0 && row < files.size() && isLoadedFile (files.getReference (row)))
    {
        auto* holder = dynamic_cast<PreviewTransportHolder*> (existing);

        if (holder == nullptr)
        {
            delete existing;
            holder = new PreviewTransportHolder();
        }

        holder->setContent (previewTransport.get());
        return holder;
    }

    delete existing;
    return nullptr;
}

void AudioFileList::selectedRowsChanged (int)
{
    updatePlayButton();
}

void AudioFileList::returnKeyPressed (int row)
{
    const auto f = files[row];

    if (f.isDirectory())
        sendActionMessage (f.getFullPathName());
    else if (row == listBox.getSelectedRow (0))
        startPlaying();
}

void AudioFileList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

juce::var AudioFileList::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    auto list = new FileDragList();
    juce::var description (list);

    for (auto& f : getSelectedFiles (rows))
        list->files.add (f.getFullPathName());

    if (list->files.isEmpty())
        return {};

    stopPlaying();
    return description;
}

void AudioFileList::buttonClicked (juce::Button* b)
{
    if (! b->isEnabled())
        return;

    if (b == &playButton)
        startPlaying();
    else if (b == &stopButton)
        stopPlaying();
}

void AudioFileList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const bool loaded = player->edit != nullptr;
    playButton.setVisible (! loaded);
    stopButton.setVisible (loaded);
    listBox.updateContent();
    listBox.repaint();
}

void AudioFileList::timerCallback()
{
    // The end watch: a preview that has played to its end goes back to the play button.
    if (player->edit == nullptr)
    {
        stopTimer();
        return;
    }

    if (previewTransport->getProgress() >= 0.999f && ! player->isLooping())
        stopPlaying();
}

void AudioFileList::lookAndFeelChanged()
{
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

void AudioFileList::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = listBox.getBounds();
        methods->drawFramedBox (g, area, true, false);
    }
}

void AudioFileList::resized()
{
    const int W = getWidth(), H = getHeight();
    const int s = std::min (H, 34), b = std::min (s, 20);
    int L = W;
    const int v = std::min (L, 21);
    volumeControl->setBounds (W - v, H - s, v, s);
    L = std::max (0, L - v - 2);
    playButton.setBounds (0, H - b, std::min (L, 20), b);
    stopButton.setBounds (playButton.getBounds());
    listBox.setBounds (0, 0, W, std::max (0, H - s - 4));
}

//==============================================================================
BrowserPanel::BrowseButton::BrowseButton (bool isUpButton)
    : juce::Button (isUpButton ? "up" : "browse")
{
    setWantsKeyboardFocus (false);

    if (isUpButton)
    {
        icon.addTriangle (5.0f, 1.0f, 9.0f, 6.0f, 1.0f, 6.0f);
        icon.addRectangle (4.0f, 6.0f, 2.0f, 3.0f);
    }
    else
    {
        icon = PredefinedGraphics::getInstance().folder;
    }
}

void BrowserPanel::BrowseButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    auto colour = schemeColours.schemeTextColour;

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.35f);
    else if (buttonDown)
        colour = colour.withMultipliedAlpha (0.6f);
    else if (! mouseOver)
        colour = colour.withMultipliedAlpha (0.85f);

    auto p = icon;
    p.applyTransform (p.getTransformToScaleToFit (getLocalBounds().reduced (2).toFloat(), true));
    g.setColour (colour);
    g.fillPath (p);
}

//==============================================================================
class BrowserPanel::ListingJob  : public juce::ThreadPoolJob
{
public:
    ListingJob (BrowserPanel& p, int gen, juce::String f)
        : juce::ThreadPoolJob ("folder listing"), panel (&p), generation (gen), folder (std::move (f)) {}

    JobStatus runJob() override
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
        auto rows = dir.isDirectory() ? listFolder (dir, maxEntries, [this] { return shouldExit(); })
                                      : listDrives();
        auto target = panel;
        const int gen = generation;

        juce::MessageManager::callAsync ([target, gen, rows]
        {
            if (auto* p = target.getComponent())
                p->applyListing (gen, rows);
        });

        return jobHasFinished;
    }

private:
    juce::Component::SafePointer<BrowserPanel> panel;
    const int generation;
    const juce::String folder;
};

BrowserPanel::BrowserPanel (Edit& e)
    : upButton (true), browseButton (false), fileList (e), edit (e)
{
    CRASH_TRACER;
    setName ("Files");

    addAndMakeVisible (upButton);
    addAndMakeVisible (browseButton);
    upButton.setTooltip (TRANS("Go up to the parent folder"));
    upButton.addListener (this);

    // Disabled until the pane has its folder menu of project media, bookmarks and
    // standard places.
    browseButton.setEnabled (false);
    browseButton.setTooltip (TRANS("The folder menu is not part of this pane yet"));

    addAndMakeVisible (fileList);
    fileList.addActionListener (this);

    auto start = juce::File::getCurrentWorkingDirectory().getChildFile (GlobalFunctions::getProperty ("browserDirectory").toString());

    if (! start.isDirectory())
        start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    changeFolder (start.getFullPathName());
}

BrowserPanel::~BrowserPanel()
{
    fileList.removeActionListener (this);
    listingPool.removeAllJobs (true, 10000);
}

juce::Array<juce::File> BrowserPanel::listFolder (const juce::File& folder, int limit, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> fileRows, folderRows;
    int seen = 0;

    // One level only, never following into sub-folders: a link that points back up
    // shows as a folder row and costs nothing until it is opened.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        if (++seen > limit || ((seen & 1023) == 0 && shouldStop && shouldStop()))
            break;

        const auto f = entry.getFile();

        if (f.getFileName().startsWithChar ('.'))
            continue;

        if (entry.isDirectory())
            folderRows.add (f);
        else if (f.hasFileExtension (listedTypes))
            fileRows.add (f);
    }

    const auto byName = [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareIgnoreCase (b.getFileName()) < 0;
    };

    std::stable_sort (folderRows.begin(), folderRows.end(), byName);
    std::stable_sort (fileRows.begin(), fileRows.end(), byName);
    folderRows.addArray (fileRows);
    return folderRows;
}

juce::Array<juce::File> BrowserPanel::listDrives()
{
    juce::Array<juce::File> roots, result;
    juce::File::findFileSystemRoots (roots);

    for (auto& r : roots)
        if (r.getFullPathName().isNotEmpty() && r.exists())
            result.add (r);

    result.insert (0, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    return result;
}

void BrowserPanel::changeFolder (const juce::String& folder)
{
    if (folder == currentFolder)
        return;

    currentFolder = folder;
    const int generation = ++listingGeneration;
    listingPool.removeAllJobs (true, 0);   // an older listing still running gives up
    listingPool.addJob (new ListingJob (*this, generation, folder), true);

    repaint (6, 6, std::max (0, getWidth() - 12), std::min (std::max (0, getHeight() - 12), 22));
    GlobalFunctions::setProperty ("browserDirectory", currentFolder);
}

void BrowserPanel::applyListing (int generation, const juce::Array<juce::File>& rows)
{
    if (generation != listingGeneration)
        return;

    appliedGeneration = generation;
    fileList.setFiles (rows);
}

void BrowserPanel::refresh()
{
    const auto folder = currentFolder;
    currentFolder = {};
    changeFolder (folder);
}

juce::Array<juce::File> BrowserPanel::getSelectedFiles()
{
    return fileList.getSelectedFiles (fileList.listBox.getSelectedRows());
}

void BrowserPanel::parentHierarchyChanged()
{
    if (! isShowing())
        fileList.stopPlaying();
}

juce::String BrowserPanel::getTooltip()
{
    return TRANS("Audio file browser") + "$filebrowser";
}

void BrowserPanel::buttonClicked (juce::Button* b)
{
    if (b != &upButton)
        return;

    const auto current = juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder);
    const auto parent = current.getParentDirectory();

    if (parent.isDirectory() && ! parent.getFullPathName().equalsIgnoreCase (current.getFullPathName()))
        changeFolder (parent.getFullPathName());
}

void BrowserPanel::actionListenerCallback (const juce::String& message)
{
    changeFolder (message);
}

juce::String BrowserPanel::getHeaderText (const juce::String& folder, const juce::Font& font, int width)
{
    auto text = folder;

    while (juce::roundToInt (std::ceil (font.getStringWidthFloat (text))) > width)
    {
        while (text.startsWithChar ('.'))
            text = text.substring (1);

        int i = text.indexOfChar (1, '/');

        if (i < 0)
            i = text.indexOfChar (1, '\\');

        if (i < 0)
            break;

        text = "..." + text.substring (i + 1);
    }

    return text;
}

void BrowserPanel::paint (juce::Graphics& g)
{
    const int a = std::max (0, getWidth() - 12), h = std::min (std::max (0, getHeight() - 12), 22);
    juce::Rectangle<int> header (6, 6, a, h);

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawFramedBox (g, header, true, false);

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (currentFolder));
    const auto text = currentFolder.isNotEmpty() && dir.isDirectory() ? getHeaderText (currentFolder, headerFont, a)
                                                                       : TRANS("Drives");
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (headerFont);
    g.drawFittedText (text, 9, 6, std::max (0, upButton.getX() - 11), h, juce::Justification::centredLeft, 1, 0.0f);
}

void BrowserPanel::resized()
{
    const int a = std::max (0, getWidth() - 12), h = std::min (std::max (0, getHeight() - 12), 22);
    const int bx = 6 + std::max (0, a - 2) - 16;
    const int bh = std::max (0, h - 3), by = 6 + std::min (h, 2);
    browseButton.setBounds (std::max (6, bx), by, std::min (16, std::max (0, a - 2)), bh);
    upButton.setBounds (std::max (6, bx - 16), by, std::min (16, std::max (0, bx - 6)), bh);
    fileList.setBounds (6, h + 10, a, std::max (0, (getHeight() - 12) - h - 4));
}
