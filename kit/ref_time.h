/*
 * CRefTime: a REFERENCE_TIME (100-nanosecond units) with the arithmetic a
 * filter needs for stream times (StreamTime, segment starts).
 */
#ifndef ORVANE_KIT_REF_TIME_H
#define ORVANE_KIT_REF_TIME_H

#include <windows.h>
#include <strmif.h>

class CRefTime {
public:
    REFERENCE_TIME m_time;

    CRefTime() : m_time(0) {}
    CRefTime(REFERENCE_TIME rt) : m_time(rt) {}

    operator REFERENCE_TIME() const { return m_time; }

    CRefTime& operator=(REFERENCE_TIME rt)
    {
        m_time = rt;
        return *this;
    }
    CRefTime& operator+=(const CRefTime& rt)
    {
        m_time += rt.m_time;
        return *this;
    }
    CRefTime& operator-=(const CRefTime& rt)
    {
        m_time -= rt.m_time;
        return *this;
    }

    REFERENCE_TIME GetUnits() const { return m_time; }
    // Whole milliseconds, rounded toward zero.
    LONG Millisecs() const { return static_cast<LONG>(m_time / kUnitsPerMillisecond); }

    static constexpr REFERENCE_TIME kUnitsPerMillisecond = 10000;
};

#endif
