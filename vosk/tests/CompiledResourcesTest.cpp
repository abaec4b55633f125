// Tests compiled resources: an absent one throws ResourceNotFound.
#include "Vosk/CompiledResources.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace orvo;

TEST(CompiledResourcesTest, AbsentResourcesThrowResourceNotFound)
{
    const auto expectNotFound = [](auto&& lookup) {
        try {
            lookup();
            ADD_FAILURE() << "lookup succeeded";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "resource not found");
        }
    };
    expectNotFound(
        [] { compiled_resources::resolve_resource_data(symbol(std::string("DefaultStyles.txt"))); });
    expectNotFound([] { compiled_resources::resolve_resource_data(symbol()); });
    expectNotFound([] { compiled_resources::resolve_resource_data(symbol(std::string("PICTURE")), 128); });
}
