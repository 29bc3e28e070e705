/*
 * Effects that map every colour byte through one 256-entry table (invert,
 * brightness and contrast, posterize). The table is the effect's definition:
 * Configure fills it when a parameter changes, and fits what reproduces it
 * byte for byte with vector operations: blocks of byte shuffles where the
 * table steps at most once in every sixteen inputs (tone_blocks.h), else a
 * program of 16-bit arithmetic (tone_program.h), the only form without
 * byte shuffles (SSE2 alone); byte permutes of 64-byte registers look up
 * any table itself (AVX-512). A frame then costs a few vector operations per
 * 16, 32 or 64 bytes; without AVX-512 a table neither reproduces is looked
 * up byte by byte, as every table is on a processor without SSE2.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_MAP_H
#define ORVANE_PLUGINS_COMMON_TONE_MAP_H

#include <cstddef>
#include <cstdint>

#include "effect.h"
#include "frame.h"
#include "simd_path.h"
#include "tone_blocks.h"
#include "tone_program.h"

namespace orvane_ff {

class ToneMap {
public:
    // Fits the program and the blocks to the table; call after every change
    // of the table.
    void Prepare()
    {
        m_program = FitToneProgram(table);
        m_blocks = FitToneBlocks(table);
    }

    // Maps `count` bytes in place with the widest loop of `path` or below
    // that the stretch is long enough for.
    void Apply(uint8_t* bytes, std::size_t count, SimdPath path) const;

    // Maps every pixel byte of a frame, leaving row filler alone.
    void ApplyToFrame(const Frame& frame, SimdPath path) const
    {
        frame.ForEachRun([this, path](uint8_t* bytes, std::size_t count) { Apply(bytes, count, path); });
    }

    const ToneProgram& Program() const { return m_program; }
    const ToneBlocks& Blocks() const { return m_blocks; }

    uint8_t table[256] = {};

private:
    ToneProgram m_program;
    ToneBlocks m_blocks;
};

class ToneMapEffect : public Effect {
public:
    void Configure(const float* effectValues) final
    {
        FillTable(effectValues, m_map.table);
        m_map.Prepare();
    }

    void Process(const Frame& frame) final { m_map.ApplyToFrame(frame, m_path); }

protected:
    // The effect's table for parameter values in its own units.
    virtual void FillTable(const float* effectValues, uint8_t (&table)[256]) const = 0;

private:
    ToneMap m_map;
    const SimdPath m_path = BestSimdPath();
};

// A table value: rounded, and held to 0..255.
inline uint8_t ToByte(double value)
{
    if (value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    return static_cast<uint8_t>(value + 0.5);
}

}  // namespace orvane_ff

#endif
