// The application knows every built-in plug-in type that registers itself, although
// nothing in the application names those classes.

#include "quorvelle_AppTestSupport.h"

#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>

using namespace quorvelle_app_test;

class BuiltInFilterTypesTest : public AppTest {};

TEST_F (BuiltInFilterTypesTest, SelfRegisteredTypesAreLinkedIntoTheApplication)
{
    auto* manager = quorvelle_engine::FilterManager::getInstance();
    ASSERT_NE (manager, nullptr);
    manager->registerBuiltInTypes();

    for (auto* type : { "volume", "vca", "level" })
        EXPECT_NE (manager->findBuiltInType (type), nullptr) << type;

    EXPECT_EQ (manager->findBuiltInType ("no such type"), nullptr);
}
