#pragma once

// The fixture of the property row tests: an object whose panel class keeps what the rows
// write (in the object, or in an edit's state with its undo manager), synthesized mouse
// events, and running the message loop.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/properties/UIPropertySet.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

#include <functional>
#include <map>

namespace quorvelle_app_test
{
    /** An object the rows edit. Without an edit its values live in the object; with one
        they are properties of the edit's state, changed through its undo manager.
    */
    struct RowTarget  : public quorvelle_engine::Selectable
    {
        ~RowTarget() override       { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return description; }

        struct Write
        {
            juce::String property;
            juce::var value;
            quorvelle_engine::Edit* edit = nullptr;
        };

        static juce::Identifier stateName (const PropertyID& id)  { return "rowTest" + juce::String (id.hash).replaceCharacter ('-', 'm'); }

        void set (const PropertyID& id, const juce::var& v)
        {
            if (edit != nullptr)
                edit->state.setProperty (stateName (id), v, &edit->getUndoManager());
            else
                values[id.hash] = v;
        }

        juce::var get (const PropertyID& id) const
        {
            if (edit != nullptr)
                return edit->state.getProperty (stateName (id));

            auto found = values.find (id.hash);
            return found != values.end() ? found->second : juce::var();
        }

        juce::String description = "Target";
        quorvelle_engine::Edit* edit = nullptr;
        std::map<juce::int64, juce::var> values;
        std::vector<Write> writes;
        int reads = 0;

        /** Called after each write is stored (a panel that rebuilds its rows, say). */
        std::function<void (const juce::var&)> afterWrite;

        /** When false a write is recorded but not stored (a panel that ignores it). */
        bool storeWrites = true;
    };

    /** Stores what is written, tells the rows, and reads it back. */
    struct RowTargetPanelClass  : public SelectableClassWithPropertyPanel
    {
        UIPropertySet createPropertySet (const quorvelle_engine::SelectableList& s) override
        {
            UIPropertySet set (s);

            if (auto* t = dynamic_cast<RowTarget*> (s.getFirst()))
                if (buildRows != nullptr)
                    buildRows (*t, set);

            return set;
        }

        void setProperty (const SetPropertyParams& p) override
        {
            for (auto* s : p.selection)
                if (auto* t = dynamic_cast<RowTarget*> (s))
                {
                    t->writes.push_back ({ p.propertyID.text, p.value, p.edit });

                    if (t->storeWrites)
                    {
                        t->set (p.propertyID, p.value);
                        t->changed();
                    }

                    if (t->afterWrite)
                        t->afterWrite (p.value);
                }
        }

        juce::var getProperty (const GetPropertyParams& p) override
        {
            if (auto* t = dynamic_cast<RowTarget*> (p.selection.getFirst()))
            {
                ++t->reads;
                return t->get (p.propertyID);
            }

            return {};
        }

        /** How panels of this class are built (rows for the target). */
        static inline std::function<void (RowTarget&, UIPropertySet&)> buildRows;
    };

    inline quorvelle_engine::SelectableList listOf (quorvelle_engine::Selectable* s)
    {
        quorvelle_engine::SelectableList list;
        list.add (s);
        return list;
    }

    inline void pump (int ms = 30)     { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** A mouse event on the component at the point, pressed at downAt (the point itself
        when not given); it counts as dragged when the two differ.
    */
    inline juce::MouseEvent rowMouseEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                           juce::Point<float> downAt = { -1.0e6f, -1.0e6f })
    {
        const auto down = downAt.x < -1.0e5f ? p : downAt;
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, p != down };
    }

    /** The fixture: the look-and-feels in the dark scheme and the selectable timer. */
    class PropertyRowTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            quorvelle_engine::SelectableUpdateTimer::createInstance();
            RowTargetPanelClass::buildRows = nullptr;
        }

        void TearDown() override
        {
            RowTargetPanelClass::buildRows = nullptr;
            juce::ModifierKeys::currentModifiers = {};
            LookAndFeelTest::TearDown();
        }

        /** The string values written to the target, in order. */
        static juce::StringArray writtenTexts (const RowTarget& t)
        {
            juce::StringArray a;
            for (auto& w : t.writes)
                a.add (w.value.toString());
            return a;
        }

        RowTarget target;
    };
}
