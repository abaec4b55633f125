#pragma once
// A row of the channel setup: a bar inserted into its parent under a name, laid out left to right,
// as wide as its parent and as long as what it holds.
#include <Vela/Bar.h>

#include <memory>

std::shared_ptr<Orvo::Vela::Bar> insertBarRow(Orvo::Vela::Widget& parent, const char* name);
