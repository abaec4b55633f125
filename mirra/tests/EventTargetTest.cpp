// The event target's defaults and the routing of its two entry points.
#include <Mirra/EventTarget.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace Orvo::Mirra;

TEST(EventTarget, TargetThatOverridesNothingHandlesNothing)
{
    EventTarget target;
    EventData scratch;
    QueryEventData query;
    CommandEventData command;
    command.commandId = 0x71756974; // 'quit'
    const std::pair<unsigned, EventData*> events[] = {
        {kEventTimer, &scratch},      {kEventMouseButton, &scratch},  {kEventCommand, &command},
        {kEventAppQueryQuit, &query}, {kEventWindowClosed, &scratch}, {12345u, nullptr},
    };
    for (const auto& [id, data] : events) {
        EXPECT_FALSE(target.sendEvent(id, data)) << id;
        target.sendObserverEvent(id, data);
    }
    EXPECT_TRUE(query.answer) << "the record is left alone";
}

// Logs which handler saw which id; handles ids below 1100.
class Recorder : public EventTarget {
public:
    bool onEvent(unsigned id, EventData*) override
    {
        seen.push_back({"onEvent", id});
        return id < 1100;
    }
    void onObserverEvent(unsigned id, EventData*) override { seen.push_back({"onObserverEvent", id}); }

    std::vector<std::pair<const char*, unsigned>> seen;
};

// Sees every event before its own handler and keeps kEventCommand from it.
class Interceptor : public Recorder {
public:
    bool sendEvent(unsigned id, EventData* data) override
    {
        if (id == kEventCommand)
            return true;
        return Recorder::sendEvent(id, data);
    }
};

TEST(EventTarget, SendEventAnswersWhatTheHandlerAnswersAndObserverEventsGoToTheirOwnHandler)
{
    Recorder recorder;
    EventData scratch;
    EXPECT_TRUE(recorder.sendEvent(kEventMouseMoved, &scratch));
    EXPECT_FALSE(recorder.sendEvent(kEventKeyDown, &scratch));
    recorder.sendObserverEvent(kEventDragOver, &scratch);
    EXPECT_EQ(recorder.seen,
              (std::vector<std::pair<const char*, unsigned>>{{"onEvent", kEventMouseMoved},
                                                             {"onEvent", kEventKeyDown},
                                                             {"onObserverEvent", kEventDragOver}}));

    Interceptor interceptor;
    EXPECT_TRUE(interceptor.sendEvent(kEventCommand, &scratch));
    EXPECT_FALSE(interceptor.sendEvent(kEventCommandUpdate, &scratch));
    EXPECT_EQ(interceptor.seen.size(), 1u);
}

} // namespace
