#pragma once
// The copy of a test executable in an application bundle, for its cases that need a main bundle
// (orvo_bundle_tests in cmake/OrvoBundle.cmake makes it). Started outside any bundle, the test
// main runs those cases from the copy, so that either file may be started by hand.
namespace orvo_test {

struct TestBundle {
    const char* executable; // the copy inside the bundle
    const char* cases;      // the GoogleTest filter of the cases that need it
};

// This executable's bundled copy; null when it has none.
const TestBundle* testBundle();

} // namespace orvo_test
