#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

// The container around the workbook: a compound file (version 3, 512-byte sectors) holding one stream
// named "Workbook".
//
// Layout: the 512-byte header, the stream's sectors, one directory sector, then the DIFAT sectors (only
// when more than 109 FAT sectors are needed, beyond about 7 MB) and the FAT sectors. Everything is known
// from the stream size alone, so the file is written front to back: header(), the stream, padding, trailer().
class XlsCompoundFile
{
public:
    static constexpr qint64 kSectorSize = 512;
    // Streams shorter than this belong in a "mini stream"; this writer pads the workbook up to it instead.
    static constexpr qint64 kMiniStreamCutoff = 4096;
    // Version 3 files must stay below 2 GB.
    static constexpr qint64 kMaxFileSize = 0x7FFFFFFF;

    explicit XlsCompoundFile(qint64 streamSize);

    qint64 streamSize() const { return m_streamSize; }
    // The size the directory declares: the stream padded to the mini-stream cutoff when shorter.
    qint64 declaredStreamSize() const { return std::max(m_streamSize, kMiniStreamCutoff); }
    quint32 streamSectors() const { return m_streamSectors; }
    quint32 fatSectors() const { return m_fatSectors; }
    quint32 difatSectors() const { return m_difatSectors; }
    qint64 fileSize() const;

    QByteArray header() const;
    // Zero bytes that follow the stream up to the directory sector.
    qint64 paddingAfterStream() const { return qint64(m_streamSectors) * kSectorSize - m_streamSize; }
    // Directory, DIFAT and FAT sectors.
    QByteArray trailer() const;

private:
    quint32 directorySector() const { return m_streamSectors; }
    quint32 firstDifatSector() const { return m_streamSectors + 1; }
    quint32 firstFatSector() const { return m_streamSectors + 1 + m_difatSectors; }

    qint64 m_streamSize = 0;
    quint32 m_streamSectors = 0;
    quint32 m_fatSectors = 0;
    quint32 m_difatSectors = 0;
};
