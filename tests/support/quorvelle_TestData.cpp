// Where the tests' data files are: the source tree's tests/data, named by the build.
#include "quorvelle_TestSupport.h"

namespace quorvelle_test
{

juce::File getTestDataFile (const juce::String& relativePath)
{
    return juce::File (juce::String (QUORVELLE_TEST_DATA_DIR)).getChildFile (relativePath);
}

} // namespace quorvelle_test
