#include "control/MidiInput.h"

#include "shared/EventLoopWait.h"

#include <gtest/gtest.h>

using namespace karvel;
using namespace karvel::control;

namespace {

// A machine without a sequencer device (a container, a server) or without a JACK server is the
// normal case: looking for devices there says nothing on standard error.
TEST(MidiInput, LooksForDevicesWithoutAWordWhereThereAreNone)
{
    qputenv("JACK_DEFAULT_SERVER", "karvel-no-such-server");
    MidiInput input;
    bool looked = false;
    QObject::connect(&input, &MidiInput::deviceNamesChanged, [&] { looked = true; });

    testing::internal::CaptureStderr();
    input.start();
    const bool hasLooked = waitUntil([&] { return looked; }, 10000);
    input.stop();
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(hasLooked);
    EXPECT_EQ(said, "");
    EXPECT_TRUE(input.deviceNames().isEmpty());
}

} // namespace
