#pragma once
// Placeholder: the simulator library is being written.
namespace sim {
}
