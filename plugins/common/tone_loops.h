/*
 * The loops that run a tone program over a stretch of bytes, one per
 * instruction set. Each needs at least one register's worth of bytes (16 for
 * SSE2, 32 for AVX2) and a program whose shape is not Table; ToneMap picks
 * the loop.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_LOOPS_H
#define ORVANE_PLUGINS_COMMON_TONE_LOOPS_H

#include <cstddef>
#include <cstdint>

#include "tone_program.h"

namespace orvane_ff {

constexpr std::size_t kToneSse2Bytes = 16;
constexpr std::size_t kToneAvx2Bytes = 32;

void RunToneSse2(const ToneProgram& program, uint8_t* bytes, std::size_t count);
void RunToneAvx2(const ToneProgram& program, uint8_t* bytes, std::size_t count);

}  // namespace orvane_ff

#endif
