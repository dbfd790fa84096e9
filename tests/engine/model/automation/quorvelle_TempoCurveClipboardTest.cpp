// Copying and pasting stretches of the tempo curve.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoCurveClipboard.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

#include <vector>

using namespace quorvelle_engine;

namespace
{
    // One point as plain doubles. tempos() fills beat with the absolute beat in the edit, while
    // pointsOf() and section() count beats from the start of the copied stretch.
    struct TempoPoint { double beat, bpm, curve; };

    class TempoClipboardTest  : public quorvelle_test::EditTest
    {
    protected:
        TempoSequence& tempo()   { return edit->getTempoSequence(); }

        /** Tempo points at whole beats, the first replacing the edit's own first point. */
        void setTempos (const std::vector<TempoPoint>& points)
        {
            // Points must be listed in ascending beat order, because each beat is converted to a
            // time with the map made by the points set so far.
            for (size_t i = 0; i < points.size(); ++i)
            {
                auto& p = points[i];
                // A sequence is never without a tempo point, so the first entry rewrites the one
                // already there. The others are inserted with no undo manager and then given their
                // exact values by set().
                TempoSetting::Ptr t = i == 0 ? TempoSetting::Ptr (tempo().getTempo (0))
                                             : tempo().insertTempo (tempo().beatsToTime (p.beat), nullptr);
                ASSERT_NE (t, nullptr);
                t->set ((int) p.beat, p.bpm, (float) p.curve, false);
                // A changed point reaches the tempo table only later, so the pending update is
                // flushed before the next pass calls beatsToTime().
                tempo().flushPendingUpdates();
            }
        }

        std::vector<TempoPoint> tempos()
        {
            std::vector<TempoPoint> result;

            for (int i = 0; i < tempo().getNumTempos(); ++i)
                result.push_back ({ (double) tempo().getTempo (i)->getStartBeat(), tempo().getTempo (i)->getBpm(),
                                    tempo().getTempo (i)->getCurve() });

            return result;
        }

        static void expectPoints (const std::vector<TempoPoint>& actual, const std::vector<TempoPoint>& expected)
        {
            // A failed ASSERT leaves only this helper, not the calling test, and it stops the loop
            // from reading past the end of the shorter list.
            ASSERT_EQ (actual.size(), expected.size());

            for (size_t i = 0; i < actual.size(); ++i)
            {
                EXPECT_NEAR (actual[i].beat, expected[i].beat, 1e-9) << i;
                EXPECT_NEAR (actual[i].bpm, expected[i].bpm, 1e-4) << i;
                EXPECT_NEAR (actual[i].curve, expected[i].curve, 1e-6) << i;
            }
        }

        static std::vector<TempoPoint> pointsOf (const juce::XmlElement& section)
        {
            std::vector<TempoPoint> result;

            for (auto* p : section.getChildIterator())
                result.push_back ({ p->getDoubleAttribute ("beat"), p->getDoubleAttribute ("bpm"), p->getDoubleAttribute ("curve") });

            return result;
        }

        // Builds by hand the XML that the copy test expects from copyTempoSection, so the paste
        // tests don't depend on copying.
        static std::unique_ptr<juce::XmlElement> section (const std::vector<TempoPoint>& points)
        {
            auto e = std::make_unique<juce::XmlElement> ("TEMPOCURVESECTION");
            e->setAttribute ("name", "automation curve section");

            for (auto& p : points)
            {
                auto* c = e->createNewChildElement ("TEMPOSETTING");
                c->setAttribute ("beat", p.beat);
                c->setAttribute ("bpm", p.bpm);
                c->setAttribute ("curve", p.curve);
            }

            return e;
        }
    };
}

TEST_F (TempoClipboardTest, CopyAddsPointsForBothEndsUnlessOneIsThere)
{
    setTempos ({ { 0, 120, 1 }, { 8, 90, 1 } });

    // Beats 4 to 12 are stored from 0: the start becomes 0 with the 120 bpm in force there, the
    // point at beat 8 becomes 4, and the end becomes 8 with the 90 bpm still in force.
    auto copied = copyTempoSection (tempo(), tempo().beatsToTime (4), tempo().beatsToTime (12));
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->getTagName(), "TEMPOCURVESECTION");
    EXPECT_EQ (copied->getStringAttribute ("name"), "automation curve section");
    expectPoints (pointsOf (*copied), { { 0, 120, 1 }, { 4, 90, 1 }, { 8, 90, 1 } });

    // Starting exactly on a point: no extra point for the start.
    auto onPoint = copyTempoSection (tempo(), tempo().beatsToTime (8), tempo().beatsToTime (10));
    expectPoints (pointsOf (*onPoint), { { 0, 90, 1 }, { 2, 90, 1 } });
}

