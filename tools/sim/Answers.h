#pragma once

// What a simulated unit answers to one complete frame of the link protocol
// (see FrameAssembler.h), from its memories and with its faults; empty for
// no answer. Hanging up and the timing of the answer are the server's.

#include "sim/Faults.h"
#include "sim/Scenario.h"

#include <cstdint>
#include <vector>

namespace sim
{

std::vector<uint8_t> answerFor(const std::vector<uint8_t> &frame, const Scenario &scenario,
                               const Faults &faults);

} // namespace sim
