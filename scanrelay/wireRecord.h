// Field-by-field little-endian encoding of fixed-size wire records.
// Every offset is a template argument, so a field that does not fit in its
// record, or sits at a misaligned offset, fails to compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <class Rec> struct WireSize;

inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t getLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t getLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Writes fields into a record of N bytes that the caller has zero-filled.
template <size_t N>
class WireOut {
public:
    explicit WireOut(uint8_t* p) : p_(p) {}

    template <size_t Off> void u8(uint8_t v)
    {
        static_assert(Off + 1 <= N, "field past record end");
        p_[Off] = v;
    }
    template <size_t Off> void u16(uint16_t v)
    {
        static_assert(Off + 2 <= N && Off % 2 == 0, "bad u16 field");
        putLe16(p_ + Off, v);
    }
    template <size_t Off> void u32(uint32_t v)
    {
        static_assert(Off + 4 <= N && Off % 4 == 0, "bad u32 field");
        putLe32(p_ + Off, v);
    }
    template <size_t Off> void i32(int32_t v) { u32<Off>(static_cast<uint32_t>(v)); }
    // A text field: at most Len - 1 bytes, so it is always terminated.
    template <size_t Off, size_t Len> void text(const char (&s)[Len])
    {
        static_assert(Off + Len <= N, "text past record end");
        std::memcpy(p_ + Off, s, strnlen(s, Len - 1));
    }
    template <size_t Off, class Rec> void record(const Rec& r)
    {
        static_assert(Off + WireSize<Rec>::value <= N, "record past record end");
        encode(r, p_ + Off);
    }

private:
    uint8_t* p_;
};

// Reads fields from a record of N bytes. Same calls as WireOut, so one field
// list serves both directions.
template <size_t N>
class WireIn {
public:
    explicit WireIn(const uint8_t* p) : p_(p) {}

    template <size_t Off, class T> void u8(T& v) const
    {
        static_assert(Off + 1 <= N, "field past record end");
        v = static_cast<T>(p_[Off]);
    }
    template <size_t Off, class T> void u16(T& v) const
    {
        static_assert(Off + 2 <= N && Off % 2 == 0, "bad u16 field");
        v = static_cast<T>(getLe16(p_ + Off));
    }
    template <size_t Off, class T> void u32(T& v) const
    {
        static_assert(Off + 4 <= N && Off % 4 == 0, "bad u32 field");
        v = static_cast<T>(getLe32(p_ + Off));
    }
    template <size_t Off, class T> void i32(T& v) const { u32<Off>(v); }
    // Copies the raw bytes; whether they hold a terminator is checked on use.
    template <size_t Off, size_t Len> void text(char (&s)[Len]) const
    {
        static_assert(Off + Len <= N, "text past record end");
        std::memcpy(s, p_ + Off, Len);
    }
    template <size_t Off, class Rec> void record(Rec& r) const
    {
        static_assert(Off + WireSize<Rec>::value <= N, "record past record end");
        decode(p_ + Off, r);
    }

private:
    const uint8_t* p_;
};

// True when the text field holds a terminating zero.
template <size_t Len> bool isTerminated(const char (&s)[Len])
{
    return std::memchr(s, 0, Len) != nullptr;
}
