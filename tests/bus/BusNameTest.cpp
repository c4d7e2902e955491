#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using bw::test::ChildDriver;

// The name is fixed when a process first asks for it, so every environment gets a process of
// its own. The children only report the name; none of them opens a bus.
TEST (BusName, EnvironmentVariableNamesTheBusOnlyWhenItIsAnAbsoluteShortName)
{
    const std::string thirtyBytes = "/bwt-" + std::string (25, 'n');
    const std::string thirtyOneBytes = thirtyBytes + "n";
    ASSERT_EQ (thirtyBytes.size(), 30u);

    const struct
    {
        const char* what;
        std::optional<std::string> variable;
        std::string expected;
    } cases[] = {
        { "unset", std::nullopt, "/klvn-bw-b1" },
        { "empty", std::string(), "/klvn-bw-b1" },
        { "no leading slash", std::string ("bwt-noslash"), "/klvn-bw-b1" },
        { "longer than 30 bytes", thirtyOneBytes, "/klvn-bw-b1" },
        { "exactly 30 bytes", thirtyBytes, thirtyBytes },
        { "valid", std::string ("/bwt-valid"), "/bwt-valid" },
        { "just a slash", std::string ("/"), "/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChildDriver child ({ { "KLVN_BW_BUS", c.variable } });
        ASSERT_TRUE (child.started());
        EXPECT_EQ (child.ask ("shmname"), c.expected);
        EXPECT_TRUE (child.finish());
    }
}

TEST (BusName, TestProcessUsesItsOwnBusObject)
{
    EXPECT_EQ (std::string (bw::shmName()), bw::test::busName());
    EXPECT_NE (std::string (bw::shmName()), "/klvn-bw-b1");
}
} // namespace
