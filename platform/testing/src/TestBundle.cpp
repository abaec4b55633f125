// The bundled copy of the test executable this file is built into, from orvo_bundle_tests.
#include <OrvoTesting/TestBundle.h>

const orvo_test::TestBundle* orvo_test::testBundle()
{
    static const TestBundle s_bundle{ORVO_TEST_BUNDLE_EXECUTABLE, ORVO_TEST_BUNDLE_CASES};
    return &s_bundle;
}
