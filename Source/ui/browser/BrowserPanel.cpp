// The "Files" pane of the edit window's side panel.
#include "BrowserPanel.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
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

BrowserPanel::BrowserPanel (Edit& e, FilePreviewSet& previews)
    : upButton (true), browseButton (false), fileList (previews), edit (e)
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
        fileList.stopPreview();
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
