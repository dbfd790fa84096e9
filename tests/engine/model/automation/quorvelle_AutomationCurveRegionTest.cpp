// Region edits of automation curves: counting, closing gaps, value shifts and curve sections.
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurveRegions.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <tests/support/quorvelle_TestSupport.h>

#include <vector>

using namespace quorvelle_engine;

namespace
{
    // Gives parameters an owner with little behaviour of its own. ValueTree copies share their
    // data, so this member and the tree passed to the base refer to the same node.
    struct RegionPlainElement  : public AutomatableEditElement
    {
        RegionPlainElement (Edit& e, juce::ValueTree v) : AutomatableEditElement (e, v), state (v) {}
        juce::ValueTree state;
    };

    struct Pt { double t; float v; };

    class CurveRegionTest  : public quorvelle_test::EditTest
    {
    protected:
        // May be called several times in a test; each call adds a new element and a parameter with
        // its own ID (p0, p1 and so on), so curves don't share points. Elements are held by
        // pointer, which keeps their addresses stable when the vector grows. The returned
        // reference stays good until TearDown.
        AutomatableParameter& makeParam (float lo, float hi)
        {
            juce::ValueTree v (ModelIds::FILTER);
            edit->state.appendChild (v, nullptr);
            elements.push_back (std::make_unique<RegionPlainElement> (*edit, v));
            params.add (new AutomatableParameter ("p" + juce::String (params.size()), "P", *elements.back(), lo, hi));
            elements.back()->addAutomatableParameter (params.getLast().get());
            return *params.getLast();
        }

        static void setPoints (AutomationCurve& c, const std::vector<Pt>& points)
        {
            // A fatal failure here leaves setPoints but not the calling test, which goes on with
            // the points added so far. The last argument, 0, asks for straight lines between
            // points, on which the interpolated values in these tests depend.
            for (auto& p : points)
                ASSERT_GE (c.addPoint (p.t, p.v, 0.0f), 0);
        }

        static std::vector<Pt> pointsOf (const AutomationCurve& c)
        {
            std::vector<Pt> result;

            for (int i = 0; i < c.getNumPoints(); ++i)
                result.push_back ({ c.getPointTime (i), c.getPointValue (i) });

            return result;
        }

        static void expectPoints (const AutomationCurve& c, const std::vector<Pt>& expected)
        {
            const auto actual = pointsOf (c);
            // Has to be fatal, because the loop indexes both vectors by the size of the first.
            ASSERT_EQ (actual.size(), expected.size());

            for (size_t i = 0; i < actual.size(); ++i)
            {
                EXPECT_NEAR (actual[i].t, expected[i].t, 1e-9) << i;
                EXPECT_NEAR (actual[i].v, expected[i].v, 1e-6) << i;
            }
        }

        void TearDown() override
        {
            // Parameters were built on the elements, and the elements on the edit, so they are let
            // go in that order before the base class tears down.
            params.clear();
            elements.clear();
            EditTest::TearDown();
        }

        std::vector<std::unique_ptr<RegionPlainElement>> elements;
        juce::ReferenceCountedArray<AutomatableParameter> params;
    };
}

TEST_F (CurveRegionTest, CountPointsInRangeIncludesTheStartOnly)
{
    auto& c = makeParam (0, 1).getCurve();
    EXPECT_EQ (countPointsInRange (c, 0, 10), 0);
    setPoints (c, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } });

    struct Case { double a, b; int count; };

    // The range is half open: 2..4 counts the points at 2 and 3, 4..4 is empty, and 4..4.1 counts
    // the point at 4.
    for (auto& k : { Case { 2, 4, 2 }, Case { 0, 10, 4 }, Case { 4, 4, 0 }, Case { 4, 4.1, 1 }, Case { 5, 9, 0 }, Case { 0, 1, 0 } })
        EXPECT_EQ (countPointsInRange (c, k.a, k.b), k.count) << k.a << ".." << k.b;
}

TEST_F (CurveRegionTest, RemoveRegionAndCloseGapKeepsTheValuesAtBothEdges)
{
    struct Case { const char* what; std::vector<Pt> points; double start, end; std::vector<Pt> expected; };

    const std::vector<Case> cases = {
        // value 0.5 at both edges: one step point at the start
        { "equal edges", { { 1, 0 }, { 3, 1 }, { 5, 0 } }, 2, 4, { { 1, 0 }, { 2, 0.5f }, { 3, 0 } } },
        // value 0.5 before, 0.75 after: a step from one to the other at the start
        { "a step", { { 0, 0 }, { 4, 1 }, { 8, 1 } }, 2, 3, { { 0, 0 }, { 2, 0.5f }, { 2, 0.75f }, { 3, 1 }, { 7, 1 } } },
        // a flat curve needs no new point
        { "flat", { { 0, 0.5f }, { 10, 0.5f } }, 2, 4, { { 0, 0.5f }, { 8, 0.5f } } },
        // points on the edges are removed as well
        { "edges", { { 0, 0 }, { 2, 1 }, { 4, 1 }, { 6, 0 } }, 2, 4, { { 0, 0 }, { 2, 1 }, { 4, 0 } } },
    };

    for (auto& k : cases)
    {
        auto& c = makeParam (0, 1).getCurve();
        setPoints (c, k.points);
        removeRegionAndCloseGap (c, k.start, k.end);
        // Names the case in any failure reported by expectPoints, which would otherwise look the
        // same for each one.
        SCOPED_TRACE (k.what);
        expectPoints (c, k.expected);
    }
}

