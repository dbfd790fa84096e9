// The floating window that plays an edit's movie in step with its transport, and the
// posted command that rebuilds the video windows when "Keep window on top" changes.
#pragma once

#include "../MoviePlayer.h"

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine { class EditViewState; }

//==============================================================================
/** The edit's video settings, kept in its VIEWSTATE tree (none through the undo manager
    but the offset's, which the offset dialog writes).
*/
namespace VideoSettings
{
    /** "videoOffset": the edit time in seconds at which the movie starts. */
    double getOffset (const quorvelle_engine::EditViewState&);

    /** "videoMuted": the movie's sound is off. */
    bool isMuted (const quorvelle_engine::EditViewState&);
    void setMuted (quorvelle_engine::EditViewState&, bool);

    /** "videoFileId": the project item of the movie (invalid when none). */
    quorvelle_engine::ProjectItemID getFileId (const quorvelle_engine::EditViewState&);
}

//==============================================================================
/** A borderless desktop window showing one movie. The edit tab makes, shows, hides and
    deletes it, loads the edit's movie into it with setFile, and forwards its transport's
    positions, starts and stops to it.

    Its place on the screen, its size factor and whether it stays on top are shared by
    every video window: read from the application properties "videoX", "videoY",
    "videoScale" and "videoOnTop" when one is made and written back when one goes.
*/
class VideoWindow  : public juce::Component,
                     public juce::DeletedAtShutdown
{
public:
    VideoWindow();
    ~VideoWindow() override;

    /** Loads the movie and follows the view state's edit (cursor, offset, mute). A file
        that is not a movie leaves the window 400 × 300 saying "No movie open".
    */
    void setFile (const juce::File&, quorvelle_engine::EditViewState*);

    /** The file last given to setFile (also when it could not be loaded). */
    juce::File getFile() const                          { return file; }

    /** True while a movie is loaded. */
    bool isMovieLoaded() const;

    /** Why the last setFile loaded nothing (empty when it loaded the movie). */
    juce::String getLoadError() const                   { return movie.getPlayer().getLoadError(); }

    /** Called after a movie that had loaded turned out to hold no picture that could be
        decoded; the window then shows "No movie open".
    */
    std::function<void()> onLoadFailed;

    /** The movie's volume from the edit's "videoMuted": 0 when muted, else 1. */
    void setMovieVolume();

    void play();
    void stop();

    /** Moves the movie to a time (seconds, already less the edit's video offset): a jump
        seeks at once; an update while playing seeks only when the movie has drifted by
        more than 1/30 s on average, never within ten updates of a jump.
    */
    void setPosition (bool jump, double time);

    /** The shared position and the natural size times the shared size factor. */
    void resizeToFit();

    /** Shows the window menu: hide, on top, the five sizes and the mute switch. */
    void showWindowMenu();

    MovieComponent& getMovieComponent() noexcept        { return movie; }
    quorvelle_engine::EditViewState* getViewState() const noexcept  { return viewState; }
    double getMovieLength() const noexcept              { return movieLength; }
    bool isPastEndOfFile() const noexcept               { return endOfFile; }
    double getSmoothedError() const noexcept            { return smoothedError; }

    //==============================================================================
    /** The settings every video window shares. */
    struct SharedSettings
    {
        int x = 100, y = 100;
        double scale = 1.0;
        bool onTop = false;
    };

    static SharedSettings& getSharedSettings();

    /** The menu's item ids. */
    enum MenuItems { hideItem = 1, onTopItem = 2, muteItem = 3,
                     quarterSize = 64, halfSize = 128, normalSize = 256, doubleSize = 512, quadrupleSize = 1024 };

    /** Drift (seconds, averaged) beyond which a playing movie is put back in step. */
    static constexpr double maxSmoothedError = 1.0 / 30.0;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    MovieComponent movie;
    quorvelle_engine::EditViewState* viewState = nullptr;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ComponentDragger dragger;
    double smoothedError = 0.0;
    int updateCount = 0;
    double movieLength = 0.0;
    bool endOfFile = false;
    juce::File file;

    void seekMovie (double time);
    void showNoMovie();
    void hideWindowFromMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoWindow)
};

//==============================================================================
/** Switches "Keep window on top" and rebuilds every main window's video window with the
    new layering. Posted, because the window whose menu chose it is deleted here.
*/
class VideoOnTopCommand  : public juce::CallbackMessage
{
public:
    void messageCallback() override;
};
