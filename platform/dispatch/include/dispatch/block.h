#pragma once
// Dispatch blocks: reference-counted functions with a cancelled flag.
//
// `dispatch_block_t` is a handle; copies share one function and one flag, and the function lives
// while any copy does, so a block that a queue holds stays alive however its creator lets go. A
// lambda converts to a block where one is expected (dispatch_async(queue, [] { ... })). Cancelling
// makes every later call of the block (a queue dequeuing it included) return without running it;
// a call already running is not interrupted. Any thread may cancel or test a block.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvo::platform::dispatch {

class Block {
public:
    Block() = default;
    Block(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Block> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t> &&
                                                std::is_invocable_v<std::decay_t<F>&>>>
    Block(F&& fn) : m_state(std::make_shared<State>(std::function<void()>(std::forward<F>(fn))))
    {
    }

    explicit operator bool() const { return m_state != nullptr; }
    bool operator==(const Block& other) const { return m_state == other.m_state; }
    bool operator!=(const Block& other) const { return m_state != other.m_state; }

    // Runs the function unless the block is cancelled; an empty function throws
    // std::bad_function_call, as does calling a null block.
    void operator()() const;
    void cancel() const;
    bool isCancelled() const;

private:
    struct State {
        explicit State(std::function<void()> f) : fn(std::move(f)) {}
        std::function<void()> fn;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<State> m_state;
};

} // namespace orvo::platform::dispatch

using dispatch_block_t = orvo::platform::dispatch::Block;

using dispatch_block_flags_t = unsigned long;
enum : dispatch_block_flags_t {
    DISPATCH_BLOCK_BARRIER = 0x1,
    DISPATCH_BLOCK_DETACHED = 0x2,
    DISPATCH_BLOCK_ASSIGN_CURRENT = 0x4,
    DISPATCH_BLOCK_NO_QOS_CLASS = 0x8,
    DISPATCH_BLOCK_INHERIT_QOS_CLASS = 0x10,
    DISPATCH_BLOCK_ENFORCE_QOS_CLASS = 0x20,
};

// A new block (with a flag of its own) that calls `block`. The flags describe execution contexts
// and priorities that this layer does not have; they are accepted and have no effect.
dispatch_block_t dispatch_block_create(dispatch_block_flags_t flags, dispatch_block_t block);
void dispatch_block_cancel(dispatch_block_t block);
// Non-zero once the block was cancelled.
long dispatch_block_testcancel(dispatch_block_t block);
