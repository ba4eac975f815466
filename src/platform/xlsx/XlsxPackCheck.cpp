/*
 * Checks a zip archive by reading its end record, walking the central directory, and following
 * each entry to its local header and data. Each entry's data is inflated (or read as stored), its
 * CRC-32 and size are recomputed, and it is parsed as XML while its <c> elements are counted. The
 * counts for the parts named xl/worksheets/sheetN.xml are gathered by sheet number and compared
 * with the expected list. A failed seek or read, a bad signature, an unsupported compression
 * method or any mismatch returns false.
 */
#include "platform/xlsx/XlsxPackCheck.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

// Read with zlib and the zip format's own records rather than a zip library: the zip libraries of
// the system export the same function names as the one libxlsxwriter packs with, and one loaded
// beside the other would take its calls.

namespace {

// Signatures of the end-of-central-directory record, a central directory entry and a local file
// header, followed by the fixed sizes of those three records.
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kDirectoryEntryBytes = 46;
constexpr qint64 kLocalHeaderBytes = 30;

// Zip fields are little-endian, so the byte at `at` is the low byte.
quint32 U16(const QByteArray &bytes, qint64 at)
{
    return quint32(quint8(bytes.at(at))) | quint32(quint8(bytes.at(at + 1))) << 8;
}

quint32 U32(const QByteArray &bytes, qint64 at)
{
    return U16(bytes, at) | U16(bytes, at + 2) << 16;
}

// Inflates one part, checks its checksum and reads it as XML, counting its <c> (cell) elements.
bool CheckPart(QFile &file, qint64 dataAt, quint32 method, quint32 packedSize, quint32 size, quint32 crc, qint64 *cells)
{
    if (!file.seek(dataAt))
        return false;
    QXmlStreamReader xml;
    *cells = 0;
    // Feeds the XML reader one chunk at a time. Between chunks the reader stops with
    // PrematureEndOfDocumentError, which is the normal state and not a failure; any other error
    // fails the part.
    auto feed = [&](const char *data, qsizetype length) {
        xml.addData(QByteArray(data, length));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("c"))
                ++*cells;
        }
        return !xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    };

    // crc32 with a null buffer returns the initial checksum, which each chunk then updates.
    uLong check = crc32(0, nullptr, 0);
    quint64 produced = 0;
    constexpr qint64 kChunk = 256 * 1024;
    // Stored data is read exactly packedSize bytes, in chunks of at most 256 KiB; a short read
    // fails the part.
    if (method == 0) { // stored
        for (qint64 left = packedSize; left > 0;) {
            const QByteArray chunk = file.read(std::min(left, kChunk));
            if (chunk.isEmpty())
                return false;
            left -= chunk.size();
            produced += quint64(chunk.size());
            check = crc32(check, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size()));
            if (!feed(chunk.constData(), chunk.size()))
                return false;
        }
    } else if (method == 8) { // deflated
        z_stream stream{};
        // Negative window bits select raw deflate, which is the form zip entries use, with no zlib
        // header.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        QByteArray out(kChunk, Qt::Uninitialized);
        int status = Z_OK;
        // Each input chunk is inflated in rounds of a 256 KiB output buffer until a round leaves
        // the buffer partly empty, which shows that this chunk's input is used up.
        for (qint64 left = packedSize; status != Z_STREAM_END;) {
            const QByteArray chunk = file.read(std::min(left, kChunk));
            left -= chunk.size();
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
            stream.avail_in = uInt(chunk.size());
            do {
                stream.next_out = reinterpret_cast<Bytef *>(out.data());
                stream.avail_out = uInt(out.size());
                status = inflate(&stream, Z_NO_FLUSH);
                const auto length = qsizetype(out.size() - qsizetype(stream.avail_out));
                produced += quint64(length);
                check = crc32(check, reinterpret_cast<const Bytef *>(out.constData()), uInt(length));
                // Z_BUF_ERROR only means no progress was possible with the current buffers, so it
                // is allowed; any other status besides Z_OK and Z_STREAM_END fails.
                if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
                    !feed(out.constData(), length)) {
                    inflateEnd(&stream);
                    return false;
                }
            } while (stream.avail_out == 0 && status != Z_STREAM_END);
            if (status != Z_STREAM_END && (chunk.isEmpty() || left <= 0) && stream.avail_in == 0 && left <= 0) {
                inflateEnd(&stream);
                return false; // the packed data ends before the part does
            }
        }
        inflateEnd(&stream);
    } else {
        return false;
    }
    // Passes only when the length and checksum both match the directory and the XML closed its
    // document with no error.
    return produced == size && check == crc && xml.atEnd() && !xml.hasError();
}

} // namespace

