/*
 * The loops that run a tone program, tone blocks or the table itself over a
 * stretch of bytes, one per instruction set. Each needs at least one
 * register's worth of bytes (16 for SSE2 and SSSE3, 32 for AVX2, 64 for
 * AVX-512), and a program whose shape is not Table or blocks that fit;
 * ToneMap picks the loop.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_LOOPS_H
#define ORVANE_PLUGINS_COMMON_TONE_LOOPS_H

#include <cstddef>
#include <cstdint>

#include "tone_blocks.h"
#include "tone_program.h"

namespace orvane_ff {

constexpr std::size_t kToneSse2Bytes = 16;
constexpr std::size_t kToneSsse3Bytes = 16;
constexpr std::size_t kToneAvx2Bytes = 32;

void RunToneSse2(const ToneProgram& program, uint8_t* bytes, std::size_t count);
void RunToneAvx2(const ToneProgram& program, uint8_t* bytes, std::size_t count);

// The same for tone blocks that fit, with byte shuffles (SSSE3, AVX2).
void RunToneBlocksSsse3(const ToneBlocks& blocks, uint8_t* bytes, std::size_t count);
void RunToneBlocksAvx2(const ToneBlocks& blocks, uint8_t* bytes, std::size_t count);

// Any table itself, looked up by byte permutes of 64-byte registers
// (AVX-512 F, BW, VBMI), at least kToneAvx512Bytes bytes.
constexpr std::size_t kToneAvx512Bytes = 64;
void RunToneTableAvx512(const uint8_t (&table)[256], uint8_t* bytes, std::size_t count);

}  // namespace orvane_ff

#endif
