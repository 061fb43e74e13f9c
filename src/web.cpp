// The web page's module: every export under the name the page calls it by.
// Nothing in the module allocates: every text is written to the room the
// page gives behind the field's text (text_space).
#include "web.h"

#include "decimal.h"
#include "fields.h"
#include "rwin.h"
#include "ss.h"
#include "tuning.h"

#include <cstddef>
#include <cstdint>

#ifdef __wasm__
#define EXPORTED(name) __attribute__((export_name(name)))
#else
#define EXPORTED(name)
#endif

using std::int32_t;
using std::uint32_t;

EXPORTED("unit_field")
int32_t module_unit_field(const char* text, uint32_t length, int32_t kind, int32_t unit, int32_t digits, char* out)
{
    return packed(unit_field(text, length, static_cast<field_kind>(kind), static_cast<bandwidth_unit>(unit),
                             static_cast<grouping>(digits), out));
}

EXPORTED("typed_unit") int32_t module_typed_unit(const char* text, uint32_t length, int32_t kind)
{
    return typed_unit(text, length, static_cast<field_kind>(kind));
}

EXPORTED("mss_field") int32_t module_mss_field(const char* text, uint32_t length, int32_t digits, char* out)
{
    return packed(mss_field(text, length, static_cast<grouping>(digits), out));
}

EXPORTED("segment_count") double module_segment_count(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return static_cast<double>(compute_segment_count(mss, bandwidth_kbit, latency_ms));
}

// What the segments come to, beyond any window TCP carries: shown with the
// count, so that the count adds up to a figure on the page.
EXPORTED("segment_bytes") double module_segment_bytes(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return static_cast<double>(compute_segment_count(mss, bandwidth_kbit, latency_ms)) * mss;
}

// The product exactly, of the texts the console is given (kbit/s of 1024
// bits and ms, in bytes), without rounding either to a float. The two texts lie one
// behind the other, the room behind them (text_space) taking the product.
EXPORTED("bdp_text")
uint32_t module_bdp_text(char* kbit, uint32_t kbit_length, char* ms, uint32_t ms_length, char* out)
{
    return static_cast<uint32_t>(product_bytes(kbit, kbit_length, ms, ms_length, out));
}

#ifdef __wasm__
// The program's own functions, under their own names.
EXPORTED("float_value") float export_float_value(const char* text, uint32_t length)
{
    return float_value(text, length);
}
EXPORTED("mss_value") int32_t export_mss_value(const char* text, uint32_t length)
{
    return mss_value(text, length);
}
EXPORTED("window") int32_t export_window(int32_t mss, float bandwidth_kbit, float latency_ms)
{
    return compute_rwin(mss, bandwidth_kbit, latency_ms);
}
// The advice's numbers, each a number of one int: a window or a shift.
#define EXPORT_ADVICE(name)                                                                        \
    EXPORTED(#name) int32_t export_##name(int32_t value)                                           \
    {                                                                                              \
        return static_cast<int32_t>(name(value));                                                  \
    }
EXPORT_ADVICE(usable_window)
EXPORT_ADVICE(window_scale)
EXPORT_ADVICE(scale_factor)
EXPORT_ADVICE(largest_scaled_window)
EXPORT_ADVICE(registry_window)
EXPORT_ADVICE(registry_1323_options)
EXPORT_ADVICE(linux_window_reach)
EXPORT_ADVICE(linux_buffer_needed)
EXPORT_ADVICE(linux_rmem_max)
EXPORT_ADVICE(linux_wmem_max)
EXPORT_ADVICE(macos_change)
EXPORT_ADVICE(macos_autorcvbufmax)
EXPORT_ADVICE(macos_maxsockbuf)
EXPORT_ADVICE(macos_maxsockbuf_fallback)
EXPORT_ADVICE(macos_autosndbufmax)
EXPORT_ADVICE(macos_least_tier_current)
EXPORT_ADVICE(macos_least_tier_older)
EXPORT_ADVICE(macos_least_tier_oldest)
EXPORT_ADVICE(macos_tier_memory_gb)
EXPORT_ADVICE(freebsd_recvbuf_max)
EXPORT_ADVICE(freebsd_maxsockbuf)
EXPORT_ADVICE(freebsd_sendbuf_max)
// The Windows level from the typed values too: experimental only where the
// bandwidth-delay product itself needs it.
EXPORTED("windows_level") int32_t export_windows_level(float bandwidth_kbit, float latency_ms, int32_t window)
{
    return static_cast<int32_t>(windows_level_for(bandwidth_kbit, latency_ms, window));
}

// Where the page puts a field's text, with the room behind it that the
// fields' functions write to: past everything else in the module's memory,
// which grows as needed. Nothing in the module allocates, so that space is
// free.
extern "C" char __heap_base;

static char* room_for(std::size_t bytes)
{
    constexpr std::size_t page = 65536;
    const std::size_t end = reinterpret_cast<std::size_t>(&__heap_base) + bytes;
    const std::size_t have = __builtin_wasm_memory_size(0) * page;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + page - 1) / page) == static_cast<std::size_t>(-1))
        return nullptr;
    return &__heap_base;
}

EXPORTED("text_space") char* text_space(uint32_t length)
{
    return room_for(length + out_room(length));
}

// A paste of ss's output, and behind it, from the next multiple of 8, room
// for what it says besides its connections and as many connections as it
// can hold.
EXPORTED("ss_space") char* ss_space(uint32_t length)
{
    return room_for(length + 8 + sizeof(ss_paste) + std::size_t{ss_most_connections(length)} * sizeof(ss_connection));
}

// The paste read against the link of the page's fields (its payload rate in
// bits per second and W in bytes, NaN where the fields give none): at out
// (8-byte aligned) the ss_paste_fields doubles of struct ss_paste, behind
// them the connections, ss_fields doubles each in the order of struct
// ss_connection; their count.
EXPORTED("ss_read") uint32_t module_ss_read(const char* text, uint32_t length, double* out, double payload_rate,
                                            double window)
{
    auto* paste = reinterpret_cast<ss_paste*>(out);
    return ss_read(text, length, reinterpret_cast<ss_connection*>(paste + 1), ss_most_connections(length),
                   {payload_rate, window}, *paste);
}

// A receiver's buffer against the window a link needs, with the paste's
// settings (the ss_paste at paste): bit 0 set where rb has grown to what
// the window needs, bit 1 where the sender filled it, bit 2 where the
// buffer is the program's own, bit 3 where net.core.rmem_max keeps a
// program's own buffer short of it.
EXPORTED("ss_receiver")
int32_t module_ss_receiver(const ss_connection* connection, int32_t window, const ss_paste* paste)
{
    const ss_receiver_reading reading = ss_receiver(*connection, window, *paste);
    return (reading.buffer_reaches ? 1 : 0) | (reading.filled ? 2 : 0) | (reading.program_buffer ? 4 : 0)
           | (reading.rmem_max_short ? 8 : 0);
}
#endif
