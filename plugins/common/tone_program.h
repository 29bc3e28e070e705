/*
 * A 256-entry byte table turned into a few 16-bit vector operations that
 * reproduce it exactly. The table stays the reference: a program is fitted
 * to it, checked against all 256 entries, and used only when it matches;
 * a table no program matches keeps its plain lookup loop.
 *
 * Tables of the tone effects are rounded straight lines (invert), straight
 * lines held to 0..255 (brightness and contrast) or steps of a few levels
 * (posterize). Per byte v, a program computes, on unsigned 16-bit lanes with
 * saturation where noted:
 *
 *   x  = v ^ flip                               decreasing tables run on 255 - v
 *   x  = min(max(x - low, 0), span)             Clamped only: flat ends held
 *   w  = x * scale                              spread over 16 bits
 *   y  = sat(sat((w * multiplier) >> 16 + add) - subtract)
 *   out = min(y >> shift, 255)
 *
 * Plain has scale 257 (x in both bytes of a word, which costs nothing) and
 * no subtract. Stepped maps v first to its level (the rank of its table
 * value) with a Plain stage, then the level to its value with a second
 * stage whose w is the first stage's y with the bits below `shift` cleared,
 * that is level * 2^shift.
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_PROGRAM_H
#define ORVANE_PLUGINS_COMMON_TONE_PROGRAM_H

#include <cstdint>

namespace orvane_ff {

enum class ToneShape {
    Table,     // no program reproduces the table: look every byte up
    Plain,    // one stage over all 256 inputs
    Clamped,  // one stage over the inputs between the table's flat ends
    Stepped,  // a Plain stage to the level, then a stage to its value
};

struct ToneStage {
    uint16_t scale = 257;
    uint16_t multiplier = 0;
    uint16_t add = 0;
    uint16_t subtract = 0;
    uint8_t shift = 0;
};

struct ToneProgram {
    ToneShape shape = ToneShape::Table;
    uint8_t flip = 0;  // 0 or 0xFF
    uint8_t low = 0;
    uint8_t span = 255;
    ToneStage first;
    ToneStage second;  // Stepped only
};

// The cheapest program that reproduces `table` for all 256 inputs, or one
// of shape Table. Takes well under a millisecond.
ToneProgram FitToneProgram(const uint8_t (&table)[256]);

// What a program makes of byte v, step by step as the vector loops do it.
uint8_t RunToneProgram(const ToneProgram& program, uint8_t v);

}  // namespace orvane_ff

#endif
