#pragma once

#include <QByteArray>
#include <QString>

// A QR code's modules, encoded from text by libqrencode: `size` × `size` modules, row by row, 1 for
// a dark module. The quiet zone around the symbol is not part of it.
namespace Report {

enum class QrLevel { L, M, Q, H }; // error correction: about 7, 15, 25 and 30 % of the symbol

struct QrSymbol
{
    int size = 0;
    QByteArray modules;

    bool isNull() const { return size <= 0; }
    bool dark(int row, int column) const { return modules.at(row * size + column) != 0; }
};

// The smallest symbol holding `text` as UTF-8; null (with the reason in `error`) when the text is
// empty or too long for any QR code.
QrSymbol EncodeQr(const QString &text, QrLevel level, QString *error = nullptr);

// The modules of white margin every symbol is printed with.
inline constexpr int kQrQuietZone = 4;

} // namespace Report
