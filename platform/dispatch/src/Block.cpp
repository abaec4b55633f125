#include <dispatch/block.h>

namespace orvo::platform::dispatch {

void Block::operator()() const
{
    if (!m_state)
        throw std::bad_function_call();
    if (!m_state->cancelled.load(std::memory_order_acquire))
        m_state->fn();
}

void Block::cancel() const
{
    if (m_state)
        m_state->cancelled.store(true, std::memory_order_release);
}

bool Block::isCancelled() const
{
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

} // namespace orvo::platform::dispatch

dispatch_block_t dispatch_block_create(dispatch_block_flags_t, dispatch_block_t block)
{
    return dispatch_block_t([inner = std::move(block)] { inner(); });
}

void dispatch_block_cancel(dispatch_block_t block)
{
    block.cancel();
}

long dispatch_block_testcancel(dispatch_block_t block)
{
    return block.isCancelled() ? 1 : 0;
}