bool XlsxPackComplete(const QString &path, const QList<qint64> &cellsPerSheet)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kEndRecordBytes || !file.seek(file.size() - kEndRecordBytes))
        return false;
    const QByteArray end = file.read(kEndRecordBytes); // libxlsxwriter writes no archive comment
    if (end.size() != kEndRecordBytes || U32(end, 0) != kEndOfDirectory)
        return false;
    // Entry count, directory size and directory offset are taken from the end record at offsets
    // 10, 12 and 16.
    const quint32 entries = U16(end, 10);
    const quint32 directorySize = U32(end, 12);
    const quint32 directoryAt = U32(end, 16);
    // The directory must end before the end record begins; otherwise its offsets cannot be
    // trusted.
    if (qint64(directoryAt) + directorySize > file.size() - kEndRecordBytes || !file.seek(directoryAt))
        return false;
    const QByteArray directory = file.read(directorySize);
    if (directory.size() != qsizetype(directorySize))
        return false;

    // -1 marks a sheet whose part was never found. Expected counts are never negative, so a
    // missing worksheet makes the final comparison fail.
    QList<qint64> cellsFound(cellsPerSheet.size(), -1);
    qint64 at = 0;
    for (quint32 e = 0; e < entries; ++e) {
        if (at + kDirectoryEntryBytes > directory.size() || U32(directory, at) != kDirectoryEntry)
            return false;
        const quint32 method = U16(directory, at + 10);
        const quint32 crc = U32(directory, at + 16);
        const quint32 packedSize = U32(directory, at + 20);
        const quint32 size = U32(directory, at + 24);
        const qint64 nameLength = U16(directory, at + 28);
        // The next entry starts after the fixed 46 bytes plus the name, extra field and comment
        // lengths.
        const qint64 skip = nameLength + U16(directory, at + 30) + U16(directory, at + 32);
        const quint32 localAt = U32(directory, at + 42);
        if (at + kDirectoryEntryBytes + nameLength > directory.size())
            return false;
        const QString name = QString::fromUtf8(directory.constData() + at + kDirectoryEntryBytes, nameLength);
        at += kDirectoryEntryBytes + skip;

        if (!file.seek(localAt))
            return false;
        const QByteArray local = file.read(kLocalHeaderBytes);
        if (local.size() != kLocalHeaderBytes || U32(local, 0) != kLocalHeader)
            return false;
        qint64 cells = 0;
        // The data begins after the local header's own name and extra field, whose lengths may
        // differ from the directory entry's, so they are read here.
        const qint64 dataAt = qint64(localAt) + kLocalHeaderBytes + U16(local, 26) + U16(local, 28);
        // Every entry is checked this way, not only the worksheets.
        if (!CheckPart(file, dataAt, method, packedSize, size, crc, &cells))
            return false;
        for (qsizetype s = 0; s < cellsPerSheet.size(); ++s) {
            // For example, s = 0 matches xl/worksheets/sheet1.xml.
            if (name == QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1))
                cellsFound[s] = cells;
        }
    }
    // The lists must also be the same length. Worksheets numbered beyond cellsPerSheet are still
    // verified but not counted.
    return cellsFound == cellsPerSheet;
}
