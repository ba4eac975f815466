#include "platform/xls/XlsCompoundFile.h"

#include "platform/xls/XlsBytes.h"

#include <QStringView>

namespace {

constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;

constexpr quint32 kEntriesPerFatSector = 128;
constexpr quint32 kHeaderDifatSlots = 109;
constexpr quint32 kEntriesPerDifatSector = 127; // the last slot links to the next DIFAT sector

quint32 ceilDiv(quint64 a, quint64 b)
{
    return static_cast<quint32>((a + b - 1) / b);
}

// One 128-byte directory entry.
void directoryEntry(QByteArray &out, QStringView name, quint8 type, quint32 child, quint32 startSector, quint32 size)
{
    const qsizetype start = out.size();
    XlsBytes::utf16(out, name);
    XlsBytes::zeros(out, 64 - name.size() * 2);
    XlsBytes::u16(out, name.isEmpty() ? 0 : static_cast<quint16>((name.size() + 1) * 2)); // bytes, with the NUL
    XlsBytes::u8(out, type);
    XlsBytes::u8(out, type == 0 ? 0 : 1); // black: each storage has at most one child here
    XlsBytes::u32(out, kNoStream);        // left sibling
    XlsBytes::u32(out, kNoStream);        // right sibling
    XlsBytes::u32(out, child);
    XlsBytes::zeros(out, 16 + 4 + 8 + 8); // class id, state bits, creation and modification times
    XlsBytes::u32(out, startSector);
    XlsBytes::u32(out, size);
    XlsBytes::u32(out, 0); // high half of the size: always 0 in version 3
    Q_ASSERT(out.size() - start == 128);
}

} // namespace

XlsCompoundFile::XlsCompoundFile(qint64 streamSize)
    : m_streamSize(streamSize)
    , m_streamSectors(ceilDiv(quint64(declaredStreamSize()), kSectorSize))
{
    // The FAT also maps its own sectors and the DIFAT sectors, so their counts depend on each other;
    // both only grow, so this settles within a few rounds.
    for (;;) {
        const quint64 sectors = quint64(m_streamSectors) + 1 + m_difatSectors + m_fatSectors;
        const quint32 fat = ceilDiv(sectors, kEntriesPerFatSector);
        const quint32 difat = fat <= kHeaderDifatSlots ? 0 : ceilDiv(fat - kHeaderDifatSlots, kEntriesPerDifatSector);
        if (fat == m_fatSectors && difat == m_difatSectors)
            break;
        m_fatSectors = fat;
        m_difatSectors = difat;
    }
}

qint64 XlsCompoundFile::fileSize() const
{
    return kSectorSize * (1 + qint64(m_streamSectors) + 1 + m_difatSectors + m_fatSectors);
}

QByteArray XlsCompoundFile::header() const
{
    QByteArray out;
    out.reserve(kSectorSize);
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    XlsBytes::zeros(out, 16);    // class id
    XlsBytes::u16(out, 0x003E);  // minor version
    XlsBytes::u16(out, 0x0003);  // major version 3: 512-byte sectors
    XlsBytes::u16(out, 0xFFFE);  // byte order mark
    XlsBytes::u16(out, 9);       // sector size 2^9
    XlsBytes::u16(out, 6);       // mini sector size 2^6
    XlsBytes::zeros(out, 6 + 4); // reserved; directory sector count (0 in version 3)
    XlsBytes::u32(out, m_fatSectors);
    XlsBytes::u32(out, directorySector());
    XlsBytes::u32(out, 0); // transaction signature
    XlsBytes::u32(out, quint32(kMiniStreamCutoff));
    XlsBytes::u32(out, kEndOfChain); // no mini FAT
    XlsBytes::u32(out, 0);
    XlsBytes::u32(out, m_difatSectors == 0 ? kEndOfChain : firstDifatSector());
    XlsBytes::u32(out, m_difatSectors);
    for (quint32 i = 0; i < kHeaderDifatSlots; ++i)
        XlsBytes::u32(out, i < m_fatSectors ? firstFatSector() + i : kFreeSect);
    Q_ASSERT(out.size() == kSectorSize);
    return out;
}

QByteArray XlsCompoundFile::trailer() const
{
    QByteArray out;
    out.reserve((1 + qint64(m_difatSectors) + m_fatSectors) * kSectorSize);

    directoryEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
    directoryEntry(out, u"Workbook", 2, kNoStream, 0, quint32(declaredStreamSize()));
    directoryEntry(out, {}, 0, kNoStream, 0, 0);
    directoryEntry(out, {}, 0, kNoStream, 0, 0);

    // DIFAT sectors: the FAT sector numbers the header has no room for.
    quint32 nextFat = kHeaderDifatSlots;
    for (quint32 d = 0; d < m_difatSectors; ++d) {
        for (quint32 slot = 0; slot < kEntriesPerDifatSector; ++slot, ++nextFat)
            XlsBytes::u32(out, nextFat < m_fatSectors ? firstFatSector() + nextFat : kFreeSect);
        XlsBytes::u32(out, d + 1 < m_difatSectors ? firstDifatSector() + d + 1 : kEndOfChain);
    }

    // FAT: the stream is one chain of consecutive sectors; entries past the end of the file are free.
    const qsizetype fatStart = out.size();
    out.resize(fatStart + qsizetype(m_fatSectors) * kSectorSize);
    char *entry = out.data() + fatStart;
    quint32 sector = 0;
    auto put = [&](quint32 value) {
        XlsBytes::putU32(entry, value);
        entry += 4;
        ++sector;
    };
    for (quint32 i = 0; i + 1 < m_streamSectors; ++i)
        put(sector + 1);
    put(kEndOfChain); // last stream sector
    put(kEndOfChain); // the directory
    for (quint32 d = 0; d < m_difatSectors; ++d)
        put(kDifSect);
    for (quint32 f = 0; f < m_fatSectors; ++f)
        put(kFatSect);
    while (sector < m_fatSectors * kEntriesPerFatSector)
        put(kFreeSect);
    Q_ASSERT(entry == out.data() + out.size());
    return out;
}
