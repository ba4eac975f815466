#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

// Little-endian appends to a byte array: every integer in the file is little-endian.
namespace XlsBytes {

inline void putU16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

inline void putU32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

inline void putF64(char *at, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian(bits, at);
}

inline void u8(QByteArray &out, quint8 value)
{
    out.append(static_cast<char>(value));
}

inline void u16(QByteArray &out, quint16 value)
{
    char bytes[2];
    putU16(bytes, value);
    out.append(bytes, 2);
}

inline void u32(QByteArray &out, quint32 value)
{
    char bytes[4];
    putU32(bytes, value);
    out.append(bytes, 4);
}

inline void zeros(QByteArray &out, qsizetype count)
{
    out.append(count, '\0');
}

// UTF-16LE code units of `text`.
inline void utf16(QByteArray &out, QStringView text)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else {
        for (QChar c : text)
            u16(out, c.unicode());
    }
}

// One byte per character; every character must be below U+0100.
inline void latin1(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *to = out.data() + start;
    for (QChar c : text)
        *to++ = static_cast<char>(c.unicode());
}

inline bool fitsLatin1(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// A BIFF record: type, size, then the body. The body of one record is at most kMaxRecordData bytes;
// longer data goes on in CONTINUE records.
constexpr qsizetype kMaxRecordData = 8224;

inline void record(QByteArray &out, quint16 type, const QByteArray &body)
{
    Q_ASSERT(body.size() <= kMaxRecordData);
    u16(out, type);
    u16(out, static_cast<quint16>(body.size()));
    out.append(body);
}

} // namespace XlsBytes
