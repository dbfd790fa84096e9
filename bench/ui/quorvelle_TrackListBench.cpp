// The track list's running costs: the level meters of 100 track headers against a
// 100-track edit that plays through a device in real time (the message thread's share
// of one core), and painting a scrolled list of 500 track headers.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include "quorvelle_FakeAudioDevice.h"
#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/widgets/LevelMeterComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <ctime>

using namespace quorvelle_engine;

namespace
{
    // Counts only the time the calling thread spends on a core. Waiting for messages adds nothing,
    // nor does the work of the audio thread. 2 s and 500,000,000 ns give 2.5.
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void makeLookAndFeels()
    {
        quorvelle_bench::useDefaultSchemeLookAndFeels();
    }

    /** Paints every level meter of the list whose bars moved since its last paint, as a
        window's repaint of their areas would, at the meters' own rate.
    */
    struct MeterPainter  : public juce::Timer
    {
        // The timer starts here, but its callbacks come through the message loop, so nothing is
        // painted until the benchmark dispatches messages.
        explicit MeterPainter (TrackComponentHolder& l) : list (l)  { startTimerHz (30); }

        void timerCallback() override
        {
            // Each tick paints every meter it finds, without asking whether its bars moved, so the
            // cost is that of all the meters at 30 Hz. Rows and filter components without a meter
            // are passed over.
            for (int r = 0; r < list.getNumRows(); ++r)
                if (auto* row = list.getRow (r))
                    for (int i = 0; i < row->getNumFilterComponents(); ++i)
                        if (auto* meter = row->getFilterComponent (i)->getMeter())
                        {
                            // The image is replaced only when it is too small in either direction,
                            // and starts out empty, so the first meter with a size allocates it. A
                            // meter of zero width or height still gets at least one pixel, as an
                            // image may not be empty.
                            if (image.getWidth() < meter->getWidth() || image.getHeight() < meter->getHeight())
                                image = juce::Image (juce::Image::ARGB, juce::jmax (1, meter->getWidth()), juce::jmax (1, meter->getHeight()), true);

                            juce::Graphics g (image);
                            meter->paintEntireComponent (g, false);
                            ++meterPaints;
                        }
        }

        // Only a reference: the list has to outlive the painter, which the benchmark ensures by
        // declaring it first.
        TrackComponentHolder& list;
        juce::Image image;
        juce::int64 meterPaints = 0;
    };
}

static void BM_HundredHeaderMetersAgainstAPlayingEdit (benchmark::State& state)
{
    juce::TemporaryFile settings (".settings");
    GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
    makeLookAndFeels();

    auto fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    fake->defaultBufferSize = 512;
    fake->runCallbacks = true;   // real time, from the device's own thread

    DeviceManager dm;
    // Added before initialise(), so that the fake type is already there when the manager sets up
    // its devices.
    dm.deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (fake));
    dm.initialise();

    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 100;
    setup.clipFile = [] (int t) { return quorvelle_test::getGeneratedWaveFile (t, { 44100.0, 16, 20.0 }); };
    setup.outputToDefaultDevice = true;
    auto edit = quorvelle_test::createTestEdit (setup);
    auto& vs = edit->getViewState();
    // The painter reaches the meters through the rows' filter components, so these are switched on
    // before the list is built.
    vs.filtersVisible = true;

    SelectionManager selection;
    TrackComponentHolder list (*edit, vs, selection);
    list.setBounds (0, 0, 1920, 1080);
    MeterPainter painter (list);

    auto& transport = edit->getTransportControl();
    // Started ahead of the loop, so the cost of the call itself is not in the CPU figure.
    transport.play (false);

    double cpu = 0, wall = 0;

    for (auto _ : state)
    {
        const double c0 = threadCpuSeconds();
        const double w0 = juce::Time::getMillisecondCounterHiRes();
        // An iteration is a fixed ten seconds of message handling, in which the painter's timer
        // fires. The work done shows in the CPU time, not in the iteration's length.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10000);
        cpu += threadCpuSeconds() - c0;
        wall += (juce::Time::getMillisecondCounterHiRes() - w0) * 0.001;
    }

    const int meters = LevelMeterComponentManager::getInstance()->getMeters().size();
    // Half a second of CPU time in ten seconds of wall time is 5 percent of one core.
    state.counters["messageThreadCpuPercent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["meters"] = meters;
    state.counters["meterPaintsPerSecond"] = wall > 0 ? (double) painter.meterPaints / wall : 0.0;

    // Asked before transport.stop() below, after which the edit would no longer be playing.
    // Without playback or enough meters the figures would look good for the wrong reason, so the
    // run is marked as failed.
    if (! transport.playing)
        state.SkipWithError ("the edit did not play");
    else if (meters < 100)
        state.SkipWithError ("fewer than 100 header meters");

    transport.stop (false, true, false, false);
    painter.stopTimer();
}

// One iteration is enough, as its length is fixed. Real time is reported because the thread sleeps
// for much of it.
BENCHMARK (BM_HundredHeaderMetersAgainstAPlayingEdit)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_PaintScrolledListOf500Headers (benchmark::State& state)
{
    juce::TemporaryFile settings (".settings");
    GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
    makeLookAndFeels();

    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 500;
    auto edit = quorvelle_test::createTestEdit (setup);
    auto& vs = edit->getViewState();
    // The argument chooses the variant: 1 shows the filters in the headers, 0 hides them.
    vs.filtersVisible = state.range (0) != 0;

    SelectionManager selection;
    TrackComponentHolder list (*edit, vs, selection);
    list.setBounds (0, 0, 1920, 1080);
    juce::Image image (juce::Image::RGB, 1920, 1080, true);   // as a window's opaque backing store
    double top = 0.0, layoutMs = 0.0, paintMs = 0.0;
    // The lowest scroll position, normally negative. Taking trackTop off makes the extent
    // independent of the present scroll: a last y of 20000 with trackTop at 0 gives -20000 + 1080
    // = -18920. It is read after setBounds(), once the list has its size.
    const double bottom = -(vs.getTrackYs().getLast() - vs.trackTop.get()) + 1080.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        top -= 37.0;   // a wheel step

        // Back to the top past the end. A list shorter than the view has a positive bottom, so top
        // is then 0 in every frame.
        if (top < bottom)
            top = 0.0;

        vs.trackTop = top;

        // The scroll's layout is measured apart: the figure is the paint.
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        // Called directly so that the rows are at their new places before the paint; the new
        // trackTop has to be set first.
        list.resized();
        const double t1 = juce::Time::getMillisecondCounterHiRes();
        state.ResumeTiming();

        juce::Graphics g (image);
        list.paintEntireComponent (g, false);
        layoutMs += t1 - t0;
        // Counted from t1, where the layout ended, so the two sums never overlap.
        paintMs += juce::Time::getMillisecondCounterHiRes() - t1;
    }

    // The engine keeps an edit to 400 tracks: the rest of the 500 asked for are refused.
    state.counters["rows"] = list.getNumRows();
    // Averages over all the iterations of this run. Layout time appears only here, since the
    // benchmark's own timer was paused for it.
    state.counters["layoutMs"] = layoutMs / (double) state.iterations();
    state.counters["paintMs"] = paintMs / (double) state.iterations();
}

// Each argument runs for at least three seconds, so the scroll passes over many different headers
// instead of timing the first few.
BENCHMARK (BM_PaintScrolledListOf500Headers)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->MinTime (3.0);
