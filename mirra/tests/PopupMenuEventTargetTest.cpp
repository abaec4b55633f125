// The pop-up menu target: it remembers commands and passes them on only while told to.
#include <Mirra/PopupMenuEventTarget.h>

#include <gtest/gtest.h>

namespace {

using namespace Orvo::Mirra;

// Takes the shared pop-up target through its states in order: no target, a target without
// pass-through, then a target with it. The counting target accepts every event it gets, so with a
// target set a false result means the pop-up held the event back.
class Counting : public EventTarget {
public:
    bool onEvent(unsigned, EventData*) override
    {
        ++events;
        return true;
    }
    int events = 0;
};

TEST(PopupMenuEventTarget, RemembersCommandsAndPassesThemOnlyWhenAsked)
{
    PopupMenuEventTarget& popup = PopupMenuEventTarget::get();
    CommandEventData command;
    command.commandId = 40002;
    EventData none;
    EXPECT_EQ(-1, popup.getLastCommand());
    EXPECT_FALSE(popup.sendEvent(kEventCommand, &command)) << "no target";
    EXPECT_EQ(40002, popup.getLastCommand());

    Counting target;
    popup.setTarget(&target);
    EXPECT_FALSE(popup.sendEvent(kEventCommand, &command)) << "commands wait for pass-through";
    EXPECT_TRUE(popup.sendEvent(kEventMouseMoved, &none));
    popup.setPassThrough(true);
    EXPECT_TRUE(popup.sendEvent(kEventCommand, &command));
    // The two are the mouse move and the last command; the command held back never arrived.
    EXPECT_EQ(2, target.events);
    // The pop-up object outlives this test, so its state is put back.
    popup.setTarget(nullptr);
    popup.setPassThrough(false);
    popup.resetLastCommand();
}

} // namespace
