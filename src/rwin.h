#pragma once

#include <cstdint>

// The receive window to configure: room for one and a half times the
// bandwidth-delay product, counted in whole segments of mss bytes, the count
// rounded up and then made even, returned as mss times the count.
// bandwidth_kbit is in kilobits (1024 bits) per second, latency_ms in
// milliseconds. A window beyond the 32-bit range saturates, and an mss of 0
// gives 0.
std::int32_t compute_rwin(std::int32_t mss, float bandwidth_kbit, float latency_ms);
