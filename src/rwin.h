#pragma once

#include <cfloat>
#include <cstdint>

// The receive window to configure: room for one and a half times the
// bandwidth-delay product, counted in whole segments of mss bytes, the count
// rounded up and then made even, returned as mss times the count.
// bandwidth_kbit is in kilobits (1024 bits) per second, latency_ms in
// milliseconds. The steps are those of the x87 extended format, so that
// every platform gives the same window to the last bit. A window beyond the
// 32-bit range saturates; an mss of 0, or a count that is not a number,
// gives 0.
std::int32_t compute_rwin(std::int32_t mss, float bandwidth_kbit, float latency_ms);

// The number of segments in that window, as the same steps give it before
// the product with mss. A count beyond 32 bits is held at -2^31 - 1 or at
// 2^31; for an mss of 0 the count means nothing.
std::int64_t compute_segment_count(std::int32_t mss, float bandwidth_kbit, float latency_ms);

// The two ways of getting the extended format, open to the tests and the
// benchmarks. compute_rwin uses the x87 unit where long double is its
// 80-bit format, and the software steps everywhere else.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && (defined(__i386__) || defined(__x86_64__))
#define OKMIAR_HAVE_X87 1
std::int32_t compute_rwin_x87(std::int32_t mss, float bandwidth_kbit, float latency_ms);
#endif
std::int32_t compute_rwin_software(std::int32_t mss, float bandwidth_kbit, float latency_ms);