TEST_F (CurveRegionTest, OffsetAndScaleStayInRangeAndSkipOutsidePoints)
{
    auto& p = makeParam (-1, 1);
    auto& c = p.getCurve();
    setPoints (c, { { 0, 0.5f }, { 1, 0.5f }, { 2, -0.8f }, { 3, 0.5f } });

    offsetValues (c, 0.7f, 1, 3);       // the point at 3 lies outside
    // 0.5 + 0.7 = 1.2 is limited to the parameter's maximum of 1, while -0.8 + 0.7 = -0.1 fits and
    // is kept as it is.
    expectPoints (c, { { 0, 0.5f }, { 1, 1.0f }, { 2, -0.1f }, { 3, 0.5f } });

    scaleValues (c, 1.0f, 0, 10);       // nothing
    // The point at 0 goes from 0.5 to 10 and is limited to 1; the one at 1 is already at the
    // limit. The point at 2 is the end of the range, so it stays at -0.1.
    scaleValues (c, 20.0f, 0, 2);
    expectPoints (c, { { 0, 1.0f }, { 1, 1.0f }, { 2, -0.1f }, { 3, 0.5f } });

    offsetValues (c, -5.0f, 2, 2.5);
    expectPoints (c, { { 0, 1.0f }, { 1, 1.0f }, { 2, -1.0f }, { 3, 0.5f } });
}

TEST_F (CurveRegionTest, CopyCurveSectionHasPointsAtBothEnds)
{
    auto& c = makeParam (0, 2).getCurve();
    setPoints (c, { { 0, 0 }, { 2, 2 }, { 4, 0 } });

    auto section = copyCurveSection (c, 1, 3);
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getTagName(), "CURVESECTION");
    EXPECT_EQ (section->getStringAttribute ("name"), "automation curve section");
    // The default of -1 differs from the expected values, so a missing attribute fails here. The
    // parameter's range travels with the section so that a paste can map it onto another range.
    EXPECT_EQ (section->getDoubleAttribute ("min", -1), 0.0);
    EXPECT_EQ (section->getDoubleAttribute ("max", -1), 2.0);

    auto* curveXml = section->getFirstChildElement();
    ASSERT_NE (curveXml, nullptr);
    AutomationCurve copy ({}, juce::ValueTree::fromXml (*curveXml));
    // Times in the section count from its start: 1..3 becomes 0..2. The end points are
    // interpolated, as the source has no points at 1 and 3.
    expectPoints (copy, { { 0, 1 }, { 1, 2 }, { 2, 1 } });

    // Points exactly on the ends are not doubled; the curve itself is untouched.
    auto exact = copyCurveSection (c, 2, 4);
    AutomationCurve exactCopy ({}, juce::ValueTree::fromXml (*exact->getFirstChildElement()));
    // Unlike countPointsInRange, the copy includes the point on the end, at 4 s.
    expectPoints (exactCopy, { { 0, 2 }, { 2, 0 } });
    expectPoints (c, { { 0, 0 }, { 2, 2 }, { 4, 0 } });
}

TEST_F (CurveRegionTest, PasteCurveSectionMapsRangesAndFits)
{
    auto& source = makeParam (0, 1).getCurve();
    setPoints (source, { { 0, 0.5f }, { 1, 1.0f }, { 2, 0.5f } });
    const auto section = copyCurveSection (source, 0, 2);

    // Into a -1..1 parameter: 0.5 maps to 0 and 1 to 1.
    auto& wide = makeParam (-1, 1).getCurve();
    // With both limits at 0 no fitting takes place and the section starts at 3 s in its own
    // length.
    pasteCurveSection (wide, *section, 3, 0, 0);
    auto values = pointsOf (wide);
    ASSERT_FALSE (values.empty());
    // 3.5 is halfway up the source's rise from 0.5 to 1, at 0.75, which maps to 0.75 * 2 - 1 =
    // 0.5. An unmapped paste would give 0.75.
    EXPECT_NEAR (wide.getValueAt (3.5), 0.5f, 1e-6);
    EXPECT_NEAR (wide.getValueAt (4.0), 1.0f, 1e-6);
    EXPECT_NEAR (wide.getValueAt (4.5), 0.5f, 1e-6);

    // Fitted between 10 and 14 s: a section 2 s long is stretched twice.
    auto& fitted = makeParam (0, 1).getCurve();
    setPoints (fitted, { { 0, 0.2f }, { 20, 0.2f } });
    pasteCurveSection (fitted, *section, 0, 10, 14);
    EXPECT_NEAR (fitted.getValueAt (5.0), 0.2f, 1e-6);
    EXPECT_NEAR (fitted.getValueAt (12.0), 1.0f, 1e-6);
    // 11 is 1 s into the fitted section, or 0.5 s into the source, where the value is 0.75. The
    // peak, 1 s into the source, lands at 12.
    EXPECT_NEAR (fitted.getValueAt (11.0), 0.75f, 1e-6);
    EXPECT_NEAR (fitted.getValueAt (16.0), 0.2f, 1e-6);
    // The bounds stop just short of 10 and 14 to leave out the points at the edges; the peak is
    // the one point inside.
    EXPECT_EQ (countPointsInRange (fitted, 10.001, 13.999), 1);

    // Anything but a curve section changes nothing.
    auto& untouched = makeParam (0, 1).getCurve();
    setPoints (untouched, { { 1, 0.3f } });
    juce::XmlElement other ("CLIPSET");
    // The child is a real curve, so the wrong outer tag is the one reason to refuse it. It has to
    // be a copy: addChildElement takes ownership, and the original still belongs to the section.
    other.addChildElement (new juce::XmlElement (*section->getFirstChildElement()));
    pasteCurveSection (untouched, other, 0, 0, 0);
    expectPoints (untouched, { { 1, 0.3f } });
}
