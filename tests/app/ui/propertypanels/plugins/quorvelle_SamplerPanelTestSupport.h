#pragma once

// The fixture of the sampler panel's tests: an edit of one track whose first plug-in is a
// sampler, the project's folder for the sounds' files, and the sampler's editor row made
// from its panel.

#include "../../edit/quorvelle_TrackListTestSupport.h"

#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/propertypanels/plugins/SamplerFilterPanel.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>

#include <optional>

namespace quorvelle_app_test
{
    class SamplerTrackTest  : public TrackListTest
    {
    protected:
        void SetUp() override
        {
            TrackListTest::SetUp();
            registerPropertyPanelClasses();
            makeEdit (1);
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, "sampler", nullptr);
            auto f = audioTracks()[0]->getFilterList()->insertFilter (v, 0);
            sampler = dynamic_cast<quorvelle_engine::SamplerFilter*> (f.get());
            ASSERT_NE (sampler, nullptr);
            edit->getUndoManager().clearUndoHistory();
            folder = project->getProjectFolder();
        }

        void TearDown() override
        {
            rows.reset();
            TrackListTest::TearDown();
        }

        /** The sampler's editor row from its panel, laid out at 900 x 350. */
        SamplerComponent& openEditor()
        {
            quorvelle_engine::SelectableList s;
            s.add (sampler);
            auto* panel = dynamic_cast<SamplerFilterSelectableClass*> (quorvelle_engine::SelectableClass::findClassFor (sampler));
            EXPECT_NE (panel, nullptr);
            rows.emplace (panel->createPropertySet (s));
            auto* editor = dynamic_cast<SamplerComponent*> (rows->rows[0].get());
            EXPECT_NE (editor, nullptr);
            editor->setBounds (0, 0, 900, 350);
            return *editor;
        }

        quorvelle_engine::SamplerFilter* sampler = nullptr;
        juce::File folder;
        juce::Component feedback;
        std::optional<UIPropertySet> rows;
    };
}
