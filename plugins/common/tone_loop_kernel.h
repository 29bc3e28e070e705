/*
 * The loops of a tone program (tone_program.h) and of tone blocks
 * (tone_blocks.h) for one instruction set: the templates behind
 * tone_loop_sse2.cpp, tone_loop_ssse3.cpp and tone_loop_avx2.cpp. Include it
 * only there (see vector_ops.h).
 */
#ifndef ORVANE_PLUGINS_COMMON_TONE_LOOP_KERNEL_H
#define ORVANE_PLUGINS_COMMON_TONE_LOOP_KERNEL_H

#include "tone_blocks.h"
#include "tone_program.h"
#include "vector_ops.h"

namespace orvane_ff {
namespace {

template <class Ops>
struct StageRegisters {
    using V = typename Ops::V;
    V scale, multiplier, add, subtract;
    __m128i shift;

    explicit ORVANE_FF_INLINE StageRegisters(const ToneStage& stage)
        : scale(Ops::Words(stage.scale)),
          multiplier(Ops::Words(stage.multiplier)),
          add(Ops::Words(stage.add)),
          subtract(Ops::Words(stage.subtract)),
          shift(_mm_cvtsi32_si128(stage.shift))
    {
    }

    // y before the shift, from the spread input w (x * scale).
    ORVANE_FF_INLINE V Sum(V w, bool subtracts) const
    {
        const V y = Ops::AddSatU16(Ops::MulHiU16(w, multiplier), add);
        return subtracts ? Ops::SubSatU16(y, subtract) : y;
    }
    ORVANE_FF_INLINE V FromSpread(V w, bool subtracts) const { return Ops::ShiftRight16(Sum(w, subtracts), shift); }
    ORVANE_FF_INLINE V FromInput(V x) const { return FromSpread(Ops::MulLo16(x, scale), true); }
};

template <class Ops, ToneShape Shape>
class ToneLoop {
public:
    using V = typename Ops::V;

    explicit ORVANE_FF_INLINE ToneLoop(const ToneProgram& program)
        : m_flip(Ops::Bytes(program.flip)),
          m_low(Ops::Bytes(program.low)),
          m_span(Ops::Bytes(program.span)),
          m_levelMask(Ops::Words(static_cast<uint16_t>(0xFFFFu << program.first.shift))),
          m_first(program.first),
          m_second(program.second)
    {
    }

    ORVANE_FF_INLINE V Map(V v) const
    {
        const V x = Ops::Xor(v, m_flip);
        if (Shape == ToneShape::Clamped) {
            const V held = Ops::MinU8(Ops::SubSatU8(x, m_low), m_span);
            const V zero = Ops::Zero();
            return Ops::PackSatU8(m_first.FromInput(Ops::UnpackLo8(held, zero)),
                                  m_first.FromInput(Ops::UnpackHi8(held, zero)));
        }
        // x * 257 is x in both bytes of a word: the unpack spreads it for free.
        const V low = Ops::UnpackLo8(x, x), high = Ops::UnpackHi8(x, x);
        if (Shape == ToneShape::Plain)
            return Ops::PackSatU8(m_first.FromSpread(low, false), m_first.FromSpread(high, false));
        // Stepped: the first stage's sum with its fraction cleared is level * 2^shift.
        return Ops::PackSatU8(m_second.FromSpread(Ops::And(m_first.Sum(low, false), m_levelMask), false),
                              m_second.FromSpread(Ops::And(m_first.Sum(high, false), m_levelMask), false));
    }

private:
    V m_flip, m_low, m_span, m_levelMask;
    StageRegisters<Ops> m_first, m_second;
};

// Three 16-entry lookups by the block (v >> 4), whichever of `below` and
// `above` the step says. Shuffles look only at an index's low four bits
// and its top bit, so the block is cleared of the bits the word shift
// brings down from the next byte.
template <class Ops>
class BlocksLoop {
public:
    using V = typename Ops::V;

    explicit ORVANE_FF_INLINE BlocksLoop(const ToneBlocks& blocks)
        : m_step(Ops::Lanes(blocks.step)),
          m_below(Ops::Lanes(blocks.below)),
          m_above(Ops::Lanes(blocks.above)),
          m_lowNibbles(Ops::Bytes(0x0F))
    {
    }

    ORVANE_FF_INLINE V Map(V v) const
    {
        const V block = Ops::And(Ops::ShiftRight16By4(v), m_lowNibbles);
        // A step and the inputs of its block share their top bit, so the
        // signed compare orders them as unsigned bytes.
        const V isBelow = Ops::GreaterThan8(Ops::Shuffle(m_step, block), v);
        return Ops::Blend(Ops::Shuffle(m_above, block), Ops::Shuffle(m_below, block), isBelow);
    }

private:
    V m_step, m_below, m_above, m_lowNibbles;
};

// Rewrites `count` bytes, at least one register's worth, through `loop`.
// The registers between lie on register boundaries, so none of their loads
// and stores reads or writes two cache lines.
template <class Ops, class Loop>
ORVANE_FF_INLINE void RunByteLoop(const Loop& loop, uint8_t* bytes, std::size_t count)
{
    // The first and the last register's worth, mapped before the loop
    // writes over any of them and stored after: where they overlap the
    // loop's registers, both hold the same bytes, so no byte is mapped twice.
    const std::size_t tailAt = count - Ops::kBytes;
    const typename Ops::V head = loop.Map(Ops::Load(bytes));
    const typename Ops::V tail = loop.Map(Ops::Load(bytes + tailAt));
    const std::size_t headBytes = (0 - reinterpret_cast<uintptr_t>(bytes)) % Ops::kBytes;
    for (std::size_t i = headBytes; i + Ops::kBytes <= count; i += Ops::kBytes)
        Ops::Store(bytes + i, loop.Map(Ops::Load(bytes + i)));
    Ops::Store(bytes, head);
    Ops::Store(bytes + tailAt, tail);
}

template <class Ops, ToneShape Shape>
ORVANE_FF_INLINE void RunToneLoop(const ToneProgram& program, uint8_t* bytes, std::size_t count)
{
    RunByteLoop<Ops>(ToneLoop<Ops, Shape>(program), bytes, count);
}

template <class Ops>
ORVANE_FF_INLINE void RunToneProgramLoop(const ToneProgram& program, uint8_t* bytes, std::size_t count)
{
    switch (program.shape) {
    case ToneShape::Plain:
        RunToneLoop<Ops, ToneShape::Plain>(program, bytes, count);
        break;
    case ToneShape::Clamped:
        RunToneLoop<Ops, ToneShape::Clamped>(program, bytes, count);
        break;
    case ToneShape::Stepped:
        RunToneLoop<Ops, ToneShape::Stepped>(program, bytes, count);
        break;
    case ToneShape::Table:
        break;  // the caller looks these up
    }
}

}  // namespace
}  // namespace orvane_ff

#endif
