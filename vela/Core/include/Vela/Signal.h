#pragma once
// Signal: the widget library's signals and slots. A signal is a public member named after its
// event (clickSignal, valueSignal, overlaySignal); handlers are connected with connect and called
// in the order of connection. Each signal takes a mutex of its own while it connects, disconnects
// and emits, so connecting from another thread is safe; the widgets emit on the main thread.
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

namespace Orvo::Vela {

template <class Signature> using Signal = boost::signals2::signal<Signature>;
using SignalConnection = boost::signals2::connection;

} // namespace Orvo::Vela