TEST_F (TempoClipboardTest, PasteAtTheCursorKeepsTheLengthInBeats)
{
    setTempos ({ { 0, 120, 1 } });
    auto& vs = edit->getViewState();
    vs.cursorPosition = tempo().beatsToTime (10.4);   // rounds to beat 10

    // The empty range 0 to 0 makes the paste use the cursor and leave the spacing alone, so beats
    // 0, 2 and 4 land on 10, 12 and 14.
    pasteTempoSection (tempo(), *section ({ { 0, 100, 1 }, { 2, 140, 1 }, { 4, 100, 1 } }), vs, 0, 0);

    // Both ends first get a copy of the tempo then in force; the pasted points follow
    // them on the same beats, so the tempo steps into and out of the section there.
    expectPoints (tempos(), { { 0, 120, 1 }, { 10, 120, 1 }, { 10, 100, 1 }, { 12, 140, 1 }, { 14, 120, 1 }, { 14, 100, 1 } });
}

TEST_F (TempoClipboardTest, PasteIntoARangeStretchesTheSection)
{
    setTempos ({ { 0, 120, 1 } });
    auto& vs = edit->getViewState();

    // 8 beats into the 16 beats from beat 4: relative beats doubled.
    pasteTempoSection (tempo(), *section ({ { 0, 100, 1 }, { 3, 150, 1 }, { 8, 100, 1 } }), vs,
                       tempo().beatsToTime (4), tempo().beatsToTime (20));

    // The factor is 16 / 8 = 2, so the middle point goes to 4 + 3 x 2 = beat 10 and the last one
    // to 4 + 8 x 2 = beat 20.
    const auto points = tempos();
    expectPoints (points, { { 0, 120, 1 }, { 4, 120, 1 }, { 4, 100, 1 }, { 10, 150, 1 }, { 20, 120, 1 }, { 20, 100, 1 } });

    // Two points may share a beat to make a step, as at beats 4 and 20, but a pair with the same
    // tempo as well would be a point without effect.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_FALSE (points[i].beat == points[i - 1].beat && points[i].bpm == points[i - 1].bpm) << i;
}

TEST_F (TempoClipboardTest, PasteOfAnythingElseChangesNothing)
{
    setTempos ({ { 0, 120, 1 }, { 8, 90, 0 } });
    const auto before = tempo().getState().toXmlString();

    // The child has the right tag and a valid tempo, so the tag of the outer element alone has to
    // make the paste refuse it.
    juce::XmlElement other ("CURVESECTION");
    other.createNewChildElement ("TEMPOSETTING")->setAttribute ("bpm", 60);
    pasteTempoSection (tempo(), other, edit->getViewState(), 0, 0);

    EXPECT_EQ (tempo().getState().toXmlString(), before);
}

TEST_F (TempoClipboardTest, ASectionWithBeatsOrTemposOutOfRangeChangesNothing)
{
    setTempos ({ { 0, 120, 1 } });
    auto& vs = edit->getViewState();
    vs.cursorPosition = tempo().beatsToTime (4);
    const auto before = tempo().getState().toXmlString();

    // Beats beyond any int, before the section's start, or tempos no number can hold:
    // each would be turned into an int beat or a tempo the sequence can't evaluate.
    const std::vector<std::vector<TempoPoint>> damaged {
        { { 0, 100, 1 }, { 1.0e12, 140, 1 } },
        { { 0, 100, 1 }, { -3, 140, 1 } },
        { { 0, 100, 1 }, { 1.0e300, 140, 1 } },
        { { 0, 1.0e300, 1 }, { 4, 100, 1 } },
    };

    // No reset is needed between cases, since each must leave the state as it was. Every case also
    // holds one usable point, so an unchanged state shows that no part of a refused section stays
    // behind.
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        pasteTempoSection (tempo(), *section (damaged[i]), vs, 0, 0);
        EXPECT_EQ (tempo().getState().toXmlString(), before) << "at the cursor, case " << i;

        // Stretching alone would bring beat 1.0e12 down to beat 20, so this also requires that the
        // section's own beats are judged, not just the beats they would land on.
        pasteTempoSection (tempo(), *section (damaged[i]), vs, tempo().beatsToTime (4), tempo().beatsToTime (20));
        EXPECT_EQ (tempo().getState().toXmlString(), before) << "into a range, case " << i;
    }
}
